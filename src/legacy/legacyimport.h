// Moves a business from the old Windows program to this one: copies every
// record of an old ".zel" data file into a new data file of ours.
#pragma once

#include <QString>
#include <QStringList>

#include <map>

class QWidget;

struct LegacyImportResult {
    bool ok = false;
    QString error;                  // what was wrong, for the user; empty on success
    std::map<QString, int> records; // records copied, per table
    QStringList warnings;           // damage repaired on the way (a looping item tree), one line each
};

// Imports the old program's file oldFile into newFile, which must not exist.
// The new file is written under a temporary name, read back and checked, and
// only then given its name; on any failure nothing is left behind. oldFile is
// only ever read. The data version is carried over: the start-up's version
// steps bring the new file up to date when the program opens it.
LegacyImportResult importLegacyFile(const QString& oldFile, const QString& newFile);

// Imports the old program's file in place of itself: the old file keeps its
// bytes under the name "<dataFile>.old" (or ".old2", ".old3" … when that is
// taken) and the imported file takes its name.
LegacyImportResult importLegacyFileInPlace(const QString& dataFile);

// The start-up step for a data file that is not ours but the old program's:
// asks "發現舊版資料檔, 要匯入嗎?" and on Yes imports it in place. A failed
// import says what was wrong and leaves the files as they were. Returns true
// when the data file is now an imported one; false when it was not an old
// program's file, the user said No, or the import failed.
bool offerLegacyImport(const QString& dataFile, QWidget* owner);

// "zelquotation --import OLD.zel NEW.zel": the same import from the command
// line. Returns the process's exit code: 0 on success.
int runLegacyImportCommand(int argc, char* argv[]);
