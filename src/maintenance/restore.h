// Bringing the data file back from a backup archive without ever leaving a
// damaged or half-written data file behind.
#pragma once

#include <QString>

class TBackupFile;

// Extracts the archive's data file (the entry named storedName, or else its
// one ".zel" entry) into a temporary file beside dataFile, checks that it is
// a whole data file of ours, keeps the current data file as dataFile + ".bak"
// and renames the extracted file into place. On any failure dataFile stays as
// it was and false is returned. The database must be closed.
bool restoreDataFile(TBackupFile& archive, const QString& archivePath, const QString& dataFile,
                     const QString& storedName);
