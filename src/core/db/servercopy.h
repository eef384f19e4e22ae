// Moving a single seat's data file to the office's server: every table of
// the schema copied into an empty server database in one transaction, the
// identifiers chosen anew by the server and every reference and item array
// rewritten to them, then counts and totals compared.
#pragma once

#include "core/db/database.h"

#include <QString>

#include <map>

struct ServerCopyResult {
    bool ok = false;
    QString error;                  // in the user's words, when not ok
    std::map<QString, int> records; // table name to records copied
};

// Copies the open source database into the open target, which must hold
// no records. Nothing is committed on the target unless every table was
// copied and the counts and totals of both sides agree.
ServerCopyResult copyDatabase(zelvoDatabase& source, zelvoDatabase& target);

// "zelquotation --to-server FILE.zel CONN.zelconn": the password comes from
// libpq's own sources (PGPASSWORD, ~/.pgpass). Exit code 0 on success, 1 on
// failure, 2 on a wrong command line.
int runToServerCommand(const QStringList& arguments);
