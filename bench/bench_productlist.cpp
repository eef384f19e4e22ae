// The product list's search against one hand-written query on SQLite's C
// API that returns the same rows: 100,000 products in 50 categories, listed
// for "所有", for one category and for a name search. The list side is the
// whole of searchProducts: the query and the grid's model filled with the
// rows (numbers kept as numbers, formatted only when a cell is read). The
// direct side reads the same columns, texts included, into plain C++ values;
// a third reading makes every cell's text, as a grid of strings would. Both filter a category
// through its identifier, so that the index on (category, position) serves.
#include "catalogue/productlistform.h"
#include "core/db/schema.h"
#include "core/formatting.h"
#include "gui/stringgrid.h"
#include "listbench.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {
constexpr int categoryCount = 50;
constexpr int unitCount = 10;
constexpr int productCount = 100000;
// Filter entry 7 is the 7th category by position: "類別7".
constexpr int categoryEntry = 7;
const char* const categoryName = "類別7";
// Matches 第12號, 第120號 .. 第129號, 第1200號 .. 第1299號, 第12000號 ..
// 第12999號: 1,111 products.
const char* const nameSearch = "第12";

// One data file for the whole run, made through the data layer. Categories
// are created in reverse position order, so grouping (by reference) and the
// filter's order (by position) differ as they do in real data.
struct DataFile {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("bench.zel"));
    sqlite3* direct = nullptr;

    explicit DataFile(int products) {
        registerSchema();
        if (!mainDatabase.open(QStringLiteral("bench"), file))
            std::abort();
        std::vector<dbReference<ProductCategory>> categories;
        for (int i = categoryCount; i >= 1; --i)
            categories.push_back(insert(ProductCategory{QStringLiteral("類別%1").arg(i), i}));
        std::vector<dbReference<Unit>> units;
        for (int i = 1; i <= unitCount; ++i)
            units.push_back(insert(Unit{QStringLiteral("單位%1").arg(i), i}));
        for (int i = 0; i < products; ++i) {
            Product p;
            p.name = QStringLiteral("水泥沙漿 第%1號 規格 %2mm").arg(i).arg(i % 97);
            p.price = double(i % 100000) / 4.0;
            p.category = categories[std::size_t(i % categoryCount)];
            p.unit = units[std::size_t(i % unitCount)];
            p.position = i + 1;
            insert(p);
        }
        mainDatabase.commit();
        direct = openDirect(file);
    }
    ~DataFile() {
        sqlite3_close(direct);
        mainDatabase.close();
    }
};

// The file of that many products, opened by the program (one at a time).
DataFile& dataFile(int products = productCount) {
    static std::map<int, std::unique_ptr<DataFile>> files;
    auto& f = files[products];
    if (!f) {
        mainDatabase.close();
        f = std::make_unique<DataFile>(products);
    }
    if (mainDatabase.fileName() != f->file || !mainDatabase.isOpen()) {
        mainDatabase.close();
        if (!mainDatabase.open(QStringLiteral("bench"), f->file))
            std::abort();
    }
    return *f;
}

struct DirectRow {
    std::int64_t id;
    std::string category;
    std::string name;
    std::string unit;
    double price;
};

// The query as one would write it by hand, the filters bound when given.
std::vector<DirectRow> directSearch(sqlite3* db, const char* category, const char* namePart) {
    std::string sql = "select p.oid, c.name, p.name, u.name, p.price from Product p"
                      " left join ProductCategory c on c.oid=p.category left join Unit u on u.oid=p.unit";
    if (category)
        sql += " where p.category=(select oid from ProductCategory where name=?)";
    if (namePart)
        sql += category ? " and p.name like ?" : " where p.name like ?";
    sql += " order by p.category, p.position";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    int param = 1;
    if (category)
        sqlite3_bind_text(st, param++, category, -1, SQLITE_STATIC);
    const std::string pattern = namePart ? std::string("%") + namePart + "%" : std::string();
    if (namePart)
        sqlite3_bind_text(st, param++, pattern.c_str(), int(pattern.size()), SQLITE_STATIC);
    std::vector<DirectRow> rows;
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int64(st, 0), columnString(st, 1), columnString(st, 2), columnString(st, 3),
                        sqlite3_column_double(st, 4)});
    sqlite3_finalize(st);
    return rows;
}

// Both sides must list the same products in the same order.
void checkSameRows(TProductListForm& form, const char* category, const char* namePart) {
    const std::vector<DirectRow> direct = directSearch(dataFile().direct, category, namePart);
    bool same = form.grid->rowCount() - 1 == int(direct.size()) && !direct.empty();
    for (int row = 1; same && row < form.grid->rowCount(); ++row) {
        const DirectRow& d = direct[std::size_t(row - 1)];
        same = form.grid->cells(0, row).toLongLong() == d.id &&
               form.grid->cells(1, row) == QString::fromStdString(d.category) &&
               form.grid->cells(2, row) == QString::fromStdString(d.name) &&
               form.grid->cells(3, row) == QString::fromStdString(d.unit) &&
               form.grid->cells(4, row) == formatAmount(d.price);
    }
    if (!same) {
        std::fprintf(stderr, "the list and the direct query differ\n");
        std::abort();
    }
}

void runList(benchmark::State& state, int entry, const char* category, const char* namePart) {
    dataFile();
    TProductListForm form;
    form.category->setCurrentIndex(entry);
    form.name->setText(namePart ? QString::fromUtf8(namePart) : QString());
    form.searchProducts();
    checkSameRows(form, category, namePart);
    for (auto _ : state)
        form.searchProducts();
    state.counters["rows"] = form.grid->rowCount() - 1;
}

void runDirect(benchmark::State& state, const char* category, const char* namePart) {
    sqlite3* db = dataFile().direct;
    std::size_t n = 0;
    for (auto _ : state) {
        const auto rows = directSearch(db, category, namePart);
        n = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["rows"] = double(n);
}

// The direct query again, also making the grid's texts from its values as
// the list does (identifier, names, formatted price): what is left between
// this and the list is the data layer's own cost.
void BM_AllDirectTexts(benchmark::State& state) {
    sqlite3* db = dataFile().direct;
    std::size_t n = 0;
    for (auto _ : state) {
        std::vector<QStringList> texts;
        for (const DirectRow& d : directSearch(db, nullptr, nullptr))
            texts.push_back({QString::number(d.id), QString::fromStdString(d.category), QString::fromStdString(d.name),
                             QString::fromStdString(d.unit), formatAmount(d.price)});
        n = texts.size();
        benchmark::DoNotOptimize(texts.data());
    }
    state.counters["rows"] = double(n);
}

// The memory of the grid filled with all products (100,000 or 400,000);
// emptied between fillings by a name search that finds nothing.
void BM_AllListMemory(benchmark::State& state) {
    DataFile& file = dataFile(int(state.range(0)));
    TProductListForm form;
    measureFilledGrid(
        state, *form.grid, file.direct, "Product",
        [&form] {
            form.name->setText(QStringLiteral("沒有這個項目"));
            form.searchProducts();
        },
        [&form] {
            form.name->clear();
            form.searchProducts();
        });
}

// What stays resident after the list of all products was open.
void BM_AllListLeftAfterClose(benchmark::State& state) {
    dataFile(int(state.range(0)));
    measureLeftAfterClose(state, [](const auto& whileOpen) {
        TProductListForm form;
        whileOpen();
    });
}

void BM_AllList(benchmark::State& state) {
    runList(state, 0, nullptr, nullptr);
}
void BM_AllDirect(benchmark::State& state) {
    runDirect(state, nullptr, nullptr);
}
void BM_CategoryList(benchmark::State& state) {
    runList(state, categoryEntry, categoryName, nullptr);
}
void BM_CategoryDirect(benchmark::State& state) {
    runDirect(state, categoryName, nullptr);
}
void BM_NameList(benchmark::State& state) {
    runList(state, 0, nullptr, nameSearch);
}
void BM_NameDirect(benchmark::State& state) {
    runDirect(state, nullptr, nameSearch);
}
} // namespace

BENCHMARK(BM_AllList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllDirectTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllListMemory)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AllListLeftAfterClose)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CategoryList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CategoryDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameDirect)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
