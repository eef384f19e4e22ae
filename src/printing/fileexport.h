// Writes a list to a file the user chose: a workbook (.xlsx), comma-separated
// text (.csv), an HTML table (.htm, .html) or a word-processor document
// (.docx), picked by the file name's ending. Every file is written under a
// temporary name and renamed into place, so a failed export leaves no half
// file and an existing file is replaced only by a complete one.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

class QWidget;
class StringGrid;

// A writer that could not finish; the target file is untouched.
class ExportError : public std::runtime_error {
public:
    explicit ExportError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Shows the busy cursor for its lifetime.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// ---- Workbooks ------------------------------------------------------------

struct WorkbookCell {
    enum Kind : unsigned char { empty, text, number };
    // plain: as written; boldNumber: bold, shown as "#,##0.00".
    enum Style : unsigned char { plain, boldNumber };
    QString value; // text cells
    double amount = 0;
    Kind kind = empty;
    Style style = plain;
};

struct WorksheetData {
    QString name;
    std::vector<std::vector<WorkbookCell>> rows; // row 0 is the sheet's first row
    QList<double> columnWidths;                  // in characters; 0 keeps the default
};

// Writes the sheets (at least one) as an .xlsx workbook. Throws ExportError.
void writeWorkbook(const QString& fileName, const std::vector<WorksheetData>& sheets);

// ---- The printed grid as exported -----------------------------------------

// A list grid as the export reads it: row 0 is the list's heading, column 0
// its hidden identifier column.
struct GridContents {
    std::vector<QStringList> rows;
    QList<int> columnWidths; // screen pixels; a hidden column is 0 wide
};

// What the export reads of a list grid on screen.
GridContents gridContents(const StringGrid& grid);

// The staging copy that is written: every row has `columns` cells.
struct ExportTable {
    std::vector<QStringList> rows;
    QList<int> columnWidths; // screen pixels of the columns kept
    int columns = 0;
    // The columns from this one on hold numbers: right-aligned, and bold
    // numbers in a workbook. -1: every column is text.
    int firstNumberColumn = -1;
    bool isNumberColumn(int column) const { return firstNumberColumn != -1 && column >= firstNumberColumn; }
};

// Columns this narrow (the identifier column) are left out of an export.
constexpr int exportHiddenWidth = 5;

// Builds what the export writes: a row for each heading text that is not
// empty (title, subtitle, note, the text in the first column), two blank rows
// after them when there was one, then every row of the grid without its
// columns of exportHiddenWidth pixels or less. The grid's columns after
// lastTextColumn (none when it is -1) hold numbers, and so do their copies.
ExportTable exportTable(const GridContents& grid, int lastTextColumn, const QStringList& headings);

enum class ExportFormat { none, xlsx, csv, html, docx };

// The format of a file name's ending, compared exactly: ".xlsx", ".csv",
// ".htm" or ".html", ".docx". Anything else (".XLS", ".xls", ".doc") is none.
ExportFormat exportFormatOf(const QString& fileName);

// The save dialog's filter: exactly the formats exportFormatOf knows.
QString exportFileFilter();
// What the user is told when a file name ends in none of those formats.
QString unsupportedExportMessage();

// Writers; each throws ExportError and leaves the target as it was.
// Text columns as strings; number columns as bold "#,##0.00" numbers where
// the cell holds a number.
void writeXlsx(const QString& fileName, const ExportTable& table);
// UTF-8 with a byte-order mark, fields quoted where they hold a comma, a
// quote or a line break (quotes doubled), lines ending in CR LF.
void writeCsv(const QString& fileName, const ExportTable& table);
// A UTF-8 HTML page with one table; number columns right-aligned.
void writeHtml(const QString& fileName, const ExportTable& table);
// A Word document holding the rows as one table.
void writeDocx(const QString& fileName, const ExportTable& table);
// The writer of the format; none writes nothing.
void writeExport(const QString& fileName, ExportFormat format, const ExportTable& table);

// The text the CSV and HTML writers write (without the CSV byte-order mark).
QString csvText(const ExportTable& table);
QString htmlText(const ExportTable& table, const QString& pageTitle = QString());

// The preview's "輸出": asks for a file name, asks before replacing a file,
// writes the grid headed by the heading texts in the chosen format and offers
// to open the file. A failing writer is reported in the error box.
void exportGridToFile(QWidget* owner, const GridContents& grid, int lastTextColumn, const QStringList& headings);
