// Bringing the database back from a backup archive without ever leaving a
// damaged or half-written database behind.
#pragma once

#include "core/db/backend.h"
#include "core/db/serverbackup.h"

#include <QString>

class TBackupFile;

// Extracts the archive's data file (the entry named storedName, or else its
// one ".zel" entry) into a temporary file beside dataFile, checks that it is
// a whole data file of ours, keeps the current data file as dataFile + ".bak"
// and renames the extracted file into place. On any failure dataFile stays as
// it was and false is returned. The database must be closed.
bool restoreDataFile(TBackupFile& archive, const QString& archivePath, const QString& dataFile,
                     const QString& storedName);

// Extracts a server database's dump and counts (the entries of the
// database's name, or else its ".pgdump" and ".counts" entries) into
// temporary files in workFolder and restores the database on the server from
// them (see restoreServerDatabase). The archive's OnProgress receives the
// progress of both. No connection may be open to the database.
ServerRestoreResult restoreServerArchive(TBackupFile& archive, const QString& archivePath,
                                         const dbServerConnection& connection, const QString& databaseName,
                                         const QString& workFolder);
