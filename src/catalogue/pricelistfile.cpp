#include "catalogue/pricelistfile.h"

#include "catalogue/xmlscanner.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace {

const QString damagedWorkbook = QStringLiteral("檔案不是完整的 .xlsx 試算表 (已損壞或不完整), 無法讀取.");

[[noreturn]] void refuse(const QString& message) {
    throw PriceListError(message);
}

// The reasons an XML part is refused, in the user's words.
[[noreturn]] void refuseXml(XmlScanner::Error::Kind kind) {
    if (kind == XmlScanner::Error::TooDeep)
        refuse(QStringLiteral("試算表的內容層次過深 (超過 %1 層), 檔案不正常, 無法讀取.").arg(maxXmlDepth));
    refuse(damagedWorkbook);
}

// ---- Reading the parts of a zip package ------------------------------------

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

ArchivePtr openZip(const QString& fileName) {
    ArchivePtr a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(fileName).constData(), 1 << 16) != ARCHIVE_OK)
        refuse(damagedWorkbook);
    return a;
}

// Hands the unpacked bytes of every part that `wanted` names to `take`, in
// pieces, never more than maxWorkbookPartBytes of one part. Stops early when
// take returns false. A damaged archive is refused.
void readParts(const QString& fileName, const std::function<bool(const QString&)>& wanted,
               const std::function<bool(const QString&, const char*, qint64)>& take) {
    ArchivePtr a = openZip(fileName);
    archive_entry* entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF)
            return;
        if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
            refuse(damagedWorkbook);
        const QString name = QString::fromUtf8(archive_entry_pathname(entry));
        if (!wanted(name))
            continue;
        qint64 total = 0;
        char buffer[1 << 16];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
            if (n < 0)
                refuse(damagedWorkbook);
            if (n == 0)
                break;
            total += n;
            // The size the archive claims is not trusted: the bytes are counted.
            if (total > maxWorkbookPartBytes)
                refuse(QStringLiteral("試算表的內容過大 (%1 解壓後超過 %2 MB), 無法讀取.")
                           .arg(name)
                           .arg(maxWorkbookPartBytes / (1024 * 1024)));
            if (!take(name, buffer, n))
                return;
        }
        if (!take(name, nullptr, 0)) // the end of the part
            return;
    }
}

// ---- XML parts, read as they unpack -----------------------------------------

// An element's name without its prefix: writers differ in the prefix they
// give the spreadsheet namespace ("x:row" or "row"), and resolving the
// namespaces costs more than the whole of the rest of the reading.
QStringView localName(QStringView qualified) {
    const qsizetype colon = qualified.indexOf(QLatin1Char(':'));
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}
QStringView localName(const QXmlStreamReader& xml) {
    return localName(xml.qualifiedName());
}

// Feeds a QXmlStreamReader piece by piece and hands each token to a handler;
// refuses elements nested deeper than maxXmlDepth and malformed XML.
class XmlFeed {
public:
    explicit XmlFeed(std::function<void(QXmlStreamReader&)> onToken) : onToken_(std::move(onToken)) {
        xml_.setNamespaceProcessing(false);
    }

    // data null: the part ended.
    void feed(const char* data, qint64 size) {
        if (data)
            xml_.addData(QByteArray(data, size));
        else
            ended_ = true;
        while (!xml_.atEnd()) {
            const QXmlStreamReader::TokenType token = xml_.readNext();
            if (token == QXmlStreamReader::Invalid)
                break;
            if (token == QXmlStreamReader::StartElement && ++depth_ > maxXmlDepth)
                refuseXml(XmlScanner::Error::TooDeep);
            onToken_(xml_);
            if (token == QXmlStreamReader::EndElement)
                --depth_;
        }
        if (xml_.hasError() && (xml_.error() != QXmlStreamReader::PrematureEndOfDocumentError || ended_))
            refuse(damagedWorkbook);
    }
    bool finished() const { return xml_.atEnd() && !xml_.hasError(); }

private:
    QXmlStreamReader xml_;
    std::function<void(QXmlStreamReader&)> onToken_;
    int depth_ = 0;
    bool ended_ = false;
};

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A whole decimal number; false when the text is anything else.
template <class Number> bool readWhole(std::string_view s, Number& value) {
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size() && !s.empty();
}

// A number as a workbook writes it ("1234.5", "1E-3").
bool readDouble(std::string_view s, double& value) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc() && end == s.data() + s.size() && !s.empty();
}

QString textOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The UTF-16 unit of "_xHHHH_" at p, or -1 when there is none.
int escapedUnit(const char* p, const char* end) {
    if (end - p < 7 || p[0] != '_' || p[1] != 'x' || p[6] != '_')
        return -1;
    int unit = 0;
    for (int k = 2; k < 6; ++k) {
        const int d = hexDigit(p[k]);
        if (d < 0)
            return -1;
        unit = unit * 16 + d;
    }
    return unit;
}

char* putUtf8(char* out, char32_t c) {
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// "_x000D_" and the like: characters a workbook writes escaped in its texts,
// resolved in place (a character never takes more bytes than its escape);
// returns the text's new size.
qsizetype unescapeOoxml(char* text, qsizetype size) {
    char* const end = text + size;
    const char* in = static_cast<const char*>(std::memchr(text, '_', std::size_t(size)));
    if (!in)
        return size;
    char* out = const_cast<char*>(in);
    while (in < end) {
        const int unit = *in == '_' ? escapedUnit(in, end) : -1;
        if (unit < 0) {
            *out++ = *in++;
            continue;
        }
        in += 7;
        char32_t c = char32_t(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A character beyond the first 65,536 is written as two halves.
            const int low = escapedUnit(in, end);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                in += 7;
            } else {
                c = 0xFFFD;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            c = 0xFFFD;
        }
        out = putUtf8(out, c);
    }
    return out - text;
}

// A cell reference "AB12": 0-based column and 1-based row. False when it is
// none, or beyond the largest sheet a workbook may hold.
bool parseCellReference(std::string_view ref, int& column, int& row) {
    std::size_t i = 0;
    int c = 0;
    for (; i < ref.size(); ++i) {
        const char letter = ref[i];
        if (letter >= 'a' && letter <= 'z')
            c = c * 26 + (letter - 'a' + 1);
        else if (letter >= 'A' && letter <= 'Z')
            c = c * 26 + (letter - 'A' + 1);
        else
            break;
        if (c > 16384)
            return false;
    }
    if (i == 0 || i == ref.size() || ref.size() - i > 7)
        return false;
    int r = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < '0' || ref[i] > '9')
            return false;
        r = r * 10 + (ref[i] - '0');
    }
    if (r < 1 || r > 1048576)
        return false;
    column = c - 1;
    row = r;
    return true;
}

struct CellRange {
    int firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
    bool contains(int column, int row) const {
        return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
    }
    QString text() const {
        return columnLetters(firstColumn) + QString::number(firstRow) + QLatin1Char(':') + columnLetters(lastColumn) +
               QString::number(lastRow);
    }
};

std::optional<CellRange> parseRange(std::string_view ref) {
    CellRange r;
    const std::size_t colon = ref.find(':');
    if (colon == std::string_view::npos) {
        if (!parseCellReference(ref, r.firstColumn, r.firstRow))
            return std::nullopt;
        r.lastColumn = r.firstColumn;
        r.lastRow = r.firstRow;
        return r;
    }
    if (!parseCellReference(ref.substr(0, colon), r.firstColumn, r.firstRow) ||
        !parseCellReference(ref.substr(colon + 1), r.lastColumn, r.lastRow))
        return std::nullopt;
    return r;
}

// A number as a spreadsheet shows it without a format: shortest, no exponent.
QByteArrayView numberText(double value, char (&buffer)[400]) {
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) {
        const QByteArray text = QByteArray::number(value);
        const qsizetype n = std::min(text.size(), qsizetype(sizeof buffer));
        std::memcpy(buffer, text.constData(), std::size_t(n));
        return QByteArrayView(buffer, n);
    }
    return QByteArrayView(buffer, end - buffer);
}
QString numberText(double value) {
    char buffer[400];
    return QString::fromLatin1(numberText(value, buffer));
}

// What a number format shows of a date or a time.
enum class DateKind { None, Date, Time, DateTime };

DateKind dateKindOfFormat(const QString& code) {
    // Quoted text, escaped characters and bracketed parts ([Red], [$-404])
    // say nothing about dates.
    QString plain;
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*'))
            ++i;
        else if (c == QLatin1Char('['))
            ++bracket;
        else if (c == QLatin1Char(']'))
            bracket = std::max(0, bracket - 1);
        else if (bracket == 0)
            plain += c.toLower();
    }
    if (plain.contains(QLatin1String("general")))
        return DateKind::None;
    const bool date = plain.contains(QLatin1Char('y')) || plain.contains(QLatin1Char('d'));
    const bool time = plain.contains(QLatin1Char('h')) || plain.contains(QLatin1Char('s'));
    if (date && time)
        return DateKind::DateTime;
    if (date)
        return DateKind::Date;
    if (time)
        return DateKind::Time;
    return plain.contains(QLatin1Char('m')) ? DateKind::Date : DateKind::None;
}

DateKind dateKindOfBuiltin(int id) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return DateKind::Date;
    if (id == 22)
        return DateKind::DateTime;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        return DateKind::Time;
    return DateKind::None;
}

QString dateText(double serial, DateKind kind, bool date1904) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958465)
        return numberText(serial);
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const double days = std::floor(serial);
    const QDate date = epoch.addDays(qint64(days));
    const int seconds = int(std::lround((serial - days) * 86400.0)) % 86400;
    const QTime time = QTime(0, 0).addSecs(seconds);
    switch (kind) {
    case DateKind::Date:
        return date.toString(QStringLiteral("yyyy/MM/dd"));
    case DateKind::Time:
        return time.toString(QStringLiteral("HH:mm:ss"));
    case DateKind::DateTime:
        return date.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm"));
    case DateKind::None:
        break;
    }
    return numberText(serial);
}

// Resolves a relationship target against the folder of the part that names it.
QString partPath(const QString& base, const QString& target) {
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QStringList parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& piece : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String(".."))
            parts.removeLast();
        else if (piece != QLatin1String("."))
            parts << piece;
    }
    return parts.join(QLatin1Char('/'));
}

QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

// ---- The workbook ------------------------------------------------------------

struct WorkbookParts {
    QString workbook = QStringLiteral("xl/workbook.xml");
    QStringList sheetNames;
    QStringList sheetParts; // the part of each sheet, in workbook order
    QString sharedStrings;
    QString styles;
    bool date1904 = false;
};

// The relationships of one part: id -> (type, resolved target).
std::map<QString, std::pair<QString, QString>> readRelationships(const QByteArray& xmlBytes, const QString& folder) {
    std::map<QString, std::pair<QString, QString>> rels;
    XmlFeed feed([&](QXmlStreamReader& xml) {
        if (xml.isStartElement() && localName(xml) == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            rels[a.value(QLatin1String("Id")).toString()] = {
                a.value(QLatin1String("Type")).toString(),
                partPath(folder, a.value(QLatin1String("Target")).toString())};
        }
    });
    feed.feed(xmlBytes.constData(), xmlBytes.size());
    feed.feed(nullptr, 0);
    return rels;
}

// Feeds an XML part to the scanner; its refusals in the user's words.
void feedScanner(XmlScanner& scanner, const char* data, qint64 size) {
    try {
        scanner.feed(data, size);
    } catch (const XmlScanner::Error& e) {
        refuseXml(e.kind);
    }
}

// Whether a name read from the XML is the given one; compared in place, as
// every tag of a sheet is.
template <std::size_t N> bool is(std::string_view name, const char (&literal)[N]) {
    return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}

// Where a text lies in a buffer of texts.
struct TextSpan {
    quint32 offset = 0;
    quint32 size = 0;
};

// The shared strings of a workbook, read as they unpack: every string once,
// in one buffer.
class SharedStringsReader : public XmlScanner::Handler {
public:
    SharedStringsReader() : scanner_(*this, maxXmlDepth) {}

    void feed(const char* data, qint64 size) { feedScanner(scanner_, data, size); }

    QByteArray stringsText; // every string's UTF-8, one after the other
    std::vector<TextSpan> strings;

private:
    void startElement(std::string_view name) override {
        if (is(name, "si")) {
            inItem_ = true;
            start_ = stringsText.size();
        } else if (is(name, "rPh")) {
            ++phonetic_;
        } else if (is(name, "t")) {
            inText_ = true;
        }
    }
    void endElement(std::string_view name) override {
        if (is(name, "si") && inItem_) {
            inItem_ = false;
            const qsizetype size = unescapeOoxml(stringsText.data() + start_, stringsText.size() - start_);
            stringsText.truncate(start_ + size);
            if (stringsText.size() > maxWorkbookPartBytes)
                refuse(damagedWorkbook);
            strings.push_back(TextSpan{quint32(start_), quint32(size)});
        } else if (is(name, "rPh")) {
            --phonetic_;
        } else if (is(name, "t")) {
            inText_ = false;
        }
    }
    void text(std::string_view utf8) override {
        // Reading aids (<rPh>) are not part of the text.
        if (inItem_ && inText_ && phonetic_ == 0)
            stringsText.append(utf8.data(), qsizetype(utf8.size()));
    }

    XmlScanner scanner_;
    qsizetype start_ = 0;
    bool inItem_ = false;
    bool inText_ = false;
    int phonetic_ = 0;
};

// Reads one sheet's part as it unpacks: only its cells with values are kept.
class SheetReader : public XmlScanner::Handler {
public:
    SheetReader(PriceListSheet& sheet, const QByteArray& sharedText, const std::vector<TextSpan>& shared,
                const std::vector<DateKind>& styleDates, bool date1904)
        : sheet_(sheet), sharedText_(sharedText), shared_(shared), styleDates_(styleDates), date1904_(date1904),
          scanner_(*this, maxXmlDepth) {}

    void feed(const char* data, qint64 size) { feedScanner(scanner_, data, size); }
    // The whole of a worksheet was read.
    bool complete() const { return found_ && scanner_.finished(); }
    const std::vector<CellRange>& merged() const { return merged_; }

private:
    // A cell of the row being read: its text is a shared string, or in the
    // row's own texts.
    struct RowCell {
        int column;
        bool shared;
        TextSpan text;
    };

    void startElement(std::string_view name) override {
        if (inCell_) {
            if (is(name, "v"))
                inValue_ = true;
            else if (is(name, "is"))
                inInline_ = true;
            else if (is(name, "rPh"))
                ++phonetic_;
            else if (is(name, "t") && inInline_)
                inText_ = true;
            return;
        }
        if (is(name, "c") && inData_) {
            startCell();
        } else if (is(name, "row") && inData_) {
            const std::string_view r = scanner_.attribute("r");
            int number = lastRow_ + 1;
            if (!r.empty() && !readWhole(trimmed(r), number))
                refuse(damagedWorkbook);
            if (number <= lastRow_ || number > 1048576)
                refuse(damagedWorkbook);
            rowNumber_ = lastRow_ = number;
            column_ = -1;
        } else if (is(name, "sheetData")) {
            inData_ = true;
        } else if (is(name, "dimension")) {
            dimension_ = parseRange(scanner_.attribute("ref"));
        } else if (is(name, "mergeCell")) {
            if (const auto range = parseRange(scanner_.attribute("ref")))
                merged_.push_back(*range);
        } else if (is(name, "worksheet")) {
            found_ = true;
        }
    }

    void startCell() {
        inCell_ = true;
        std::string_view t, s, ref;
        for (const XmlScanner::Attribute& a : scanner_.attributes()) {
            if (is(a.name, "r"))
                ref = a.value;
            else if (is(a.name, "t"))
                t = a.value;
            else if (is(a.name, "s"))
                s = a.value;
        }
        // s shared string, i inline string, f formula text, b boolean, e
        // error, d ISO date, n number.
        type_ = is(t, "s")           ? 's'
                : is(t, "inlineStr") ? 'i'
                : is(t, "str")       ? 'f'
                : is(t, "b")         ? 'b'
                : is(t, "e")         ? 'e'
                : is(t, "d")         ? 'd'
                                     : 'n';
        style_ = -1;
        if (!s.empty() && !readWhole(trimmed(s), style_))
            style_ = 0;
        value_.clear();
        inlineText_.clear();
        int refRow = rowNumber_;
        if (ref.empty())
            cellColumn_ = column_ + 1;
        else if (!parseCellReference(ref, cellColumn_, refRow) || refRow != rowNumber_)
            refuse(damagedWorkbook);
        if (dimension_ && !dimension_->contains(cellColumn_, rowNumber_))
            refuse(QStringLiteral("試算表的儲存格 %1 在工作表的範圍 %2 以外, 檔案已損壞, 無法讀取.")
                       .arg(ref.empty() ? columnLetters(cellColumn_) + QString::number(rowNumber_) : textOf(ref),
                            dimension_->text()));
        column_ = cellColumn_;
    }

    void endElement(std::string_view name) override {
        if (is(name, "c") && inCell_) {
            inCell_ = inValue_ = inInline_ = inText_ = false;
            phonetic_ = 0;
            endCell();
        } else if (inCell_) {
            if (is(name, "v"))
                inValue_ = false;
            else if (is(name, "is"))
                inInline_ = false;
            else if (is(name, "rPh"))
                --phonetic_;
            else if (is(name, "t"))
                inText_ = false;
        } else if (is(name, "row") && inData_) {
            endRow();
        } else if (is(name, "sheetData")) {
            inData_ = false;
        }
    }

    void text(std::string_view utf8) override {
        if (!inCell_)
            return;
        if (inValue_)
            value_ += utf8;
        else if (inText_ && phonetic_ == 0)
            inlineText_ += utf8;
    }

    // The row's cells in column order; a column given twice shows the last.
    void endRow() {
        int columns = 0;
        for (const RowCell& cell : rowCells_)
            columns = std::max(columns, cell.column + 1);
        views_.assign(std::size_t(columns), QByteArrayView());
        for (const RowCell& cell : rowCells_) {
            const char* base = cell.shared ? sharedText_.constData() : rowText_.data();
            views_[std::size_t(cell.column)] = QByteArrayView(base + cell.text.offset, cell.text.size);
        }
        sheet_.addRow(rowNumber_, views_.data(), columns);
        rowCells_.clear();
        rowText_.clear();
    }

    // Keeps the cell just read, unless it shows nothing.
    void endCell() {
        const auto own = [&](std::string_view text) {
            if (!text.empty())
                rowCells_.push_back({cellColumn_, false, TextSpan{quint32(rowText_.size()), quint32(text.size())}});
            rowText_ += text;
        };
        const auto ownText = [&](const QString& text) {
            const QByteArray utf8 = text.toUtf8();
            own(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        };
        const auto unescaped = [&](std::string& text) {
            text.resize(std::size_t(unescapeOoxml(text.data(), qsizetype(text.size()))));
            own(text);
        };
        switch (type_) {
        case 's': {
            std::size_t index = 0;
            if (!readWhole(trimmed(value_), index) || index >= shared_.size())
                refuse(damagedWorkbook);
            if (shared_[index].size > 0)
                rowCells_.push_back({cellColumn_, true, shared_[index]});
            return;
        }
        case 'i':
            return unescaped(inlineText_);
        case 'f':
        case 'e':
            return unescaped(value_);
        case 'b':
            return own(is(trimmed(value_), "1") ? "TRUE" : "FALSE");
        case 'd': {
            const QDateTime dt = QDateTime::fromString(textOf(trimmed(value_)), Qt::ISODate);
            if (!dt.isValid())
                return own(value_);
            return ownText(dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy/MM/dd"))
                                                    : dt.toString(QStringLiteral("yyyy/MM/dd HH:mm")));
        }
        default:
            break;
        }
        if (value_.empty())
            return;
        double number = 0;
        if (!readDouble(trimmed(value_), number))
            refuse(damagedWorkbook);
        const DateKind kind =
            style_ >= 0 && style_ < int(styleDates_.size()) ? styleDates_[std::size_t(style_)] : DateKind::None;
        if (kind != DateKind::None)
            return ownText(dateText(number, kind, date1904_));
        char buffer[400];
        const QByteArrayView text = numberText(number, buffer);
        own(std::string_view(text.data(), std::size_t(text.size())));
    }

    PriceListSheet& sheet_;
    const QByteArray& sharedText_;
    const std::vector<TextSpan>& shared_;
    const std::vector<DateKind>& styleDates_;
    const bool date1904_;
    XmlScanner scanner_;
    std::optional<CellRange> dimension_;
    std::vector<CellRange> merged_;
    std::vector<RowCell> rowCells_; // the cells of the row being read
    std::string rowText_;           // their texts that are not shared strings
    std::vector<QByteArrayView> views_;
    int rowNumber_ = 0;
    int lastRow_ = 0;
    int column_ = -1;
    // The cell being read.
    int cellColumn_ = 0;
    char type_ = 'n';
    int style_ = -1;
    std::string value_;
    std::string inlineText_;
    bool inValue_ = false, inInline_ = false, inText_ = false, inCell_ = false, inData_ = false;
    int phonetic_ = 0;
    bool found_ = false;
};

class XlsxReader {
public:
    explicit XlsxReader(const QString& fileName) : fileName_(fileName) {}

    PriceListSheet read(int sheetIndex) {
        readSmallParts();
        PriceListSheet sheet;
        sheet.format = PriceListFormat::Workbook;
        sheet.sheetNames = parts_.sheetNames;
        if (parts_.sheetNames.isEmpty())
            refuse(damagedWorkbook);
        if (sheetIndex < 0 || sheetIndex >= parts_.sheetNames.size())
            refuse(QStringLiteral("試算表沒有第 %1 張工作表 (共 %2 張).")
                       .arg(sheetIndex + 1)
                       .arg(parts_.sheetNames.size()));
        sheet.sheet = sheetIndex;
        readSheet(parts_.sheetParts.at(sheetIndex), sheet);
        return sheet;
    }

private:
    // The parts besides the sheets: the workbook, its relationships and the
    // styles, each kept whole until it is read, and the shared strings, read
    // as they unpack.
    void readSmallParts() {
        std::map<QString, QByteArray> kept;
        // A workbook names its shared strings in its relationships, read
        // after them: whatever part may be the one is read.
        std::map<QString, std::unique_ptr<SharedStringsReader>> sharedStrings;
        // Only what the reading needs: drawings, charts and pivot caches
        // (which can be large) stay packed.
        const auto isSharedStrings = [](const QString& name) {
            return name.endsWith(QLatin1String("sharedStrings.xml"));
        };
        const auto isSmallPart = [&](const QString& name) {
            return name.endsWith(QLatin1String(".rels")) || name.endsWith(QLatin1String("workbook.xml")) ||
                   isSharedStrings(name) || name.endsWith(QLatin1String("styles.xml"));
        };
        readParts(fileName_, isSmallPart, [&](const QString& name, const char* data, qint64 size) {
            if (isSharedStrings(name)) {
                auto& reader = sharedStrings[name];
                if (!reader)
                    reader = std::make_unique<SharedStringsReader>();
                reader->feed(data, size);
            } else if (data) {
                kept[name].append(data, size);
            } else {
                kept[name]; // an empty part is still there
            }
            return true;
        });
        if (const auto root = kept.find(QStringLiteral("_rels/.rels")); root != kept.end())
            for (const auto& [id, rel] : readRelationships(root->second, QString()))
                if (rel.first.endsWith(QLatin1String("/officeDocument")))
                    parts_.workbook = rel.second;
        const auto workbook = kept.find(parts_.workbook);
        if (workbook == kept.end())
            refuse(damagedWorkbook);
        const QString folder = folderOf(parts_.workbook);
        const QString relsName =
            folder + QStringLiteral("/_rels/") + parts_.workbook.mid(folder.size() + 1) + QStringLiteral(".rels");
        std::map<QString, std::pair<QString, QString>> rels;
        if (const auto r = kept.find(relsName); r != kept.end())
            rels = readRelationships(r->second, folder);
        for (const auto& [id, rel] : rels) {
            if (rel.first.endsWith(QLatin1String("/sharedStrings")))
                parts_.sharedStrings = rel.second;
            else if (rel.first.endsWith(QLatin1String("/styles")))
                parts_.styles = rel.second;
        }
        {
            XmlFeed feed([&](QXmlStreamReader& xml) {
                if (!xml.isStartElement())
                    return;
                const auto a = xml.attributes();
                if (localName(xml) == QLatin1String("workbookPr")) {
                    const auto v = a.value(QLatin1String("date1904"));
                    parts_.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
                } else if (localName(xml) == QLatin1String("sheet")) {
                    QString id;
                    for (const QXmlStreamAttribute& attribute : a)
                        if (localName(attribute.qualifiedName()) == QLatin1String("id"))
                            id = attribute.value().toString();
                    const auto rel = rels.find(id);
                    parts_.sheetNames << a.value(QLatin1String("name")).toString();
                    parts_.sheetParts << (rel == rels.end() ? QString() : rel->second.second);
                }
            });
            feed.feed(workbook->second.constData(), workbook->second.size());
            feed.feed(nullptr, 0);
        }
        if (const auto s = kept.find(parts_.styles); s != kept.end())
            readStyles(s->second);
        if (const auto s = sharedStrings.find(parts_.sharedStrings); s != sharedStrings.end()) {
            sharedText_ = std::move(s->second->stringsText);
            shared_ = std::move(s->second->strings);
        }
    }

    void readStyles(const QByteArray& bytes) {
        QHash<int, DateKind> customFormats;
        bool inCellXfs = false;
        XmlFeed feed([&](QXmlStreamReader& xml) {
            if (xml.isStartElement()) {
                const auto a = xml.attributes();
                if (localName(xml) == QLatin1String("numFmt"))
                    customFormats.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                         dateKindOfFormat(a.value(QLatin1String("formatCode")).toString()));
                else if (localName(xml) == QLatin1String("cellXfs"))
                    inCellXfs = true;
                else if (inCellXfs && localName(xml) == QLatin1String("xf")) {
                    const int id = a.value(QLatin1String("numFmtId")).toInt();
                    styleDates_.push_back(customFormats.contains(id) ? customFormats.value(id) : dateKindOfBuiltin(id));
                }
            } else if (xml.isEndElement() && localName(xml) == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        });
        feed.feed(bytes.constData(), bytes.size());
        feed.feed(nullptr, 0);
    }

    void readSheet(const QString& part, PriceListSheet& sheet) {
        SheetReader reader(sheet, sharedText_, shared_, styleDates_, parts_.date1904);
        bool present = false;
        readParts(
            fileName_, [&](const QString& name) { return name == part; },
            [&](const QString&, const char* data, qint64 size) {
                present = true;
                reader.feed(data, size);
                return true;
            });
        if (!present)
            refuse(QStringLiteral("試算表缺少工作表「%1」的內容, 檔案已損壞, 無法讀取.")
                       .arg(parts_.sheetNames.value(sheet.sheet)));
        if (!reader.complete())
            refuse(damagedWorkbook);
        fillMergedCells(sheet, reader.merged());
    }

    // A merged range shows its value in its first cell; a category merged
    // over the rows of its products belongs to each of them, so the value
    // is repeated down the range's first column, in the rows that have values.
    static void fillMergedCells(PriceListSheet& sheet, const std::vector<CellRange>& merged) {
        struct Fill {
            std::size_t row;
            int column;
            QByteArrayView text;
        };
        std::vector<Fill> fills;
        for (const CellRange& range : merged) {
            if (range.lastRow <= range.firstRow)
                continue;
            auto it = std::lower_bound(sheet.rows.begin(), sheet.rows.end(), range.firstRow,
                                       [](const SheetRow& r, int number) { return r.number < number; });
            if (it == sheet.rows.end() || it->number != range.firstRow)
                continue;
            const QByteArrayView text = sheet.cellUtf8(*it, range.firstColumn);
            if (text.isEmpty())
                continue;
            for (++it; it != sheet.rows.end() && it->number <= range.lastRow; ++it)
                fills.push_back({std::size_t(it - sheet.rows.begin()), range.firstColumn, text});
        }
        if (fills.empty())
            return;
        // The rows are laid out again, each with its filled cells.
        std::stable_sort(fills.begin(), fills.end(), [](const Fill& a, const Fill& b) { return a.row < b.row; });
        PriceListSheet laidOut;
        laidOut.rows.reserve(sheet.rows.size());
        std::vector<QByteArrayView> cells;
        auto fill = fills.begin();
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            const SheetRow& row = sheet.rows[r];
            int columns = row.cellCount;
            for (auto f = fill; f != fills.end() && f->row == r; ++f)
                columns = std::max(columns, f->column + 1);
            cells.assign(std::size_t(columns), QByteArrayView());
            sheet.cellsUtf8(row, cells.data(), row.cellCount);
            for (; fill != fills.end() && fill->row == r; ++fill)
                if (cells[std::size_t(fill->column)].isEmpty())
                    cells[std::size_t(fill->column)] = fill->text;
            laidOut.addRow(row.number, cells.data(), columns);
        }
        sheet.rows = std::move(laidOut.rows);
        sheet.text = std::move(laidOut.text);
        sheet.columnCount = std::max(sheet.columnCount, laidOut.columnCount);
    }

    QString fileName_;
    WorkbookParts parts_;
    QByteArray sharedText_;
    std::vector<TextSpan> shared_;
    std::vector<DateKind> styleDates_;
};

// ---- Refused formats -------------------------------------------------------

const QByteArray zipSignature("PK\x03\x04", 4);
const QByteArray compoundSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// An OLE compound file: an old .xls workbook, or a workbook with a password
// (which Office keeps in such a file, its parts encrypted).
[[noreturn]] void refuseCompoundFile(QFile& file) {
    const QByteArray bytes = file.read(64 * 1024 * 1024);
    const QByteArray encryption = QByteArray("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28);
    if (bytes.contains(encryption))
        refuse(QStringLiteral("這個試算表有密碼保護, 無法讀取. 請先在試算表程式中取消密碼, 再匯入."));
    refuse(QStringLiteral("這是舊式的 Excel 檔案 (.xls), 無法讀取. 請先在試算表程式中另存為 .xlsx 或 .csv, 再匯入."));
}

} // namespace

QString columnLetters(int column) {
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

QByteArrayView PriceListSheet::cellUtf8(const SheetRow& row, int column) const {
    if (column < 0 || column >= row.cellCount)
        return {};
    const char* p = text.constData() + row.offset;
    for (int c = 0; c < column; ++c)
        p += std::strlen(p) + 1;
    return QByteArrayView(p, qsizetype(std::strlen(p)));
}

void PriceListSheet::cellsUtf8(const SheetRow& row, QByteArrayView* cells, int count) const {
    const char* p = text.constData() + row.offset;
    for (int c = 0; c < count; ++c) {
        if (c >= row.cellCount) {
            cells[c] = QByteArrayView();
            continue;
        }
        const std::size_t size = std::strlen(p);
        cells[c] = QByteArrayView(p, qsizetype(size));
        p += size + 1;
    }
}

QStringList PriceListSheet::cells(const SheetRow& row) const {
    std::vector<QByteArrayView> views(std::size_t(row.cellCount));
    cellsUtf8(row, views.data(), row.cellCount);
    QStringList texts;
    texts.reserve(row.cellCount);
    for (const QByteArrayView& view : views)
        texts << QString::fromUtf8(view);
    return texts;
}

void PriceListSheet::addRow(int number, const QByteArrayView* cells, int count) {
    while (count > 0 && cells[count - 1].isEmpty())
        --count;
    if (count == 0)
        return;
    qsizetype size = 0;
    for (int c = 0; c < count; ++c)
        size += cells[c].size() + 1;
    if (text.size() + size > maxSheetTextBytes)
        refuse(QStringLiteral("試算表的內容過大 (超過 %1 MB), 無法讀取.").arg(maxSheetTextBytes / (1024 * 1024)));
    rows.push_back(SheetRow{number, count, quint32(text.size())});
    qsizetype at = text.size();
    text.resize(at + size);
    char* out = text.data();
    for (int c = 0; c < count; ++c) {
        const QByteArrayView cell = cells[c];
        if (cell.isEmpty()) {
        } else if (!std::memchr(cell.data(), 0, std::size_t(cell.size()))) {
            std::memcpy(out + at, cell.data(), std::size_t(cell.size()));
            at += cell.size();
        } else {
            for (const char ch : cell)
                if (ch != '\0')
                    out[at++] = ch;
        }
        out[at++] = '\0';
    }
    text.truncate(at);
    columnCount = std::max(columnCount, count);
}

QByteArray utf8Text(QByteArray bytes, TextEncoding encoding, TextEncoding* used) {
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (bom)
        bytes.remove(0, 3);
    const bool valid = QByteArrayView(bytes).isValidUtf8();
    if (encoding == TextEncoding::Automatic)
        encoding = bom || valid ? TextEncoding::Utf8 : TextEncoding::Big5;
    if (used)
        *used = encoding;
    if (encoding == TextEncoding::Utf8)
        return valid ? bytes : QString::fromUtf8(bytes).toUtf8(); // what is no UTF-8 shows as U+FFFD
    // Hong Kong's Big5 extension holds the Taiwanese one and the characters
    // of Hong Kong names and places besides.
    QStringDecoder big5("Big5-HKSCS");
    if (!big5.isValid())
        big5 = QStringDecoder("Big5");
    // A piece at a time: the text is never held whole in UTF-16.
    constexpr qsizetype piece = 1 << 20;
    QByteArray utf8;
    utf8.reserve(bytes.size() + bytes.size() / 2);
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        utf8 += QString(big5.decode(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)))).toUtf8();
    return utf8;
}

QString decodeText(const QByteArray& bytes, TextEncoding encoding, TextEncoding* used) {
    return QString::fromUtf8(utf8Text(bytes, encoding, used));
}

PriceListSheet splitCommaSeparated(QByteArray utf8) {
    PriceListSheet sheet;
    const qsizetype n = utf8.size();
    if (n > maxSheetTextBytes)
        refuse(QStringLiteral("檔案過大 (超過 %1 MB), 無法讀取.").arg(maxSheetTextBytes / (1024 * 1024)));
    // Each field is written again where the text was, ended by a NUL: never
    // past where it was read, as the comma or line break after it (or its
    // quotes) make room; the byte added here makes room after the last.
    utf8.append('\0');
    char* const data = utf8.data();
    const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    sheet.rows.reserve(std::size_t(std::count(data, data + n, '\n') + std::count(data, data + n, '\r') + 1));
    qsizetype to = 0; // where the next field is written
    const auto take = [&](qsizetype from, qsizetype end) {
        if (to != from)
            std::memmove(data + to, data + from, std::size_t(end - from));
        to += end - from;
    };
    // The record being read: where it starts, how many of its fields were
    // read, and how far it reaches without its trailing empty fields.
    qsizetype recordStart = 0;
    int fields = 0;
    int cellCount = 0;
    qsizetype recordEnd = 0;
    int number = 1;
    const auto endRecord = [&] {
        if (cellCount > 0) {
            sheet.rows.push_back(SheetRow{number, cellCount, quint32(recordStart)});
            sheet.columnCount = std::max(sheet.columnCount, cellCount);
            to = recordEnd;
        } else {
            to = recordStart;
        }
        recordStart = recordEnd = to;
        fields = cellCount = 0;
        ++number;
    };
    qsizetype i = 0;
    while (i < n) {
        // One field: unquoted up to the next comma or line break, or quoted,
        // where a doubled quote is one quote and commas and line breaks are
        // text.
        const qsizetype start = to;
        if (data[i] == '"') {
            qsizetype from = ++i;
            for (;;) {
                const char* quote = static_cast<const char*>(std::memchr(data + i, '"', std::size_t(n - i)));
                if (!quote) { // unclosed: the rest of the text
                    take(from, n);
                    i = n;
                    break;
                }
                const qsizetype at = quote - data;
                if (at + 1 < n && data[at + 1] == '"') {
                    take(from, at + 1);
                    i = from = at + 2;
                    continue;
                }
                take(from, at);
                i = at + 1;
                break;
            }
            // Text after the closing quote belongs to the field too.
            const qsizetype rest = i;
            while (i < n && data[i] != ',' && !isBreak(data[i]))
                ++i;
            take(rest, i);
        } else {
            const qsizetype from = i;
            while (i < n && data[i] != ',' && !isBreak(data[i]))
                ++i;
            take(from, i);
        }
        // What ends the field is read before its NUL may take its place.
        const char end = i < n ? data[i] : '\0';
        const bool empty = to == start;
        data[to++] = '\0';
        ++fields;
        if (!empty) {
            cellCount = fields;
            recordEnd = to;
        }
        if (end == '\0')
            break;
        ++i;
        if (end == ',')
            continue;
        // A line break: CR LF, or a lone LF or CR.
        if (end == '\r' && i < n && data[i] == '\n')
            ++i;
        endRecord();
    }
    if (fields > 0)
        endRecord();
    utf8.truncate(to);
    sheet.text = std::move(utf8);
    return sheet;
}

PriceListSheet readPriceList(const QString& fileName, const PriceListOptions& options) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        refuse(QStringLiteral("無法開啟檔案 %1.").arg(fileName));
    const QByteArray head = file.peek(8);
    if (head.startsWith(compoundSignature))
        refuseCompoundFile(file);
    if (head.startsWith(zipSignature)) {
        file.close();
        return XlsxReader(fileName).read(options.sheet);
    }
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm"))
        refuse(damagedWorkbook);
    if (suffix == QLatin1String("xls"))
        refuse(
            QStringLiteral("這是舊式的 Excel 檔案 (.xls), 無法讀取. 請先在試算表程式中另存為 .xlsx 或 .csv, 再匯入."));
    if (file.size() > maxCommaSeparatedBytes)
        refuse(QStringLiteral("檔案過大 (超過 %1 MB), 無法讀取.").arg(maxCommaSeparatedBytes / (1024 * 1024)));
    // Read with room for the one byte the splitting adds: the text is
    // never copied to grow.
    const qint64 size = file.size();
    QByteArray bytes;
    bytes.reserve(size + 1);
    bytes.resize(size);
    if (file.read(bytes.data(), size) != size)
        refuse(QStringLiteral("無法開啟檔案 %1.").arg(fileName));
    file.close();
    if (bytes.contains('\0'))
        refuse(QStringLiteral("檔案不是試算表 (.xlsx) 也不是逗號分隔的文字檔 (.csv), 無法讀取."));
    TextEncoding used = TextEncoding::Automatic;
    PriceListSheet sheet = splitCommaSeparated(utf8Text(std::move(bytes), options.encoding, &used));
    sheet.format = PriceListFormat::CommaSeparated;
    sheet.encoding = used;
    return sheet;
}
