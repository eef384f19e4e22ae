// The customer list's search against one hand-written query on SQLite's C
// API that returns the same rows and counts: 10,000 customers in 20
// categories with 200,000 quotations, all customers and a name search.
// The list side is the whole of searchCustomers: the query and the grid
// filled with the rows.
#include "core/db/schema.h"
#include "customers/customerlistform.h"
#include "gui/stringgrid.h"
#include "listbench.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {
constexpr int categoryCount = 20;
constexpr int customerCount = 10000;
constexpr int quotationCount = 200000;
// Matches 第12號, 第120號 .. 第129號, 第1200號 .. 第1299號: 111 customers.
const char* const nameSearch = "第12";

// One data file for the whole run, made through the data layer.
struct DataFile {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("bench.zel"));
    // A second connection to the same file: it is opened only after everything is committed, and
    // the destructor closes it before the layer's own connection.
    sqlite3* direct = nullptr;

    DataFile() {
        registerSchema();
        // Opening is checked and aborts on failure, since every benchmark reads this one file.
        if (!mainDatabase.open(QStringLiteral("bench"), file))
            std::abort();
        std::vector<dbReference<CustomerCategory>> categories;
        for (int i = 0; i < categoryCount; ++i)
            categories.push_back(insert(CustomerCategory{QStringLiteral("類別%1").arg(i + 1), i + 1}));
        // The fixed seed gives the same update times and quotation owners on every run, so row
        // counts and their order repeat from run to run.
        std::mt19937 rng(7);
        std::vector<dbReference<Customer>> customers;
        for (int i = 0; i < customerCount; ++i) {
            Customer c;
            c.name = QStringLiteral("陳記工程有限公司 第%1號").arg(i);
            c.address = QStringLiteral("九龍旺角彌敦道%1號\r\n%2樓").arg(i).arg(i % 30);
            c.telephone = QStringLiteral("2%1").arg(3000000 + i);
            c.email = QStringLiteral("info%1@example.com.hk").arg(i);
            c.website = QStringLiteral("http://");
            c.remark = QStringLiteral("月結客戶 %1").arg(i % 13);
            c.category = categories[std::size_t(i % categoryCount)];
            // Update times fall between 1700000000 and 1749999999, so two customers may share one;
            // the direct query breaks such ties by oid.
            c.lastUpdate = dbDateTime(1700000000 + std::int64_t(rng() % 50000000));
            customers.push_back(insert(c));
        }
        for (int i = 0; i < quotationCount; ++i) {
            Quotation q;
            q.id = QStringLiteral("Q%1").arg(i, 6, 10, QLatin1Char('0'));
            q.transDate = dbDateTime(1700000000 + i);
            // Owners are drawn at random, so 200,000 quotations over 10,000 customers give about
            // 20 each, with varying counts for the count column to check.
            q.customer = customers[std::size_t(rng() % customerCount)];
            q.title = QStringLiteral("裝修工程 %1").arg(i);
            insert(q);
        }
        // One commit covers all 210,020 inserts (20 categories, 10,000 customers and 200,000
        // quotations).
        mainDatabase.commit();
        direct = openDirect(file);
    }
    ~DataFile() {
        sqlite3_close(direct);
        mainDatabase.close();
    }
};

DataFile& dataFile() {
    // The file is built only on the first call. Each benchmark calls this before its loop, so
    // filling the file is never timed.
    static DataFile f;
    return f;
}

struct DirectRow {
    std::int64_t id;
    std::string category;
    std::string name;
    std::string telephone;
    std::string email;
    std::int64_t quotations;
};

// The query as one would write it by hand, the name pattern bound when given.
std::vector<DirectRow> directSearch(sqlite3* db, const char* namePart) {
    // The count subquery runs once per customer. The left join keeps customers whose category
    // matches no row.
    std::string sql = "select c.oid, g.name, c.name, c.telephone, c.email,"
                      " (select count(*) from Quotation q where q.customer=c.oid) from Customer c"
                      " left join CustomerCategory g on g.oid=c.category";
    if (namePart)
        sql += " where c.name like ?";
    // oid breaks ties between equal update times, giving one total order that both sides must
    // match row by row.
    sql += " order by c.lastUpdate desc, c.oid desc";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    // For 第12 the pattern becomes %第12%, a substring match. It stays in scope until finalize,
    // which SQLITE_STATIC requires.
    const std::string pattern = namePart ? std::string("%") + namePart + "%" : std::string();
    if (namePart)
        sqlite3_bind_text(st, 1, pattern.c_str(), int(pattern.size()), SQLITE_STATIC);
    std::vector<DirectRow> rows;
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int64(st, 0), columnString(st, 1), columnString(st, 2), columnString(st, 3),
                        columnString(st, 4), sqlite3_column_int64(st, 5)});
    sqlite3_finalize(st);
    return rows;
}

// Both sides must list the same customers, texts and counts, in the same order.
void checkSameRows(TCustomerListForm& form, const char* namePart) {
    const std::vector<DirectRow> direct = directSearch(dataFile().direct, namePart);
    // Row 0 of the grid is its heading, so the 111-customer name search must show 112 grid rows.
    bool same = form.grid->rowCount() - 1 == int(direct.size());
    // The loop stops at the first row that differs. Ids and counts are compared as numbers, and
    // the other columns as text.
    for (int row = 1; same && row < form.grid->rowCount(); ++row) {
        const DirectRow& d = direct[std::size_t(row - 1)];
        same = form.grid->cells(0, row).toLongLong() == d.id &&
               form.grid->cells(1, row) == QString::fromStdString(d.category) &&
               form.grid->cells(2, row) == QString::fromStdString(d.name) &&
               form.grid->cells(3, row) == QString::fromStdString(d.telephone) &&
               form.grid->cells(4, row) == QString::fromStdString(d.email) &&
               form.grid->cells(5, row).toLongLong() == d.quotations;
    }
    if (!same) {
        std::fprintf(stderr, "the list and the direct query differ\n");
        std::abort();
    }
}

void BM_SearchAllList(benchmark::State& state) {
    dataFile();
    TCustomerListForm form;
    // The check runs once, before and outside the timed loop.
    checkSameRows(form, nullptr);
    for (auto _ : state)
        form.searchCustomers();
    // Taken from the last search, with the heading row left out.
    state.counters["rows"] = form.grid->rowCount() - 1;
}

void BM_SearchAllDirect(benchmark::State& state) {
    sqlite3* db = dataFile().direct;
    std::size_t n = 0;
    for (auto _ : state) {
        const auto rows = directSearch(db, nullptr);
        // Only the last pass's count is kept. DoNotOptimize keeps the rows from being discarded
        // unread.
        n = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(n);
}

// The memory of the grid filled with all 10,000 customers; emptied between
// fillings by a name search that finds nothing.
void BM_SearchAllListMemory(benchmark::State& state) {
    dataFile();
    TCustomerListForm form;
    // The grid's memory is measured against the data file's Customer table, on the direct
    // connection.
    measureFilledGrid(
        state, *form.grid, dataFile().direct, "Customer",
        [&form] {
            form.name->setText(QStringLiteral("沒有這個客戶"));
            form.searchCustomers();
        },
        [&form] {
            form.name->clear();
            form.searchCustomers();
        });
}

void BM_SearchNameList(benchmark::State& state) {
    dataFile();
    TCustomerListForm form;
    form.name->setText(QString::fromUtf8(nameSearch));
    // One search before the check, so the grid already holds the matches it compares.
    form.searchCustomers();
    checkSameRows(form, nameSearch);
    for (auto _ : state)
        form.searchCustomers();
    state.counters["rows"] = form.grid->rowCount() - 1;
}

void BM_SearchNameDirect(benchmark::State& state) {
    sqlite3* db = dataFile().direct;
    std::size_t n = 0;
    for (auto _ : state) {
        const auto rows = directSearch(db, nameSearch);
        n = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(n);
}
} // namespace

BENCHMARK(BM_SearchAllList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAllDirect)->Unit(benchmark::kMillisecond);
// Each filling here is a full search of 10,000 rows, so it runs only three times.
BENCHMARK(BM_SearchAllListMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchNameList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNameDirect)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // If no platform is set, widgets start on the offscreen platform, so the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication rather than QCoreApplication, because the list form creates widgets.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
