#include "maintenance/backuptarget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// The path a file is reached by once every link is followed, also when the
// file (or the last link's target) does not exist yet.
QString resolvedPath(const QString& path) {
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // A link to a file not there yet would still be written through.
    for (int hops = 0; info.isSymLink() && hops < 40; ++hops)
        info.setFile(QDir::cleanPath(info.symLinkTarget()));
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

// Two names of one file (hard links included); false when either is missing.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

bool isProgramFile(const QString& archivePath, const QString& startFolder, const QString& dataFile) {
    const QString target = resolvedPath(archivePath);
    const QString program = QCoreApplication::applicationFilePath();
    if (sameFile(target, dataFile) || (!program.isEmpty() && sameFile(target, program)))
        return true;
    const QFileInfo info(target);
    if (info.absolutePath() != resolvedPath(startFolder))
        return false;
    const QString name = info.fileName();
    const QString data = QFileInfo(dataFile).fileName();
    for (const char* beside : {"", "-journal", "-wal", "-shm", ".bak"})
        if (name == data + QLatin1String(beside))
            return true;
    for (const char* picture : {"signature.bmp", "signature.png", "chop.bmp", "chop.png"})
        if (name == QLatin1String(picture))
            return true;
    // Start-up's search for a data file, or for a server's connection file,
    // takes any of these.
    return name.endsWith(QStringLiteral(".zel"), Qt::CaseInsensitive) ||
           name.endsWith(QStringLiteral(".zelconn"), Qt::CaseInsensitive);
}
