// Grid printing: where the rows of a list go on the pages (a new page when a
// row would pass the bottom limit, 15 mm from the top on further pages, the
// heading again at the top of each), checked against the rules row by row.
#include "printing/gridprint.h"

#include <QTest>

namespace {

constexpr double mm = 96 / 25.4; // pixels per millimetre
constexpr double a4Height = 297 * mm;

} // namespace

class TestGridPrint : public QObject {
    Q_OBJECT

private slots:
    void limitsOnPaper();
    void rowsOverPages_data();
    void rowsOverPages();
};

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

QTEST_MAIN(TestGridPrint)
#include "tst_gridprint.moc"
