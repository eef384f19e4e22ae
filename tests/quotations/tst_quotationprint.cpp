// The printed quotation, checked on the page model (texts, positions in
// millimetres, fonts and page breaks) and in one real PDF read back with
// pdftotext: the header, the column headings, numbering of nested lines with
// markers, the index part, wrapping and moving blocks to the next page, the
// four print options, the totals and the terms block with and without the
// signature and chop pictures; and, for descriptions of 1 to 2,000
// characters at every level and prices up to 999,999,999.99, that no two
// texts of a page overlap, on the page model and in the PDF.
#include "quotations/quotationprint.h"

#include "core/db/schema.h"
#include "core/formatting.h"
#include "core/startfolder.h"
#include "core/startup.h"
#include "core/stores/quotationstore.h"
#include "gui/dialogs.h"
#include "printing/pagemodel.h"
#include "printing/printpreviewform.h"
#include "quotationfixture.h"
#include "quotations/itemtree.h"
#include "quotations/itemtreemodel.h"
#include "quotations/quotationform.h"
#include "support/modalscript.h"
#include "support/pdftext.h"
#include "support/quotationbuilder.h"
#include "support/testdatafile.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

QuotationItem item(const QString& description, double quantity = 1, double price = 0,
                   const QString& unit = QStringLiteral("項")) {
    return quotationLine(description, quantity, price, unit);
}

// 1 拆除舊地台 (5 × 70); 2 水電工程 with 2.1 更換電線 (2 × 200), a blank
// line and 2.2 安裝燈具 (4 × 150). Total 1,350.
void sampleTree(ItemTree& tree) {
    tree.appendLine(item(QStringLiteral("拆除舊地台"), 5, 70));
    ItemEntry* heading = tree.appendLine(item(QStringLiteral("水電工程")));
    tree.appendLine(item(QStringLiteral("更換電線"), 2, 200, QStringLiteral("套")), heading);
    ItemEntry* second = tree.appendLine(item(QStringLiteral("安裝燈具"), 4, 150, QStringLiteral("個")), heading);
    tree.insertMarker(EntryKind::BlankLine, second);
}

QuotationDocument sampleFields() {
    QuotationDocument f;
    f.companyName = QStringLiteral("利達工程有限公司");
    f.company = QStringLiteral("九龍觀塘道1號 電話 2345 6789");
    f.id = QStringLiteral("Q2024-001");
    f.customerName = QStringLiteral("陳記工程");
    f.transDate = QDateTime(QDate(2024, 3, 15), QTime(9, 0));
    f.title = QStringLiteral("觀塘寫字樓裝修");
    f.total = 1350;
    f.main = true;
    f.sub = true;
    f.pictureFolder = QDir::tempPath() + QStringLiteral("/no such folder");
    return f;
}

// A text as placed: page, left and right edge, top, font.
struct Placed {
    int page = 0;
    double left = 0;
    double right = 0;
    double top = 0;
    QString text;
    CanvasFont font;
};

QList<Placed> placedTexts(PageModel& pages) {
    QList<Placed> out;
    const CanvasFont saved = pages.font;
    for (int p = 1; p <= pages.numPages(); ++p)
        for (const PageObject& o : pages.objects(p))
            if (o.kind == PageObject::Text) {
                pages.font = o.font;
                out.append(Placed{p, o.from.x(), o.from.x() + pages.textWidth(o.text), o.from.y(), o.text, o.font});
            }
    pages.font = saved;
    return out;
}

QList<PageObject> objectsOf(const PageModel& pages, PageObject::Kind kind, int page) {
    QList<PageObject> out;
    for (const PageObject& o : pages.objects(page))
        if (o.kind == kind)
            out.append(o);
    return out;
}

// A description of n characters as people write them: Chinese with
// brackets and punctuation, figures, and English words.
QString description(int n) {
    const QString pattern = QStringLiteral("供應及安裝（包括物料）不銹鋼洗手盆連龍頭, supply and install 1,850mm "
                                           "stainless sink；全屋牆身防霉處理「兩底兩面」及保養證書。");
    QString text;
    while (text.size() < n)
        text += pattern;
    text.truncate(n);
    return text;
}

// The tree the overlap checks print: a plain first line, then the line under
// test at its level (1 to 3) or, at level 0, a top-level heading with that
// description, then a last line.
void treeWith(ItemTree& tree, const QString& text, int level, double price) {
    tree.appendLine(item(QStringLiteral("拆除舊地台"), 5, 70));
    const QuotationItem subject = item(text, 3, price, QStringLiteral("平方呎"));
    if (level == 0) {
        ItemEntry* heading = tree.appendLine(item(text));
        tree.appendLine(item(QStringLiteral("安裝"), 2, price, QStringLiteral("平方呎")), heading);
    } else if (level == 1) {
        tree.appendLine(subject);
    } else {
        ItemEntry* parent = tree.appendLine(item(QStringLiteral("水電工程")));
        if (level == 3)
            parent = tree.appendLine(item(QStringLiteral("二樓")), parent);
        tree.appendLine(item(QStringLiteral("更換電線"), 2, 200, QStringLiteral("套")), parent);
        tree.appendLine(subject, parent);
    }
    tree.appendLine(item(QStringLiteral("清潔"), 1, 500));
}

// The first two texts of a page whose boxes (the em square of their font
// from the top, as wide as measured) overlap, as "a / b on page n"; empty
// when none do.
QString overlapping(const QList<Placed>& texts) {
    const double tolerance = 1e-6;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const Placed& a = texts[i];
        const double aBottom = a.top + a.font.size * 25.4 / 72;
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            const Placed& b = texts[j];
            if (b.page != a.page || b.text.isEmpty() || a.text.isEmpty())
                continue;
            const double bBottom = b.top + b.font.size * 25.4 / 72;
            if (a.left < b.right - tolerance && b.left < a.right - tolerance && a.top < bBottom - tolerance &&
                b.top < aBottom - tolerance)
                return QStringLiteral("\"%1\" (%2..%3, %4) / \"%5\" (%6..%7, %8) on page %9")
                    .arg(a.text.left(30))
                    .arg(a.left)
                    .arg(a.right)
                    .arg(a.top)
                    .arg(b.text.left(30))
                    .arg(b.left)
                    .arg(b.right)
                    .arg(b.top)
                    .arg(a.page);
        }
    }
    return QString();
}

class Layout {
public:
    Layout(const QuotationDocument& fields, const ItemTree& tree) {
        layOutQuotation(pages, fields, tree);
        texts = placedTexts(pages);
    }
    // The first text equal to `text` (on `page` when given); fails the test when there is none.
    Placed find(const QString& text, int page = 0) const {
        for (const Placed& p : texts)
            if (p.text == text && (page == 0 || p.page == page))
                return p;
        QTest::qFail(qPrintable(QStringLiteral("no text \"%1\" on page %2").arg(text).arg(page)), __FILE__, __LINE__);
        return Placed{};
    }
    bool has(const QString& text, int page = 0) const {
        for (const Placed& p : texts)
            if (p.text == text && (page == 0 || p.page == page))
                return true;
        return false;
    }
    // The number printed in the number column at this height, or "".
    QString numberAt(int page, double top) const {
        for (const Placed& p : texts)
            if (p.page == page && near(p.left, 12) && near(p.top, top))
                return p.text;
        return QString();
    }
    static bool near(double a, double b) { return qAbs(a - b) < 1e-6; }
    // Whether the text is on the page at (x, y), x being its left edge or, with
    // rightAligned, its right edge. Says where it is otherwise.
    bool placedAt(const QString& text, int page, double x, double y, bool rightAligned) const {
        QStringList found;
        for (const Placed& p : texts)
            if (p.text == text && p.page == page) {
                if (near(rightAligned ? p.right : p.left, x) && near(p.top, y))
                    return true;
                found << QStringLiteral("(%1..%2, %3)").arg(p.left).arg(p.right).arg(p.top);
            }
        qWarning("%s on page %d is at %s", qPrintable(text), page, qPrintable(found.join(QLatin1Char(' '))));
        return false;
    }

    PageModel pages;
    QList<Placed> texts;
};

// A text of the page placed with its left edge (or its right edge) at x and its top at y.
#define CHECK_AT(layout, text, page, x, y) QVERIFY2((layout).placedAt(text, page, x, y, false), qPrintable(text))
#define CHECK_RIGHT(layout, text, page, x, y) QVERIFY2((layout).placedAt(text, page, x, y, true), qPrintable(text))

} // namespace

class TestQuotationPrint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installChineseFonts(); }
    void itemPart();
    void printOptions_data();
    void printOptions();
    void indexPart();
    void markersAndNumbering();
    void blocksMoveToTheNextPage();
    void totalsNearTheLimit();
    void termsBlock_data();
    void termsBlock();
    void termsBlockAfterLongRemark_data();
    void termsBlockAfterLongRemark();
    void noTextOverlaps_data();
    void noTextOverlaps();
    void columnsFollowTheWidestFigure();
    void longTitleAndCustomer();
    void noWordsOverlapInThePdf_data();
    void noWordsOverlapInThePdf();
    void pdf();
    void fieldsOfAStoredQuotation();
    void shownInThePreview();
    void editorF11();
    void printRefusesWhatSavingRefuses_data();
    void printRefusesWhatSavingRefuses();
};

void TestQuotationPrint::editorF11() {
    QuotationFixture fixture;
    QVERIFY(fixture.open());
    companyName = QStringLiteral("利達工程有限公司");
    ItemTree tree;
    sampleTree(tree);
    Quotation record;
    record.id = QStringLiteral("Q7");
    record.customer = fixture.chan;
    record.transDate = dbDateTime::fromDateTime(QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
    record.title = QStringLiteral("觀塘寫字樓裝修");
    record.remark = QStringLiteral("價格有效期三十天\r\n不包括拆除");
    QuotationStore().stageLines(tree.lines(), record);

    ModalScript script;
    {
        TQuotationForm form;
        form.loadQuotation(record);
        form.company->setText(QStringLiteral("觀塘道1號"));
        form.menu->setChecked(false);
        form.signature->setChecked(true);
        form.main->setChecked(true);
        form.sub->setChecked(false);
        form.discount->setText(QStringLiteral("1000"));
        showAsModal(form);

        script.expect<TPrintPreviewForm>([](TPrintPreviewForm& preview) {
            QStringList texts;
            for (const Placed& p : placedTexts(preview.pageModel()))
                texts << p.text;
            for (const char* expected : {"利達工程有限公司", "觀塘道1號", "報價編號: Q7", "客戶: 陳記工程",
                                         "工程: 觀塘寫字樓裝修", "拆除舊地台", "2.2", "金額: 1,000.00",
                                         "總額: 1,350.00", "折實額: 1,000.00", "不包括拆除", "同意及接受以上條款"})
                QVERIFY2(texts.contains(QString::fromUtf8(expected)), expected);
            QVERIFY(!texts.contains(QStringLiteral("單價"))); // 列印子價 off
            QCOMPARE(preview.documentName, QStringLiteral("Q7"));
            pressKey(preview, Qt::Key_Escape);
        });
        pressKey(form, Qt::Key_F11);
        QVERIFY(script.verifyDone());

        // A net amount that is not a number: the error, no preview, nothing lost.
        form.discount->setText(QStringLiteral("12a"));
        script.expect<QMessageBox>([](QMessageBox& box) {
            QCOMPARE(box.text(), QStringLiteral("「12a」不是有效的數字.\n'12a' is not a valid floating point value."));
            box.accept();
        });
        pressKey(form, Qt::Key_F11);
        QVERIFY(script.verifyDone());
        QCOMPARE(form.discount->text(), QStringLiteral("12a"));
        QCOMPARE(form.title->text(), QStringLiteral("觀塘寫字樓裝修"));
        form.reject();
    }
    fixture.close();
}

void TestQuotationPrint::shownInThePreview() {
    ItemTree tree;
    sampleTree(tree);
    tree.insertMarker(EntryKind::NewPage, tree.topLevel(1));
    ModalScript script;
    script.expect<TPrintPreviewForm>([](TPrintPreviewForm& preview) {
        QCOMPARE(preview.pageModel().numPages(), 2);
        QCOMPARE(preview.pageCountPanel->text(), QStringLiteral("總 2 頁"));
        QCOMPARE(preview.currentPagePanel->text(), QStringLiteral("第 1 頁"));
        QVERIFY(!preview.isMaximized());
        QVERIFY(!preview.exportButton->isVisible());
        QCOMPARE(preview.documentName, QStringLiteral("Q2024-001"));
        pressKey(preview, Qt::Key_Escape);
    });
    printQuotation(nullptr, sampleFields(), tree);
    QVERIFY(script.verifyDone());
}

void TestQuotationPrint::itemPart() {
    ItemTree tree;
    sampleTree(tree);
    // Under an English system the date is still a Chinese short date.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const Layout l(sampleFields(), tree);
    QLocale::setDefault(saved);
    QCOMPARE(l.pages.numPages(), 1);

    // Header: centred on the 210 mm page, then the four fields.
    for (const auto& [text, top, size] : std::initializer_list<std::tuple<const char*, double, double>>{
             {"利達工程有限公司", 10, 20}, {"九龍觀塘道1號 電話 2345 6789", 18, 12}, {"報價單", 26, 18}}) {
        const Placed p = l.find(QString::fromUtf8(text));
        QVERIFY2(Layout::near(p.left + p.right, 210), text);
        QCOMPARE(p.top, top);
        QCOMPARE(p.font.size, size);
        QVERIFY(p.font.bold);
        QCOMPARE(p.font.underline, size == 18);
    }
    CHECK_AT(l, QStringLiteral("工程: 觀塘寫字樓裝修"), 1, 12, 36);
    CHECK_RIGHT(l, QStringLiteral("報價編號: Q2024-001"), 1, 194, 36);
    CHECK_AT(l, QStringLiteral("客戶: 陳記工程"), 1, 12, 42);
    CHECK_RIGHT(l, QStringLiteral("日期: 2024/3/15"), 1, 194, 42);
    QVERIFY(l.find(QStringLiteral("客戶: 陳記工程")).font.bold &&
            l.find(QStringLiteral("客戶: 陳記工程")).font.size == 14);

    // Column headings at 48 mm.
    CHECK_AT(l, QStringLiteral("項目"), 1, 12, 48);
    CHECK_AT(l, QStringLiteral("摘要"), 1, 25, 48);
    CHECK_RIGHT(l, QStringLiteral("數量"), 1, 130, 48);
    CHECK_RIGHT(l, QStringLiteral("單位"), 1, 146, 48);
    CHECK_RIGHT(l, QStringLiteral("單價"), 1, 168, 48);
    CHECK_RIGHT(l, QStringLiteral("金額"), 1, 194, 48);

    // A top-level line at 58 mm: number bold 14, figures plain 12, the
    // description bold underlined 14.
    QCOMPARE(l.numberAt(1, 58), QStringLiteral("1"));
    CHECK_AT(l, QStringLiteral("拆除舊地台"), 1, 25, 58);
    QVERIFY(l.find(QStringLiteral("拆除舊地台")).font.underline);
    CHECK_RIGHT(l, QStringLiteral("5"), 1, 130, 58);
    CHECK_RIGHT(l, QStringLiteral("項"), 1, 146, 58);
    CHECK_RIGHT(l, QStringLiteral("70.00"), 1, 168, 58);
    CHECK_RIGHT(l, QStringLiteral("350.00"), 1, 194, 58);
    QCOMPARE(l.find(QStringLiteral("350.00")).font.size, 12.0);

    // The heading: 2 at 66, its lines 2.1 at 75, a blank of 6 mm, 2.2 at 89,
    // then its subtotal 5 mm below the last line's block.
    QCOMPARE(l.numberAt(1, 66), QStringLiteral("2"));
    CHECK_AT(l, QStringLiteral("水電工程"), 1, 25, 66);
    QCOMPARE(l.numberAt(1, 75), QStringLiteral("2.1"));
    CHECK_AT(l, QStringLiteral("更換電線"), 1, 25, 75);
    CHECK_RIGHT(l, QStringLiteral("400.00"), 1, 194, 75);
    QCOMPARE(l.numberAt(1, 89), QStringLiteral("2.2"));
    CHECK_RIGHT(l, QStringLiteral("600.00"), 1, 194, 89);
    QVERIFY(!l.find(QStringLiteral("2.2")).font.bold && l.find(QStringLiteral("2.2")).font.size == 12);
    CHECK_RIGHT(l, QStringLiteral("金額: 1,000.00"), 1, 194, 102);
    QVERIFY(!l.has(QStringLiteral("1,000.00"))); // a heading prints no amount on its own line

    // Closing: a rule and the total; a net amount of 0 prints nothing.
    const QList<PageObject> rules = objectsOf(l.pages, PageObject::Line, 1);
    QCOMPARE(rules.size(), 1);
    QCOMPARE(rules[0].from, QPointF(12, 123));
    QCOMPARE(rules[0].to, QPointF(194, 123));
    QCOMPARE(rules[0].pen.width, 1.0);
    CHECK_RIGHT(l, QStringLiteral("總額: 1,350.00"), 1, 194, 129);
    QVERIFY(!l.has(QStringLiteral("折實額: 0.00")));
    QVERIFY(!l.has(QStringLiteral("同意及接受以上條款")));
}

void TestQuotationPrint::printOptions_data() {
    QTest::addColumn<bool>("main");
    QTest::addColumn<bool>("sub");
    QTest::addColumn<double>("discount");
    QTest::newRow("sub off") << true << false << 0.0;
    QTest::newRow("main off") << false << true << 0.0;
    QTest::newRow("both off, net 1000") << false << false << 1000.0;
    QTest::newRow("net amount with cents") << true << true << 1234.5;
}

void TestQuotationPrint::printOptions() {
    QFETCH(bool, main);
    QFETCH(bool, sub);
    QFETCH(double, discount);
    ItemTree tree;
    sampleTree(tree);
    QuotationDocument fields = sampleFields();
    fields.main = main;
    fields.sub = sub;
    fields.netAmount = discount;
    const Layout l(fields, tree);
    for (const char* text : {"單價", "70.00", "350.00", "400.00", "600.00"})
        QCOMPARE(l.has(QString::fromUtf8(text)), sub);
    QCOMPARE(l.has(QStringLiteral("金額")), sub);
    QCOMPARE(l.has(QStringLiteral("金額: 1,000.00")), main);
    // Quantities and units always print.
    CHECK_RIGHT(l, QStringLiteral("5"), 1, 130, 58);
    CHECK_RIGHT(l, QStringLiteral("套"), 1, 146, 75);
    if (discount == 1000)
        CHECK_RIGHT(l, QStringLiteral("折實額: 1,000.00"), 1, 194, 137);
    else if (discount == 1234.5)
        CHECK_RIGHT(l, QStringLiteral("折實額: 1,234.50"), 1, 194, 137);
    else
        QVERIFY(!l.texts.isEmpty() && !l.texts.last().text.startsWith(QStringLiteral("折實額")));
}

void TestQuotationPrint::indexPart() {
    ItemTree tree;
    sampleTree(tree);
    tree.insertMarker(EntryKind::NewPage, tree.topLevel(1)); // skipped by the index
    QuotationDocument fields = sampleFields();
    fields.menu = true;
    fields.remark = QStringLiteral("價格有效期三十天\r\n");
    const Layout l(fields, tree);
    QCOMPARE(l.pages.numPages(), 3); // index with closing; lines; the marker's page

    CHECK_AT(l, QStringLiteral("報價目錄"), 1, 12, 50);
    const QList<PageObject> rules = objectsOf(l.pages, PageObject::Line, 1);
    QCOMPARE(rules.size(), 2);
    QCOMPARE(rules[0].from, QPointF(12, 57));
    QCOMPARE(rules[0].pen.width, 2.0);
    CHECK_AT(l, QStringLiteral("項目"), 1, 12, 63);
    CHECK_AT(l, QStringLiteral("工程"), 1, 25, 63);
    CHECK_RIGHT(l, QStringLiteral("金額"), 1, 194, 63);
    QCOMPARE(l.numberAt(1, 71), QStringLiteral("1"));
    CHECK_RIGHT(l, QStringLiteral("350.00"), 1, 194, 71);
    CHECK_AT(l, QStringLiteral("拆除舊地台"), 1, 25, 71);
    QCOMPARE(l.numberAt(1, 79), QStringLiteral("2"));
    CHECK_RIGHT(l, QStringLiteral("1,000.00"), 1, 194, 79);
    // The totals and the remark follow the index, with the index's pen.
    QCOMPARE(rules[1].from, QPointF(12, 93));
    QCOMPARE(rules[1].pen.width, 2.0);
    CHECK_RIGHT(l, QStringLiteral("總額: 1,350.00"), 1, 194, 99);
    CHECK_AT(l, QStringLiteral("備註"), 1, 12, 109);
    CHECK_AT(l, QStringLiteral("價格有效期三十天"), 1, 15, 117);

    // The lines start on a new page with the column headings.
    CHECK_AT(l, QStringLiteral("項目"), 2, 12, 48);
    CHECK_AT(l, QStringLiteral("摘要"), 2, 25, 48);
    QCOMPARE(l.numberAt(2, 58), QStringLiteral("1"));
    CHECK_AT(l, QStringLiteral("報價單"), 2, l.find(QStringLiteral("報價單"), 1).left, 26);
    QCOMPARE(l.numberAt(3, 58), QStringLiteral("2"));
    QVERIFY(!l.has(QStringLiteral("總額: 1,350.00"), 2) && !l.has(QStringLiteral("總額: 1,350.00"), 3));
}

void TestQuotationPrint::markersAndNumbering() {
    ItemTree tree;
    ItemEntry* top = tree.appendLine(item(QStringLiteral("裝修工程")));
    tree.appendLine(item(QStringLiteral("甲"), 1, 10), top);
    ItemEntry* nested = tree.appendLine(item(QStringLiteral("乙")), top);
    tree.appendLine(item(QStringLiteral("丙"), 1, 20), nested);
    ItemEntry* last = tree.appendLine(item(QStringLiteral("丁"), 1, 30), nested);
    tree.insertMarker(EntryKind::NewPage, nested);
    tree.insertMarker(EntryKind::BlankLine, last);
    tree.appendLine(item(QStringLiteral("戊"), 1, 40));
    const Layout l(sampleFields(), tree);
    QCOMPARE(l.pages.numPages(), 2);

    QCOMPARE(l.numberAt(1, 58), QStringLiteral("1"));
    QCOMPARE(l.numberAt(1, 67), QStringLiteral("1.1"));
    // The marker starts page 2 with the header and the column headings; the
    // numbers go on as if it were not there.
    CHECK_AT(l, QStringLiteral("工程: 觀塘寫字樓裝修"), 2, 12, 36);
    CHECK_RIGHT(l, QStringLiteral("單價"), 2, 168, 48);
    QCOMPARE(l.numberAt(2, 58), QStringLiteral("1.2"));
    QVERIFY(l.find(QStringLiteral("1.2")).font.bold); // a heading's number
    QCOMPARE(l.numberAt(2, 67), QStringLiteral("1.2.1"));
    QCOMPARE(l.numberAt(2, 81), QStringLiteral("1.2.2")); // after a blank of 6 mm
    CHECK_RIGHT(l, QStringLiteral("金額: 60.00"), 2, 194, 94);
    QCOMPARE(l.numberAt(2, 109), QStringLiteral("2"));
    QVERIFY(!l.has(QStringLiteral("1.3")));
}

void TestQuotationPrint::blocksMoveToTheNextPage() {
    ItemTree tree;
    for (int i = 1; i <= 20; ++i)
        tree.appendLine(item(QStringLiteral("項目%1").arg(i), 1, i, QStringLiteral("U%1").arg(i)));
    // 20 lines of 8 mm end at 218; ten lines more would end at 278.
    QStringList ten;
    for (int i = 1; i <= 10; ++i)
        ten << QStringLiteral("第%1行").arg(i);
    tree.appendLine(item(ten.join(QLatin1Char('\n')), 2, 5, QStringLiteral("長")));
    // A description wider than 400 pixels wraps at 12 points under a heading.
    ItemEntry* heading = tree.appendLine(item(QStringLiteral("總結")));
    const QString longText = QStringLiteral("供應及安裝不銹鋼洗手盆連龍頭及去水配件，包括拆除舊有設備及運走廢料");
    tree.appendLine(item(longText, 1, 1), heading);
    const Layout l(sampleFields(), tree);

    QCOMPARE(l.numberAt(1, 210), QStringLiteral("20"));
    QVERIFY(!l.has(QStringLiteral("第1行"), 1) && !l.has(QStringLiteral("長"), 1));
    QCOMPARE(l.numberAt(2, 58), QStringLiteral("21"));
    CHECK_RIGHT(l, QStringLiteral("長"), 2, 146, 58);
    for (int i = 1; i <= 10; ++i)
        CHECK_AT(l, QStringLiteral("第%1行").arg(i), 2, 25, 58 + 6 * (i - 1));

    // 21 ends at 58 + 60 + 2 = 120; heading 22 there, its line 22.1 at 129.
    QCOMPARE(l.numberAt(2, 120), QStringLiteral("22"));
    QCOMPARE(l.numberAt(2, 129), QStringLiteral("22.1"));
    QStringList wrapped;
    double top = 129;
    for (const Placed& p : l.texts)
        if (p.page == 2 && Layout::near(p.left, 25) && p.top >= 129) {
            QVERIFY(Layout::near(p.top, top));
            QVERIFY2(p.right - p.left <= 400 * 25.4 / 96 + 1e-6, qPrintable(p.text));
            QCOMPARE(p.font.size, 12.0);
            wrapped << p.text;
            top += 6;
        }
    QVERIFY(wrapped.size() >= 2);
    QCOMPARE(wrapped.join(QString()), longText);
}

void TestQuotationPrint::totalsNearTheLimit() {
    ItemTree tree;
    for (int i = 1; i <= 26; ++i) // the 26th line ends at 266
        tree.appendLine(item(QStringLiteral("項目%1").arg(i), 1, 10));
    QuotationDocument fields = sampleFields();
    fields.total = 260;
    const Layout l(fields, tree);
    QCOMPARE(l.numberAt(1, 258), QStringLiteral("26"));
    QCOMPARE(l.pages.numPages(), 2);
    QVERIFY(objectsOf(l.pages, PageObject::Line, 1).isEmpty());
    const QList<PageObject> rules = objectsOf(l.pages, PageObject::Line, 2);
    QCOMPARE(rules.size(), 1);
    QCOMPARE(rules[0].from, QPointF(12, 50));
    CHECK_RIGHT(l, QStringLiteral("總額: 260.00"), 2, 194, 56);
    CHECK_AT(l, QStringLiteral("報價單"), 2, l.find(QStringLiteral("報價單"), 1).left, 26);
    QVERIFY(!l.has(QStringLiteral("項目"), 2)); // no column headings above the totals
}

void TestQuotationPrint::termsBlock_data() {
    QTest::addColumn<bool>("pictures");
    QTest::newRow("with signature.bmp and chop.png") << true;
    QTest::newRow("without pictures") << false;
}

void TestQuotationPrint::termsBlock() {
    QFETCH(bool, pictures);
    QTemporaryDir dir;
    QuotationDocument fields = sampleFields();
    fields.signature = true;
    fields.pictureFolder = dir.path();
    if (pictures) {
        QImage signature(96, 48, QImage::Format_RGB32);
        signature.fill(Qt::blue);
        QVERIFY(signature.save(dir.filePath(QStringLiteral("signature.bmp"))));
        QImage chop(60, 60, QImage::Format_ARGB32);
        chop.fill(Qt::red);
        QVERIFY(chop.save(dir.filePath(QStringLiteral("chop.png"))));
    }
    ItemTree tree;
    sampleTree(tree);
    const Layout l(fields, tree);
    QCOMPARE(l.pages.numPages(), 1); // 139 + 50 fits

    CHECK_AT(l, QStringLiteral("同意及接受以上條款"), 1, 20, 235);
    CHECK_AT(l, QStringLiteral("利達工程有限公司"), 1, 120, 235);
    CHECK_AT(l, QStringLiteral("客戶簽署及蓋章"), 1, 20, 270);
    CHECK_AT(l, QStringLiteral("簽署及蓋章"), 1, 120, 270);
    QVERIFY(l.find(QStringLiteral("同意及接受以上條款")).font.underline); // the totals' font
    QVERIFY(!l.find(QStringLiteral("客戶簽署及蓋章")).font.bold);
    const QList<PageObject> rules = objectsOf(l.pages, PageObject::Line, 1);
    QCOMPARE(rules.size(), 3);
    QCOMPARE(QLineF(rules[1].from, rules[1].to), QLineF(20, 267, 87, 267));
    QCOMPARE(QLineF(rules[2].from, rules[2].to), QLineF(120, 267, 187, 267));
    QCOMPARE(rules[2].pen.width, 2.0);

    const QList<PageObject> drawn = objectsOf(l.pages, PageObject::Picture, 1);
    if (!pictures) {
        QVERIFY(drawn.isEmpty());
        return;
    }
    QCOMPARE(drawn.size(), 2);
    const double mm = 25.4 / 96;
    QCOMPARE(drawn[0].box, QRectF(120, 245, 96 * mm, 48 * mm));
    QCOMPARE(drawn[0].picture.pixelColor(5, 5), QColor(Qt::blue));
    QCOMPARE(drawn[1].box, QRectF(165, 240, 60 * mm, 60 * mm));
}

void TestQuotationPrint::termsBlockAfterLongRemark_data() {
    QTest::addColumn<bool>("menu");
    QTest::addColumn<int>("remarkLines");
    QTest::addColumn<int>("termsPage");
    QTest::addColumn<int>("pageCount");
    // The remark ends at 237: 139 + 8 + 15 × 6 without the index, 117 + 20 × 6 with it.
    QTest::newRow("index off") << false << 15 << 2 << 2;
    QTest::newRow("index on") << true << 20 << 2 << 3;
    QTest::newRow("index off, short remark") << false << 4 << 1 << 1;
}

void TestQuotationPrint::termsBlockAfterLongRemark() {
    QFETCH(bool, menu);
    QFETCH(int, remarkLines);
    QFETCH(int, termsPage);
    QFETCH(int, pageCount);
    QuotationDocument fields = sampleFields();
    fields.menu = menu;
    fields.signature = true;
    QStringList remark;
    for (int i = 1; i <= remarkLines; ++i)
        remark << QStringLiteral("備註%1").arg(i);
    fields.remark = remark.join(QLatin1String("\r\n"));
    ItemTree tree;
    sampleTree(tree);
    const Layout l(fields, tree);
    QCOMPARE(l.pages.numPages(), pageCount);
    const Placed lastRemark = l.find(remark.last());
    QCOMPARE(lastRemark.page, 1);
    QCOMPARE(lastRemark.left, 15.0);
    QCOMPARE(lastRemark.top + 6, remarkLines > 10 ? 237.0 : 139 + 8 + 6.0 * remarkLines);
    CHECK_AT(l, QStringLiteral("同意及接受以上條款"), termsPage, 20, 235);
    CHECK_AT(l, QStringLiteral("報價單"), termsPage, l.find(QStringLiteral("報價單"), 1).left, 26);
}

void TestQuotationPrint::noTextOverlaps_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("level"); // 0: a top-level heading
    QTest::addColumn<double>("price");
    QTest::addColumn<bool>("menu");
    for (const int length : {1, 45, 160, 700, 2000})
        for (const int level : {0, 1, 2, 3})
            for (const double price : {12.5, 1500000.01, 999999999.99})
                QTest::addRow("%d characters, level %d, price %.2f", length, level, price)
                    << length << level << price << (length % 2 == 0);
}

// Whatever the description and the figures, no text of a page lies over
// another, every text stays on the paper, and the description prints whole,
// continued over as many pages as it needs.
void TestQuotationPrint::noTextOverlaps() {
    QFETCH(int, length);
    QFETCH(int, level);
    QFETCH(double, price);
    QFETCH(bool, menu);
    ItemTree tree;
    const QString text = description(length);
    treeWith(tree, text, level, price);
    QuotationDocument fields = sampleFields();
    fields.menu = menu;
    fields.signature = true;
    fields.remark = QStringLiteral("價格有效期三十天\n不包括拆除");
    fields.netAmount = 999999999.99;
    const Layout l(fields, tree);
    QVERIFY(l.pages.numPages() >= 1 + length / 1000);

    const QString overlap = overlapping(l.texts);
    QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
    for (const Placed& p : l.texts) {
        const double bottom = p.top + p.font.size * 25.4 / 72;
        QVERIFY2(p.left >= 12 - 1e-6 && p.right <= 194 + 1e-6 && bottom <= 282,
                 qPrintable(QStringLiteral("%1 at %2..%3, %4 on page %5")
                                .arg(p.text.left(30))
                                .arg(p.left)
                                .arg(p.right)
                                .arg(p.top)
                                .arg(p.page)));
    }

    // The description's lines, read in order, give the description back
    // (the blanks at the breaks aside); the item part prints it last.
    PageModel scratch;
    const QuotationLayout measured(scratch, fields, tree);
    QString joined;
    for (const Placed& p : l.texts)
        if (Layout::near(p.left, measured.columns().descriptionLeft) && p.text != QStringLiteral("摘要"))
            joined += p.text;
    auto compact = [](QString t) { return t.remove(QLatin1Char(' ')); };
    QVERIFY2(compact(joined).endsWith(compact(text) + QStringLiteral("清潔")) ||
                 compact(joined).contains(compact(text) + QStringLiteral("安裝")),
             qPrintable(joined.right(80)));
    // Each figure of the line, the widest included, is printed.
    const QString amount = formatAmount((level == 0 ? 2 : 3) * price);
    QVERIFY2(l.has(amount) && l.has(formatAmount(price)), qPrintable(amount));
}

// The figure columns keep their usual places while the figures fit, and move
// left as a whole when a price or amount is wider; descriptions then wrap
// before the quantity.
void TestQuotationPrint::columnsFollowTheWidestFigure() {
    PageModel pages;
    ItemTree usual;
    sampleTree(usual);
    const QuotationLayout::Columns normal = QuotationLayout(pages, sampleFields(), usual).columns();
    QCOMPARE(normal.quantityRight, 130.0);
    QCOMPARE(normal.unitRight, 146.0);
    QCOMPARE(normal.priceRight, 168.0);
    QCOMPARE(normal.amountRight, 194.0);
    QCOMPARE(normal.descriptionLeft, 25.0);
    QVERIFY(normal.descriptionRight < 130 && normal.descriptionRight > 115);

    ItemTree wide;
    sampleTree(wide);
    wide.appendLine(item(QStringLiteral("鋁窗"), 3, 999999999.99, QStringLiteral("平方呎")));
    const Layout l(sampleFields(), wide);
    const QuotationLayout::Columns c = QuotationLayout(pages, sampleFields(), wide).columns();
    const Placed amount = l.find(QStringLiteral("2,999,999,999.97"));
    const Placed price = l.find(QStringLiteral("999,999,999.99"));
    const Placed unit = l.find(QStringLiteral("平方呎"));
    Placed quantity; // on the row of the unit, not the line number 3
    for (const Placed& p : l.texts)
        if (p.text == QLatin1String("3") && Layout::near(p.top, unit.top) && p.left > 12)
            quantity = p;
    QVERIFY(Layout::near(amount.right, 194));
    QVERIFY(Layout::near(price.right, c.priceRight) && price.right <= amount.left - 3 + 1e-6);
    QVERIFY(Layout::near(unit.right, c.unitRight) && unit.right <= price.left - 3 + 1e-6);
    QVERIFY(Layout::near(quantity.right, c.quantityRight) && quantity.right <= unit.left - 3 + 1e-6);
    QVERIFY(c.descriptionRight <= quantity.left - 3 + 1e-6);
    // The column headings stand over their columns.
    CHECK_RIGHT(l, QStringLiteral("單價"), 1, c.priceRight, 48);
    CHECK_RIGHT(l, QStringLiteral("單位"), 1, c.unitRight, 48);
    CHECK_RIGHT(l, QStringLiteral("數量"), 1, c.quantityRight, 48);

    // Without 列印子價 the unit keeps its place whatever the prices.
    QuotationDocument noPrices = sampleFields();
    noPrices.sub = false;
    QCOMPARE(QuotationLayout(pages, noPrices, wide).columns().unitRight, 146.0);
    // A deep number moves the descriptions right of it.
    ItemTree deep;
    ItemEntry* parent = nullptr;
    for (int level = 0; level < 6; ++level)
        parent = deep.appendLine(item(QStringLiteral("層")), parent);
    deep.appendLine(item(QStringLiteral("最底"), 1, 1), parent);
    const Layout d(sampleFields(), deep);
    const Placed number = d.find(QStringLiteral("1.1.1.1.1.1.1"));
    QVERIFY(d.find(QStringLiteral("最底")).left >= number.right + 3 - 1e-6);
    QVERIFY(overlapping(d.texts).isEmpty());
}

// A title too long for one line wraps clear of the number and date; the
// customer follows it and the rest of the page moves down by as many lines.
void TestQuotationPrint::longTitleAndCustomer() {
    QuotationDocument fields = sampleFields();
    fields.title = QStringLiteral("九龍灣商業中心二十三樓全層寫字樓裝修工程，包括拆除、水電、木工、油漆及清潔");
    fields.id = QStringLiteral("Q/2026/000123");
    ItemTree tree;
    sampleTree(tree);
    const Layout l(fields, tree);
    PageModel scratch;
    const QuotationLayout layout(scratch, fields, tree);
    const QStringList header = layout.headerLeftLines();
    QVERIFY2(header.size() >= 3, qPrintable(header.join(QLatin1Char('|'))));
    QCOMPARE(header.last(), QStringLiteral("客戶: 陳記工程"));
    QCOMPARE(QStringList(header.mid(0, header.size() - 1)).join(QString()).remove(QLatin1Char(' ')),
             (QStringLiteral("工程:") + fields.title));
    const double extra = 6.0 * double(header.size() - 2);
    const Placed number = l.find(QStringLiteral("報價編號: Q/2026/000123"));
    const Placed date = l.find(QStringLiteral("日期: 2024/3/15"));
    for (qsizetype i = 0; i < header.size(); ++i) {
        const Placed p = l.find(header[i]);
        QCOMPARE(p.top, 36 + 6.0 * double(i));
        QVERIFY(p.right <= std::min(number.left, date.left) - 3 + 1e-6);
    }
    CHECK_AT(l, QStringLiteral("項目"), 1, 12, 48 + extra);
    QCOMPARE(l.numberAt(1, 58 + extra), QStringLiteral("1"));
    QCOMPARE(layout.plainTop(), 50 + extra);
    QVERIFY(overlapping(l.texts).isEmpty());

    // A title of a page's length is cut short with "…" rather than pushing
    // the quotation off the page.
    fields.title = description(2000);
    fields.customerName = description(300);
    const Layout huge(fields, tree);
    const QuotationLayout hugeLayout(scratch, fields, tree);
    QCOMPARE(hugeLayout.headerLeftLines().size(), 8);
    QVERIFY(hugeLayout.headerLeftLines()[5].endsWith(QChar(0x2026)));
    QVERIFY(hugeLayout.headerLeftLines()[7].endsWith(QChar(0x2026)));
    QVERIFY(huge.has(QStringLiteral("拆除舊地台")));
    QVERIFY(overlapping(huge.texts).isEmpty());
}

void TestQuotationPrint::noWordsOverlapInThePdf_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("level");
    QTest::addColumn<double>("price");
    QTest::addColumn<int>("titleLength");
    QTest::newRow("2,000 characters at the top level") << 2000 << 1 << 999999999.99 << 10;
    QTest::newRow("a heading of 700") << 700 << 0 << 1500000.01 << 10;
    QTest::newRow("level 3, long title") << 160 << 3 << 1500000.01 << 90;
    QTest::newRow("one character, level 2") << 1 << 2 << 999999999.99 << 40;
}

// The same in the PDF as poppler reads it: no two words of a page overlap
// by more than the glyphs' side bearings, and every word is on the paper.
void TestQuotationPrint::noWordsOverlapInThePdf() {
    QFETCH(int, length);
    QFETCH(int, level);
    QFETCH(double, price);
    QFETCH(int, titleLength);
    QTemporaryDir dir;
    ItemTree tree;
    treeWith(tree, description(length), level, price);
    QuotationDocument fields = sampleFields();
    fields.menu = true;
    fields.signature = true;
    fields.title = description(titleLength);
    fields.remark = QStringLiteral("價格有效期三十天");
    const QString file = dir.filePath(QStringLiteral("q.pdf"));
    QString error;
    QVERIFY2(writeQuotationPdf(fields, tree, file, &error), qPrintable(error));
    const QList<PdfWord> words = pdfWords(file);
    QVERIFY(words.size() > 40);
    const double slack = 0.3; // millimetres of box beyond the ink
    for (qsizetype i = 0; i < words.size(); ++i) {
        const PdfWord& a = words[i];
        QVERIFY2(a.box.left() >= 11 && a.box.right() <= 195 && a.box.bottom() <= 285, qPrintable(a.text));
        const QRectF inner = a.box.adjusted(slack, slack, -slack, -slack);
        for (qsizetype j = i + 1; j < words.size(); ++j) {
            const PdfWord& b = words[j];
            QVERIFY2(b.page != a.page || !inner.intersects(b.box.adjusted(slack, slack, -slack, -slack)),
                     qPrintable(QStringLiteral("\"%1\" and \"%2\" on page %3").arg(a.text, b.text).arg(a.page)));
        }
    }
    // The whole description is in the text, across its pages.
    QString all;
    for (const PdfWord& w : words)
        all += w.text;
    const QString wanted = description(length).remove(QLatin1Char(' '));
    QVERIFY2(all.contains(wanted.right(30)), qPrintable(wanted.right(30)));
}

void TestQuotationPrint::pdf() {
    QTemporaryDir dir;
    ItemTree tree;
    sampleTree(tree);
    QuotationDocument fields = sampleFields();
    fields.netAmount = 1000;
    const QString file = dir.filePath(QStringLiteral("Q2024-001.pdf"));
    QString error;
    QVERIFY2(writeQuotationPdf(fields, tree, file, &error), qPrintable(error));

    const QList<PdfWord> words = pdfWords(file);
    auto within = [](double a, double b) { return qAbs(a - b) <= 1; };
    const PdfWord company = pdfWord(words, QStringLiteral("利達工程有限公司"));
    QVERIFY(within(company.box.top(), 10) && within(company.box.center().x(), 105));
    const PdfWord heading = pdfWord(words, QStringLiteral("報價單"));
    QVERIFY(within(heading.box.top(), 26) && within(heading.box.center().x(), 105));
    const PdfWord project = pdfWord(words, QStringLiteral("工程:"));
    QVERIFY(within(project.box.left(), 12) && within(project.box.top(), 36));
    const PdfWord number = pdfWord(words, QStringLiteral("Q2024-001"));
    QVERIFY(within(number.box.right(), 194) && within(number.box.top(), 36));
    const PdfWord customer = pdfWord(words, QStringLiteral("陳記工程"));
    QVERIFY(within(customer.box.top(), 42));
    const PdfWord columns = pdfWord(words, QStringLiteral("摘要"));
    QVERIFY(within(columns.box.left(), 25) && within(columns.box.top(), 48));
    const PdfWord first = pdfWord(words, QStringLiteral("拆除舊地台"));
    QVERIFY(within(first.box.left(), 25) && within(first.box.top(), 58));
    const PdfWord net = pdfWord(words, QStringLiteral("1,000.00"));
    QVERIFY(within(net.box.right(), 194));

    const QString text = pdfText(file);
    QVERIFY(text.contains(QStringLiteral("折實額: 1,000.00")));
    QVERIFY(text.indexOf(QStringLiteral("更換電線")) < text.indexOf(QStringLiteral("安裝燈具")));
    for (const QString& f : pdfFonts(file))
        QVERIFY2(f.contains(QRegularExpression(QStringLiteral("yes\\s+(yes|no)\\s+yes"))), qPrintable(f));
}

void TestQuotationPrint::fieldsOfAStoredQuotation() {
    TestDataFile data;
    QVERIFY(data.isOpen());
    companyName = QStringLiteral("利達工程有限公司");
    Customer customer;
    customer.name = QStringLiteral("陳記工程");
    QuotationConfig config;
    config.company = QStringLiteral("觀塘道1號");
    config.menu = true;
    config.sub = true;
    insert(config);
    Quotation record;
    record.id = QStringLiteral("Q7");
    record.customer = insert(customer);
    record.transDate = dbDateTime::fromDateTime(QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
    record.discount = 1234567.5;
    record.title = QStringLiteral("觀塘寫字樓裝修");
    record.remark = QStringLiteral("價格有效期三十天\n不包括拆除");
    ItemTree tree;
    sampleTree(tree);

    const QuotationDocument f = quotationDocument(record, tree);
    QCOMPARE(f.companyName, QStringLiteral("利達工程有限公司"));
    QCOMPARE(f.customerName, QStringLiteral("陳記工程"));
    QCOMPARE(f.customer, record.customer);
    QCOMPARE(f.company, QStringLiteral("觀塘道1號"));
    QVERIFY(f.menu && f.sub && !f.main && !f.signature);
    QCOMPARE(f.transDate, QDateTime(QDate(2024, 3, 15), QTime(9, 0)));
    QCOMPARE(f.id, QStringLiteral("Q7"));
    QCOMPARE(f.title, QStringLiteral("觀塘寫字樓裝修"));
    QCOMPARE(f.remark, QStringLiteral("價格有效期三十天\n不包括拆除"));
    QCOMPARE(f.total, 1350.0);
    QCOMPARE(f.netAmount, 1234567.5);
    QCOMPARE(f.pictureFolder, data.path());

    // Saving takes the header back from the same value: the remark with
    // CR LF breaks, the net amount as the number it is.
    Quotation back;
    storeHeader(f, back);
    QCOMPARE(back.id, record.id);
    QCOMPARE(back.customer, record.customer);
    QCOMPARE(back.transDate.toDateTime(), record.transDate.toDateTime());
    QCOMPARE(back.title, record.title);
    QCOMPARE(back.remark, QStringLiteral("價格有效期三十天\r\n不包括拆除"));
    QCOMPARE(back.discount, 1234567.5);
}

void TestQuotationPrint::printRefusesWhatSavingRefuses_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("withLine");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("message");
    auto notANumber = [](const char* text) {
        return QStringLiteral("「%1」不是有效的數字.\n'%1' is not a valid floating point value.")
            .arg(QString::fromUtf8(text));
    };
    QTest::newRow("net amount with a thousands separator") << "Q1" << true << "1,000" << notANumber("1,000");
    QTest::newRow("net amount empty") << "Q1" << true << "" << notANumber("");
    QTest::newRow("net amount too large") << "Q1" << true << "1e12" << notANumber("1e12");
    QTest::newRow("net amount in full-width digits with a comma")
        << "Q1" << true << "１，０００" << notANumber("１，０００");
    QTest::newRow("number missing") << " " << true << "0"
                                    << "編號錯誤";
    QTest::newRow("no line") << "Q1" << false << "0"
                             << "最少要輸入一個報價項目";
}

// Print (F11) and send (F10) take the quotation only after the checks of
// saving (F9): each refuses with the same message and puts the focus in the
// same place, no preview and no e-mail window open, and the editor keeps
// what was typed.
void TestQuotationPrint::printRefusesWhatSavingRefuses() {
    QFETCH(QString, id);
    QFETCH(bool, withLine);
    QFETCH(QString, discount);
    QFETCH(QString, message);
    QuotationFixture fixture;
    QVERIFY(fixture.open());
    TQuotationForm form;
    form.id->setText(id);
    form.discount->setText(discount);
    if (withLine)
        form.items->appendLine(item(QStringLiteral("拆除舊地台"), 5, 70));
    showAsModal(form);

    QStringList shown;
    QList<QWidget*> focus;
    ModalScript script;
    for (int key : {Qt::Key_F9, Qt::Key_F10, Qt::Key_F11}) {
        if (message.startsWith(QStringLiteral("「")))
            script.expect<QMessageBox>([&shown](QMessageBox& box) {
                shown << box.text();
                box.accept();
            });
        else
            script.expect<TYesNoForm>([&shown](TYesNoForm& box) {
                shown << box.msg->text();
                pressKey(box, Qt::Key_F4);
            });
        form.title->setFocus(); // away from every field a check points at
        pressKey(form, key);
        QVERIFY(script.verifyDone());
        focus << form.focusWidget();
        QVERIFY(form.isVisible());
    }
    QCOMPARE(shown, QStringList(3, message));
    QCOMPARE(focus[1], focus[0]);
    QCOMPARE(focus[2], focus[0]);
    if (message.startsWith(QStringLiteral("「")))
        QCOMPARE(focus[0], form.discount);
    QCOMPARE(form.discount->text(), discount);
    QCOMPARE(form.id->text(), id);
    form.reject();
}

QTEST_MAIN(TestQuotationPrint)
#include "tst_quotationprint.moc"
