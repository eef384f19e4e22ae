#include "core/db/closedfiles.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>
#include <sys/stat.h>

namespace {
// A user works with a few data files; older records are dropped.
constexpr int keptRecords = 64;

QByteArray line(const dbFileStamp& s) {
    return QByteArray::number(s.device) + ' ' + QByteArray::number(s.inode) + ' ' + QByteArray::number(s.size) + ' ' +
           QByteArray::number(s.seconds) + ' ' + QByteArray::number(s.nanoseconds);
}

std::optional<dbFileStamp> parse(const QByteArray& text) {
    const QByteArrayList parts = text.trimmed().split(' ');
    if (parts.size() != 5)
        return std::nullopt;
    bool ok[5] = {};
    dbFileStamp s;
    s.device = parts[0].toULongLong(&ok[0]);
    s.inode = parts[1].toULongLong(&ok[1]);
    s.size = parts[2].toLongLong(&ok[2]);
    s.seconds = parts[3].toLongLong(&ok[3]);
    s.nanoseconds = parts[4].toLongLong(&ok[4]);
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    return s;
}

std::vector<dbFileStamp> readRecords(const QString& file) {
    std::vector<dbFileStamp> records;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return records;
    // A record file of any size is read only as far as it can matter.
    for (int n = 0; n < keptRecords && !f.atEnd(); ++n)
        if (const auto s = parse(f.readLine(256)))
            records.push_back(*s);
    return records;
}

// Written to a file of its own and renamed into place, so that a reader
// finds the old records or the new ones. Not synced: records lost to a power
// failure only make the next open check every page. Two programs closing at
// once may lose one record, with the same cost.
void writeRecords(const QString& file, const std::vector<dbFileStamp>& records) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QString temporary = file + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
    QFile f(temporary);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QByteArray text;
    for (const dbFileStamp& s : records)
        text += line(s) + '\n';
    const bool written = f.write(text) == text.size();
    f.close();
    if (!written || std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file).constData()) != 0)
        QFile::remove(temporary);
}

bool sameFile(const dbFileStamp& a, std::uint64_t device, std::uint64_t inode) {
    return a.device == device && a.inode == inode;
}
} // namespace

std::optional<dbFileStamp> dbStampOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    dbFileStamp s;
    s.device = std::uint64_t(st.st_dev);
    s.inode = std::uint64_t(st.st_ino);
    s.size = std::int64_t(st.st_size);
    s.seconds = std::int64_t(st.st_mtim.tv_sec);
    s.nanoseconds = std::int64_t(st.st_mtim.tv_nsec);
    return s;
}

dbClosedFiles::dbClosedFiles()
    : recordFile_(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                  QStringLiteral("/ZelQuotation/closed-files")) {}

bool dbClosedFiles::closedCleanlyAs(const dbFileStamp& stamp) const {
    for (const dbFileStamp& s : readRecords(recordFile_))
        if (sameFile(s, stamp.device, stamp.inode))
            return s == stamp;
    return false;
}

void dbClosedFiles::remember(const dbFileStamp& stamp) const {
    std::vector<dbFileStamp> records{stamp};
    for (const dbFileStamp& s : readRecords(recordFile_))
        if (!sameFile(s, stamp.device, stamp.inode) && int(records.size()) < keptRecords)
            records.push_back(s);
    writeRecords(recordFile_, records);
}

void dbClosedFiles::forget(std::uint64_t device, std::uint64_t inode) const {
    std::vector<dbFileStamp> records = readRecords(recordFile_);
    const auto dropped = std::erase_if(records, [&](const dbFileStamp& s) { return sameFile(s, device, inode); });
    if (dropped > 0)
        writeRecords(recordFile_, records);
}
