#include "maintenance/archivewriter.h"

#include "core/db/database.h"

#include <QEventLoop>
#include <QTemporaryFile>
#include <QThread>

#include <memory>

namespace {

// The share of the progress bar the copy of the data file takes; writing the
// archive, which compresses it, takes the rest.
constexpr int copyShare = 20;

} // namespace

ArchiveWriter::ArchiveWriter(TBackupFile& events, QObject* parent) : QObject(parent), events_(events) {}

bool ArchiveWriter::write(const QList<TBackupFile::Entry>& entries, const QString& archivePath,
                          const QString& dataFile) {
    reported_ = -1;
    bool ok = false;
    std::unique_ptr<QThread> worker(QThread::create([&] { ok = work(entries, archivePath, dataFile); }));
    QEventLoop loop;
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // Paints, timers and the next-volume question go on; clicks and keys wait
    // until the archive is written.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    return ok;
}

bool ArchiveWriter::work(QList<TBackupFile::Entry> entries, const QString& archivePath, const QString& dataFile) {
    report(QString(), 0);
    QTemporaryFile copy(dataFile + QStringLiteral(".copy-XXXXXX"));
    bool copied = false;
    for (TBackupFile::Entry& e : entries) {
        if (e.source != dataFile)
            continue;
        if (!copied) {
            if (!copy.open())
                return false;
            copy.close();
            if (!zelvoDatabase::copyDataFile(dataFile, copy.fileName(),
                                             [this](int percent) { report(QString(), percent * copyShare / 100); }))
                return false;
            copied = true;
        }
        e.source = copy.fileName();
    }

    TBackupFile archive;
    archive.MaxSize = events_.MaxSize;
    archive.OnProgress = [this](const QString& name, int percent) {
        report(name, copyShare + percent * (100 - copyShare) / 100);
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
