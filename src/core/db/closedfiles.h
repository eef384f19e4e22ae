// The data files this user's program closed cleanly, each with the state
// (device, inode, size, modification time) it was left in. A file found
// exactly in such a state was changed by nothing since, so the open need
// not read all of it to know it is whole. The records live in the user's
// cache folder: losing them, or a stale one, only costs a full check.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct dbFileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t seconds = 0;     // last modification
    std::int64_t nanoseconds = 0; // of that second
    friend bool operator==(const dbFileStamp&, const dbFileStamp&) = default;
};

// The state of an open file; nothing when it cannot be read.
std::optional<dbFileStamp> dbStampOf(int fd);

class dbClosedFiles {
public:
    // The records in the user's cache folder.
    dbClosedFiles();

    // Whether the file was closed cleanly in exactly this state.
    bool closedCleanlyAs(const dbFileStamp& stamp) const;
    // Records a clean close; the older record of the same file goes.
    void remember(const dbFileStamp& stamp) const;
    // Drops the record of the file (damage was found in it).
    void forget(std::uint64_t device, std::uint64_t inode) const;

    const QString& recordFile() const { return recordFile_; }

private:
    QString recordFile_;
};
