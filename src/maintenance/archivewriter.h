// Writes a backup archive on a worker thread while the calling thread's event
// loop keeps running (without taking user input), so that its windows paint
// and show the progress: a plain class for the backup window and for a
// backup that runs without a window.
#pragma once

#include "core/db/backend.h"
#include "maintenance/backupfile.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTemporaryFile;

class ArchiveWriter : public QObject {
    Q_OBJECT
public:
    // events is the archive component the caller sees: its MaxSize limits the
    // first volume, its OnNeedDisk answers the next-volume question (and may
    // set MaxSize for that volume), its OnProgress receives the progress.
    // Both are called on the caller's thread.
    explicit ArchiveWriter(TBackupFile& events, QObject* parent = nullptr);

    // Writes the entries into an archive at archivePath. An entry whose source
    // is dataFile is read from a copy taken through a connection of its own:
    // whole, as the caller holds a read transaction on the data file while
    // this runs. Returns once the archive is written or has failed; true when
    // it was written.
    bool write(const QList<TBackupFile::Entry>& entries, const QString& archivePath, const QString& dataFile);
    // The same for a database on a server: the archive holds its dump and
    // the rows of its tables (archivecontents.h) under the database's name,
    // written first into temporary files in workFolder, and then the entries.
    bool writeServer(const QList<TBackupFile::Entry>& entries, const QString& archivePath,
                     const dbServerConnection& connection, const QString& databaseName, const QString& workFolder);

signals:
    // Percent of the whole run: taking the database first, then the archive.
    void progress(int percent);

private:
    using Temporaries = std::vector<std::unique_ptr<QTemporaryFile>>;
    // Takes what the archive is to hold into temporary files and points the
    // entries at them; progress in percent.
    using Take = std::function<bool(QList<TBackupFile::Entry>& entries, Temporaries& files,
                                    const std::function<void(int)>& progress)>;

    bool run(const QList<TBackupFile::Entry>& entries, const QString& archivePath, int takeShare, const Take& take);
    bool work(QList<TBackupFile::Entry> entries, const QString& archivePath, int takeShare, const Take& take);
    void report(const QString& fileName, int percent);

    TBackupFile& events_;
    int reported_ = -1; // worker thread only
};
