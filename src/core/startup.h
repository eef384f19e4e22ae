// Start-up logic without widgets: where the data file is, its legacy names,
// and the data-version steps that bring an older file to the current version.
#pragma once

#include "core/db/database.h"

#include <QString>

#include <functional>

constexpr int currentDataVersion = 5;
extern const QString defaultCompanyName; // "示範有限公司"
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

// Inserts the AboutConfig record (version 1, the default company name) when
// the table has none, then applies every data-version step the stored version
// still needs, all inside the open transaction. Returns the company name.
// The 1-to-2 step calls openHelpIndex, which shows the help index.
QString upgradeData(const std::function<void()>& openHelpIndex = {});
// Whether upgradeData would change the file: no AboutConfig record, or a
// version before the last step's.
bool dataNeedsUpgrade();

// The message of a refused data file: "資料庫開啟錯誤." and, where the
// reason helps the user, a second line with it.
QString openErrorMessage(dbOpenError error);
// The message of a data file opened for reading that an earlier version
// wrote: its data would need the steps above, which cannot be written.
QString readOnlyUpgradeMessage();
