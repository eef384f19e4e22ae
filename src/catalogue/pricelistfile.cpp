#include "catalogue/pricelistfile.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {

const QString damagedWorkbook = QStringLiteral("檔案不是完整的 .xlsx 試算表 (已損壞或不完整), 無法讀取.");

[[noreturn]] void refuse(const QString& message) {
    throw PriceListError(message);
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
                refuse(QStringLiteral("試算表的內容層次過深 (超過 %1 層), 檔案不正常, 無法讀取.").arg(maxXmlDepth));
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

// "_x000D_" and the like: characters a workbook writes escaped in its texts.
QString unescapeOoxml(const QString& text) {
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') &&
            text[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A text of exactly its own size: the buffers that collect a cell's text
// are kept for the next cell instead of being handed on with their slack.
QString exactCopy(const QString& text) {
    return QString(text.constData(), text.size());
}

// A cell reference "AB12": 0-based column and 1-based row. False when it is
// none, or beyond the largest sheet a workbook may hold.
bool parseCellReference(QStringView ref, int& column, int& row) {
    qsizetype i = 0;
    int c = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (c > 16384)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || r < 1 || r > 1048576)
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
};

std::optional<CellRange> parseRange(QStringView ref) {
    CellRange r;
    const qsizetype colon = ref.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        if (!parseCellReference(ref, r.firstColumn, r.firstRow))
            return std::nullopt;
        r.lastColumn = r.firstColumn;
        r.lastRow = r.firstRow;
        return r;
    }
    if (!parseCellReference(ref.left(colon), r.firstColumn, r.firstRow) ||
        !parseCellReference(ref.mid(colon + 1), r.lastColumn, r.lastRow))
        return std::nullopt;
    return r;
}

// A number as a spreadsheet shows it without a format: shortest, no exponent.
QString numberText(double value) {
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc())
        return QString::number(value);
    return QString::fromLatin1(buffer, end - buffer);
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
    // The parts besides the sheets, each kept whole until it is read: the
    // workbook, its relationships, the styles and the shared strings.
    void readSmallParts() {
        std::map<QString, QByteArray> kept;
        // Only what the reading needs: drawings, charts and pivot caches
        // (which can be large) stay packed.
        const auto isSmallPart = [](const QString& name) {
            return name.endsWith(QLatin1String(".rels")) || name.endsWith(QLatin1String("workbook.xml")) ||
                   name.endsWith(QLatin1String("sharedStrings.xml")) || name.endsWith(QLatin1String("styles.xml"));
        };
        readParts(fileName_, isSmallPart, [&](const QString& name, const char* data, qint64 size) {
            if (data)
                kept[name].append(data, size);
            else
                kept[name]; // an empty part is still there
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
        if (const auto s = kept.find(parts_.sharedStrings); s != kept.end()) {
            QByteArray bytes = std::move(s->second);
            kept.clear();
            readSharedStrings(bytes);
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

    void readSharedStrings(const QByteArray& bytes) {
        QString current;
        bool inItem = false;
        bool inText = false;
        int phonetic = 0; // reading aids (<rPh>) are not part of the text
        XmlFeed feed([&](QXmlStreamReader& xml) {
            if (xml.isStartElement()) {
                if (localName(xml) == QLatin1String("si")) {
                    inItem = true;
                    current.resize(0);
                } else if (localName(xml) == QLatin1String("rPh")) {
                    ++phonetic;
                } else if (localName(xml) == QLatin1String("t")) {
                    inText = true;
                }
            } else if (xml.isEndElement()) {
                if (localName(xml) == QLatin1String("si")) {
                    inItem = false;
                    shared_.push_back(exactCopy(unescapeOoxml(current)));
                } else if (localName(xml) == QLatin1String("rPh")) {
                    --phonetic;
                } else if (localName(xml) == QLatin1String("t")) {
                    inText = false;
                }
            } else if (xml.isCharacters() && inItem && inText && phonetic == 0) {
                current += xml.text();
            }
        });
        feed.feed(bytes.constData(), bytes.size());
        feed.feed(nullptr, 0);
    }

    // Streams the sheet's part: only its cells with values are kept.
    void readSheet(const QString& part, PriceListSheet& sheet) {
        std::optional<CellRange> dimension;
        std::vector<CellRange> merged;
        SheetRow row;
        int lastRow = 0;
        int column = -1;
        // The cell being read.
        int cellColumn = 0;
        // The cell's type: s shared string, i inline string, f formula
        // text, b boolean, e error, d ISO date, n number.
        char type = 'n';
        int style = -1;
        QString value;
        QString inlineText;
        bool inValue = false, inInline = false, inText = false, inCell = false, inData = false;
        int phonetic = 0;
        bool found = false;

        const auto endRow = [&] {
            if (!row.cells.isEmpty()) {
                sheet.columnCount = std::max(sheet.columnCount, int(row.cells.size()));
                sheet.rows.push_back(std::move(row));
            }
            row = SheetRow();
        };
        const auto cellText = [&]() -> QString {
            if (type == 's') {
                bool ok = false;
                const qsizetype index = QStringView(value).trimmed().toLongLong(&ok);
                if (!ok || index < 0 || index >= qsizetype(shared_.size()))
                    refuse(damagedWorkbook);
                return shared_[std::size_t(index)];
            }
            if (type == 'i')
                return exactCopy(unescapeOoxml(inlineText));
            if (type == 'f' || type == 'e')
                return exactCopy(unescapeOoxml(value));
            if (type == 'b')
                return value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            if (type == 'd') {
                const QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODate);
                if (!dt.isValid())
                    return value;
                return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy/MM/dd"))
                                                : dt.toString(QStringLiteral("yyyy/MM/dd HH:mm"));
            }
            if (value.isEmpty())
                return QString();
            bool ok = false;
            const double number = QStringView(value).trimmed().toDouble(&ok);
            if (!ok)
                refuse(damagedWorkbook);
            const DateKind kind =
                style >= 0 && style < int(styleDates_.size()) ? styleDates_[std::size_t(style)] : DateKind::None;
            return kind == DateKind::None ? numberText(number) : dateText(number, kind, parts_.date1904);
        };

        XmlFeed feed([&](QXmlStreamReader& xml) {
            if (xml.isStartElement()) {
                const QStringView name = localName(xml);
                if (inCell) {
                    if (name == QLatin1String("v"))
                        inValue = true;
                    else if (name == QLatin1String("is"))
                        inInline = true;
                    else if (name == QLatin1String("rPh"))
                        ++phonetic;
                    else if (name == QLatin1String("t") && inInline)
                        inText = true;
                    return;
                }
                const auto a = xml.attributes();
                if (name == QLatin1String("c") && inData) {
                    inCell = true;
                    const QStringView t = a.value(QLatin1String("t"));
                    type = t == QLatin1String("s")           ? 's'
                           : t == QLatin1String("inlineStr") ? 'i'
                           : t == QLatin1String("str")       ? 'f'
                           : t == QLatin1String("b")         ? 'b'
                           : t == QLatin1String("e")         ? 'e'
                           : t == QLatin1String("d")         ? 'd'
                                                             : 'n';
                    const QStringView s = a.value(QLatin1String("s"));
                    style = s.isEmpty() ? -1 : s.toInt();
                    value.resize(0);
                    inlineText.resize(0);
                    const QStringView ref = a.value(QLatin1String("r"));
                    int refRow = row.number;
                    if (ref.isEmpty()) {
                        cellColumn = column + 1;
                    } else if (!parseCellReference(ref, cellColumn, refRow) || refRow != row.number) {
                        refuse(damagedWorkbook);
                    }
                    if (dimension && !dimension->contains(cellColumn, row.number))
                        refuse(QStringLiteral("試算表的儲存格 %1 在工作表的範圍 %2 以外, 檔案已損壞, 無法讀取.")
                                   .arg(ref.isEmpty() ? columnLetters(cellColumn) + QString::number(row.number)
                                                      : ref.toString(),
                                        columnLetters(dimension->firstColumn) + QString::number(dimension->firstRow) +
                                            QLatin1Char(':') + columnLetters(dimension->lastColumn) +
                                            QString::number(dimension->lastRow)));
                    column = cellColumn;
                } else if (name == QLatin1String("row") && inData) {
                    const QStringView r = a.value(QLatin1String("r"));
                    bool ok = true;
                    const int number = r.isEmpty() ? lastRow + 1 : r.toInt(&ok);
                    if (!ok || number <= lastRow || number > 1048576)
                        refuse(damagedWorkbook);
                    row.number = lastRow = number;
                    column = -1;
                } else if (name == QLatin1String("sheetData")) {
                    inData = true;
                } else if (name == QLatin1String("dimension")) {
                    dimension = parseRange(a.value(QLatin1String("ref")));
                } else if (name == QLatin1String("mergeCell")) {
                    if (const auto range = parseRange(a.value(QLatin1String("ref"))))
                        merged.push_back(*range);
                } else if (name == QLatin1String("worksheet")) {
                    found = true;
                }
            } else if (xml.isEndElement()) {
                const QStringView name = localName(xml);
                if (name == QLatin1String("c") && inCell) {
                    inCell = inValue = inInline = inText = false;
                    phonetic = 0;
                    QString text = cellText();
                    if (!text.isEmpty()) {
                        while (row.cells.size() < cellColumn)
                            row.cells.append(QString());
                        if (row.cells.size() == cellColumn)
                            row.cells.append(std::move(text));
                        else
                            row.cells[cellColumn] = std::move(text);
                    }
                } else if (inCell) {
                    if (name == QLatin1String("v"))
                        inValue = false;
                    else if (name == QLatin1String("is"))
                        inInline = false;
                    else if (name == QLatin1String("rPh"))
                        --phonetic;
                    else if (name == QLatin1String("t"))
                        inText = false;
                } else if (name == QLatin1String("row") && inData) {
                    endRow();
                } else if (name == QLatin1String("sheetData")) {
                    inData = false;
                }
            } else if (xml.isCharacters() && inCell) {
                if (inValue)
                    value += xml.text();
                else if (inText && phonetic == 0)
                    inlineText += xml.text();
            }
        });
        bool present = false;
        readParts(
            fileName_, [&](const QString& name) { return name == part; },
            [&](const QString&, const char* data, qint64 size) {
                present = true;
                feed.feed(data, size);
                return true;
            });
        if (!present)
            refuse(QStringLiteral("試算表缺少工作表「%1」的內容, 檔案已損壞, 無法讀取.")
                       .arg(parts_.sheetNames.value(sheet.sheet)));
        if (!found || !feed.finished())
            refuse(damagedWorkbook);
        fillMergedCells(sheet, merged);
    }

    // A merged range shows its value in its first cell; a category merged
    // over the rows of its products belongs to each of them, so the value
    // is repeated down the range's first column, in the rows that have values.
    static void fillMergedCells(PriceListSheet& sheet, const std::vector<CellRange>& merged) {
        for (const CellRange& range : merged) {
            if (range.lastRow <= range.firstRow)
                continue;
            auto it = std::lower_bound(sheet.rows.begin(), sheet.rows.end(), range.firstRow,
                                       [](const SheetRow& r, int number) { return r.number < number; });
            if (it == sheet.rows.end() || it->number != range.firstRow)
                continue;
            const QString text = sheet.cell(*it, range.firstColumn);
            if (text.isEmpty())
                continue;
            for (++it; it != sheet.rows.end() && it->number <= range.lastRow; ++it) {
                while (it->cells.size() <= range.firstColumn)
                    it->cells.append(QString());
                if (it->cells[range.firstColumn].isEmpty())
                    it->cells[range.firstColumn] = text;
                sheet.columnCount = std::max(sheet.columnCount, int(it->cells.size()));
            }
        }
    }

    QString fileName_;
    WorkbookParts parts_;
    std::vector<QString> shared_;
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

QString decodeText(const QByteArray& bytes, TextEncoding encoding, TextEncoding* used) {
    QByteArrayView data(bytes);
    const bool bom = data.startsWith("\xEF\xBB\xBF");
    if (bom)
        data = data.sliced(3);
    if (encoding == TextEncoding::Automatic) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(data);
        if (bom || !utf8.hasError()) {
            if (used)
                *used = TextEncoding::Utf8;
            return text;
        }
        encoding = TextEncoding::Big5;
    }
    if (used)
        *used = encoding;
    if (encoding == TextEncoding::Utf8)
        return QStringDecoder(QStringDecoder::Utf8).decode(data);
    // Hong Kong's Big5 extension holds the Taiwanese one and the characters
    // of Hong Kong names and places besides.
    QStringDecoder big5("Big5-HKSCS");
    if (!big5.isValid())
        big5 = QStringDecoder("Big5");
    return big5.decode(data);
}

std::vector<SheetRow> splitCommaSeparated(const QString& text) {
    std::vector<SheetRow> rows;
    SheetRow row;
    bool anyText = false;
    int number = 1;
    const qsizetype n = text.size();
    const QChar* const data = text.constData();
    const auto isBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    const auto endRecord = [&] {
        if (anyText) {
            while (!row.cells.isEmpty() && row.cells.last().isEmpty())
                row.cells.removeLast();
            row.number = number;
            rows.push_back(std::move(row));
        }
        row = SheetRow();
        anyText = false;
        ++number;
    };
    qsizetype i = 0;
    while (i < n) {
        // One field: unquoted up to the next comma or line break (taken in
        // one piece), or quoted, where a doubled quote is one quote and
        // commas and line breaks are text.
        QString field;
        if (data[i] == QLatin1Char('"')) {
            ++i;
            qsizetype from = i;
            for (;;) {
                const qsizetype quote = text.indexOf(QLatin1Char('"'), i);
                if (quote < 0) { // unclosed: the rest of the text
                    field += QStringView(text).mid(from);
                    i = n;
                    break;
                }
                if (quote + 1 < n && data[quote + 1] == QLatin1Char('"')) {
                    field += QStringView(text).mid(from, quote + 1 - from);
                    i = from = quote + 2;
                    continue;
                }
                field += QStringView(text).mid(from, quote - from);
                i = quote + 1;
                break;
            }
            // Text after the closing quote belongs to the field too.
            const qsizetype rest = i;
            while (i < n && data[i] != QLatin1Char(',') && !isBreak(data[i]))
                ++i;
            field += QStringView(text).mid(rest, i - rest);
        } else {
            const qsizetype from = i;
            while (i < n && data[i] != QLatin1Char(',') && !isBreak(data[i]))
                ++i;
            field = text.mid(from, i - from);
        }
        anyText = anyText || !field.isEmpty();
        row.cells.append(std::move(field));
        if (i >= n)
            break;
        if (data[i] == QLatin1Char(',')) {
            ++i;
            if (i == n) // a comma at the very end: one more, empty field
                row.cells.append(QString());
            continue;
        }
        // A line break: CR LF, or a lone LF or CR.
        if (data[i] == QLatin1Char('\r') && i + 1 < n && data[i + 1] == QLatin1Char('\n'))
            ++i;
        ++i;
        endRecord();
    }
    if (!row.cells.isEmpty())
        endRecord();
    return rows;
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
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0'))
        refuse(QStringLiteral("檔案不是試算表 (.xlsx) 也不是逗號分隔的文字檔 (.csv), 無法讀取."));
    PriceListSheet sheet;
    sheet.format = PriceListFormat::CommaSeparated;
    sheet.rows = splitCommaSeparated(decodeText(bytes, options.encoding, &sheet.encoding));
    for (const SheetRow& row : sheet.rows)
        sheet.columnCount = std::max(sheet.columnCount, int(row.cells.size()));
    return sheet;
}
