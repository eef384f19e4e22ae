// Backups of a database on the office's server, made and brought back by
// PostgreSQL's own programs (pg_dump, pg_restore) run as child processes.
// The password reaches them through their environment, never their command
// line, where every user of the machine could read it.
#pragma once

#include "core/db/backend.h"

#include <QString>

#include <functional>

// Where one of PostgreSQL's client programs is: the first on the PATH, else
// the newest installed version's (/usr/lib/postgresql/<version>/bin). Empty
// when there is none.
QString serverProgramPath(const QString& program);

// Writes the database as pg_dump's custom format into dumpFile and, into
// countsFile, the number of rows of each of its tables ("name<TAB>rows"
// lines), both read in one snapshot: the counts are those the dump holds,
// while other seats go on working. progress, when given, receives the
// percent done. False when either cannot be written (the reason is logged).
bool dumpServerDatabase(const dbServerConnection& connection, const QString& dumpFile, const QString& countsFile,
                        const std::function<void(int percent)>& progress = {});

enum class ServerRestoreResult {
    Restored,
    Failed,
    InUse, // other connections to the database kept it from being replaced
};

// Brings the database back from a dump written by dumpServerDatabase. The
// dump is restored into a new database beside it, which must then carry
// this program's mark at a layout it can read and hold in every table the
// rows countsFile names; only then do the names change, in one transaction:
// the working database is kept as <name>_bak (replacing the one an earlier
// restore kept) and the new one takes its name. On any failure the new
// database is dropped and the working one stays as it was. No connection
// may be open to the working database, the caller's included. The user
// needs the CREATEDB right and, as for any rename, must own the database;
// the restored one belongs to the working database's owner, as do its
// tables.
ServerRestoreResult restoreServerDatabase(const dbServerConnection& connection, const QString& dumpFile,
                                          const QString& countsFile,
                                          const std::function<void(int percent)>& progress = {});

// The name of a database beside `database` (kept, being restored), cut so
// that it fits the server's 63 bytes: longer names would be shortened by the
// server and might then name the database itself.
QString serverSideName(const QString& database, const QString& suffix);
