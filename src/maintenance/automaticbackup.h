// The automatic backups, without a window: an archive of the database at the
// first start of each day and, when the user asked for it, one at every exit.
// Archives are numbered from the counter both runs share, which wraps at the
// number of archives kept, so that old archives are written over in turn.
// The settings are read from the database's BackupRecord (on a server, one
// for the whole office: the first seat to start on a day writes its daily
// archive); the caller shows the progress and the messages through the
// callbacks.
#pragma once

#include "maintenance/backupfile.h"

#include <QString>
#include <QStringList>

#include <functional>

class zelvoDatabase;

// Writes one archive at archivePath of the database and the files through
// `events`: its MaxSize for the first volume, OnNeedDisk and OnProgress. What
// is pending is committed first. A data file is read from a whole copy of it,
// taken while a read transaction holds it still; a server's database from a
// dump of one snapshot of it, while the other seats work on (see
// archivecontents.h). An existing archive of that name is replaced only once
// the new one is whole. False when the archive could not be written, or when
// its path names a file the program needs.
bool writeBackupArchive(TBackupFile& events, const QStringList& files, const QString& archivePath);

// The files every backup archives beside the database: the data file when
// the database is one; none for a server's.
QStringList archivedFiles();

// The data file of the open database: <start folder>/<database name>.zel.
QString dataFilePath();

class AutomaticBackup {
public:
    // All callbacks are called on the caller's thread while a run works; a
    // run keeps the caller's event loop turning (without user input), so a
    // window showing the progress paints.
    // An archive is about to be written: the program is busy until the run
    // returns ("資料庫備份中，請稍後.... ").
    std::function<void()> onBusy;
    // Progress of the archive being written, 0 ... 100.
    std::function<void(int percent)> onProgress;
    // A message for the user: "備份失敗." for an archive that could not be
    // written (the run goes on with the next folder).
    std::function<void(const QString& message)> onMessage;
    // The archive needs volume `disk` (2, 3, ...); false ends it as failed.
    // Without it, an archive that outgrows its volume fails.
    std::function<bool(int disk)> onNeedDisk;

    // The daily backup, when it is on and has not run today (calendar days,
    // local time): D + n + ".zbf".
    void runStart();
    // The backup at every exit, when it is on: D + n + "T.zbf".
    void runExit();

private:
    // Writes the archive of that name into each folder of the settings in
    // use, or into the start folder when none is.
    void writeArchives(const QStringList& folders, const QString& name);
    bool archive(const QString& archivePath);

    TBackupFile events_;
    QString volumeBaseName_;
};
