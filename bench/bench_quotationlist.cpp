// The quotation list's search against one hand-written query on SQLite's C
// API that returns the same rows and amounts: 50,000 quotations over five
// years, 20 line records each (five headings of three lines), a third with a
// net amount. The default search (the last 30 days), every quotation of the
// five years (time and the memory the filled grid holds), and a
// customer-name search over the five years. The list side is the whole of
// searchQuotations: the query, the amounts and the grid filled.
// The stored item arrays are not readable by SQL, so the direct side, like
// the list, finds the amounts of the top-level lines by their identifiers
// with one prepared statement.
#include "core/db/schema.h"
#include "core/formatting.h"
#include "gui/seams.h"
#include "gui/stringgrid.h"
#include "listbench.h"
#include "quotations/quotationlistform.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {
constexpr int customerCount = 1000;
constexpr int quotationCount = 50000;
constexpr int headings = 5;
constexpr int linesPerHeading = 3;
// Matches 第12號, 第120號 .. 第129號 and none beyond: 11 customers of 1000.
const char* const customerSearch = "第12";
const QDateTime now(QDate(2024, 3, 15), QTime(17, 0));

class BenchClock : public Clock {
public:
    QDateTime now() override { return ::now; }
};

struct DataFile {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("bench.zel"));
    sqlite3* direct = nullptr;

    DataFile() {
        setClock(std::make_unique<BenchClock>());
        registerSchema();
        if (!mainDatabase.open(QStringLiteral("bench"), file))
            std::abort();
        std::vector<dbReference<Customer>> customers;
        for (int i = 0; i < customerCount; ++i) {
            Customer c;
            c.name = QStringLiteral("陳記工程有限公司 第%1號").arg(i);
            customers.push_back(insert(c));
        }
        std::mt19937 rng(11);
        const std::int64_t last = dbDateTime::fromDateTime(now).stamp;
        const std::int64_t span = std::int64_t(5) * 365 * 86400;
        for (int i = 0; i < quotationCount; ++i) {
            Quotation q;
            for (int h = 0; h < headings; ++h) {
                QuotationItem heading;
                double sum = 0;
                for (int l = 0; l < linesPerHeading; ++l) {
                    QuotationItem item;
                    item.description = QStringLiteral("油漆工程 %1-%2").arg(h).arg(l);
                    item.unit = QStringLiteral("平方米");
                    item.quantity = double(1 + rng() % 40);
                    item.price = double(rng() % 100000) / 100;
                    sum += item.quantity * item.price;
                    heading.childs.push_back(insert(item));
                }
                heading.description = QStringLiteral("第%1部分").arg(h + 1);
                heading.quantity = 1;
                heading.price = sum;
                q.quotationItems.push_back(insert(heading));
            }
            q.id = QString::number(2019000000 + i);
            q.transDate = dbDateTime(last - span + span * i / quotationCount);
            if (i % 7 != 0)
                q.customer = customers[std::size_t(rng() % customerCount)];
            q.title = QStringLiteral("裝修工程 %1").arg(i);
            q.discount = i % 3 == 0 ? 12345.5 : 0;
            insert(q);
        }
        mainDatabase.commit();
        direct = openDirect(file);
    }
    ~DataFile() {
        sqlite3_close(direct);
        mainDatabase.close();
    }
};

DataFile& dataFile() {
    static DataFile f;
    return f;
}

struct DirectRow {
    std::int64_t id;
    std::int64_t date;
    std::string number;
    std::string customer;
    std::string title;
    double amount;
};

// The query as one would write it by hand, the name pattern bound when given.
std::vector<DirectRow> directSearch(sqlite3* db, std::int64_t from, std::int64_t to, const char* customerPart) {
    std::string sql = "select q.oid, q.transDate, q.id, case when q.customer is null then '非客戶' else c.name end,"
                      " q.title, q.discount, q.quotationItems from Quotation q left join Customer c on "
                      "c.oid=q.customer where q.transDate between ? and ?";
    if (customerPart)
        sql += " and q.customer is not null and c.name like ?";
    sql += " order by q.transDate desc, q.oid desc";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    sqlite3_stmt* lookup = nullptr;
    sqlite3_prepare_v2(db, "select quantity*price from QuotationItem where oid=?", -1, &lookup, nullptr);
    sqlite3_bind_int64(st, 1, from);
    sqlite3_bind_int64(st, 2, to);
    const std::string pattern = customerPart ? std::string("%") + customerPart + "%" : std::string();
    if (customerPart)
        sqlite3_bind_text(st, 3, pattern.c_str(), int(pattern.size()), SQLITE_STATIC);
    std::vector<DirectRow> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        double amount = sqlite3_column_double(st, 5);
        if (!(amount > 0)) {
            amount = 0;
            const auto* items = static_cast<const unsigned char*>(sqlite3_column_blob(st, 6));
            const int n = sqlite3_column_bytes(st, 6) / 8;
            for (int k = 0; k < n; ++k) {
                std::int64_t oid = 0;
                std::memcpy(&oid, items + 8 * k, 8); // little-endian, as stored
                if (oid < 2)
                    continue;
                sqlite3_bind_int64(lookup, 1, oid);
                if (sqlite3_step(lookup) == SQLITE_ROW)
                    amount += sqlite3_column_double(lookup, 0);
                sqlite3_reset(lookup);
            }
        }
        rows.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), columnString(st, 2),
                        columnString(st, 3), columnString(st, 4), amount});
    }
    sqlite3_finalize(lookup);
    sqlite3_finalize(st);
    return rows;
}

std::int64_t rangeStart(const QDate& from) {
    return dbDateTime::fromDateTime(from.startOfDay()).stamp;
}
std::int64_t rangeEnd(const QDate& to) {
    return dbDateTime::fromDateTime(QDateTime(to, QTime(23, 59, 59))).stamp;
}

// Both sides must list the same quotations, texts and amounts, in the same order.
void checkSameRows(TQuotationListForm& form, const char* customerPart) {
    const std::vector<DirectRow> direct =
        directSearch(dataFile().direct, rangeStart(form.fromDate->date()), rangeEnd(form.toDate->date()), customerPart);
    const QString dateFormat = shortDateFormat();
    bool same = form.grid->rowCount() - 1 == int(direct.size()) && !direct.empty();
    for (int row = 1; same && row < form.grid->rowCount(); ++row) {
        const DirectRow& d = direct[std::size_t(row - 1)];
        same = form.grid->cells(0, row).toLongLong() == d.id &&
               form.grid->cells(1, row) == dbDateTime(d.date).toDateTime().date().toString(dateFormat) &&
               form.grid->cells(2, row) == QString::fromStdString(d.number) &&
               form.grid->cells(3, row) == QString::fromStdString(d.customer) &&
               form.grid->cells(4, row) == QString::fromStdString(d.title) &&
               form.grid->cells(6, row) == formatFixed(d.amount, -1);
    }
    if (!same) {
        std::fprintf(stderr, "the list and the direct query differ\n");
        std::abort();
    }
}

// The list searched from `from` to today, by a part of the customer's name
// when given, checked against the direct query first.
void runList(benchmark::State& state, const QDate& from, const char* customerPart) {
    dataFile();
    TQuotationListForm form;
    form.fromDate->setDate(from);
    form.customer->setText(QString::fromUtf8(customerPart ? customerPart : ""));
    form.searchQuotations();
    checkSameRows(form, customerPart);
    for (auto _ : state)
        form.searchQuotations();
    state.counters["rows"] = form.grid->rowCount() - 1;
}

void runDirect(benchmark::State& state, const QDate& from, const char* customerPart) {
    sqlite3* db = dataFile().direct;
    std::size_t n = 0;
    for (auto _ : state) {
        const auto rows = directSearch(db, rangeStart(from), rangeEnd(now.date()), customerPart);
        n = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(n);
}

// The default range, every quotation, and one customer's over five years.
const QDate last30Days = now.date().addDays(-30);
const QDate beforeAll = now.date().addYears(-6);
const QDate fiveYears = now.date().addYears(-5);

// The memory of the grid filled with all 50,000 quotations; emptied between
// fillings by a title search that finds nothing.
void BM_SearchAllListMemory(benchmark::State& state) {
    dataFile();
    TQuotationListForm form;
    form.fromDate->setDate(beforeAll);
    measureFilledGrid(
        state, *form.grid, dataFile().direct, "Quotation",
        [&form] {
            form.title->setText(QStringLiteral("沒有這個工程"));
            form.searchQuotations();
        },
        [&form] {
            form.title->clear();
            form.searchQuotations();
        });
}

// What stays resident after the list of all quotations was open.
void BM_SearchAllListLeftAfterClose(benchmark::State& state) {
    dataFile();
    measureLeftAfterClose(state, [](const auto& whileOpen) {
        TQuotationListForm form;
        form.fromDate->setDate(beforeAll);
        form.searchQuotations();
        whileOpen();
    });
}
} // namespace

BENCHMARK_CAPTURE(runList, 30days, last30Days, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runDirect, 30days, last30Days, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runList, all, beforeAll, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runDirect, all, beforeAll, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAllListMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SearchAllListLeftAfterClose)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(runList, customer, fiveYears, customerSearch)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(runDirect, customer, fiveYears, customerSearch)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
