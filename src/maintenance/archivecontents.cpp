/*
 * Tells a backup archive's kind by the name of its first entry, comparing the data file and dump
 * suffixes without regard to case.
 */
#include "maintenance/archivecontents.h"

#include "maintenance/backupfile.h"

const QString dataFileSuffix = QStringLiteral(".zel");
const QString serverDumpSuffix = QStringLiteral(".pgdump");
const QString serverCountsSuffix = QStringLiteral(".counts");

ArchiveKind archiveKindOf(const QString& archivePath) {
    const QString first = TBackupFile().FirstEntryName(archivePath);
    if (first.endsWith(dataFileSuffix, Qt::CaseInsensitive))
        return ArchiveKind::DataFile;
    if (first.endsWith(serverDumpSuffix, Qt::CaseInsensitive))
        return ArchiveKind::ServerDatabase;
    // Any other first entry name gives Unknown.
    return ArchiveKind::Unknown;
}
