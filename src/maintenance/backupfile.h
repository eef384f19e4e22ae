// Backup archives: zip archives written and read through libarchive, split
// into numbered volumes when one would grow beyond a size limit.
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

// The largest volume the program ever writes (the limit of a 32-bit size).
constexpr std::int64_t largestVolume = 2147483647;

// The name continuation volumes are built from: the archive path up to and
// including the first "." of its file name ("/backup/Quote3." for
// "/backup/Quote3.zbf"); a file name without "." gets one appended.
QString volumeBaseNameOf(const QString& archivePath);
// Volume n (2, 3, ...) of an archive: the base name and n in three digits.
QString volumePath(const QString& volumeBaseName, int disk);
// The size limit for a volume written at path: the free space of the file
// system holding its folder, less 1024 bytes, at most largestVolume. A folder
// whose free space cannot be read gets largestVolume.
std::int64_t volumeLimitFor(const QString& path);

class TBackupFile {
public:
    struct Entry {
        QString source;       // the file read
        QString storedName;   // its name in the archive
        bool compress = true; // false: stored as it is (a file compressed already)
    };

    // Bytes per volume; 0 or less: no limit. Read when each volume begins,
    // so OnNeedDisk may set it for the next one.
    std::int64_t MaxSize = 0;
    // Asked for volume n (2, 3, ...) when the current one is full; false
    // ends the run as a failure.
    std::function<bool(int disk)> OnNeedDisk;
    // Progress of the run in percent, 0 ... 100.
    std::function<void(const QString& fileName, int percent)> OnProgress;

    // Writes the entries into a zip archive at archivePath (deflate, fastest
    // level, unless an entry is to be stored as it is), continued in volumePath(volumeBaseNameOf(archivePath), n) when
    // MaxSize is reached. Every volume is written to a temporary file and
    // renamed into place only when the whole archive is written: a failure
    // leaves no volume behind. True on success.
    bool Backup(const QList<Entry>& entries, const QString& archivePath);

    // Reads the archive from all its volumes in order. For every entry,
    // open(storedName) gives the file to write its data to, or nullptr to
    // skip it. True when the archive was read to its end without a fault
    // (damaged data, a missing or truncated volume) and every write succeeded.
    bool Restore(const QString& archivePath, const std::function<class QIODevice*(const QString&)>& open);

    // The stored name of the archive's first entry, read from its header
    // alone; empty when the archive cannot be read that far.
    QString FirstEntryName(const QString& archivePath);
};
