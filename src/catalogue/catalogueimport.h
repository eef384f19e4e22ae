// Importing a price list into the catalogue, without widgets: which column
// holds which field, the check of every row as the product editor checks a
// product, and the storing of the good rows in one transaction. The import
// window and the command line both go through it.
#pragma once

#include "catalogue/pricelistfile.h"
#include "core/db/database.h"
#include "core/db/schema.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The fields a column can be imported as, in the order the window lists them.
enum class ImportField { Description, Category, Unit, Price };
constexpr int importFieldCount = 4;
// "描述", "類別", "單位", "價格".
QString importFieldName(ImportField field);

struct ImportMapping {
    // 0-based columns of the sheet; -1: the field is not imported.
    int columns[importFieldCount] = {-1, -1, -1, -1};
    // The sheet row (1-based) that holds the headings; 0 when there is none.
    // Rows down to it are titles, not products.
    int headingRow = 0;

    int& column(ImportField f) { return columns[int(f)]; }
    int column(ImportField f) const { return columns[int(f)]; }
};

// The mapping the sheet's heading row names: the first of its first rows
// that has a cell reading 描述 (or description, 項目, 品名, 名稱), with each
// field in the first column headed by one of its names. Nothing when no row
// names a description.
std::optional<ImportMapping> mappingFromHeading(const PriceListSheet& sheet);

// A price as spreadsheets hold it: the program's own reading of a number
// (full-width forms accepted) after "HK$" or "$" is taken off and commas
// that group thousands ("1,234.50") are read as such. False when it is
// none, or too large.
bool readPriceText(const QString& text, double& value);

// A row that passed the checks, with its texts as they will be stored: the
// check keeps each category and unit once and shares the sheet's text, so
// that a list of 100,000 products is checked in little memory.
struct ImportRow {
    int row = 0;       // the sheet row
    int category = -1; // its index in the check's categories; -1: none
    int unit = -1;     // its index in the check's units; -1: none
    // Where the description starts in the sheet's text (ended by a NUL), or
    // with ownText set, in the check's own.
    quint32 description = 0;
    double price = 0;

    static constexpr quint32 ownText = 0x80000000u;
};

struct ImportRowError {
    int row = 0;
    QString reason;
};

struct ImportCheck {
    std::vector<ImportRow> rows;
    std::vector<ImportRowError> errors;
    // The categories and units the rows name, blanks around them taken off,
    // in the order the rows first name them.
    QStringList categories;
    QStringList units;
    QByteArray sheetText; // the sheet's text, where most descriptions are
    QByteArray ownText;   // descriptions whose line breaks the check changed, each ended by a NUL

    QString description(const ImportRow& row) const;
    QByteArrayView descriptionUtf8(const ImportRow& row) const;
    QString category(const ImportRow& row) const { return row.category < 0 ? QString() : categories.at(row.category); }
    QString unit(const ImportRow& row) const { return row.unit < 0 ? QString() : units.at(row.unit); }
};

// Checks every row below the heading: a description that is blank is
// refused with "請輸入項目", a price that does not read with "價格錯誤.".
// Rows empty in every imported column are passed over.
ImportCheck checkImportRows(const PriceListSheet& sheet, const ImportMapping& mapping);

// What happens to a row whose description and category equal those of a
// product already in the catalogue.
enum class DuplicateChoice { Skip = 0, UpdatePriceAndUnit = 1, AddAnyway = 2 };

// How many good rows name a product the catalogue already has.
int countDuplicates(const ImportCheck& check, zelvoDatabase& db = mainDatabase);

struct ImportSummary {
    int added = 0;
    int updated = 0;
    int skipped = 0; // duplicates passed over and rows in error
    // "已匯入 N 項, 更新 M 項, 略過 K 項."
    QString text() const;
};

// Stores the good rows: missing categories and units are added after the
// existing ones in the order the rows first name them, products after all
// products in row order; a product the catalogue has is handled as `choice`
// says. With `remember`, the choices are kept for the next import. It all
// happens in one transaction, committed at the end: any failure rolls it
// back, leaving the catalogue as it was, and is raised again.
ImportSummary storeImport(const ImportCheck& check, DuplicateChoice choice,
                          const std::optional<ImportSetup>& remember = std::nullopt, zelvoDatabase& db = mainDatabase);

// The remembered choices as a mapping, and back.
ImportMapping mappingOf(const ImportSetup& setup);
ImportSetup setupOf(const ImportMapping& mapping, TextEncoding encoding, DuplicateChoice choice);
