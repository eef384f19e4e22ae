/*
 * Holds a grid column by column rather than row by row. Each column, by its kind, keeps 64-bit
 * integers, doubles, indexes into a table of distinct texts, or spans into one UTF-16 character
 * buffer. Cells are appended per column, and finishFilling asks every vector to give back spare
 * capacity. text() formats numbers only when a cell is asked for. rows_ is the row count that
 * text, id, setText and removeRow check positions against. A numeric cell given text that is not
 * its number turns its whole column into text.
 */
#include "core/gridtable.h"

#include "core/formatting.h"

#include <algorithm>
#include <utility>

// Each column starts empty with only its kind set. The column argument of every append is the
// column's position in this vector.
GridTable::GridTable(std::vector<GridColumn> kinds) {
    columns_.reserve(kinds.size());
    for (GridColumn k : kinds) {
        Column c;
        c.kind = k;
        columns_.push_back(std::move(c));
    }
}

// Resetting each Column empties its vectors, distinct-text table and lookup maps, while its kind
// is restored, so the layout survives a refill.
void GridTable::clear() {
    for (Column& c : columns_) {
        const GridColumn k = c.kind;
        c = Column();
        c.kind = k;
    }
    rows_ = 0;
}

// Id values are stored exactly like Integer ones. The two kinds differ only in that
// widestNumberRow gives -1 for Id.
void GridTable::appendId(int column, std::int64_t value) {
    columns_[std::size_t(column)].integers.push_back(value);
}

void GridTable::appendInteger(int column, std::int64_t value) {
    columns_[std::size_t(column)].integers.push_back(value);
}

void GridTable::appendAmount(int column, double value) {
    columns_[std::size_t(column)].amounts.push_back(value);
}

GridTable::Span GridTable::storeChars(Column& c, const QChar* text, qsizetype length) {
    const auto start = std::uint32_t(c.chars.size());
    c.chars.insert(c.chars.end(), reinterpret_cast<const char16_t*>(text),
                   reinterpret_cast<const char16_t*>(text) + length);
    return {start, std::uint32_t(length)};
}

void GridTable::appendText(int column, const char* utf8, int bytes) {
    Column& c = columns_[std::size_t(column)];
    // Decoded straight into the column's buffer: UTF-8 never takes fewer
    // bytes than UTF-16 takes characters, so `bytes` characters are room
    // enough.
    const std::size_t start = c.chars.size();
    // For example, 6 bytes holding two three-byte characters reserve 6 slots but decode into 2,
    // and the resize below gives back the other 4.
    c.chars.resize(start + std::size_t(bytes));
    QChar* out = reinterpret_cast<QChar*>(c.chars.data() + start);
    const QChar* end = utf8_.appendToBuffer(out, QByteArrayView(utf8, bytes));
    const auto length = std::uint32_t(end - out);
    c.chars.resize(start + length);
    c.spans.push_back({std::uint32_t(start), length});
}

void GridTable::appendText(int column, const QString& text) {
    Column& c = columns_[std::size_t(column)];
    // A shared-text column stores the text's index in its distinct-text table. Any other column
    // kind copies the characters into its buffer.
    if (c.kind == GridColumn::SharedText)
        c.shared.push_back(sharedIndex(c, text));
    else
        c.spans.push_back(storeChars(c, text.constData(), text.size()));
}

// Each distinct text is stored once: a first "A" gets index 0, a later "A" reuses 0, and "B" then
// gets 1.
std::uint32_t GridTable::sharedIndex(Column& c, const QString& text) {
    auto it = c.byText.constFind(text);
    if (it != c.byText.constEnd())
        return it.value();
    const auto index = std::uint32_t(c.names.size());
    c.names.append(text);
    c.byText.insert(text, index);
    return index;
}

// textOf runs only for a key not seen before. Two different keys with equal texts still share one
// entry in names through sharedIndex.
template <class TextOf> std::uint32_t GridTable::keyedIndex(Column& c, std::int64_t key, TextOf textOf) {
    auto it = c.byKey.constFind(key);
    if (it == c.byKey.constEnd())
        it = c.byKey.insert(key, sharedIndex(c, textOf()));
    return it.value();
}

void GridTable::appendShared(int column, std::int64_t key, const char* utf8, int bytes) {
    Column& c = columns_[std::size_t(column)];
    // The UTF-8 is decoded only when the key is new, so a repeated key costs one hash lookup.
    c.shared.push_back(keyedIndex(c, key, [utf8, bytes] { return QString::fromUtf8(utf8, bytes); }));
}

void GridTable::appendShared(int column, std::int64_t key, const QString& text) {
    Column& c = columns_[std::size_t(column)];
    c.shared.push_back(keyedIndex(c, key, [&text] { return text; }));
}

// push_back growth leaves spare capacity. Shrinking after filling lowers what memoryUsage, which
// counts capacities, reports.
void GridTable::finishFilling() {
    for (Column& c : columns_) {
        c.integers.shrink_to_fit();
        c.amounts.shrink_to_fit();
        c.shared.shrink_to_fit();
        c.spans.shrink_to_fit();
        c.chars.shrink_to_fit();
    }
}

QString GridTable::text(int column, int row) const {
    // An out-of-range position, or a cell its column holds no value for, gives an empty string
    // rather than failing.
    if (column < 0 || column >= columnCount() || row < 0 || row >= rows_)
        return {};
    const Column& c = columns_[std::size_t(column)];
    const auto r = std::size_t(row);
    switch (c.kind) {
    case GridColumn::Id:
    case GridColumn::Integer:
        return r < c.integers.size() ? QString::number(c.integers[r]) : QString();
    case GridColumn::Amount:
        // An Amount cell shows grouped with two decimals, and a PlainAmount cell uses
        // formatFixed's default decimals without grouping. Both are formatted anew on each call.
        return r < c.amounts.size() ? formatAmount(c.amounts[r]) : QString();
    case GridColumn::PlainAmount:
        return r < c.amounts.size() ? formatFixed(c.amounts[r], -1) : QString();
    case GridColumn::SharedText:
        return r < c.shared.size() ? c.names[c.shared[r]] : QString();
    case GridColumn::Text:
        break;
    }
    // Only Text columns reach this point.
    if (r >= c.spans.size())
        return {};
    const Span s = c.spans[r];
    return QString(reinterpret_cast<const QChar*>(c.chars.data() + s.start), qsizetype(s.length));
}

// The first column serves as the row's key. A text first column is read as a number, so a text
// that is not one gives 0.
std::int64_t GridTable::id(int row) const {
    if (columns_.empty() || row < 0 || row >= rows_)
        return 0;
    const Column& c = columns_[0];
    if (c.kind == GridColumn::Id || c.kind == GridColumn::Integer)
        return std::size_t(row) < c.integers.size() ? c.integers[std::size_t(row)] : 0;
    return text(0, row).toLongLong();
}

namespace {
// The row of the greatest or of the least value, whichever shows the longer
// text; -1 for no values.
template <class V, class Text> int longerOfExtremes(const std::vector<V>& values, Text text) {
    if (values.empty())
        return -1;
    // On equal text lengths the greatest value's row wins. For -5 and 12 the texts "-5" and "12"
    // are equally long, so the row of 12 is returned.
    const auto [least, greatest] = std::minmax_element(values.begin(), values.end());
    const int a = int(greatest - values.begin());
    const int b = int(least - values.begin());
    return text(b).size() > text(a).size() ? b : a;
}
} // namespace

// Only the greatest and the least value are compared, since the longest text belongs to the
// largest magnitude on either side of zero.
int GridTable::widestNumberRow(int column) const {
    if (column < 0 || column >= columnCount())
        return -1;
    const Column& c = columns_[std::size_t(column)];
    const auto cellText = [this, column](int row) { return text(column, row); };
    switch (c.kind) {
    case GridColumn::Integer:
        return longerOfExtremes(c.integers, cellText);
    case GridColumn::Amount:
    case GridColumn::PlainAmount:
        return longerOfExtremes(c.amounts, cellText);
    default:
        return -1;
    }
}

// Every storage vector is swapped, each guarded by its own size, so one loop serves all kinds.
// Characters stay in the buffer and only spans move.
void GridTable::swapRows(int a, int b) {
    for (Column& c : columns_) {
        const auto x = std::size_t(a);
        const auto y = std::size_t(b);
        if (x < c.integers.size() && y < c.integers.size())
            std::swap(c.integers[x], c.integers[y]);
        if (x < c.amounts.size() && y < c.amounts.size())
            std::swap(c.amounts[x], c.amounts[y]);
        if (x < c.shared.size() && y < c.shared.size())
            std::swap(c.shared[x], c.shared[y]);
        if (x < c.spans.size() && y < c.spans.size())
            std::swap(c.spans[x], c.spans[y]);
    }
}

void GridTable::removeRow(int row) {
    if (row < 0 || row >= rows_)
        return;
    const auto at = std::ptrdiff_t(row);
    for (Column& c : columns_) {
        // The characters of a removed text stay in the buffer until the
        // next search; only its place goes.
        if (std::size_t(row) < c.integers.size())
            c.integers.erase(c.integers.begin() + at);
        if (std::size_t(row) < c.amounts.size())
            c.amounts.erase(c.amounts.begin() + at);
        if (std::size_t(row) < c.shared.size())
            c.shared.erase(c.shared.begin() + at);
        if (std::size_t(row) < c.spans.size())
            c.spans.erase(c.spans.begin() + at);
    }
    // The count drops only after every column has lost its cell, keeping rows_ in step with the
    // vectors.
    --rows_;
}

// A column of numbers that is given a text it cannot keep as its number
// keeps texts from then on.
void GridTable::makeText(int column) {
    Column& c = columns_[std::size_t(column)];
    if (c.kind == GridColumn::Text)
        return;
    Column texts;
    texts.kind = GridColumn::Text;
    // Cells are read through text() while the column still has its old kind, so a number keeps its
    // shown form: an Amount of 1234.5 becomes "1,234.50".
    for (int row = 0; row < rows_; ++row) {
        const QString t = text(column, row);
        texts.spans.push_back(storeChars(texts, t.constData(), t.size()));
    }
    // The old column, with its distinct-text tables, is replaced only after every text has been
    // copied.
    c = std::move(texts);
}

void GridTable::setText(int column, int row, const QString& text) {
    if (column < 0 || column >= columnCount() || row < 0 || row >= rows_)
        return;
    Column* c = &columns_[std::size_t(column)];
    const auto r = std::size_t(row);
    // A number cell accepts only the number's own spelling: "42" is stored as 42, but "042" or
    // "+42" does not round-trip, and the column turns to text.
    if (c->kind == GridColumn::Id || c->kind == GridColumn::Integer) {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        if (ok && QString::number(value) == text) {
            c->integers[r] = value;
            return;
        }
    }
    if (c->kind == GridColumn::SharedText) {
        c->shared[r] = sharedIndex(*c, text);
        return;
    }
    // Amount and PlainAmount columns always end here, so any text turns them into text columns,
    // and the cell keeps the given characters.
    makeText(column);
    c = &columns_[std::size_t(column)];
    c->spans[r] = storeChars(*c, text.constData(), text.size());
}

void GridTable::appendTexts(const QStringList& texts) {
    // An empty cell in every column first, then each text set as one cell is.
    for (Column& c : columns_) {
        switch (c.kind) {
        case GridColumn::Text:
            // An empty span at the buffer's end stands for an empty cell without storing a
            // character.
            c.spans.push_back({std::uint32_t(c.chars.size()), 0});
            break;
        case GridColumn::SharedText:
            // The empty text is interned like any other, so blank cells share one entry.
            c.shared.push_back(sharedIndex(c, QString()));
            break;
        case GridColumn::Id:
        case GridColumn::Integer:
            c.integers.push_back(0);
            break;
        case GridColumn::Amount:
        case GridColumn::PlainAmount:
            c.amounts.push_back(0);
            break;
        }
    }
    ++rows_;
    // A column beyond the list gets an empty string. Since "" is not a valid integer, a blank in
    // an Id or Integer column turns that column to text, and any text turns an amount column to
    // text.
    for (int column = 0; column < columnCount(); ++column)
        setText(column, rows_ - 1, column < texts.size() ? texts[column] : QString());
}

// Counts vector capacities rather than sizes, plus each distinct text with its own capacity.
std::size_t GridTable::memoryUsage() const {
    std::size_t bytes = sizeof(*this) + columns_.capacity() * sizeof(Column);
    for (const Column& c : columns_) {
        bytes += c.integers.capacity() * sizeof(std::int64_t) + c.amounts.capacity() * sizeof(double) +
                 c.shared.capacity() * sizeof(std::uint32_t) + c.spans.capacity() * sizeof(Span) +
                 c.chars.capacity() * sizeof(char16_t);
        for (const QString& n : c.names)
            bytes += sizeof(QString) + std::size_t(n.capacity()) * sizeof(QChar);
    }
    return bytes;
}
