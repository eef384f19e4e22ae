// Reading a price list the user keeps as a spreadsheet: a workbook (.xlsx,
// read with libarchive and QXmlStreamReader) or comma-separated text (.csv,
// RFC 4180, UTF-8 or Big5). Every cell comes back as the text the
// spreadsheet shows for its value; nothing here knows products. Widget-free.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

// A file that cannot be read as a price list; message() says why, in the
// words the user is shown.
class PriceListError : public std::runtime_error {
public:
    explicit PriceListError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// How the bytes of a comma-separated file are read.
enum class TextEncoding : int {
    Automatic = 0, // UTF-8 when the bytes are UTF-8 (with or without a byte-order mark), otherwise Big5
    Utf8 = 1,
    Big5 = 2,
};

enum class PriceListFormat { Workbook, CommaSeparated };

// One row of the sheet that holds a value; cells are 0-based columns, the
// row keeps the number the spreadsheet shows (1-based).
struct SheetRow {
    int number = 0;
    QStringList cells; // trailing empty cells are left out
};

struct PriceListSheet {
    PriceListFormat format = PriceListFormat::CommaSeparated;
    QStringList sheetNames;                          // a workbook's sheets in order; empty for CSV
    int sheet = 0;                                   // the sheet read (0-based)
    TextEncoding encoding = TextEncoding::Automatic; // CSV: the encoding the bytes were read in
    std::vector<SheetRow> rows;                      // rows with at least one value, in order
    int columnCount = 0;                             // the widest row's number of cells

    // The cell's text; empty beyond the row's cells.
    QString cell(const SheetRow& row, int column) const {
        return column >= 0 && column < row.cells.size() ? row.cells.at(column) : QString();
    }
};

struct PriceListOptions {
    int sheet = 0; // 0-based; a workbook without it is refused
    TextEncoding encoding = TextEncoding::Automatic;
};

// Reads the file: a zip package is a workbook, an OLE compound file is
// refused (an .xls workbook or a workbook with a password), anything else
// is comma-separated text. Throws PriceListError.
PriceListSheet readPriceList(const QString& fileName, const PriceListOptions& options = {});

// Limits against a file built to exhaust the program: the unpacked size of
// one part of a workbook, and how deep its XML elements may nest.
constexpr qint64 maxWorkbookPartBytes = qint64(512) * 1024 * 1024;
constexpr int maxXmlDepth = 64;

// The column letters of a 0-based column: 0 "A", 25 "Z", 26 "AA".
QString columnLetters(int column);

// Bytes read as the encoding says; Automatic picks UTF-8 or Big5 and says
// which in `used`. A UTF-8 byte-order mark is dropped.
QString decodeText(const QByteArray& bytes, TextEncoding encoding, TextEncoding* used = nullptr);
// Splits text by RFC 4180: fields separated by commas, records by CR LF (or
// a lone LF or CR), quoted fields keep commas, quotes (doubled) and line
// breaks. Records without any text are left out; numbers count from 1.
std::vector<SheetRow> splitCommaSeparated(const QString& text);
