// Grid printing: where the rows of a list go on the pages (a new page when a
// row would pass the bottom limit, 15 mm from the top on further pages, the
// heading again at the top of each), checked against the rules row by row;
// a 300-row list printed into the preview; the preview's export of it; the
// product and customer lists' F11.
#include "printing/gridprint.h"

#include "catalogue/productlistform.h"
#include "core/db/schema.h"
#include "core/formatting.h"
#include "core/startfolder.h"
#include "core/startup.h"
#include "customers/customerlistform.h"
#include "gui/dialogs.h"
#include "gui/stringgrid.h"
#include "printing/printpreviewform.h"
#include "quotations/quotationlistform.h"
#include "support/modalscript.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <tuple>

namespace {

constexpr double mm = 96 / 25.4; // pixels per millimetre
constexpr double a4Height = 297 * mm;

// The texts in boxes of one page of the preview, top to bottom.
std::vector<PageObject> boxes(const PageModel& model, int page) {
    std::vector<PageObject> out;
    for (const PageObject& o : model.objects(page))
        if (o.kind == PageObject::TextBox)
            out.push_back(o);
    return out;
}

// A list like the product list: the identifier column hidden, the price last.
void fillProductGrid(StringGrid& grid, int rows) {
    grid.setHeading({"ID", "類別", "項目", "單位", "價格"});
    grid.setColumnWidths({1, 100, 420, 80, 80});
    std::vector<QStringList> data;
    for (int k = 1; k <= rows; ++k)
        data.push_back({QString::number(1000 + k), QStringLiteral("類別%1").arg(k % 3),
                        QStringLiteral("項目 %1").arg(k), QStringLiteral("個"), formatAmount(k * 10.5)});
    grid.gridModel()->setRows(std::move(data));
    grid.setHeadingFixed(rows > 0);
}

} // namespace

class TestGridPrint : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void limitsOnPaper();
    void rowsOverPages_data();
    void rowsOverPages();
    void listOnPreviewPages();
    void allTextColumns();
    void exportFromPreview();
    void listWindowsPrint();

private:
    std::unique_ptr<TestDataFile> dir_;
    std::unique_ptr<ScopedPrinters> printers_;
    void openDatabase();
};

void TestGridPrint::cleanup() {
    printers_.reset();
    dir_.reset();
}

void TestGridPrint::openDatabase() {
    dir_ = std::make_unique<TestDataFile>();
    printers_ = std::make_unique<ScopedPrinters>();
    QVERIFY(dir_->isOpen());
}

// Further pages start 15 mm down; the bottom limit keeps 5 mm and the footer
// band's line height (Arial 16 pixels, a little under 5 mm) clear.
void TestGridPrint::limitsOnPaper() {
    const GridPageLimits limits = gridPageLimits(a4Height, 130);
    QCOMPARE(limits.firstTop, 130.0);
    QVERIFY(qAbs(limits.pageTop - 15 * mm) < 1e-9);
    const double band = a4Height - 5 * mm - limits.bottomLimit;
    QVERIFY2(band > 16 && band < 20, qPrintable(QString::number(band)));
}

void TestGridPrint::rowsOverPages_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<double>("rowHeight");
    QTest::addColumn<bool>("headingOnEveryPage");
    QTest::addColumn<double>("top");
    QTest::addColumn<int>("pages");

    // 300 rows of 20 pixels below the headings of a list: the first page holds
    // what fits under 130 pixels, the others what fits under 15 mm with the
    // heading first.
    QTest::newRow("300 rows, heading on every page") << 301 << 20.0 << true << 130.0 << 7;
    QTest::newRow("300 rows, heading once") << 301 << 20.0 << false << 130.0 << 6;
    QTest::newRow("one page") << 10 << 20.0 << true << 130.0 << 1;
    QTest::newRow("heading only") << 1 << 20.0 << true << 130.0 << 1;
    // Taller than a page: still printed, one to a page, never an empty page.
    QTest::newRow("rows taller than a page") << 4 << 1200.0 << true << 130.0 << 4;
}

void TestGridPrint::rowsOverPages() {
    QFETCH(int, rows);
    QFETCH(double, rowHeight);
    QFETCH(bool, headingOnEveryPage);
    QFETCH(double, top);
    QFETCH(int, pages);

    const GridPageLimits limits = gridPageLimits(a4Height, top);
    const std::vector<double> heights(std::size_t(rows), rowHeight);
    const std::vector<GridRowPlacement> placed = layOutGridRows(heights, headingOnEveryPage, limits);

    int expectedRow = 0;
    int page = 0;
    double y = top;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const GridRowPlacement& p = placed[i];
        if (p.page != page) {
            QCOMPARE(p.page, page + 1);
            // The row before did not leave room for this one.
            QVERIFY(y + rowHeight > limits.bottomLimit);
            page = p.page;
            y = limits.pageTop;
            if (headingOnEveryPage) {
                QCOMPARE(p.row, 0);
                QCOMPARE(p.top, y);
                y += rowHeight;
                continue;
            }
        }
        QCOMPARE(p.row, expectedRow);
        QCOMPARE(p.top, y);
        const bool firstOnPage = i == 0 || placed[i - 1].page != p.page ||
                                 (headingOnEveryPage && p.page > 0 && i >= 1 && placed[i - 1].top == limits.pageTop);
        QVERIFY(p.top + rowHeight <= limits.bottomLimit || firstOnPage);
        y += rowHeight;
        ++expectedRow;
    }
    QCOMPARE(expectedRow, rows);
    QCOMPARE(page + 1, pages);
}

// 300 products below the headings: every further page starts 15 mm down with
// the heading row, every product is printed once and in order, none passes
// the bottom margin, the identifier column is left out, the price column is
// right-aligned, and no cell has a visible border.
void TestGridPrint::listOnPreviewPages() {
    openDatabase();
    StringGrid grid;
    fillProductGrid(grid, 300);
    TPrintPreviewForm preview;
    preview.printHeadings(QStringLiteral("示範有限公司"), QStringLiteral("項目列表"), QString());
    printGrid(preview, 50, 130, grid, 3);
    QCOMPARE(preview.printedGrid, &grid);
    QCOMPARE(preview.lastTextColumn, 3);

    const PageModel& model = preview.pageModel();
    QVERIFY(model.numPages() > 3);
    const QStringList heading{"類別", "項目", "單位", "價格"};
    int next = 1; // the product expected next
    for (int page = 1; page <= model.numPages(); ++page) {
        const std::vector<PageObject> cells = boxes(model, page);
        QVERIFY(!cells.empty());
        // The first four boxes are the heading row, at the grid's top on
        // page 1 and 15 mm from the top after that.
        QStringList first;
        for (int i = 0; i < 4; ++i)
            first << cells[std::size_t(i)].text;
        QCOMPARE(first, heading);
        const double expectedTop = page == 1 ? 130 / mm : 15.0;
        QVERIFY2(qAbs(cells[0].box.top() - expectedTop) < 0.01, qPrintable(QString::number(cells[0].box.top())));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const PageObject& cell = cells[i];
            QVERIFY(cell.box.bottom() <= 297 - 5);
            QCOMPARE(cell.pen.color, QColor(Qt::white));
            QVERIFY(cell.box.left() >= 50 / mm); // nothing left of the grid: no identifier
            const int column = int(i % 4);
            QCOMPARE(cell.alignment, (column == 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            if (i >= 4 && column == 1) {
                QCOMPARE(cell.text, QStringLiteral("項目 %1").arg(next));
                QCOMPARE(cells[i + 2].text, formatAmount(next * 10.5));
                ++next;
            }
        }
    }
    QCOMPARE(next, 301);
}

// lastTextColumn -1: every column is text, left-aligned, and exported as text.
void TestGridPrint::allTextColumns() {
    openDatabase();
    StringGrid grid;
    fillProductGrid(grid, 2);
    TPrintPreviewForm preview;
    printGrid(preview, 50, 130, grid, -1);
    QCOMPARE(preview.lastTextColumn, 4);
    for (const PageObject& cell : boxes(preview.pageModel(), 1))
        QCOMPARE(cell.alignment, Qt::AlignLeft | Qt::AlignVCenter);
}

// "輸出" writes the printed grid headed by the heading texts.
void TestGridPrint::exportFromPreview() {
    openDatabase();
    StringGrid grid;
    fillProductGrid(grid, 2);
    TPrintPreviewForm preview;
    preview.printHeadings(QStringLiteral("示範有限公司"), QStringLiteral("項目列表"), QString());
    printGrid(preview, 50, 130, grid, 3);
    const QString file = dir_->filePath(QStringLiteral("list.csv"));
    ScopedFileChooser chooser;
    chooser->saveAnswers.push_back(file);
    ScopedShell opened;
    ModalScript script;
    script.expect<TYesNoForm>([&](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), QStringLiteral("2 個資料已成功輸出到") + file + QStringLiteral(", 開啟嗎?"));
        pressKey(f, Qt::Key_Escape);
    });
    preview.exportButtonClick();
    QVERIFY(script.verifyDone());
    QFile csv(file);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QCOMPARE(csv.readAll(), QByteArray("\xEF\xBB\xBF") +
                                QStringLiteral("示範有限公司,,,\r\n項目列表,,,\r\n,,,\r\n,,,\r\n類別,項目,單位,價格\r\n"
                                               "類別1,項目 1,個,10.50\r\n類別2,項目 2,個,21.00\r\n")
                                    .toUtf8());
}

// F11 in the product and customer lists: a maximised preview headed by the
// company name and the window's caption, the list's grid printed below.
void TestGridPrint::listWindowsPrint() {
    openDatabase();
    companyName = QStringLiteral("測試工程公司");
    const auto paint = insert(ProductCategory{QStringLiteral("油漆"), 1});
    const auto can = insert(Unit{QStringLiteral("罐"), 1});
    Product p;
    p.category = paint;
    p.unit = can;
    p.name = QStringLiteral("光油");
    p.price = 80;
    p.position = 1;
    insert(p);
    Customer c;
    c.name = QStringLiteral("陳大文");
    c.category = insert(CustomerCategory{QStringLiteral("水電"), 1});
    const auto chan = insert(c);
    // Quotations with net amounts, within the list's last 30 days.
    ScopedClock clock(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    for (const auto& [number, day, amount] :
         {std::tuple{"2024030001", 1, 1200.0}, {"2024030002", 8, 800.0}, {"2024030003", 14, 0.5}}) {
        Quotation q;
        q.id = QString::fromLatin1(number);
        q.customer = chan;
        q.title = QStringLiteral("廚房");
        q.discount = amount;
        q.transDate = dbDateTime::fromDateTime(QDateTime(QDate(2024, 3, day), QTime(9, 0)));
        insert(q);
    }
    mainDatabase.commit();

    const auto check = [](QDialog& list, StringGrid* grid, const QString& caption, const QString& note,
                          int lastTextColumn, const QString& firstCell) {
        showAsModal(list);
        ModalScript script;
        script.expect<TPrintPreviewForm>([&](TPrintPreviewForm& f) {
            QVERIFY(f.windowState() & Qt::WindowMaximized);
            QCOMPARE(f.title, QStringLiteral("測試工程公司"));
            QCOMPARE(f.subtitle, caption);
            QCOMPARE(f.note, note);
            QCOMPARE(f.printedGrid, grid);
            QCOMPARE(f.lastTextColumn, lastTextColumn);
            QVERIFY(f.exportButton->isVisibleTo(&f));
            QStringList texts;
            for (const PageObject& o : f.pageModel().objects(1))
                texts << o.text;
            QVERIFY(texts.contains(QStringLiteral("測試工程公司")));
            QVERIFY(texts.contains(caption));
            QVERIFY2(texts.contains(firstCell), qPrintable(texts.join(QLatin1Char('|'))));
            f.NoActionExecute();
        });
        pressKey(list, Qt::Key_F11);
        QVERIFY(script.verifyDone());
        list.close();
    };
    TProductListForm products;
    check(products, products.grid, QStringLiteral("項目列表"), QString(), 3, QStringLiteral("光油"));
    TCustomerListForm customers;
    check(customers, customers.grid, QStringLiteral("客戶列表"), QString(), 4, QStringLiteral("陳大文"));
    // The quotation list's note: its date range and the total of its amounts.
    TQuotationListForm quotations;
    QCOMPARE(quotations.grid->rowCount(), 4);
    check(quotations, quotations.grid, QStringLiteral("報價單列表"),
          QStringLiteral("由") + quotations.fromDate->text() + QStringLiteral("至") + quotations.toDate->text() +
              QStringLiteral("   總金額: 2000.50"),
          5, QStringLiteral("2024030003")); // the status is the last text column
}

QTEST_MAIN(TestGridPrint)
#include "tst_gridprint.moc"
