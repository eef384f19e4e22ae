// The workbook writer behind the lists' export (TZelExcel): its steps from
// start to quit, and the product and customer lists' F5 on a real data file,
// the workbooks read back with openpyxl, the other formats by the file
// name's ending, and names of no format refused.
#include "catalogue/productlistform.h"
#include "core/db/schema.h"
#include "core/startfolder.h"
#include "customers/customerlistform.h"
#include "gui/dialogs.h"
#include "gui/stringgrid.h"
#include "printing/fileexport.h"
#include "printing/zelexcel.h"
#include "quotations/quotationlistform.h"
#include "support/externalreader.h"
#include "support/modalscript.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include <memory>
#include <tuple>

namespace {

using Rows = QList<QStringList>;

// Each sheet of the workbook as openpyxl reads it, as rows of texts; a cell
// that is not a string reads as "<type>:<value>", an empty one as "".
QList<Rows> workbookSheets(const QString& path) {
    const QByteArray out = runPython(QStringLiteral(R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
def text(v):
    if v is None: return ""
    return v if isinstance(v, str) else type(v).__name__ + ":" + str(v)
print(json.dumps([[[text(c.value) for c in row] for row in s.iter_rows()] for s in book.worksheets],
                 ensure_ascii=False))
)"),
                                     {path});
    QList<Rows> sheets;
    for (const QJsonValue& s : QJsonDocument::fromJson(out).array()) {
        Rows rows;
        for (const QJsonValue& r : s.toArray()) {
            QStringList cells;
            for (const QJsonValue& c : r.toArray())
                cells << c.toString();
            rows << cells;
        }
        sheets << rows;
    }
    return sheets;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void expectMessage(ModalScript& script, const QString& message) {
    script.expect<TYesNoForm>([message](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), message);
        pressKey(f, Qt::Key_F4);
    });
}

void expectQuestion(ModalScript& script, const QString& question, bool yes) {
    script.expect<TYesNoForm>([question, yes](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), question);
        pressKey(f, yes ? Qt::Key_F4 : Qt::Key_Escape);
    });
}

} // namespace

class TestZelExcel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newWorkbookCellsAndSheets();
    void quitKeepsOtherWorkbooks();
    void failedSave();
    void productListExport();
    void listExportByEnding_data();
    void listExportByEnding();
    void customerListExport();
    void quotationListExport();

private:
    std::unique_ptr<TestDataFile> dir_;
    QString path(const QString& name) const { return dir_->filePath(name); }
    void openDatabase();
    void insertPaints();
};

void TestZelExcel::init() {
    dir_ =
        std::make_unique<TestDataFile>(QStringLiteral("t"), TestDataFile::Folder::Temporary, TestDataFile::Open::Later);
    QVERIFY(QFileInfo(dir_->path()).isDir());
}

void TestZelExcel::cleanup() {
    dir_.reset();
}

void TestZelExcel::openDatabase() {
    QVERIFY(dir_->reopen());
}

// A new workbook: no name of its own; cells by column then row, texts kept
// as strings (also those that look like numbers); a sheet number out of range
// leaves the active sheet.
void TestZelExcel::newWorkbookCellsAndSheets() {
    const QString file = path("book.xlsx");
    TZelExcel xls(file);
    QVERIFY(xls.applicationStarted);
    QVERIFY(xls.workbookOpen);
    QCOMPARE(xls.fileName, QString());
    QCOMPARE(int(xls.workbook->sheets.size()), 1);

    xls.setVisible(false);
    QCOMPARE(xls.application->visible, false);
    xls.setCell(2, 3, QStringLiteral("乙三"));
    xls.setCell(1, 1, QStringLiteral("1,234.50"));
    xls.setCell(0, 1, QStringLiteral("no column 0"));
    xls.setCell(1, 0, QStringLiteral("no row 0"));

    xls.workbook->sheets.push_back(WorksheetData{QStringLiteral("第二頁"), {}, {}});
    xls.selectSheet(2);
    xls.selectSheet(0);
    xls.selectSheet(3);
    xls.setCell(1, 2, QStringLiteral("on sheet 2"));
    xls.selectSheet(1);
    xls.setCell(3, 1, QStringLiteral("C1"));

    QVERIFY(!QFile::exists(file)); // nothing is written before the save
    QVERIFY(xls.saveWorkbook(file));
    QCOMPARE(xls.fileName, QString());
    xls.quitApplication();
    QVERIFY(!xls.applicationStarted);
    QVERIFY(!xls.workbookOpen);

    const QList<Rows> sheets = workbookSheets(file);
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets[0], (Rows{{"1,234.50", "", "C1"}, {"", "", ""}, {"", "乙三", ""}}));
    QCOMPARE(sheets[1], (Rows{{""}, {"on sheet 2"}}));
}

// Quitting closes only this workbook: the application keeps running while
// another export holds a workbook in it.
void TestZelExcel::quitKeepsOtherWorkbooks() {
    auto first = std::make_unique<TZelExcel>(path("a.xlsx"));
    const std::weak_ptr<WorkbookApplication> application = first->application;
    {
        TZelExcel second(path("b.xlsx"));
        QCOMPARE(second.application, application.lock());
        QCOMPARE(application.lock()->count(), 2);
        second.quitApplication();
        QVERIFY(!second.application);
        QCOMPARE(application.lock()->count(), 1);
        QVERIFY(first->workbookOpen);
    } // destroying after a quit does nothing more
    QCOMPARE(application.lock()->count(), 1);
    // The last workbook closed: the application is gone.
    first.reset();
    QVERIFY(application.expired());
}

// A save that cannot be written says why and leaves the former file.
void TestZelExcel::failedSave() {
    TZelExcel xls(path("missing/book.xlsx"));
    xls.setCell(1, 1, QStringLiteral("a"));
    QVERIFY(!xls.saveWorkbook(path("missing/book.xlsx")));
    QVERIFY(xls.saveError.contains(QStringLiteral("book.xlsx")));

    QVERIFY(writeFile(path("old.xlsx"), "former contents"));
    xls.setCell(1, 2, QString(40000, QLatin1Char('x'))); // longer than a cell holds
    QVERIFY(!xls.saveWorkbook(path("old.xlsx")));
    QCOMPARE(fileBytes(path("old.xlsx")), QByteArray("former contents"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.xlsx"});
}

// Two paints of one category, the first with a comma and quotes in its name.
void TestZelExcel::insertPaints() {
    const auto paint = insert(ProductCategory{QStringLiteral("油漆"), 1});
    const auto can = insert(Unit{QStringLiteral("罐"), 1});
    Product p;
    p.category = paint;
    p.unit = can;
    p.name = QStringLiteral("白色乳膠漆, \"5L\"");
    p.price = 1234.5;
    p.position = 1;
    insert(p);
    p.name = QStringLiteral("光油");
    p.price = 80;
    p.position = 2;
    insert(p);
    mainDatabase.commit();
}

void TestZelExcel::productListExport() {
    openDatabase();
    TProductListForm empty;
    showAsModal(empty);
    {
        // Nothing listed: nothing to export, no file dialog.
        ScopedFileChooser chooser;
        ModalScript script;
        expectMessage(script, QStringLiteral("沒有資料."));
        pressKey(empty, Qt::Key_F5);
        QVERIFY(script.verifyDone());
        QVERIFY(chooser->calls.isEmpty());
    }
    empty.close();

    insertPaints();

    TProductListForm list;
    showAsModal(list);
    const QString file = path("products.xlsx");
    QVERIFY(writeFile(file, "former contents"));
    ScopedShell opened;
    ScopedFileChooser chooser;
    chooser->saveAnswers = {QString(), file, file, path("missing/products.xlsx")};
    {
        // Cancel, then No to replacing: the former file stays.
        ModalScript script;
        pressKey(list, Qt::Key_F5);
        expectQuestion(script, QStringLiteral("檔案存在, 取代它嗎?"), false);
        pressKey(list, Qt::Key_F5);
        QVERIFY(script.verifyDone());
        QCOMPARE(fileBytes(file), QByteArray("former contents"));
        QCOMPARE(chooser->calls.size(), 2);
        QCOMPARE(chooser->calls[0].filter, exportFileFilter());
    }
    {
        ModalScript script;
        expectQuestion(script, QStringLiteral("檔案存在, 取代它嗎?"), true);
        expectQuestion(script, QStringLiteral("2資料已成功輸出到") + file + QStringLiteral(", 開啟嗎?"), true);
        pressKey(list, Qt::Key_F5);
        QVERIFY(script.verifyDone());
        QCOMPARE(opened->opened, QStringList{file});
    }
    QCOMPARE(workbookSheets(file), (QList<Rows>{{{"類別", "項目", "單位", "價格"},
                                                 {"油漆", "白色乳膠漆, \"5L\"", "罐", "1,234.50"},
                                                 {"油漆", "光油", "罐", "80.00"}}}));
    {
        // A workbook that cannot be written: the error, no success question.
        ModalScript script;
        script.expect<QMessageBox>([](QMessageBox& box) {
            QVERIFY(box.text().contains(QStringLiteral("products.xlsx")));
            box.accept();
        });
        pressKey(list, Qt::Key_F5);
        QVERIFY(script.verifyDone());
    }
    QCOMPARE(opened->opened.size(), 1);
    list.close();
}

// F5 writes the format the file name's ending names, the same cells as the
// workbook; a name of no format is refused with the preview's message before
// anything is asked, leaving an existing file of that name alone.
void TestZelExcel::listExportByEnding_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // the file as read back; empty: refused
    const QString lines =
        QStringLiteral("類別|項目|單位|價格\n油漆|白色乳膠漆, \"5L\"|罐|1,234.50\n油漆|光油|罐|80.00");
    QTest::newRow("csv") << "list.csv" << lines;
    QTest::newRow("htm") << "list.htm" << lines;
    QTest::newRow("docx") << "list.docx" << lines;
    QTest::newRow("txt") << "list.txt" << QString();
    QTest::newRow("XLSX") << "list.XLSX" << QString();
    QTest::newRow("legacy xls") << "list.xls" << QString();
}

void TestZelExcel::listExportByEnding() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    openDatabase();
    insertPaints();
    TProductListForm list;
    showAsModal(list);
    const QString file = path(name);
    if (expected.isEmpty())
        QVERIFY(writeFile(file, "former contents"));
    ScopedShell opened;
    ScopedFileChooser chooser;
    chooser->saveAnswers = {file};
    {
        ModalScript script;
        if (expected.isEmpty())
            expectMessage(script, unsupportedExportMessage());
        else
            expectQuestion(script, QStringLiteral("2資料已成功輸出到") + file + QStringLiteral(", 開啟嗎?"), false);
        pressKey(list, Qt::Key_F5);
        QVERIFY(script.verifyDone());
    }
    list.close();
    if (expected.isEmpty()) {
        QCOMPARE(fileBytes(file), QByteArray("former contents"));
        QCOMPARE(QDir(dir_->path()).entryList({QStringLiteral("list*")}, QDir::Files | QDir::Hidden),
                 QStringList{name});
        return;
    }
    // Each format read back as rows of cells joined by "|".
    QStringList rows;
    if (name.endsWith(QLatin1String(".csv"))) {
        const QByteArray bytes = fileBytes(file);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QByteArray out = runPython(QStringLiteral(R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:
    for row in csv.reader(f):
        print('|'.join(row))
)"),
                                         {file});
        rows = QString::fromUtf8(out).trimmed().split(QLatin1Char('\n'));
    } else if (name.endsWith(QLatin1String(".htm"))) {
        const QByteArray out = runPython(QStringLiteral(R"(
import sys, html.parser
class Cells(html.parser.HTMLParser):
    rows = []
    cell = False
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.rows.append([])
        if tag == 'td': self.rows[-1].append('')
        self.cell = tag == 'td'
    def handle_endtag(self, tag):
        if tag == 'td': self.cell = False
    def handle_data(self, data):
        if self.cell: self.rows[-1][-1] += data
p = Cells()
p.feed(open(sys.argv[1], encoding='utf-8').read())
print('\n'.join('|'.join(r) for r in p.rows))
)"),
                                         {file});
        rows = QString::fromUtf8(out).trimmed().split(QLatin1Char('\n'));
    } else {
        // LibreOffice Writer: one cell per line, four cells a row.
        const QStringList cells = writerText(file).trimmed().split(QLatin1Char('\n'));
        for (int i = 0; i + 3 < cells.size(); i += 4)
            rows << cells.mid(i, 4).join(QLatin1Char('|'));
    }
    QCOMPARE(rows.join(QLatin1Char('\n')), expected);
}

void TestZelExcel::customerListExport() {
    openDatabase();
    const auto trade = insert(CustomerCategory{QStringLiteral("水電"), 1});
    Customer c;
    c.name = QStringLiteral("陳大文");
    c.telephone = QStringLiteral("2345 6789");
    c.email = QStringLiteral("chan@example.com");
    c.category = trade;
    const auto chan = insert(c);
    Quotation q;
    q.id = QStringLiteral("1");
    q.customer = chan;
    insert(q);
    mainDatabase.commit();

    TCustomerListForm list;
    showAsModal(list);
    const QString file = path("customers.xlsx");
    ScopedShell opened;
    ScopedFileChooser chooser;
    chooser->saveAnswers = {path("customers")}; // the workbook ending is added
    ModalScript script;
    expectQuestion(script, QStringLiteral("1資料已成功輸出到") + file + QStringLiteral(", 開啟嗎?"), false);
    pressKey(list, Qt::Key_F5);
    QVERIFY(script.verifyDone());
    QVERIFY(opened->opened.isEmpty());
    QCOMPARE(workbookSheets(file), (QList<Rows>{{{"類別", "名稱", "電話", "電郵", "報價"},
                                                 {"水電", "陳大文", "2345 6789", "chan@example.com", "1"}}}));
    list.close();
}

// The quotation list leaves its heading row out: three quotations fill rows
// 1 to 3, newest first, as the list shows them.
void TestZelExcel::quotationListExport() {
    openDatabase();
    ScopedClock clock(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    Customer c;
    c.name = QStringLiteral("陳大文");
    const auto chan = insert(c);
    for (const auto& [number, day, amount] :
         {std::tuple{"2024030001", 1, 1200.0}, {"2024030002", 8, 800.0}, {"2024030003", 14, 0.5}}) {
        Quotation q;
        q.id = QString::fromLatin1(number);
        q.customer = day == 8 ? dbReference<Customer>() : chan;
        q.title = QStringLiteral("工程 %1").arg(day);
        q.discount = amount;
        q.transDate = dbDateTime::fromDateTime(QDateTime(QDate(2024, 3, day), QTime(9, 0)));
        insert(q);
    }
    mainDatabase.commit();

    TQuotationListForm list;
    showAsModal(list);
    const QString file = path("quotations.xlsx");
    ScopedShell opened;
    ScopedFileChooser chooser;
    chooser->saveAnswers = {file};
    ModalScript script;
    expectQuestion(script, QStringLiteral("3資料已成功輸出到") + file + QStringLiteral(", 開啟嗎?"), false);
    pressKey(list, Qt::Key_F5);
    QVERIFY(script.verifyDone());
    const QString date = list.grid->cells(1, 1);
    QVERIFY(!date.isEmpty());
    QCOMPARE(workbookSheets(file),
             (QList<Rows>{{{date, "2024030003", "陳大文", "工程 14", "未發出", "0.50"},
                           {list.grid->cells(1, 2), "2024030002", "非客戶", "工程 8", "未發出", "800.00"},
                           {list.grid->cells(1, 3), "2024030001", "陳大文", "工程 1", "未發出", "1200.00"}}}));
    list.close();
}

QTEST_MAIN(TestZelExcel)
#include "tst_zelexcel.moc"
