#include "maintenance/archivewriter.h"

#include "core/db/database.h"
#include "core/db/serverbackup.h"
#include "maintenance/archivecontents.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryFile>
#include <QThread>

namespace {

// The share of the progress bar taking the database takes; writing the
// archive, which compresses it, takes the rest. A data file's copy is quick;
// pg_dump reads and compresses the whole database itself.
constexpr int copyShare = 20;
constexpr int dumpShare = 70;

// A new, empty temporary file; null when it cannot be made.
std::unique_ptr<QTemporaryFile> temporaryFile(const QString& nameTemplate) {
    auto file = std::make_unique<QTemporaryFile>(nameTemplate);
    if (!file->open())
        return nullptr;
    file->close();
    return file;
}

} // namespace

ArchiveWriter::ArchiveWriter(TBackupFile& events, QObject* parent) : QObject(parent), events_(events) {}

bool ArchiveWriter::write(const QList<TBackupFile::Entry>& entries, const QString& archivePath,
                          const QString& dataFile) {
    return run(entries, archivePath, copyShare, [dataFile](auto& entries, Temporaries& files, const auto& progress) {
        for (TBackupFile::Entry& e : entries) {
            if (e.source != dataFile)
                continue;
            if (files.empty()) {
                auto copy = temporaryFile(dataFile + QStringLiteral(".copy-XXXXXX"));
                if (!copy || !zelvoDatabase::copyDataFile(dataFile, copy->fileName(), progress))
                    return false;
                files.push_back(std::move(copy));
            }
            e.source = files.front()->fileName();
        }
        return true;
    });
}

bool ArchiveWriter::writeServer(const QList<TBackupFile::Entry>& entries, const QString& archivePath,
                                const dbServerConnection& connection, const QString& databaseName,
                                const QString& workFolder) {
    return run(entries, archivePath, dumpShare, [&](auto& entries, Temporaries& files, const auto& progress) {
        const QString base = QDir(workFolder).filePath(databaseName);
        auto dump = temporaryFile(base + serverDumpSuffix + QStringLiteral("-XXXXXX"));
        auto counts = temporaryFile(base + serverCountsSuffix + QStringLiteral("-XXXXXX"));
        if (!dump || !counts || !dumpServerDatabase(connection, dump->fileName(), counts->fileName(), progress))
            return false;
        // The dump comes first: a restore tells the archive's kind by it.
        // pg_dump has compressed it already.
        entries.prepend({counts->fileName(), databaseName + serverCountsSuffix});
        entries.prepend({dump->fileName(), databaseName + serverDumpSuffix, false});
        files.push_back(std::move(dump));
        files.push_back(std::move(counts));
        return true;
    });
}

bool ArchiveWriter::run(const QList<TBackupFile::Entry>& entries, const QString& archivePath, int takeShare,
                        const Take& take) {
    reported_ = -1;
    bool ok = false;
    std::unique_ptr<QThread> worker(QThread::create([&] { ok = work(entries, archivePath, takeShare, take); }));
    QEventLoop loop;
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // Paints, timers and the next-volume question go on; clicks and keys wait
    // until the archive is written.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    return ok;
}

bool ArchiveWriter::work(QList<TBackupFile::Entry> entries, const QString& archivePath, int takeShare,
                         const Take& take) {
    report(QString(), 0);
    Temporaries files;
    if (!take(entries, files, [this, takeShare](int percent) { report(QString(), percent * takeShare / 100); }))
        return false;

    TBackupFile archive;
    archive.MaxSize = events_.MaxSize;
    archive.OnProgress = [this, takeShare](const QString& name, int percent) {
        report(name, takeShare + percent * (100 - takeShare) / 100);
    };
    archive.OnNeedDisk = [this, &archive](int disk) {
        // Asked on the caller's thread; this one waits for the answer.
        bool go = false;
        std::int64_t limit = 0;
        QMetaObject::invokeMethod(
            this,
            [&] {
                go = events_.OnNeedDisk && events_.OnNeedDisk(disk);
                limit = events_.MaxSize;
            },
            Qt::BlockingQueuedConnection);
        archive.MaxSize = limit;
        return go;
    };
    return archive.Backup(entries, archivePath);
}

void ArchiveWriter::report(const QString& fileName, int percent) {
    if (percent == reported_)
        return;
    reported_ = percent;
    // Delivered on the caller's thread, in order, before write() returns.
    QMetaObject::invokeMethod(
        this,
        [this, fileName, percent] {
            emit progress(percent);
            if (events_.OnProgress)
                events_.OnProgress(fileName, percent);
        },
        Qt::QueuedConnection);
}
