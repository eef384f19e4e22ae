// Opening the data file at three sizes (about 14, 68 and 505 MB): the open
// after a clean close, which checks only the pages every start reads; the
// open after a crash, which checks every page; and, for comparison, what the
// open asks of SQLite with no check at all. The first should take the same
// time at every size, close to the last.
#include "core/db/schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {
constexpr int productCount = 20000;

// A data file grown to at least `megabytes`: products made through the data
// layer, then quotations and their items in bulk until the file is large
// enough. Made once per size for the whole run.
struct SizedFile {
    QTemporaryDir dir;
    QString file;

    explicit SizedFile(int megabytes) : file(dir.filePath(QStringLiteral("bench%1.zel").arg(megabytes))) {
        registerSchema();
        if (!mainDatabase.open(QStringLiteral("bench"), file))
            std::abort();
        insert(AboutConfig{QStringLiteral("示範有限公司"), 5});
        insert(BackupRecord{});
        for (int i = 1; i <= 50; ++i)
            insert(ProductCategory{QStringLiteral("類別%1").arg(i), i});
        for (int i = 1; i <= 10; ++i)
            insert(Unit{QStringLiteral("單位%1").arg(i), i});
        for (int i = 0; i < productCount; ++i) {
            Product p;
            p.name = QStringLiteral("水泥沙漿 第%1號 規格 %2mm").arg(i).arg(i % 97);
            p.price = double(i % 1000) / 4.0;
            p.category = dbReference<ProductCategory>(1 + i % 50);
            p.unit = dbReference<Unit>(1 + i % 10);
            p.position = i + 1;
            insert(p);
        }
        mainDatabase.commit();
        // 50,000 items and 10,000 quotations at a time (some 9 MB).
        while (QFileInfo(file).size() < std::int64_t(megabytes) * 1000000) {
            mainDatabase.execute(
                QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 50000) "
                               "insert into QuotationItem(price, quantity, product, childs, description, unit) "
                               "select 1000 + i % 7, 1 + i % 5, null, x'', '工程項目 ' || i || ' 包括人工及材料, "
                               "按圖施工', '件' from n"));
            mainDatabase.execute(QStringLiteral(
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < 10000) "
                "insert into Quotation(transDate, id, customer, quotationItems, remark, title, discount) "
                "select 1700000000 + i * 600, 'Q' || i, 1 + i % 2000, x'', '付款條件: 三十天', '報價單 ' || i, 0 "
                "from n"));
            mainDatabase.commit();
        }
        mainDatabase.close();
    }
};

SizedFile& sizedFile(int megabytes) {
    static std::map<int, std::unique_ptr<SizedFile>> files;
    auto& f = files[megabytes];
    if (!f)
        f = std::make_unique<SizedFile>(megabytes);
    return *f;
}

void openAndCheck(benchmark::State& state, const SizedFile& f, dbPageCheck expected) {
    if (!mainDatabase.open(QStringLiteral("bench"), f.file) || mainDatabase.lastPageCheck() != expected)
        state.SkipWithError("the open did not check what it should");
}

// The open as every start after a clean exit makes it.
void BM_OpenAfterCleanClose(benchmark::State& state) {
    const SizedFile& f = sizedFile(int(state.range(0)));
    mainDatabase.open(QStringLiteral("bench"), f.file);
    mainDatabase.close();
    for (auto _ : state) {
        openAndCheck(state, f, dbPageCheck::StartPages);
        state.PauseTiming();
        mainDatabase.close();
        state.ResumeTiming();
    }
    state.counters["MB"] = double(QFileInfo(f.file).size()) / 1e6;
}

// The open after the program was killed: no record of a clean close.
void BM_OpenAfterCrash(benchmark::State& state) {
    const SizedFile& f = sizedFile(int(state.range(0)));
    const dbClosedFiles records;
    for (auto _ : state) {
        state.PauseTiming();
        const int fd = ::open(QFile::encodeName(f.file).constData(), O_RDONLY | O_CLOEXEC);
        const std::optional<dbFileStamp> stamp = dbStampOf(fd);
        ::close(fd);
        if (stamp)
            records.forget(stamp->device, stamp->inode);
        state.ResumeTiming();
        openAndCheck(state, f, dbPageCheck::WholeFile);
        state.PauseTiming();
        mainDatabase.close();
        state.ResumeTiming();
    }
    state.counters["MB"] = double(QFileInfo(f.file).size()) / 1e6;
}

sqlite3_stmt* prepared(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    return st;
}

// What the open asks of SQLite, with nothing checked: the lock, the
// connection and its settings, the layout read table by table (nothing to
// add), the write probe, and the record every start reads.
void BM_OpenUnchecked(benchmark::State& state) {
    const SizedFile& f = sizedFile(int(state.range(0)));
    const QByteArray path = QFile::encodeName(f.file);
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        ::flock(fd, LOCK_EX | LOCK_NB);
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, zelvoDatabase::connectionSettings(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
        sqlite3_stmt* columns = prepared(db, "select name from pragma_table_info(?)");
        for (const auto* t : zelvoDatabase::tables()) {
            const QByteArray name = t->name.toUtf8();
            sqlite3_bind_text(columns, 1, name.constData(), int(name.size()), SQLITE_STATIC);
            while (sqlite3_step(columns) == SQLITE_ROW) {
            }
            sqlite3_reset(columns);
        }
        sqlite3_finalize(columns);
        sqlite3_exec(db,
                     "select seq from sqlite_sequence where name='QuotationItem'; pragma application_id; "
                     "pragma user_version; commit; begin immediate; pragma user_version=1; rollback; "
                     "select regName, version from AboutConfig",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ::close(fd);
    }
    state.counters["MB"] = double(QFileInfo(f.file).size()) / 1e6;
}
} // namespace

BENCHMARK(BM_OpenAfterCleanClose)->Arg(14)->Arg(68)->Arg(505)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenUnchecked)->Arg(14)->Arg(68)->Arg(505)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAfterCrash)->Arg(14)->Arg(68)->Arg(505)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
