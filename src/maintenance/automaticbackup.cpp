/*
 * Runs the unattended backups, and holds the archive writer that the backup dialog also uses.
 * writeBackupArchive commits pending work, begins a shared transaction and hands the database
 * files to ArchiveWriter: a dump for a server, the data file otherwise. archivedFiles and
 * dataFilePath supply its inputs. runStart and runExit read the BackupRecord, advance its counter,
 * then save and commit it. Only after that do they call writeArchives, which calls archive once
 * per folder from automaticFolders. archive connects the TBackupFile events to the caller's
 * callbacks.
 */
#include "maintenance/automaticbackup.h"

#include "core/blanks.h"
#include "core/clock.h"
#include "core/db/database.h"
#include "core/startfolder.h"
#include "core/startup.h"
#include "core/stores/backupsettingsstore.h"
#include "maintenance/archivewriter.h"
#include "maintenance/backupschedule.h"
#include "maintenance/backuptarget.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The folders in use that exist; the start folder when there is none.
QStringList automaticFolders(const BackupRecord& r) {
    QStringList folders;
    // A location counts only when its box is ticked, its trimmed text is not blank and it names an
    // existing folder; a ticked location whose folder is missing is skipped silently.
    for (const auto& [use, path] : {std::pair{r.backupPath, r.path}, std::pair{r.backupPath2, r.path2}}) {
        const QString folder = trimmedOfBlanks(path);
        if (use && !folder.isEmpty() && QFileInfo(folder).isDir())
            folders << folder;
    }
    // The start folder is used only when neither location qualifies, so there is always at least
    // one folder.
    if (folders.isEmpty())
        folders << startFolder();
    return folders;
}

} // namespace

QString dataFilePath() {
    return pathInFolder(startFolder(), mainDatabase.databaseName + QStringLiteral(".zel"));
}

bool writeBackupArchive(TBackupFile& events, const QStringList& files, const QString& archivePath) {
    mainDatabase.commit();
    // Pending work is committed before the shared transaction begins; the closing commit runs on
    // every path, also when the path is refused.
    mainDatabase.beginSharedTransaction();
    mainDatabase.touchDataFile();
    bool ok = false;
    // An archive never replaces the data file or another file the program needs.
    if (!isProgramFile(archivePath, startFolder(), dataFilePath())) {
        QList<TBackupFile::Entry> entries;
        // Each file is stored under its bare file name, without its folder.
        for (const QString& file : files)
            entries.append({file, QFileInfo(file).fileName()});
        ArchiveWriter writer(events);
        ok = mainDatabase.isServer() ? writer.writeServer(entries, archivePath, mainDatabase.serverConnection(),
                                                          mainDatabase.databaseName, startFolder())
                                     : writer.write(entries, archivePath, dataFilePath());
    }
    mainDatabase.commit();
    return ok;
}

QStringList archivedFiles() {
    return mainDatabase.isServer() ? QStringList() : QStringList{dataFilePath()};
}

bool AutomaticBackup::archive(const QString& archivePath) {
    // The first volume may grow to largestVolume; only later volumes are sized from free space.
    events_.MaxSize = largestVolume;
    // Kept so that OnNeedDisk can build the path of volume n and read the free space of its
    // folder.
    volumeBaseName_ = volumeBaseNameOf(archivePath);
    events_.OnNeedDisk = [this](int disk) {
        if (!onNeedDisk || !onNeedDisk(disk))
            return false;
        // MaxSize must be set before returning true, because the volume writer reads it when it
        // starts the new volume.
        events_.MaxSize = volumeLimitFor(volumePath(volumeBaseName_, disk));
        return true;
    };
    events_.OnProgress = [this](const QString&, int percent) {
        if (onProgress)
            onProgress(percent);
    };
    return writeBackupArchive(events_, archivedFiles(), archivePath);
}

void AutomaticBackup::writeArchives(const QStringList& folders, const QString& name) {
    if (onBusy)
        onBusy();
    // A failed archive is reported and the next folder still gets its copy.
    for (const QString& folder : folders)
        if (!archive(pathInFolder(folder, name)) && onMessage)
            onMessage(QStringLiteral("備份失敗."));
}

void AutomaticBackup::runStart() {
    BackupSettingsStore store;
    mainDatabase.commit();
    BackupRecord r = store.loadForChange(defaultBackupSettings());
    const QDateTime now = currentClock().now();
    if (r.everyday && dailyBackupDue(r.lastBackupDate, now)) {
        // A negative stored counter counts as 0. The archive is named with the old number n, and
        // the record stores the next one for the following run.
        const int n = std::max(0, int(r.lastBackup));
        // The day moves on; the backup time of day kept in the date stays.
        r.lastBackupDate = withTimeOfDay(startOfDay(now), timeOfDayText(r.lastBackupDate));
        r.lastBackup = static_cast<std::int8_t>(nextBackupNumber(n, r.totalBackup));
        // Records that the last archive came from the daily run; runExit sets it true.
        r.isEveryTime = false;
        store.save(r);
        // Committed first: an archive that fails is not tried again at the next start.
        mainDatabase.commit();
        writeArchives(automaticFolders(r), automaticArchiveName(mainDatabase.databaseName, n, false));
    }
    mainDatabase.commit();
}

void AutomaticBackup::runExit() {
    BackupSettingsStore store;
    mainDatabase.commit();
    BackupRecord r = store.loadForChange(defaultBackupSettings());
    if (r.everytime) {
        const int n = std::max(0, int(r.lastBackup));
        r.lastBackup = static_cast<std::int8_t>(nextBackupNumber(n, r.totalBackup));
        r.isEveryTime = true;
        store.save(r);
        mainDatabase.commit();
        writeArchives(automaticFolders(r), automaticArchiveName(mainDatabase.databaseName, n, true));
    }
    mainDatabase.commit();
}
