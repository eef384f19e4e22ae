// Backing up and restoring the five-year office of the quotation benchmarks
// (50,000 quotations, a million line records) as a data file and as a
// database on a PostgreSQL server holding the same records (moved there as
// --to-server moves a data file): writing one archive as the backup window
// does, and restoring it (the restore of a server's database includes
// pg_restore into a new database, its checks and the swap of the names).
// The archive's size is reported beside the data file's.
#include "benchserver.h"
#include "core/db/serverbackup.h"
#include "core/db/servercopy.h"
#include "core/startfolder.h"
#include "maintenance/automaticbackup.h"
#include "maintenance/backupfile.h"
#include "maintenance/restore.h"
#include "quotationbenchfile.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdlib>

namespace {

struct Fixture {
    QuotationBenchFile& data = quotationBenchFile();
    BenchServer server;
    dbServerConnection connection = server.connection(QStringLiteral("bench"));
    QTemporaryDir start;

    Fixture() {
        mainDatabase.close();
        const QByteArray info =
            QStringLiteral("host=127.0.0.1 port=%1 dbname=postgres user=postgres").arg(server.port).toUtf8();
        PGconn* admin = PQconnectdb(info.constData());
        PGresult* made = PQexec(admin, "create database bench");
        if (PQresultStatus(made) != PGRES_COMMAND_OK)
            std::abort();
        PQclear(made);
        PQfinish(admin);
        zelvoDatabase file;
        zelvoDatabase target;
        if (!file.open(QStringLiteral("bench"), data.file) || !target.openServer(QStringLiteral("bench"), connection) ||
            !copyDatabase(file, target).ok)
            std::abort();
        setStartFolder(start.path());
    }

    void use(bool onServer) {
        if (!(onServer ? mainDatabase.openServer(QStringLiteral("bench"), connection)
                       : mainDatabase.open(QStringLiteral("bench"), data.file)))
            std::abort();
        // The data file lives in its own folder, which is then the start folder.
        setStartFolder(onServer ? start.path() : QFileInfo(data.file).absolutePath());
    }
    QString archive(bool onServer) const {
        return start.filePath(onServer ? QStringLiteral("server0.zbf") : QStringLiteral("file0.zbf"));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Backup(benchmark::State& state, bool onServer) {
    Fixture& f = fixture();
    f.use(onServer);
    for (auto _ : state) {
        TBackupFile events;
        events.MaxSize = largestVolume;
        if (!writeBackupArchive(events, archivedFiles(), f.archive(onServer)))
            std::abort();
    }
    state.counters["archive MB"] = double(QFileInfo(f.archive(onServer)).size()) / 1e6;
    state.counters["data file MB"] = double(QFileInfo(f.data.file).size()) / 1e6;
    mainDatabase.close();
}

void BM_Restore(benchmark::State& state, bool onServer) {
    Fixture& f = fixture();
    for (auto _ : state) {
        TBackupFile reader;
        const bool ok = onServer ? restoreServerArchive(reader, f.archive(true), f.connection, QStringLiteral("bench"),
                                                        f.start.path()) == ServerRestoreResult::Restored
                                 : restoreDataFile(reader, f.archive(false), f.data.file, QStringLiteral("bench.zel"));
        if (!ok)
            std::abort();
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_Backup, datafile, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Backup, server, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Restore, datafile, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Restore, server, true)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
