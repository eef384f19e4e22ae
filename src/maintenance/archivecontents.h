// What a backup archive holds. A data file's archive holds the data file
// (<name>.zel); a server database's archive holds the database's dump in
// PostgreSQL's custom format (<name>.pgdump) and the rows of each of its
// tables (<name>.counts), against which its restore is checked. The dump
// sits in the archive as the data file does, so that both kinds share the
// volumes, the next-volume question and the names, and a restore can tell
// them apart before it closes anything.
#pragma once

#include <QString>

extern const QString dataFileSuffix;     // ".zel"
extern const QString serverDumpSuffix;   // ".pgdump"
extern const QString serverCountsSuffix; // ".counts"

enum class ArchiveKind {
    DataFile,
    ServerDatabase,
    Unknown, // unreadable, or neither
};

// Which kind of database an archive holds, from its first entry: the
// program writes the data file, or the dump, first.
ArchiveKind archiveKindOf(const QString& archivePath);
