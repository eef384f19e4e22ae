#include "maintenance/restore.h"

#include "core/db/database.h"
#include "maintenance/backupfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

bool restoreDataFile(TBackupFile& archive, const QString& archivePath, const QString& dataFile,
                     const QString& storedName) {
    QTemporaryFile extracted(dataFile + QStringLiteral(".restore-XXXXXX"));
    if (!extracted.open())
        return false;
    bool exact = false;
    bool taken = false;
    const bool read = archive.Restore(archivePath, [&](const QString& name) -> QIODevice* {
        if (!exact && name == storedName) {
            // The entry of our own name wins over any other data file before it.
            exact = true;
            taken = true;
            extracted.resize(0);
            extracted.seek(0);
            return &extracted;
        }
        if (!taken && name.endsWith(QStringLiteral(".zel"), Qt::CaseInsensitive) && !name.contains(QLatin1Char('/'))) {
            taken = true;
            return &extracted;
        }
        return nullptr;
    });
    if (!read || !taken || ::fchmod(extracted.handle(), permissionsFor(dataFile)) != 0 || !extracted.flush() ||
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
