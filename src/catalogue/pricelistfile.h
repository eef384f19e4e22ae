// Reading a price list the user keeps as a spreadsheet: a workbook (.xlsx,
// unpacked with libarchive; its small parts read with QXmlStreamReader, its
// shared strings and sheet with a scanner of their own as they unpack) or
// comma-separated text (.csv, RFC 4180, UTF-8 or Big5). Every cell comes back as the text the
// spreadsheet shows for its value; nothing here knows products. Widget-free.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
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

// One row of the sheet that holds a value; the row keeps the number the
// spreadsheet shows (1-based).
struct SheetRow {
    int number = 0;
    int cellCount = 0;  // trailing empty cells are left out
    quint32 offset = 0; // where its first cell's text starts in the sheet's text
};

// The texts of a sheet are kept once, in one piece of UTF-8, and a row is a
// place in it: a list of 100,000 products takes little more memory than
// its file.
struct PriceListSheet {
    PriceListFormat format = PriceListFormat::CommaSeparated;
    QStringList sheetNames;                          // a workbook's sheets in order; empty for CSV
    int sheet = 0;                                   // the sheet read (0-based)
    TextEncoding encoding = TextEncoding::Automatic; // CSV: the encoding the bytes were read in
    std::vector<SheetRow> rows;                      // rows with at least one value, in order
    int columnCount = 0;                             // the widest row's number of cells
    // The rows' cells, row after row, column after column: each cell's text
    // ended by a NUL, which no cell holds.
    QByteArray text;

    // The cell's text; empty beyond the row's cells.
    QByteArrayView cellUtf8(const SheetRow& row, int column) const;
    QString cell(const SheetRow& row, int column) const { return QString::fromUtf8(cellUtf8(row, column)); }
    // Every cell of the row, column 0 first.
    QStringList cells(const SheetRow& row) const;
    // The row's first `count` cells, in one pass (empty beyond its cells).
    void cellsUtf8(const SheetRow& row, QByteArrayView* cells, int count) const;

    // Adds a row of the given cells, its trailing empty cells left out; a
    // row without any text is not added. NULs in the texts are dropped.
    void addRow(int number, const QByteArrayView* cells, int count);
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
// The largest comma-separated file read, and the most text a sheet may
// hold (a small workbook could name one long shared string in every cell).
constexpr qint64 maxCommaSeparatedBytes = maxWorkbookPartBytes;
constexpr qint64 maxSheetTextBytes = maxWorkbookPartBytes;
constexpr int maxXmlDepth = 64;

// The column letters of a 0-based column: 0 "A", 25 "Z", 26 "AA".
QString columnLetters(int column);

// Bytes read as the encoding says, as UTF-8; Automatic picks UTF-8 or Big5
// and says which in `used`. A UTF-8 byte-order mark is dropped.
QByteArray utf8Text(QByteArray bytes, TextEncoding encoding, TextEncoding* used = nullptr);
QString decodeText(const QByteArray& bytes, TextEncoding encoding, TextEncoding* used = nullptr);
// Splits UTF-8 text by RFC 4180: fields separated by commas, records by CR LF
// (or a lone LF or CR), quoted fields keep commas, quotes (doubled) and line
// breaks. Records without any text are left out; numbers count from 1. The
// sheet keeps the text, its fields rewritten in place.
PriceListSheet splitCommaSeparated(QByteArray utf8);
inline PriceListSheet splitCommaSeparated(const QString& text) {
    return splitCommaSeparated(text.toUtf8());
}
