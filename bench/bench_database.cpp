// The database layer against the same work written straight on SQLite's C API:
// 100,000 products inserted in one transaction, all selected in
// "category, position" order, 10,000 looked up by reference.
#include "core/db/schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <random>

namespace {
// These sizes are shared by the layer side and the direct side, so both do the same work.
constexpr int productCount = 100000;
constexpr int lookupCount = 10000;

Product productNumber(int i) {
    Product p;
    p.name = QStringLiteral("水泥沙漿 第%1號 規格 %2mm").arg(i).arg(i % 97);
    p.price = double(i % 1000) / 4.0;
    // Categories run from 1 to 50 and units from 1 to 10, set only as references; no such rows are
    // inserted here.
    p.category = dbReference<ProductCategory>(1 + i % 50);
    p.unit = dbReference<Unit>(1 + i % 10);
    // Product i gets category i % 50 + 1 and position i / 50 + 1, so each category holds 2,000
    // products at positions 1 to 2,000. For example, i = 57 gives category 8, position 2.
    p.position = i / 50 + 1;
    return p;
}

std::vector<oid_t> lookupOrder(oid_t first) {
    // The fixed seed makes both sides look up the same 10,000 ids in the same order, repeats
    // included.
    std::mt19937 rng(42);
    std::vector<oid_t> ids(lookupCount);
    for (auto& id : ids)
        id = first + oid_t(rng() % productCount);
    return ids;
}

// A fresh data file with the full schema, opened by the layer.
struct LayerFile {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("bench.zel"));
    LayerFile() {
        registerSchema();
        mainDatabase.open(QStringLiteral("bench"), file);
    }
    // The close runs in the destructor body, before dir's own destructor deletes the folder.
    ~LayerFile() { mainDatabase.close(); }
};

// The same file opened by the layer once (for the schema), then used directly.
struct DirectFile {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("bench.zel"));
    sqlite3* db = nullptr;
    DirectFile() {
        registerSchema();
        // Opening through the layer creates the tables; closing at once leaves the file to the
        // direct connection alone.
        mainDatabase.open(QStringLiteral("bench"), file);
        mainDatabase.close();
        sqlite3_open(QFile::encodeName(file).constData(), &db);
        // The program's own settings, page cache included: both sides alike.
        sqlite3_exec(db, zelvoDatabase::connectionSettings(), nullptr, nullptr, nullptr);
    }
    ~DirectFile() { sqlite3_close(db); }
};

void insertDirect(sqlite3* db) {
    // One transaction wraps all inserts, matching the layer side's single commit.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    // oid is not bound, so SQLite assigns it, from 1 in the fresh table; BM_LookupDirect relies on
    // this.
    sqlite3_prepare_v2(db, "insert into Product(name,price,category,unit,position) values(?,?,?,?,?)", -1, &st,
                       nullptr);
    for (int i = 0; i < productCount; ++i) {
        const Product p = productNumber(i);
        // name outlives the step that reads it, as SQLITE_STATIC requires.
        const QByteArray name = p.name.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_double(st, 2, double(p.price));
        sqlite3_bind_int64(st, 3, p.category.getOid());
        sqlite3_bind_int64(st, 4, p.unit.getOid());
        sqlite3_bind_int64(st, 5, p.position);
        sqlite3_step(st);
        // Resetting lets the one prepared statement serve every row, with its bindings replaced on
        // the next pass.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
}

Product readDirect(sqlite3_stmt* st) {
    Product p;
    // Column 0, the oid, is read by the caller. The text length comes from sqlite3_column_bytes,
    // not from a terminating zero.
    p.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1));
    p.price = sqlite3_column_double(st, 2);
    p.category = dbReference<ProductCategory>(sqlite3_column_int64(st, 3));
    p.unit = dbReference<Unit>(sqlite3_column_int64(st, 4));
    p.position = sqlite3_column_int(st, 5);
    return p;
}

void BM_InsertLayer(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass starts from an empty file, and making it is not timed.
        LayerFile f;
        state.ResumeTiming();
        for (int i = 0; i < productCount; ++i)
            insert(productNumber(i));
        mainDatabase.commit();
    }
}

void BM_InsertDirect(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        DirectFile f;
        state.ResumeTiming();
        insertDirect(f.db);
    }
}

void BM_SelectAllLayer(benchmark::State& state) {
    LayerFile f;
    for (int i = 0; i < productCount; ++i)
        insert(productNumber(i));
    mainDatabase.commit();
    for (auto _ : state) {
        dbCursor<Product> c;
        // select returns the row count, which is used both to reserve space and to bound the walk.
        const int n = c.select(QStringLiteral("order by category,position"));
        std::vector<Product> rows;
        rows.reserve(n);
        for (int i = 0; i < n; ++i, c.next())
            rows.push_back(c.record);
        benchmark::DoNotOptimize(rows.data());
        mainDatabase.commit();
    }
}

void BM_SelectAllDirect(benchmark::State& state) {
    DirectFile f;
    insertDirect(f.db);
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        // The statement is prepared inside the loop, so preparing it is timed too.
        sqlite3_prepare_v2(f.db, "select oid,name,price,category,unit,position from Product order by category,position",
                           -1, &st, nullptr);
        std::vector<std::pair<oid_t, Product>> rows;
        while (sqlite3_step(st) == SQLITE_ROW)
            rows.emplace_back(sqlite3_column_int64(st, 0), readDirect(st));
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_LookupLayer(benchmark::State& state) {
    LayerFile f;
    // The first oid comes from the layer itself, so the lookup ids match its records.
    const oid_t first = insert(productNumber(0)).getOid();
    for (int i = 1; i < productCount; ++i)
        insert(productNumber(i));
    mainDatabase.commit();
    const auto ids = lookupOrder(first);
    for (auto _ : state) {
        dbCursor<Product> c;
        double sum = 0;
        for (oid_t id : ids)
            sum += c.at(dbReference<Product>(id))->price;
        benchmark::DoNotOptimize(sum);
        mainDatabase.commit();
    }
}

void BM_LookupDirect(benchmark::State& state) {
    DirectFile f;
    insertDirect(f.db);
    const auto ids = lookupOrder(1);
    sqlite3_stmt* st = nullptr;
    // The statement is prepared once, outside the timing, and reused for every lookup.
    sqlite3_prepare_v2(f.db, "select oid,name,price,category,unit,position from Product where oid=?", -1, &st, nullptr);
    for (auto _ : state) {
        // Each pass's 10,000 lookups share one transaction.
        sqlite3_exec(f.db, "begin", nullptr, nullptr, nullptr);
        double sum = 0;
        for (oid_t id : ids) {
            sqlite3_bind_int64(st, 1, id);
            // An id with no row adds nothing to the sum.
            if (sqlite3_step(st) == SQLITE_ROW)
                sum += double(readDirect(st).price);
            sqlite3_reset(st);
        }
        sqlite3_exec(f.db, "commit", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(st);
}
} // namespace

// Each insert pass builds a new file, so it runs five times; the other benchmarks let the library
// choose the count.
BENCHMARK(BM_InsertLayer)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InsertDirect)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SelectAllLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupDirect)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
