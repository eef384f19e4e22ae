// Start-up logic without widgets: where the data file is, its legacy names,
// and the messages of a data file that cannot be opened.
#pragma once

#include "core/db/database.h"
#include "core/db/datasteps.h"

#include <QString>

#include <optional>

// The company name shown in the main window and printed on lists and quotations.
extern QString companyName;

// The start folder as the program keeps it: absolute, with "/" separators and
// no trailing "/" except at the root.
QString normalizedStartFolder(const QString& currentFolder);
// The data file's base name: the start folder's last component, or
// "ZelQuotation" at the root.
QString databaseNameFor(const QString& startFolder);
// startFolder joined with a relative name, without doubling "/" at the root.
QString pathInFolder(const QString& folder, const QString& name);

// Brings the folder's files to the current naming: "ZelQuoation2.zel" becomes
// "ZelQuotation.zel"; "ZelQuotation.zel" becomes <base>.zel; failing both, the
// first other ".zel" file (in name order) is taken over. Failed renames are
// not reported: the open then works with whatever names exist. Returns the
// full path of the data file to open.
QString resolveDataFile(const QString& startFolder, const QString& baseName);

// The message of a refused data file: "資料庫開啟錯誤." and, where the
// reason helps the user, a second line with it.
QString openErrorMessage(dbOpenError error);

// Several seats on one server: the start folder holds <base>.zelconn, an INI
// file with host, port, database, user and an optional sslmode (never a
// password), instead of the data file.
QString connectionFileFor(const QString& startFolder, const QString& baseName);
// The connection a .zelconn file describes; on failure nothing, and error
// says what is wrong with the file, in the user's words.
std::optional<dbServerConnection> readConnectionFile(const QString& path, QString& error);
// The message of a refused server database: "資料庫開啟錯誤." and a second
// line saying what failed.
QString serverOpenErrorMessage(dbOpenError error, const dbServerConnection& connection);
// The message of a data file opened for reading that an earlier version
// wrote: its data would need the steps above, which cannot be written.
QString readOnlyUpgradeMessage();
