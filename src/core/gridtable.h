// GridTable: the rows of a list grid kept compactly, one store per column,
// so that a list of 100,000 rows costs a few bytes a cell instead of a
// string object each. Identifiers and numbers are kept as numbers and
// formatted only when a cell is read (drawn, printed, exported); the texts
// of a column share one buffer; a column whose texts repeat (a category or
// unit name) keeps each distinct text once. Every cell reads back as the
// text the list shows.
#pragma once

#include <QHash>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <cstdint>
#include <string_view>
#include <vector>

// How a column keeps its cells and how it shows them.
enum class GridColumn {
    Text,        // any text
    SharedText,  // a text from a small set, kept once per distinct value
    Id,          // a record identifier, shown in decimal
    Integer,     // a count, shown in decimal
    Amount,      // a price or amount, shown as formatAmount shows it
    PlainAmount, // an amount shown as formatFixed shows it with two decimals
                 // (no thousands separators)
};

class GridTable {
public:
    explicit GridTable(std::vector<GridColumn> kinds = {});

    int rowCount() const { return rows_; }
    int columnCount() const { return int(columns_.size()); }
    GridColumn kind(int column) const { return columns_[std::size_t(column)].kind; }
    // Removes every row, keeping the columns and their kinds.
    void clear();

    // --- filling, one row at a time: each column once, in any order, then
    // endRow(). The texts come as UTF-8, as SQLite gives them.
    void appendId(int column, std::int64_t value);
    void appendInteger(int column, std::int64_t value);
    void appendAmount(int column, double value);
    void appendText(int column, const char* utf8, int bytes);
    // A shared text known by a key (the record it names): the text is read
    // only the first time the key appears.
    void appendShared(int column, std::int64_t key, const char* utf8, int bytes);
    void appendShared(int column, std::int64_t key, const QString& text);
    void appendText(int column, std::string_view utf8) { appendText(column, utf8.data(), int(utf8.size())); }
    void appendShared(int column, std::int64_t key, std::string_view utf8) {
        appendShared(column, key, utf8.data(), int(utf8.size()));
    }
    void appendText(int column, const QString& text);
    void endRow() { ++rows_; }
    // Gives back the spare room of the growing stores once filling is done.
    void finishFilling();

    // --- reading; rows are 0 .. rowCount() - 1.
    QString text(int column, int row) const;
    std::int64_t id(int row) const; // column 0 as a number; 0 when it is not an Id column
    // For a column of counts or amounts: a row whose shown text is the
    // longest (the greatest magnitude, a sign counted); -1 for other columns
    // and when there is no row.
    int widestNumberRow(int column) const;

    // --- changing single rows.
    void swapRows(int a, int b);
    void removeRow(int row);
    // Sets one cell's text; a number column that cannot keep the text as its
    // number becomes a text column.
    void setText(int column, int row, const QString& text);
    // Appends a row of texts, one per column (missing ones empty).
    void appendTexts(const QStringList& texts);

    // The bytes the stores hold (capacity, not size), for the benchmarks.
    std::size_t memoryUsage() const;

private:
    struct Span {
        std::uint32_t start;
        std::uint32_t length;
    };
    struct Column {
        GridColumn kind;
        std::vector<std::int64_t> integers; // Id, Integer
        std::vector<double> amounts;        // Amount, PlainAmount
        std::vector<std::uint32_t> shared;  // SharedText: index into names
        QStringList names;
        QHash<std::int64_t, std::uint32_t> byKey;
        QHash<QString, std::uint32_t> byText;
        std::vector<Span> spans; // Text: where each cell's characters are
        std::vector<char16_t> chars;
    };
    Span storeChars(Column& c, const QChar* text, qsizetype length);
    std::uint32_t sharedIndex(Column& c, const QString& text);
    // The index of the shared text of a key; the text (textOf()) is made
    // only for a key not seen before.
    template <class TextOf> std::uint32_t keyedIndex(Column& c, std::int64_t key, TextOf textOf);
    void makeText(int column);

    std::vector<Column> columns_;
    int rows_ = 0;
    QStringDecoder utf8_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};
