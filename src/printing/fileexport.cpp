/*
 * Turns a string grid into a file of the format the user's file name asks for. gridContents
 * snapshots the grid, exportTable drops narrow columns and puts heading rows first, and
 * writeExport hands the table to the xlsx, CSV, HTML or Word writer picked by exportFormatOf.
 * exportGridToFile drives that path from the save dialog, through the overwrite question, to the
 * offer to open the result. Each writer reports failure by throwing ExportError with a finished
 * message. Each writer replaces the target only once the new file is complete: through QSaveFile
 * for text and zip output, or through a sibling temporary renamed into place for libxlsxwriter,
 * which writes by file name.
 */
#include "printing/fileexport.h"

#include "core/formatting.h"
#include "core/linebreaks.h"
#include "gui/dialogs.h"
#include "gui/errorreport.h"
#include "gui/seams.h"
#include "gui/stringgrid.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

// Scope guard: the wait cursor shows for the lifetime of the object, and the destructor restores
// it even when an ExportError unwinds through it.
BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

namespace {

// The message every write failure carries, with the file name shown in the platform's separators.
QString cannotWrite(const QString& fileName, const QString& reason) {
    return QStringLiteral("無法寫入檔案 %1: %2").arg(QDir::toNativeSeparators(fileName), reason);
}

// Writes the whole text through a QSaveFile: the target appears, complete,
// only when the commit succeeds.
void saveBytes(const QString& fileName, const QByteArray& bytes) {
    QSaveFile file(fileName);
    // A short write counts as a failure too. Without a commit, QSaveFile discards its own
    // temporary, so an existing target is left as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ExportError(cannotWrite(fileName, file.errorString()));
}

// A file beside the target for a library that writes by name; renamed over
// the target once complete, removed otherwise.
class SiblingTemporary {
public:
    // The temporary is a hidden file in the target's own folder, so the later rename stays on one
    // file system. For report.xlsx its template is .report.xlsx.XXXXXX, and QTemporaryFile
    // replaces the X's.
    explicit SiblingTemporary(const QString& target) : target_(target) {
        const QFileInfo info(target);
        file_.setFileTemplate(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
        if (!file_.open())
            throw ExportError(cannotWrite(target, file_.errorString()));
        // Readable like any other document the user saves.
        file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                             QFileDevice::ReadOther);
        // Closed at once because only its name is handed to the library. The QTemporaryFile still
        // owns the file and removes it on destruction unless replaceTarget succeeded.
        file_.close();
    }
    QByteArray path() const { return QFile::encodeName(file_.fileName()); }
    void replaceTarget() {
        // std::rename replaces an existing target in one step. On failure errno gives the reason,
        // and the temporary is removed when the object goes.
        if (std::rename(path().constData(), QFile::encodeName(target_).constData()) != 0)
            throw ExportError(cannotWrite(target_, systemErrorText(errno)));
        // From here the file is the target and must no longer be removed.
        file_.setAutoRemove(false);
    }

private:
    QString target_;
    QTemporaryFile file_;
};

QString xlsxError(lxw_error error) {
    return QString::fromUtf8(lxw_strerror(error));
}

// Workbooks: libxlsxwriter keeps the cells until workbook_close writes them.
struct WorkbookCloser {
    // Used as the unique_ptr deleter, so a workbook abandoned by a throw is still closed. The file
    // that close writes is the temporary, which is removed because replaceTarget never runs.
    void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

// The cell formats of a workbook: a text holding a line break is set to
// wrap, so that every one of its lines shows.
struct CellFormats {
    lxw_format* boldNumber = nullptr;
    lxw_format* wrapped = nullptr;
    lxw_format* boldNumberWrapped = nullptr;
    // Example: a bold-number cell whose text holds a line break gets boldNumberWrapped; a plain
    // cell without one gets no format at all (nullptr).
    lxw_format* of(const WorkbookCell& cell, bool multiline) const {
        if (cell.style == WorkbookCell::boldNumber)
            return multiline ? boldNumberWrapped : boldNumber;
        return multiline ? wrapped : nullptr;
    }
};

// Writes the cells into the sheet; the reason when one could not be written.
QString writeSheet(lxw_worksheet* sheet, const WorksheetData& data, const CellFormats& formats) {
    // A width of zero or less leaves that column at the library's default width.
    for (int c = 0; c < data.columnWidths.size(); ++c)
        if (data.columnWidths[c] > 0)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), data.columnWidths[c], nullptr);
    for (std::size_t r = 0; r < data.rows.size(); ++r) {
        const std::vector<WorkbookCell>& row = data.rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            const WorkbookCell& cell = row[c];
            lxw_error error = LXW_NO_ERROR;
            if (cell.kind == WorkbookCell::text) {
                // A cell breaks its lines with LF alone.
                const QString text = lfLineBreaks(cell.value);
                // libxlsxwriter takes UTF-8; the temporary byte array lives until the call
                // returns.
                error = worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(),
                                               formats.of(cell, text.contains(QLatin1Char('\n'))));
            } else if (cell.kind == WorkbookCell::number) {
                error = worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), cell.amount, formats.of(cell, false));
            }
            // The first cell that fails ends the sheet. Its reason carries the cell name the
            // library builds, such as B3 for row 2, column 1 counted from zero.
            if (error != LXW_NO_ERROR) {
                char name[LXW_MAX_CELL_NAME_LENGTH];
                lxw_rowcol_to_cell(name, lxw_row_t(r), lxw_col_t(c));
                return QStringLiteral("%1 (%2)").arg(xlsxError(error), QString::fromLatin1(name));
            }
        }
    }
    // An empty string tells the caller that every cell was written.
    return {};
}

// ---- Text of the formats ----

QString csvField(const QString& text) {
    // A field is quoted only when it holds a comma, a quote or a line break, and inner quotes are
    // doubled: a"b becomes "a""b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The text without characters XML cannot carry (controls other than tab and
// line breaks), escaped for element content and attribute values.
QString xmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            continue;
        // U+FFFE and U+FFFF are not XML characters either, so they are dropped like the controls.
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        switch (u) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        default:
            out += ch;
        }
    }
    return out;
}

// The lines of a cell: stored descriptions break lines with CR LF.
QStringList cellLines(const QString& text) {
    // Example: "a", CR LF, "b" becomes two lines, "a" and "b". A text without breaks, or an empty
    // one, gives a single entry.
    return lfLineBreaks(text).split(QLatin1Char('\n'));
}

// ---- Word documents: a minimal Office Open XML package ----

const char contentTypesXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

// Together with contentTypesXml, these are the fixed parts that point a reader at
// word/document.xml as the main document.
const char packageRelsXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";

// A4 portrait with 2 cm margins, in twentieths of a point.
constexpr int pageWidthTwips = 11906;
constexpr int pageHeightTwips = 16838;
constexpr int marginTwips = 1134;
constexpr int twipsPerPixel = 15; // 1/96 inch

QString documentXml(const ExportTable& table) {
    // Column widths from the screen, narrowed together when the table would
    // be wider than the text area.
    QList<int> widths;
    int total = 0;
    for (int c = 0; c < table.columns; ++c) {
        // Each column counts as at least 20 pixels, also one with no width given, so no column
        // collapses to nothing.
        const int w = std::max(c < table.columnWidths.size() ? table.columnWidths[c] : 0, 20) * twipsPerPixel;
        widths << w;
        total += w;
    }
    // Example: 11906 − 2 × 1134 = 9638 twips of text width. Columns of 400, 300 and 100 pixels
    // give 6000, 4500 and 1500 twips, which total 12000. Each is then scaled by 9638/12000, giving
    // 4819, 3614 and 1204.
    const int textWidth = pageWidthTwips - 2 * marginTwips;
    if (total > textWidth)
        for (int& w : widths)
            w = int(qint64(w) * textWidth / total);

    QString xml;
    xml += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                          "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                          "<w:body><w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>");
    // One thin single line on every outer edge and between all rows and columns.
    for (const char* edge : {"top", "left", "bottom", "right", "insideH", "insideV"})
        xml += QStringLiteral("<w:%1 w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>")
                   .arg(QLatin1String(edge));
    // A fixed layout makes the reader keep the grid widths instead of fitting the columns to their
    // text.
    xml += QStringLiteral("</w:tblBorders><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>");
    for (int w : widths)
        xml += QStringLiteral("<w:gridCol w:w=\"%1\"/>").arg(w);
    xml += QStringLiteral("</w:tblGrid>");
    for (const QStringList& row : table.rows) {
        xml += QStringLiteral("<w:tr>");
        for (int c = 0; c < table.columns; ++c) {
            // Each cell repeats its grid width and always holds one paragraph, an empty one when
            // the cell has no text.
            xml += QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/></w:tcPr><w:p>").arg(widths[c]);
            if (table.isNumberColumn(c))
                xml += QStringLiteral("<w:pPr><w:jc w:val=\"right\"/></w:pPr>");
            const QString text = c < row.size() ? row[c] : QString();
            if (!text.isEmpty()) {
                xml += QStringLiteral("<w:r>");
                const QStringList lines = cellLines(text);
                // The lines of one cell stay in one run, separated by <w:br/>.
                // xml:space="preserve" keeps their leading and trailing spaces.
                for (int i = 0; i < lines.size(); ++i) {
                    if (i > 0)
                        xml += QStringLiteral("<w:br/>");
                    xml += QStringLiteral("<w:t xml:space=\"preserve\">") + xmlEscaped(lines[i]) +
                           QStringLiteral("</w:t>");
                }
                xml += QStringLiteral("</w:r>");
            }
            xml += QStringLiteral("</w:p></w:tc>");
        }
        xml += QStringLiteral("</w:tr>");
    }
    // An empty paragraph follows the table, and then the section sets the page size and margins
    // that the widths were fitted to.
    xml += QStringLiteral("</w:tbl><w:p/><w:sectPr><w:pgSz w:w=\"%1\" w:h=\"%2\"/>"
                          "<w:pgMar w:top=\"%3\" w:right=\"%3\" w:bottom=\"%3\" w:left=\"%3\" w:header=\"567\" "
                          "w:footer=\"567\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>")
               .arg(pageWidthTwips)
               .arg(pageHeightTwips)
               .arg(marginTwips);
    return xml;
}

struct ArchiveFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

// libarchive's write callback: it returns the byte count on a full write and -1 otherwise, which
// makes the pending libarchive call fail.
la_ssize_t writeToSaveFile(archive*, void* clientData, const void* buffer, size_t length) {
    auto* file = static_cast<QSaveFile*>(clientData);
    const qint64 written = file->write(static_cast<const char*>(buffer), qint64(length));
    return written == qint64(length) ? la_ssize_t(written) : -1;
}

// The parts of the package, zipped into one file.
void writeZip(const QString& fileName, const std::vector<std::pair<const char*, QByteArray>>& parts) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportError(cannotWrite(fileName, file.errorString()));
    std::unique_ptr<archive, ArchiveFree> zip(archive_write_new());
    const auto fail = [&](const QString& reason) {
        file.cancelWriting();
        throw ExportError(cannotWrite(fileName, reason));
    };
    const auto archiveError = [&] { return QString::fromLocal8Bit(archive_error_string(zip.get())); };
    // libarchive pads its output to whole blocks by default; a document ends
    // where its archive ends, or stricter readers refuse it.
    if (archive_write_set_format_zip(zip.get()) != ARCHIVE_OK ||
        archive_write_set_options(zip.get(), "zip:compression=deflate") != ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(zip.get(), 1) != ARCHIVE_OK ||
        archive_write_open(zip.get(), &file, nullptr, &writeToSaveFile, nullptr) != ARCHIVE_OK)
        fail(archiveError());
    // All parts share one modification time, the moment writing began.
    const time_t now = QDateTime::currentSecsSinceEpoch();
    for (const auto& [name, bytes] : parts) {
        // Freed after each part whether or not it was written. When fail throws, it has already
        // cancelled the QSaveFile, and the unique_ptrs free the entry and the archive.
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), name);
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), bytes.size());
        archive_entry_set_mtime(entry.get(), now, 0);
        if (archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK ||
            archive_write_data(zip.get(), bytes.constData(), size_t(bytes.size())) != bytes.size())
            fail(archiveError());
    }
    // Close finishes the zip; only after it succeeds is the QSaveFile committed over the target.
    if (archive_write_close(zip.get()) != ARCHIVE_OK)
        fail(archiveError());
    if (!file.commit())
        throw ExportError(cannotWrite(fileName, file.errorString()));
}

} // namespace

// ---- Workbooks ----

void writeWorkbook(const QString& fileName, const std::vector<WorksheetData>& sheets) {
    // The workbook lives in its own scope, so it is closed and its file written before the
    // temporary is renamed over the target.
    SiblingTemporary temporary(fileName);
    {
        std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new(temporary.path().constData()));
        if (!workbook)
            throw ExportError(cannotWrite(fileName, QStringLiteral("workbook")));
        CellFormats formats;
        // Three formats are made once per workbook and shared by every sheet: bold with two
        // decimals and thousands separators, wrapped text, and both together.
        formats.boldNumber = workbook_add_format(workbook.get());
        format_set_bold(formats.boldNumber);
        format_set_num_format(formats.boldNumber, "#,##0.00");
        formats.wrapped = workbook_add_format(workbook.get());
        format_set_text_wrap(formats.wrapped);
        formats.boldNumberWrapped = workbook_add_format(workbook.get());
        format_set_bold(formats.boldNumberWrapped);
        format_set_num_format(formats.boldNumberWrapped, "#,##0.00");
        format_set_text_wrap(formats.boldNumberWrapped);
        for (const WorksheetData& data : sheets) {
            const QByteArray name = data.name.toUtf8();
            // An empty sheet name leaves the naming to the library.
            lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), name.isEmpty() ? nullptr : name.constData());
            if (!sheet)
                throw ExportError(cannotWrite(fileName, data.name));
            const QString error = writeSheet(sheet, data, formats);
            if (!error.isEmpty())
                throw ExportError(cannotWrite(fileName, error));
        }
        // Released first so the deleter cannot close it a second time; this close is the one whose
        // error is reported.
        const lxw_error error = workbook_close(workbook.release());
        if (error != LXW_NO_ERROR)
            throw ExportError(cannotWrite(fileName, xlsxError(error)));
    }
    temporary.replaceTarget();
}

// ---- The printed grid as exported ----

GridContents gridContents(const StringGrid& grid) {
    // Hidden columns are recorded with width 0, which exportTable later drops. Cells are read
    // through grid.cells, which takes the column first.
    GridContents contents;
    const int columns = grid.gridModel()->columnCount();
    for (int c = 0; c < columns; ++c)
        contents.columnWidths << (grid.isColumnHidden(c) ? 0 : grid.columnWidth(c));
    contents.rows.reserve(std::size_t(grid.rowCount()));
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << grid.cells(c, r);
        contents.rows.push_back(std::move(row));
    }
    return contents;
}

// Columns whose width is at most exportHiddenWidth are left out, and the kept ones keep their
// order.
ExportTable exportTable(const GridContents& grid, int lastTextColumn, const QStringList& headings) {
    QList<int> kept;
    for (int c = 0; c < grid.columnWidths.size(); ++c)
        if (grid.columnWidths[c] > exportHiddenWidth)
            kept << c;

    ExportTable table;
    for (int c : kept)
        table.columnWidths << grid.columnWidths[c];
    // Example: with kept grid columns 0, 2, 3 and 5 and lastTextColumn 2, firstNumberColumn is 2,
    // the count of kept columns at or before grid column 2. A lastTextColumn of -1 leaves the
    // table's own default.
    table.columns = int(kept.size());
    // The text columns kept come first; the columns after them hold numbers.
    if (lastTextColumn != -1)
        table.firstNumberColumn =
            int(std::count_if(kept.begin(), kept.end(), [&](int c) { return c <= lastTextColumn; }));

    int headingRows = 0;
    for (const QString& heading : headings) {
        if (heading.isEmpty())
            continue;
        // A heading forces at least one column, so headings still appear when every grid column
        // was dropped.
        table.columns = std::max(table.columns, 1);
        ++headingRows;
        QStringList row;
        row << heading;
        table.rows.push_back(row);
    }
    // Two empty rows separate the headings from the grid rows; with no heading there are none.
    if (headingRows > 0) {
        table.rows.emplace_back();
        table.rows.emplace_back();
    }
    // Heading and spacer rows are padded to the full column count, like the grid rows below.
    for (QStringList& row : table.rows)
        while (row.size() < table.columns)
            row << QString();

    table.rows.reserve(table.rows.size() + grid.rows.size());
    for (const QStringList& source : grid.rows) {
        QStringList row;
        row.reserve(table.columns);
        for (int c : kept)
            row << (c < source.size() ? source[c] : QString());
        while (row.size() < table.columns)
            row << QString();
        table.rows.push_back(std::move(row));
    }
    return table;
}

// Endings are matched case-sensitively: REPORT.XLSX is not recognised and gives none.
ExportFormat exportFormatOf(const QString& fileName) {
    const auto endsWith = [&](const char* ending) {
        return fileName.endsWith(QLatin1String(ending), Qt::CaseSensitive);
    };
    if (endsWith(".xlsx"))
        return ExportFormat::xlsx;
    if (endsWith(".csv"))
        return ExportFormat::csv;
    if (endsWith(".htm") || endsWith(".html"))
        return ExportFormat::html;
    if (endsWith(".docx"))
        return ExportFormat::docx;
    return ExportFormat::none;
}

QString unsupportedExportMessage() {
    return QStringLiteral("不支援這種檔案, 沒有輸出. 請用 .xlsx, .csv, .htm, .html 或 .docx.");
}

QString exportFileFilter() {
    return QStringLiteral("Excel File (*.xlsx);;Comma 分隔檔案 (*.csv);;HTML (*.htm *.html);;Word 文件 (*.docx)");
}

void writeXlsx(const QString& fileName, const ExportTable& table) {
    WorksheetData sheet;
    sheet.name = QStringLiteral("Sheet1");
    for (int w : table.columnWidths)
        sheet.columnWidths << std::max(w / 7.0, 2.0);
    sheet.rows.reserve(table.rows.size());
    for (const QStringList& row : table.rows) {
        std::vector<WorkbookCell> cells(std::size_t(table.columns));
        for (int c = 0; c < table.columns && c < row.size(); ++c) {
            WorkbookCell& cell = cells[std::size_t(c)];
            const QString& text = row[c];
            // In a number column, a text that parseNumberText accepts is written as a number.
            // Blank cells and other texts keep the bold-number style.
            if (table.isNumberColumn(c)) {
                cell.style = WorkbookCell::boldNumber;
                if (!text.trimmed().isEmpty()) {
                    try {
                        cell.amount = parseNumberText(text);
                        cell.kind = WorkbookCell::number;
                    } catch (const NumberConversionError&) {
                        // A heading or a note in a number column stays text.
                    }
                }
            }
            // Empty text leaves the cell empty, so writeSheet skips it.
            if (cell.kind == WorkbookCell::empty && !text.isEmpty()) {
                cell.kind = WorkbookCell::text;
                cell.value = text;
            }
        }
        sheet.rows.push_back(std::move(cells));
    }
    writeWorkbook(fileName, {sheet});
}

QString csvText(const ExportTable& table) {
    QString text;
    // Every row gets exactly table.columns fields, the missing ones empty, and ends with CR LF.
    for (const QStringList& row : table.rows) {
        for (int c = 0; c < table.columns; ++c) {
            if (c > 0)
                text += QLatin1Char(',');
            text += csvField(c < row.size() ? row[c] : QString());
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

void writeCsv(const QString& fileName, const ExportTable& table) {
    saveBytes(fileName, QByteArray("\xEF\xBB\xBF") + csvText(table).toUtf8());
}

// The title and every cell are escaped first, and line breaks become <br> only afterwards, so the
// inserted tags are never escaped.
QString htmlText(const ExportTable& table, const QString& pageTitle) {
    QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") +
                   xmlEscaped(pageTitle) +
                   QStringLiteral("</title>\n<style>\n"
                                  "table { border-collapse: collapse; }\n"
                                  "td { border: 1px solid #a0a0a0; padding: 2px 6px; vertical-align: top; }\n"
                                  "td.number { text-align: right; }\n"
                                  "</style>\n</head>\n<body>\n<table>\n");
    for (const QStringList& row : table.rows) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < table.columns; ++c) {
            html += table.isNumberColumn(c) ? QStringLiteral("<td class=\"number\">") : QStringLiteral("<td>");
            html += cellLines(xmlEscaped(c < row.size() ? row[c] : QString())).join(QStringLiteral("<br>"));
            html += QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n</body>\n</html>\n");
    return html;
}

void writeHtml(const QString& fileName, const ExportTable& table) {
    // The page title is the file name without its folder and its last suffix: report.v2.html gives
    // report.v2.
    saveBytes(fileName, htmlText(table, QFileInfo(fileName).completeBaseName()).toUtf8());
}

void writeDocx(const QString& fileName, const ExportTable& table) {
    // The package holds three parts: the content types, the package relationships and the document
    // body.
    writeZip(fileName, {{"[Content_Types].xml", QByteArray(contentTypesXml)},
                        {"_rels/.rels", QByteArray(packageRelsXml)},
                        {"word/document.xml", documentXml(table).toUtf8()}});
}

// ExportFormat::none writes nothing; exportGridToFile has already stopped before reaching this
// call.
void writeExport(const QString& fileName, ExportFormat format, const ExportTable& table) {
    switch (format) {
    case ExportFormat::xlsx:
        writeXlsx(fileName, table);
        break;
        break;
    case ExportFormat::csv:
        writeCsv(fileName, table);
        break;
    case ExportFormat::html:
        writeHtml(fileName, table);
        break;
    case ExportFormat::docx:
        writeDocx(fileName, table);
        break;
    case ExportFormat::none:
        break;
    }
}

void exportGridToFile(QWidget* owner, const GridContents& grid, int lastTextColumn, const QStringList& headings) {
    QString fileName = fileChooser().saveFileName(owner, QStringLiteral("輸出"), QString(), exportFileFilter());
    if (fileName.isEmpty())
        return;
    // A name typed without an ending gets the first format's.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".xlsx");
    const ExportFormat format = exportFormatOf(fileName);
    // Checked before anything else, so that no existing file is touched.
    if (format == ExportFormat::none) {
        showInfo(unsupportedExportMessage(), owner);
        return;
    }
    // Declining the question leaves the existing file untouched.
    if (QFileInfo::exists(fileName) && !askYesNo(QStringLiteral("檔案存在, 取代它嗎?"), owner))
        return;
    try {
        // Created inside the try block, so the cursor is restored before any error is shown.
        BusyCursor busy;
        writeExport(fileName, format, exportTable(grid, lastTextColumn, headings));
    } catch (const ExportError& error) {
        reportException(error, owner);
        return;
    }
    // The count is the grid's rows less one, so 11 rows report 10 and an empty grid reports 0.
    const int dataRows = std::max(int(grid.rows.size()) - 1, 0);
    if (askYesNo(QString::number(dataRows) + QStringLiteral(" 個資料已成功輸出到") + fileName +
                     QStringLiteral(", 開啟嗎?"),
                 owner))
        shell().open(fileName);
}
