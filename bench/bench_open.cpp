// Opening a large data file: 100,000 products and 50,000 quotations of six
// lines each (a heading with three lines, a blank line and one more line).
// The open checks every page of the file for damage; measured here are the
// whole open, the page check alone, and the open of the same file by SQLite
// with nothing checked, for comparison.
#include "core/schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {
constexpr int productCount = 100000;
constexpr int quotationCount = 50000;

// Built once for every benchmark of the run.
struct LargeFile {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("bench.zel"));
    LargeFile() {
        registerSchema();
        mainDatabase.open(QStringLiteral("bench"), file);
        for (int i = 0; i < productCount; ++i) {
            Product p;
            p.name = QStringLiteral("水泥沙漿 第%1號 規格 %2mm").arg(i).arg(i % 97);
            p.price = double(i % 1000) / 4.0;
            p.category = dbReference<ProductCategory>(1 + i % 50);
            p.unit = dbReference<Unit>(1 + i % 10);
            p.position = i + 1;
            insert(p);
        }
        for (int q = 0; q < quotationCount; ++q) {
            QuotationItem line;
            line.unit = QStringLiteral("件");
            line.quantity = 1 + q % 7;
            dbArray<dbReference<QuotationItem>> childs;
            for (int c = 0; c < 3; ++c) {
                line.description = QStringLiteral("工程項目 %1-%2 包括人工及材料").arg(q).arg(c);
                line.price = 1000.0 + c;
                childs.push_back(insert(line));
            }
            line.description = QStringLiteral("第 %1 項工程").arg(q);
            line.childs = childs;
            const auto heading = insert(line);
            line.childs.clear();
            line.description = QStringLiteral("運費");
            const auto last = insert(line);
            Quotation record;
            record.id = QStringLiteral("Q%1").arg(q, 6, 10, QLatin1Char('0'));
            record.transDate = dbDateTime(1700000000 + q * 600);
            record.customer = dbReference<Customer>(1 + q % 2000);
            record.title = QStringLiteral("報價單 %1").arg(q);
            record.remark = QStringLiteral("付款條件: 三十天");
            record.quotationItems = {heading, dbReference<QuotationItem>(), last};
            insert(record);
        }
        mainDatabase.commit();
        mainDatabase.close();
    }
};

LargeFile& largeFile() {
    static LargeFile f;
    return f;
}

void BM_OpenWithCheck(benchmark::State& state) {
    LargeFile& f = largeFile();
    for (auto _ : state) {
        mainDatabase.open(QStringLiteral("bench"), f.file);
        mainDatabase.close();
    }
    state.counters["MB"] = double(QFileInfo(f.file).size()) / 1e6;
}

// A check on a fresh connection, as at the open: the file's pages come from
// the operating system's cache, not from SQLite's.
void runCheck(benchmark::State& state, const char* sql) {
    LargeFile& f = largeFile();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(f.file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(db, "pragma cache_size=-32000", nullptr, nullptr, nullptr);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

void BM_QuickCheck(benchmark::State& state) { runCheck(state, "pragma quick_check(1)"); }
void BM_QuickCheckMapped(benchmark::State& state) {
    runCheck(state, "pragma mmap_size=1000000000; pragma quick_check(1)");
}
void BM_CountEveryTable(benchmark::State& state) {
    runCheck(state, "select (select count(*) from Product) + (select count(*) from QuotationItem) + "
                    "(select count(*) from Quotation)");
}

void BM_OpenDirectUnchecked(benchmark::State& state) {
    LargeFile& f = largeFile();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(f.file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "select count(*) from AboutConfig", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}
// The write probe of the open: a change to the header page, rolled back.
void BM_WriteProbeOnly(benchmark::State& state) {
    LargeFile& f = largeFile();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(f.file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "pragma journal_mode=DELETE; pragma synchronous=FULL", nullptr, nullptr, nullptr);
    for (auto _ : state)
        sqlite3_exec(db, "begin immediate; pragma user_version=1; rollback", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}
} // namespace

BENCHMARK(BM_OpenWithCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickCheckMapped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountEveryTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDirectUnchecked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteProbeOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
