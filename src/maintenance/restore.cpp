#include "maintenance/restore.h"

#include "core/db/database.h"
#include "maintenance/archivecontents.h"
#include "maintenance/backupfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The current data file stays readable as <data>.bak: a hard link where the
// file system has them, else a copy.
bool keepPrevious(const QString& dataFile) {
    if (!QFileInfo::exists(dataFile))
        return true;
    const QString bak = dataFile + QStringLiteral(".bak");
    QFile::remove(bak);
    if (::link(QFile::encodeName(dataFile).constData(), QFile::encodeName(bak).constData()) == 0)
        return true;
    return QFile::copy(dataFile, bak);
}

// The permissions the restored file gets: those of the data file it
// replaces (its temporary file is readable by its owner alone), or those of
// a new data file when there is none.
mode_t permissionsFor(const QString& dataFile) {
    struct stat st {};
    if (::stat(QFile::encodeName(dataFile).constData(), &st) == 0)
        return st.st_mode & 07777;
    return 0644;
}

// One file a restore takes out of an archive: the entry of its own name, or
// else the first entry at the archive's top level with its suffix.
struct WantedEntry {
    QString name;
    QString suffix;
    QFileDevice* target;
    bool exact = false;
    bool taken = false;
};

// Reads the archive once, writing each wanted entry into its target. True
// when the archive was read whole and every wanted entry was found.
bool extractEntries(TBackupFile& archive, const QString& archivePath, const std::vector<WantedEntry*>& wanted) {
    const bool read = archive.Restore(archivePath, [&](const QString& name) -> QIODevice* {
        for (WantedEntry* w : wanted) {
            if (!w->exact && name == w->name) {
                // The entry of its own name wins over any taken before it.
                w->exact = true;
                w->taken = true;
                w->target->resize(0);
                w->target->seek(0);
                return w->target;
            }
            if (!w->taken && name.endsWith(w->suffix, Qt::CaseInsensitive) && !name.contains(QLatin1Char('/'))) {
                w->taken = true;
                return w->target;
            }
        }
        return nullptr;
    });
    return read && std::all_of(wanted.begin(), wanted.end(), [](const WantedEntry* w) { return w->taken; });
}

} // namespace

bool restoreDataFile(TBackupFile& archive, const QString& archivePath, const QString& dataFile,
                     const QString& storedName) {
    QTemporaryFile extracted(dataFile + QStringLiteral(".restore-XXXXXX"));
    if (!extracted.open())
        return false;
    WantedEntry wanted{storedName, dataFileSuffix, &extracted};
    if (!extractEntries(archive, archivePath, {&wanted}) ||
        ::fchmod(extracted.handle(), permissionsFor(dataFile)) != 0 || !extracted.flush() ||
        ::fsync(extracted.handle()) != 0)
        return false;
    extracted.close();
    if (!zelvoDatabase::isSoundDataFile(extracted.fileName()))
        return false;
    if (!keepPrevious(dataFile))
        return false;
    // One rename: the data file is either the old one or the restored one.
    if (std::rename(QFile::encodeName(extracted.fileName()).constData(), QFile::encodeName(dataFile).constData()) != 0)
        return false;
    extracted.setAutoRemove(false);
    syncFolder(QFileInfo(dataFile).absolutePath());
    return true;
}

ServerRestoreResult restoreServerArchive(TBackupFile& archive, const QString& archivePath,
                                         const dbServerConnection& connection, const QString& databaseName,
                                         const QString& workFolder) {
    const QString base = QDir(workFolder).filePath(databaseName);
    QTemporaryFile dump(base + serverDumpSuffix + QStringLiteral("-XXXXXX"));
    QTemporaryFile counts(base + serverCountsSuffix + QStringLiteral("-XXXXXX"));
    if (!dump.open() || !counts.open())
        return ServerRestoreResult::Failed;
    WantedEntry wantedDump{databaseName + serverDumpSuffix, serverDumpSuffix, &dump};
    WantedEntry wantedCounts{databaseName + serverCountsSuffix, serverCountsSuffix, &counts};

    // Taking the files out of the archive is the first part of the progress,
    // the server's restore the rest.
    constexpr int extractShare = 30;
    const auto reported = archive.OnProgress;
    const auto report = [&](int percent) {
        if (reported)
            reported(QString(), percent);
    };
    archive.OnProgress = [&](const QString&, int percent) { report(percent * extractShare / 100); };
    const bool extracted = extractEntries(archive, archivePath, {&wantedDump, &wantedCounts});
    archive.OnProgress = reported;
    if (!extracted || !dump.flush() || !counts.flush())
        return ServerRestoreResult::Failed;
    dump.close();
    counts.close();
    return restoreServerDatabase(connection, dump.fileName(), counts.fileName(),
                                 [&](int percent) { report(extractShare + percent * (100 - extractShare) / 100); });
}
