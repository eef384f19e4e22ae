// The export of a printed list grid: the staging table (heading texts, blank
// rows, left-out identifier column), the format by the file name's ending,
// the four writers read back by independent readers (unzip, openpyxl,
// python-docx) and golden files, and the export's questions and failures.
#include "catalogue/productlistform.h"
#include "core/db/schema.h"
#include "core/startfolder.h"
#include "core/startup.h"
#include "gui/dialogs.h"
#include "gui/stringgrid.h"
#include "printing/fileexport.h"
#include "support/externalreader.h"
#include "support/modalscript.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

using Rows = QList<QStringList>;

// A list grid as the list windows have it: the identifier column hidden
// (0 wide), a heading row, the last column holding amounts.
GridContents sampleGrid() {
    GridContents grid;
    grid.columnWidths = {0, 100, 200, 80};
    grid.rows = {
        {QStringLiteral("ID"), QStringLiteral("名稱"), QStringLiteral("說明"), QStringLiteral("金額")},
        {QStringLiteral("1"), QStringLiteral("油漆"), QStringLiteral("白色, 光面"), QStringLiteral("1,234.50")},
        {QStringLiteral("2"), QStringLiteral("木板 2\" 長"), QStringLiteral("第一行\r\n第二行"),
         QStringLiteral("80.00")},
        {QStringLiteral("3"), QStringLiteral("<b>&amp;"), QStringLiteral("單引號 ' 和 \"雙引號\""),
         QStringLiteral("0.50")},
    };
    return grid;
}

ExportTable sampleTable() {
    return exportTable(sampleGrid(), 2, {QStringLiteral("示範有限公司"), QString(), QStringLiteral("備註")});
}

Rows rowsOf(const ExportTable& table) {
    return Rows(table.rows.begin(), table.rows.end());
}

QByteArray goldenFile(const QString& name) {
    QFile file(QStringLiteral(ZQ_TEST_DATA_DIR "/golden/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("missing golden file ") + name.toUtf8();
    return file.readAll();
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every cell of the first sheet as openpyxl reads it: [row, column, type,
// value, bold, number format, wrapped] for each cell that holds something.
QJsonArray workbookCells(const QString& path) {
    const QByteArray out = runPython(QStringLiteral(R"(
import json, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
cells = []
for row in sheet.iter_rows():
    for c in row:
        if c.value is not None:
            cells.append([c.row, c.column, type(c.value).__name__, c.value, bool(c.font.b), c.number_format,
                          bool(c.alignment.wrap_text)])
print(json.dumps(cells, ensure_ascii=False))
)"),
                                     {path});
    return QJsonDocument::fromJson(out).array();
}

// The cell at row, column; an empty array when the sheet has none there.
// Const, so that reading a part of a missing cell fails a comparison instead
// of crashing the test program.
const QJsonArray cellAt(const QJsonArray& cells, int row, int column) {
    for (const QJsonValue& v : cells) {
        const QJsonArray c = v.toArray();
        if (c[0].toInt() == row && c[1].toInt() == column)
            return c;
    }
    return {};
}

void expectMessage(ModalScript& script, const QString& message) {
    script.expect<TYesNoForm>([message](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), message);
        QVERIFY(!f.NoButton->isVisibleTo(&f)); // a message, not a question
        pressKey(f, Qt::Key_F4);
    });
}

void expectQuestion(ModalScript& script, const QString& question, bool yes) {
    script.expect<TYesNoForm>([question, yes](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), question);
        pressKey(f, yes ? Qt::Key_F4 : Qt::Key_Escape);
    });
}

// Where a zip file's end-of-central-directory record (and its comment) ends;
// -1 without one. Nothing may follow it.
qsizetype zipEnd(const QByteArray& bytes) {
    const qsizetype at = bytes.lastIndexOf(QByteArrayLiteral("PK\x05\x06"));
    if (at < 0 || at + 22 > bytes.size())
        return -1;
    return at + 22 + (uchar(bytes[at + 20]) | uchar(bytes[at + 21]) << 8);
}

// Files in the folder, hidden ones (the writers' temporary files) included.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

Q_DECLARE_METATYPE(ExportFormat)

class TestFileExport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stagingTable_data();
    void stagingTable();
    void formatByEnding_data();
    void formatByEnding();
    void csvAndHtmlGolden();
    void workbookOfProductList();
    void workbookLineBreaks();
    void wordDocument();
    void failedWriteKeepsOldFile();
    void exportQuestions();
    void unknownEndingWritesNothing();

private:
    std::unique_ptr<TestDataFile> dir_;
    QString path(const QString& name) const { return dir_->filePath(name); }
};

void TestFileExport::init() {
    dir_ =
        std::make_unique<TestDataFile>(QStringLiteral("t"), TestDataFile::Folder::Temporary, TestDataFile::Open::Later);
    QVERIFY(QFileInfo(dir_->path()).isDir());
}

void TestFileExport::cleanup() {
    dir_.reset();
}

void TestFileExport::stagingTable_data() {
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<int>("lastTextColumn");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<Rows>("expected");
    QTest::addColumn<int>("firstNumber");

    QTest::newRow("title, subtitle, no note")
        << QList<int>{0, 100, 80} << 1 << QStringList{"公司", "項目列表", ""}
        << Rows{{"公司", ""}, {"項目列表", ""}, {"", ""}, {"", ""}, {"類別", "價格"}, {"油漆", "1.00"}} << 1;
    QTest::newRow("no headings: no blank rows")
        << QList<int>{0, 100, 80} << 1 << QStringList{"", "", ""} << Rows{{"類別", "價格"}, {"油漆", "1.00"}} << 1;
    QTest::newRow("blank heading still a row")
        << QList<int>{0, 100, 80} << 1 << QStringList{"", "  ", ""}
        << Rows{{"  ", ""}, {"", ""}, {"", ""}, {"類別", "價格"}, {"油漆", "1.00"}} << 1;
    // Five pixels is printed but not exported; six is exported.
    QTest::newRow("5 pixels left out") << QList<int>{5, 100, 80} << 1 << QStringList{}
                                       << Rows{{"類別", "價格"}, {"油漆", "1.00"}} << 1;
    QTest::newRow("6 pixels kept") << QList<int>{6, 100, 80} << 1 << QStringList{}
                                   << Rows{{"ID", "類別", "價格"}, {"7", "油漆", "1.00"}} << 2;
    QTest::newRow("all text") << QList<int>{0, 100, 80} << -1 << QStringList{}
                              << Rows{{"類別", "價格"}, {"油漆", "1.00"}} << -1;
    // Only the identifier column was text: every exported column is a number.
    QTest::newRow("no text column kept") << QList<int>{0, 100, 80} << 0 << QStringList{}
                                         << Rows{{"類別", "價格"}, {"油漆", "1.00"}} << 0;
}

void TestFileExport::stagingTable() {
    QFETCH(QList<int>, widths);
    QFETCH(int, lastTextColumn);
    QFETCH(QStringList, headings);
    QFETCH(Rows, expected);
    QFETCH(int, firstNumber);

    GridContents grid;
    grid.columnWidths = widths;
    grid.rows = {{"ID", "類別", "價格"}, {"7", "油漆", "1.00"}};
    const ExportTable table = exportTable(grid, lastTextColumn, headings);
    QCOMPARE(rowsOf(table), expected);
    QCOMPARE(table.columns, int(expected.last().size()));
    for (int c = 0; c < table.columns; ++c)
        QCOMPARE(table.isNumberColumn(c), firstNumber != -1 && c >= firstNumber);
}

void TestFileExport::formatByEnding_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<ExportFormat>("format");
    QTest::newRow("xlsx") << "/x/清單.xlsx" << ExportFormat::xlsx;
    QTest::newRow("csv") << "/x/a.csv" << ExportFormat::csv;
    QTest::newRow("htm") << "/x/a.htm" << ExportFormat::html;
    QTest::newRow("html") << "/x/a.html" << ExportFormat::html;
    QTest::newRow("docx") << "/x/a.docx" << ExportFormat::docx;
    QTest::newRow("XLS") << "/x/a.XLS" << ExportFormat::none;
    QTest::newRow("legacy xls") << "/x/a.xls" << ExportFormat::none;
    QTest::newRow("legacy doc") << "/x/a.doc" << ExportFormat::none;
    QTest::newRow("CSV") << "/x/a.CSV" << ExportFormat::none;
    QTest::newRow("txt") << "/x/a.txt" << ExportFormat::none;
}

void TestFileExport::formatByEnding() {
    QFETCH(QString, name);
    QFETCH(ExportFormat, format);
    QCOMPARE(exportFormatOf(name), format);
}

// Chinese, commas, quotes, markup characters and a line break in cells.
void TestFileExport::csvAndHtmlGolden() {
    const ExportTable table = sampleTable();
    writeCsv(path("list.csv"), table);
    const QByteArray csv = fileBytes(path("list.csv"));
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(csv.mid(3), goldenFile(QStringLiteral("list.csv")));

    writeHtml(path("list.html"), table);
    QCOMPARE(fileBytes(path("list.html")), goldenFile(QStringLiteral("list.html")));
    QCOMPARE(filesIn(path(".")), (QStringList{"list.csv", "list.html"}));
}

// The product list through the export: company name and caption, two blank
// rows, the heading in row 5, the price in column D as a bold number.
void TestFileExport::workbookOfProductList() {
    QVERIFY(dir_->reopen());
    const auto paint = insert(ProductCategory{QStringLiteral("油漆"), 1});
    const auto piece = insert(Unit{QStringLiteral("罐"), 1});
    Product p;
    p.category = paint;
    p.unit = piece;
    p.name = QStringLiteral("白色乳膠漆, 5L");
    p.price = 1234.5;
    p.position = 1;
    insert(p);
    p.name = QStringLiteral("光油");
    p.price = 80;
    p.position = 2;
    insert(p);
    mainDatabase.commit();

    TProductListForm list;
    const QString file = path("products.xlsx");
    {
        ScopedFileChooser chooser;
        chooser->saveAnswers.push_back(file);
        ScopedShell opened;
        ModalScript script;
        expectQuestion(script, QStringLiteral("2 個資料已成功輸出到") + file + QStringLiteral(", 開啟嗎?"), true);
        exportGridToFile(&list, gridContents(*list.grid), 3,
                         {QStringLiteral("示範有限公司"), QStringLiteral("項目列表"), QString()});
        QVERIFY(script.verifyDone());
        QCOMPARE(opened->opened, QStringList{file});
        QCOMPARE(chooser->calls.size(), 1);
        QCOMPARE(chooser->calls[0].filter, exportFileFilter());
    }

    // The sheet's XML as stored: row 5 is the heading, D6 a number.
    const QString sheetXml = QString::fromUtf8(unzipMember(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    QVERIFY2(sheetXml.contains(QStringLiteral("<row r=\"5\"")), qPrintable(sheetXml));
    QVERIFY(!sheetXml.contains(QStringLiteral("<row r=\"3\"")));
    QVERIFY(!sheetXml.contains(QStringLiteral("<row r=\"4\"")));
    QVERIFY(sheetXml.contains(QStringLiteral("<c r=\"D6\" s=\"1\"><v>1234.5</v></c>")));
    QVERIFY(!sheetXml.contains(QStringLiteral("r=\"E"))); // the identifier column is gone
    const QString styles = QString::fromUtf8(unzipMember(file, QStringLiteral("xl/styles.xml")));
    QVERIFY(styles.contains(QStringLiteral("formatCode=\"#,##0.00\"")));

    // The same read by openpyxl: texts as strings, prices as bold numbers.
    const QJsonArray cells = workbookCells(file);
    const auto check = [&](int row, int column, const char* type, const QJsonValue& value, bool bold) {
        const QJsonArray c = cellAt(cells, row, column);
        QVERIFY2(!c.isEmpty(), qPrintable(QStringLiteral("no cell %1,%2").arg(row).arg(column)));
        QCOMPARE(c[2].toString(), QString::fromLatin1(type));
        QCOMPARE(c[3], value);
        QCOMPARE(c[4].toBool(), bold);
        if (QByteArray(type) == "float" || QByteArray(type) == "int")
            QCOMPARE(c[5].toString(), QStringLiteral("#,##0.00"));
    };
    check(1, 1, "str", QStringLiteral("示範有限公司"), false);
    check(2, 1, "str", QStringLiteral("項目列表"), false);
    check(5, 1, "str", QStringLiteral("類別"), false);
    check(5, 3, "str", QStringLiteral("單位"), false);
    check(6, 1, "str", QStringLiteral("油漆"), false);
    check(6, 2, "str", QStringLiteral("白色乳膠漆, 5L"), false);
    check(6, 4, "float", 1234.5, true);
    check(7, 4, "int", 80, true);
    QCOMPARE(cells.size(), 2 + 4 + 4 + 4);
}

// A cell holding a line break keeps both lines and wraps, so both show;
// other cells do not wrap.
void TestFileExport::workbookLineBreaks() {
    const QString file = path("list.xlsx");
    writeXlsx(file, sampleTable());
    const QJsonArray cells = workbookCells(file);
    const QJsonArray twoLines = cellAt(cells, 7, 2);
    const QJsonArray oneLine = cellAt(cells, 7, 1);
    QVERIFY(!twoLines.isEmpty() && !oneLine.isEmpty());
    QCOMPARE(twoLines[3].toString(), QStringLiteral("第一行\n第二行"));
    QVERIFY(twoLines[6].toBool());
    QCOMPARE(oneLine[3].toString(), QStringLiteral("木板 2\" 長"));
    QVERIFY(!oneLine[6].toBool());
}

void TestFileExport::wordDocument() {
    const QString file = path("list.docx");
    writeDocx(file, sampleTable());
    const QByteArray bytes = fileBytes(file);
    QCOMPARE(zipEnd(bytes), bytes.size());
    const QString listing = QString::fromUtf8(runReader(QStringLiteral("unzip"), {QStringLiteral("-l"), file}));
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "word/document.xml"})
        QVERIFY2(listing.contains(QLatin1String(part)), part);

    const QByteArray out = runPython(QStringLiteral(R"(
import json, sys, docx
doc = docx.Document(sys.argv[1])
print(json.dumps([[[c.text for c in r.cells] for r in t.rows] for t in doc.tables], ensure_ascii=False))
)"),
                                     {file});
    const QJsonArray tables = QJsonDocument::fromJson(out).array();
    QCOMPARE(tables.size(), 1);
    Rows rows;
    for (const QJsonValue& r : tables[0].toArray()) {
        QStringList cells;
        for (const QJsonValue& c : r.toArray())
            cells << c.toString();
        rows << cells;
    }
    // python-docx reads a line break in a cell as "\n".
    Rows expected = rowsOf(sampleTable());
    expected[6][1] = QStringLiteral("第一行\n第二行");
    QCOMPARE(rows, expected);

    // LibreOffice Writer gives every cell its own lines, row by row.
    QStringList cellLines;
    for (const QStringList& row : expected)
        for (const QString& cell : row)
            cellLines << cell.split(QLatin1Char('\n'));
    QStringList writerLines = writerText(file).split(QLatin1Char('\n'));
    while (!writerLines.isEmpty() && writerLines.last().isEmpty())
        writerLines.removeLast();
    QCOMPARE(writerLines, cellLines);
}

// A writer that cannot finish leaves the former file and no temporary file.
void TestFileExport::failedWriteKeepsOldFile() {
    const QString file = path("old.xlsx");
    QVERIFY(writeFile(file, "former contents"));
    GridContents grid = sampleGrid();
    grid.rows[1][2] = QString(40000, QLatin1Char('x')); // longer than a workbook cell holds
    const ExportTable table = exportTable(grid, 2, {});
    QVERIFY_THROWS_EXCEPTION(ExportError, writeXlsx(file, table));
    QCOMPARE(fileBytes(file), QByteArray("former contents"));
    QCOMPARE(filesIn(dir_->path()), QStringList{"old.xlsx"});

    // A folder that does not exist: nothing written, the reason given.
    try {
        writeCsv(path("missing/list.csv"), table);
        QFAIL("no error");
    } catch (const ExportError& error) {
        QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("list.csv")));
    }

    // Through the export the failure is reported in the error box and the
    // success question is not asked.
    ScopedFileChooser chooser;
    chooser->saveAnswers.push_back(file);
    ModalScript script;
    expectQuestion(script, QStringLiteral("檔案存在, 取代它嗎?"), true);
    script.expect<QMessageBox>([](QMessageBox& box) {
        QVERIFY(box.text().contains(QStringLiteral("old.xlsx")));
        box.accept();
    });
    exportGridToFile(nullptr, grid, 2, {});
    QVERIFY(script.verifyDone());
    QCOMPARE(fileBytes(file), QByteArray("former contents"));
}

void TestFileExport::exportQuestions() {
    const QString file = path("list.csv");
    QVERIFY(writeFile(file, "former contents"));
    ScopedShell opened;
    ScopedFileChooser chooser;
    chooser->saveAnswers = {QString(), file, file, path("named")};
    const QStringList headings{QStringLiteral("公司"), QString(), QString()};

    // Cancel in the file dialog: nothing asked.
    {
        ModalScript script;
        exportGridToFile(nullptr, sampleGrid(), 2, headings);
        QVERIFY(script.verifyDone());
    }
    // No to replacing: the file stays.
    {
        ModalScript script;
        expectQuestion(script, QStringLiteral("檔案存在, 取代它嗎?"), false);
        exportGridToFile(nullptr, sampleGrid(), 2, headings);
        QVERIFY(script.verifyDone());
        QCOMPARE(fileBytes(file), QByteArray("former contents"));
    }
    // Yes: replaced; the count is of the grid's data rows, not the rows written.
    {
        ModalScript script;
        expectQuestion(script, QStringLiteral("檔案存在, 取代它嗎?"), true);
        expectQuestion(script, QStringLiteral("3 個資料已成功輸出到") + file + QStringLiteral(", 開啟嗎?"), false);
        exportGridToFile(nullptr, sampleGrid(), 2, headings);
        QVERIFY(script.verifyDone());
        QVERIFY(fileBytes(file).startsWith("\xEF\xBB\xBF公司,,\r\n,,\r\n,,\r\n名稱,"));
        QVERIFY(opened->opened.isEmpty());
    }
    // A name without an ending is a workbook.
    {
        ModalScript script;
        expectQuestion(script,
                       QStringLiteral("3 個資料已成功輸出到") + path("named.xlsx") + QStringLiteral(", 開啟嗎?"), true);
        exportGridToFile(nullptr, sampleGrid(), 2, headings);
        QVERIFY(script.verifyDone());
        QVERIFY2(QFile::exists(path("named.xlsx")), "no workbook written");
        QCOMPARE(cellAt(workbookCells(path("named.xlsx")), 1, 1)[3].toString(), QStringLiteral("公司"));
        QCOMPARE(opened->opened, QStringList{path("named.xlsx")});
    }
}

// ".XLS" and the legacy endings write nothing, say so, and leave an existing
// file of that name alone without asking to replace it.
void TestFileExport::unknownEndingWritesNothing() {
    QVERIFY(writeFile(path("old.XLS"), "former contents"));
    ScopedShell opened;
    ScopedFileChooser chooser;
    chooser->saveAnswers = {path("old.XLS"), path("new.doc")};
    for (int i = 0; i < 2; ++i) {
        ModalScript script;
        expectMessage(script, QStringLiteral("不支援這種檔案, 沒有輸出. 請用 .xlsx, .csv, .htm, .html 或 .docx."));
        exportGridToFile(nullptr, sampleGrid(), 2, {});
        QVERIFY(script.verifyDone());
    }
    QCOMPARE(filesIn(dir_->path()), QStringList{"old.XLS"});
    QCOMPARE(fileBytes(path("old.XLS")), QByteArray("former contents"));
    QVERIFY(opened->opened.isEmpty());
}

QTEST_MAIN(TestFileExport)
#include "tst_fileexport.moc"
