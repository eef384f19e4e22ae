// The data-version steps that bring the records of an older file to the
// current version (the layout steps, which change tables, are the schema's).
#pragma once

#include <QString>

#include <functional>

constexpr int currentDataVersion = 5;
extern const QString defaultCompanyName; // "示範有限公司"

// Inserts the AboutConfig record (version 1, the default company name) when
// the table has none, then applies every data-version step the stored version
// still needs, all inside the open transaction. Returns the company name.
// The 1-to-2 step calls openHelpIndex, which shows the help index.
QString upgradeData(const std::function<void()>& openHelpIndex = {});
// Whether upgradeData would change the file: no AboutConfig record, or a
// version before the last step's.
bool dataNeedsUpgrade();
