// The print preview window on a real data file: the paper stored and
// restored, the fixed and custom sizes, the printer list, the page-number
// messages, navigation and zoom, the list headings and their rules, and
// pages printed through "PDF 檔案" read back with pdftotext, and the
// preview's help page.
#include "printing/printpreviewform.h"

#include "core/db/schema.h"
#include "core/startfolder.h"
#include "gui/dialogs.h"
#include "gui/stringgrid.h"
#include "printing/pageview.h"
#include "support/modalscript.h"
#include "support/pdftext.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Queues one expected TYesNoForm, checks that its message matches exactly and dismisses it with
// F4, the key that answers Yes in pdfFileNameAndReplacing; a message that differs fails inside the
// handler.
void expectInfo(ModalScript& script, const QString& message) {
    script.expect<TYesNoForm>([message](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), message);
        pressKey(f, Qt::Key_F4);
    });
}

// Collects the combo box items in their shown order, so a comparison checks both which entries
// exist and where each one sits.
QStringList entries(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Navigation buttons as "1100": first, previous, next, last.
QString navigation(const TPrintPreviewForm& form) {
    QString s;
    // The fixed order of the four buttons sets each digit's place: on the first of three pages
    // only next and last are enabled, which gives "0011"; on the last page it gives "1100".
    for (const QPushButton* b : {form.uFirst, form.uPrevious, form.uNext, form.uLast})
        s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// A fixed paper fills the height and width itself, so its fields must be both read-only and on a
// 0xC0 grey base; either condition alone does not pass.
bool readOnlyOnSilver(const QLineEdit* e) {
    return e->isReadOnly() && e->palette().color(QPalette::Base) == QColor(0xC0, 0xC0, 0xC0);
}

// The counterpart of readOnlyOnSilver for the custom paper: the field takes typing and has a white
// base.
bool editableOnWhite(const QLineEdit* e) {
    return !e->isReadOnly() && e->palette().color(QPalette::Base) == QColor(Qt::white);
}

// Pages with "第 N 頁 page N" on each.
void fillPages(TPrintPreviewForm& form, int count) {
    PageModel& model = form.pageModel();
    // The drawing sits between beginUpdate and endUpdate. The model already holds one page, so
    // newPage runs only before the second and later texts: a count of 3 gives pages 1 to 3 and
    // leaves the model on page 3, as navigationAndZoom checks before the form is shown.
    model.beginUpdate();
    model.font.size = 14;
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            model.newPage();
        model.textOutLeft(12, 50, QStringLiteral("內容第%1頁 page%1").arg(i));
    }
    model.endUpdate();
}

std::vector<PrintPreviewSetup> storedSetups() {
    std::vector<PrintPreviewSetup> out;
    // select returns the number of matching records and places the cursor on the first, so the
    // do-while copies that record before next() moves on; an empty table gives an empty vector.
    dbCursor<PrintPreviewSetup> cursor;
    if (cursor.select() > 0)
        do
            out.push_back(cursor.record);
        while (cursor.next());
    return out;
}

} // namespace

// QTest runs init before each private slot and cleanup after it, so every test builds its forms on
// a fresh data file and printer seam.
class TestPrintPreviewForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installChineseFonts(); }
    void init();
    void cleanup();

    void creation();
    void printerList_data();
    void printerList();
    void fixedPapers_data();
    void fixedPapers();
    void customPaperStoredAndRestored();
    void customSizeEntry();
    void pageNumbers();
    void navigationAndZoom();
    void headings_data();
    void headings();
    void captionsStayWithTheirFields();
    void printToPdf();
    void pdfFileNameAndReplacing();
    void help();

private:
    std::unique_ptr<TestDataFile> data_;
    std::unique_ptr<ScopedPrinters> printers_;
};

void TestPrintPreviewForm::init() {
    // A fresh printer seam and a fresh data file for each test mean a paper setup stored by one
    // test never reaches the next; the isOpen check stops the test before any form reads an
    // unopened file.
    printers_ = std::make_unique<ScopedPrinters>();
    data_ = std::make_unique<TestDataFile>();
    QVERIFY(data_->isOpen());
}

void TestPrintPreviewForm::cleanup() {
    // Both are dropped after every test, so the next init starts with no seam and no data file.
    printers_.reset();
    data_.reset();
}

void TestPrintPreviewForm::creation() {
    ModalScript script;
    {
        TPrintPreviewForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("列印報表"));
        QCOMPARE(form.size(), QSize(1024, 768));
        // "自定" is the last entry and is the one that makes the height and width fields editable,
        // as fixedPapers and customPaperStoredAndRestored show.
        QCOMPARE(entries(form.pageSize), (QStringList{"A3", "A4", "A5", "A6", "B5", "C5", "Letter", "Legal", "自定"}));
        QCOMPARE(form.pageSize->currentText(), QStringLiteral("A4"));
        QCOMPARE(form.pageHeight->text(), QStringLiteral("297"));
        QCOMPARE(form.pageWidth->text(), QStringLiteral("210"));
        QVERIFY(readOnlyOnSilver(form.pageHeight) && readOnlyOnSilver(form.pageWidth));
        // Defaults of a new form on an empty data file: zoom 80 and 5 mm margins.
        QCOMPARE(form.pageModel().zoom(), 80);
        QCOMPARE(form.pageModel().margins.left, 5.0);
        QCOMPARE(form.pageModel().margins.bottom, 5.0);
        // With only the single empty page, no navigation button is enabled.
        QCOMPARE(navigation(form), QStringLiteral("0000"));
        QCOMPARE(form.lastTextColumn, -1);

        // Shown without printHeadings, the form keeps its 1024 by 768 size; the headings test
        // shows that printHeadings maximises it.
        showAsModal(form);
        QVERIFY(!form.isMaximized());
        QVERIFY(!form.exportButton->isVisible()); // no printed grid
        // Shown at its size, every control inside the window: in the large
        // font the controls take more than one row.
        QCOMPARE(form.size(), QSize(1024, 768));
        // Walks every child of the panel that holds zoomOut and skips hidden ones; each visible
        // control's rectangle, mapped into form coordinates, must lie inside the window.
        for (const QWidget* control : form.zoomOut->parentWidget()->findChildren<QWidget*>()) {
            const QRect at(control->mapTo(&form, QPoint(0, 0)), control->size());
            QVERIFY2(!control->isVisible() || form.rect().contains(at), control->metaObject()->className());
        }
        // Button1 lying below zoomOut proves the controls wrapped onto a second row.
        QVERIFY(form.Button1->y() > form.zoomOut->y());
        // The preview must start at or below the bottom edge of Button1, so the wrapped row never
        // covers the page.
        QVERIFY(form.GmPreview1->y() >= form.Button1->mapTo(&form, QPoint(0, form.Button1->height())).y());
        QCOMPARE(form.pageCountPanel->text(), QStringLiteral("總 1 頁"));
        QCOMPARE(form.currentPagePanel->text(), QStringLiteral("第 1 頁"));
        // Escape hides the form; the paper setup read back after the block shows that this close
        // stored it.
        pressKey(form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }
    // Closing saved A4 without committing.
    const auto setups = storedSetups();
    QCOMPARE(setups.size(), std::size_t(1));
    QCOMPARE(int(setups[0].pageSize), int(paperA4));
    QCOMPARE(setups[0].pageHeight, 297.0);
    QCOMPARE(setups[0].pageWidth, 210.0);
    // The stored record sits in a transaction that is still open.
    QVERIFY(mainDatabase.inTransaction());
}

void TestPrintPreviewForm::printerList_data() {
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("defaultPrinter");
    QTest::addColumn<QString>("chosen");
    // Three cases: a named default is selected; with no default, the first system printer is
    // selected; with no printers at all, only the PDF entry is left and it is selected.
    QTest::newRow("default chosen") << QStringList{"Office Laser", "Front Desk"} << "Front Desk"
                                    << "Front Desk";
    QTest::newRow("no default: the first") << QStringList{"Office Laser", "Front Desk"} << ""
                                           << "Office Laser";
    QTest::newRow("no printers: PDF") << QStringList{} << ""
                                      << "PDF 檔案";
}

void TestPrintPreviewForm::printerList() {
    QFETCH(QStringList, system);
    QFETCH(QString, defaultPrinter);
    QFETCH(QString, chosen);
    (*printers_)->list = system;
    (*printers_)->defaultPrinter = defaultPrinter;
    TPrintPreviewForm form;
    // The PDF entry always follows the system printers, so two printers give three entries.
    QCOMPARE(entries(form.printer), system + QStringList{"PDF 檔案"});
    QCOMPARE(form.printer->currentText(), chosen);
}

void TestPrintPreviewForm::fixedPapers_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("width");
    // Heights and widths are compared as the exact field text, so the expected strings also fix
    // the formatting, such as "210" for A5 rather than "210.0".
    QTest::newRow("Letter") << "Letter"
                            << "279.4"
                            << "215.9";
    QTest::newRow("Legal") << "Legal"
                           << "355.6"
                           << "215.9";
    QTest::newRow("A5") << "A5"
                        << "210"
                        << "148.5";
    QTest::newRow("B5") << "B5"
                        << "249.936"
                        << "175.768";
}

void TestPrintPreviewForm::fixedPapers() {
    QFETCH(QString, paper);
    QFETCH(QString, height);
    QFETCH(QString, width);
    {
        TPrintPreviewForm form;
        // Choosing the custom paper first lets the test see the fields go from editable back to
        // read-only when the fixed paper is chosen.
        form.pageSize->setCurrentText(QStringLiteral("自定"));
        QVERIFY(editableOnWhite(form.pageHeight));
        form.pageSize->setCurrentText(paper);
        QCOMPARE(form.pageHeight->text(), height);
        QCOMPARE(form.pageWidth->text(), width);
        QVERIFY(readOnlyOnSilver(form.pageHeight) && readOnlyOnSilver(form.pageWidth));
        // The page model takes the same millimetre sizes as the fields show.
        QCOMPARE(form.pageModel().pageHeight(), height.toDouble());
        QCOMPARE(form.pageModel().pageWidth(), width.toDouble());
        // Even a rejected close stores the paper, as the second form below shows.
        form.done(QDialog::Rejected);
    }
    // A new form restores the stored paper, with its sizes and the read-only state of a fixed
    // paper.
    TPrintPreviewForm again;
    QCOMPARE(again.pageSize->currentText(), paper);
    QCOMPARE(again.pageHeight->text(), height);
    QVERIFY(readOnlyOnSilver(again.pageWidth));
    QCOMPARE(again.pageModel().pageWidth(), width.toDouble());
}

void TestPrintPreviewForm::customPaperStoredAndRestored() {
    {
        TPrintPreviewForm form;
        showAsModal(form);
        form.pageSize->setCurrentText(QStringLiteral("自定"));
        form.pageHeight->setText(QStringLiteral("297"));
        form.pageWidth->setText(QStringLiteral("210"));
        // Return in a size field applies the typed height and width to the page model.
        QTest::keyClick(form.pageWidth, Qt::Key_Return);
        // A4's dimensions as a custom paper print as A4.
        QCOMPARE(form.pageModel().paperSize(), paperCustom);
        // The model keeps paperCustom as its paper kind but maps the A4 dimensions to the A4 page
        // size when printing.
        QCOMPARE(form.pageModel().qPageSize().id(), QPageSize::A4);
        // These values are never confirmed with Return; the next form still reads them back, so
        // closing stores what the fields hold.
        form.pageHeight->setText(QStringLiteral("250.5"));
        form.pageWidth->setText(QStringLiteral("180"));
        form.close();
    }
    {
        TPrintPreviewForm form; // the second close replaced the first record
        // Each close replaces the single setup record rather than adding another.
        QCOMPARE(storedSetups().size(), std::size_t(1));
        QCOMPARE(form.pageSize->currentText(), QStringLiteral("自定"));
        QCOMPARE(form.pageHeight->text(), QStringLiteral("250.5"));
        QCOMPARE(form.pageWidth->text(), QStringLiteral("180"));
        QVERIFY(editableOnWhite(form.pageHeight) && editableOnWhite(form.pageWidth));
        QCOMPARE(form.pageModel().pageHeight(), 250.5);
        QCOMPARE(form.pageModel().pageWidth(), 180.0);
        QVERIFY(form.pageModel().qPageSize().id() != QPageSize::A4);
        // A field left without a number still lets the window close.
        form.pageWidth->setText(QStringLiteral("abc"));
        // The stored sizes stay 250.5 and 180 after this close, so the non-numeric width is not
        // written over them.
        form.done(QDialog::Rejected);
    }
    const auto setups = storedSetups();
    QCOMPARE(setups.size(), std::size_t(1));
    QCOMPARE(setups[0].pageHeight, 250.5);
    QCOMPARE(setups[0].pageWidth, 180.0);

    // Large and fractional sizes come back as typed, never in exponent form.
    {
        // This form opens on the restored custom paper, so both fields are editable and the typed
        // texts are stored when it closes.
        TPrintPreviewForm form;
        form.pageHeight->setText(QStringLiteral("100000"));
        form.pageWidth->setText(QStringLiteral("0.0001"));
        form.done(QDialog::Rejected);
    }
    TPrintPreviewForm form;
    // The stored numbers are turned back into exactly the typed text, which covers both a large
    // value and a small fraction.
    QCOMPARE(form.pageHeight->text(), QStringLiteral("100000"));
    QCOMPARE(form.pageWidth->text(), QStringLiteral("0.0001"));
    QCOMPARE(form.pageModel().pageHeight(), 100000.0);
    form.done(QDialog::Rejected);
}

void TestPrintPreviewForm::customSizeEntry() {
    TPrintPreviewForm form;
    showAsModal(form);
    // Read-only fields ignore Enter.
    QTest::keyClick(form.pageHeight, Qt::Key_Return);
    // Return in the read-only A4 height field leaves the paper as A4.
    QCOMPARE(form.pageModel().paperSize(), paperA4);

    form.pageSize->setCurrentText(QStringLiteral("自定"));
    form.pageHeight->setText(QStringLiteral("148"));
    form.pageWidth->setText(QStringLiteral("100"));
    // The keypad Enter applies the sizes just as Return does.
    QTest::keyClick(form.pageHeight, Qt::Key_Enter);
    QCOMPARE(form.pageModel().pageHeight(), 148.0);
    QCOMPARE(form.pageModel().pageWidth(), 100.0);

    ModalScript script;
    // "1O0" has a letter O in place of a zero, so it fails to parse and the message names the
    // exact text that was typed.
    script.expect<QMessageBox>([](QMessageBox& box) {
        QCOMPARE(box.text(), QStringLiteral("「1O0」不是有效的數字.\n'1O0' is not a valid floating point value."));
        box.accept();
    });
    form.pageWidth->setText(QStringLiteral("1O0"));
    QTest::keyClick(form.pageWidth, Qt::Key_Return);
    // After the failed parse the model keeps the last valid width, 100.
    QCOMPARE(form.pageModel().pageWidth(), 100.0);
    form.done(QDialog::Rejected);
}

void TestPrintPreviewForm::pageNumbers() {
    TPrintPreviewForm form;
    fillPages(form, 3);
    showAsModal(form);
    QCOMPARE(form.pageCountPanel->text(), QStringLiteral("總 3 頁"));
    // The "to" field starts at the total page count and the "from" field starts at 1.
    QCOMPARE(form.toPage->text(), QStringLiteral("3"));
    QCOMPARE(form.fromPage->text(), QStringLiteral("1"));

    ModalScript script;
    // Four bad inputs but only three messages: "0" and "-2" each give the below-one message and
    // "4" gives the beyond-total message, while "x" gets no message at all; after each one the
    // page stays 1.
    expectInfo(script, QStringLiteral("頁數不能少過零."));
    expectInfo(script, QStringLiteral("頁數不能少過零."));
    expectInfo(script, QStringLiteral("頁數不能太過總頁數."));
    for (const char* typed : {"0", "-2", "4", "x"}) {
        form.fromPage->setText(QString::fromLatin1(typed));
        QTest::keyClick(form.fromPage, Qt::Key_Return);
        QCOMPARE(form.pageModel().currentPageNum(), 1);
    }
    // Confirms that all three queued messages appeared and were answered.
    QVERIFY(script.verifyDone());
    form.fromPage->setText(QStringLiteral("3"));
    QTest::keyClick(form.fromPage, Qt::Key_Return);
    // A valid "from" number moves the shown page and updates the current-page label.
    QCOMPARE(form.pageModel().currentPageNum(), 3);
    QCOMPARE(form.currentPagePanel->text(), QStringLiteral("第 3 頁"));
    QCOMPARE(navigation(form), QStringLiteral("0011")); // kept as they were
    QVERIFY(form.isVisible());
    form.done(QDialog::Rejected);
}

void TestPrintPreviewForm::navigationAndZoom() {
    {
        TPrintPreviewForm form;
        showAsModal(form);
        // An empty form has one page, so every navigation button is off.
        QCOMPARE(navigation(form), QStringLiteral("0000"));
        form.done(QDialog::Rejected);
    }
    TPrintPreviewForm form;
    fillPages(form, 3);
    // fillPages leaves the model on its last page; showing the form moves it back to page 1.
    QCOMPARE(form.pageModel().currentPageNum(), 3);
    showAsModal(form);
    QCOMPARE(form.pageModel().currentPageNum(), 1); // shown from the first page
    QCOMPARE(navigation(form), QStringLiteral("0011"));
    form.uNext->click();
    // On the middle page all four buttons are enabled.
    QCOMPARE(navigation(form), QStringLiteral("1111"));
    QCOMPARE(form.currentPagePanel->text(), QStringLiteral("第 2 頁"));
    form.uLast->click();
    QCOMPARE(navigation(form), QStringLiteral("1100"));
    QCOMPARE(form.currentPagePanel->text(), QStringLiteral("第 3 頁"));
    form.uPrevious->click();
    form.uFirst->click();
    QCOMPARE(form.pageModel().currentPageNum(), 1);
    QCOMPARE(navigation(form), QStringLiteral("0011"));

    // The page's on-screen size at the default zoom of 80 serves as the baseline for the zoom
    // checks.
    const QSize at80 = form.GmPreview1->pageSizeOnScreen();
    // Twelve zoom-out clicks stop at the floor of 10, and the on-screen width scales with zoom: at
    // 10 it is one eighth of its width at 80.
    for (int i = 0; i < 12; ++i)
        form.zoomOut->click();
    QCOMPARE(form.pageModel().zoom(), 10);
    QCOMPARE(form.GmPreview1->pageSizeOnScreen().width(), qRound(at80.width() / 8.0));
    form.zoomIn->click();
    // One zoom-in click from the floor gives 20.
    QCOMPARE(form.pageModel().zoom(), 20);
    // Fifty zoom-in clicks stop at the ceiling of 400.
    for (int i = 0; i < 50; ++i)
        form.zoomIn->click();
    QCOMPARE(form.pageModel().zoom(), 400);
    form.GmPreview1->viewport()->repaint(); // draws the page at 400 % without fault
    form.done(QDialog::Rejected);
}

void TestPrintPreviewForm::headings_data() {
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("note");
    // rule is the height of the first line under the headings, in the 96-per-inch units used for
    // the heading tops: 80 with the title alone, 100 with a subtitle, 120 with a subtitle and a
    // note. A subtitle of only spaces counts as no subtitle, and a note under a blank subtitle
    // leaves the rule at 80.
    QTest::addColumn<double>("rule");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("title alone") << ""
                                 << "" << 80.0 << QStringList{"利達工程"};
    QTest::newRow("blank subtitle") << "   "
                                    << "" << 80.0 << QStringList{"利達工程"};
    QTest::newRow("subtitle") << "產品列表"
                              << "" << 100.0 << QStringList{"利達工程", "產品列表"};
    QTest::newRow("subtitle and note") << "報價單列表"
                                       << "總金額: 1,000.00" << 120.0
                                       << QStringList{"利達工程", "報價單列表", "總金額: 1,000.00"};
    QTest::newRow("note under a blank subtitle") << ""
                                                 << "由 2024" << 80.0 << QStringList{"利達工程", "由 2024"};
}

void TestPrintPreviewForm::headings() {
    QFETCH(QString, subtitle);
    QFETCH(QString, note);
    QFETCH(double, rule);
    QFETCH(QStringList, texts);
    TPrintPreviewForm form;
    form.printHeadings(QStringLiteral("利達工程"), subtitle, note);
    // printHeadings maximises the window.
    QVERIFY(form.windowState() & Qt::WindowMaximized);
    QCOMPARE(form.title, QStringLiteral("利達工程"));
    QCOMPARE(form.subtitle, subtitle);
    QCOMPARE(form.note, note);

    // Converts the 96-per-inch layout units to millimetres, 25.4 mm per inch divided by 96; for
    // example, the title top of 50 units lies at about 13.23 mm.
    const double px = 25.4 / 96;
    QStringList drawn;
    QList<double> rules;
    const double sizes[] = {18, 14, 12};
    const double tops[] = {50, 75, 100};
    for (const PageObject& o : form.pageModel().objects(1)) {
        if (o.kind == PageObject::Text) {
            // Centred on the A4 width, at its size and height.
            const int i = o.text == QStringLiteral("利達工程") ? 0 : o.text == subtitle ? 1 : 2;
            QCOMPARE(o.font.size, sizes[i]);
            QVERIFY(qAbs(o.from.y() - tops[i] * px) < 1e-9);
            // Setting the model font to the drawn text's font makes textWidth measure with that
            // heading's font; the left edge plus half the width must equal 105 mm, the centre of
            // the 210 mm A4 width.
            form.pageModel().font = o.font;
            QVERIFY(qAbs(o.from.x() + form.pageModel().textWidth(o.text) / 2 - 105) < 1e-6);
            drawn << o.text;
        } else if (o.kind == PageObject::Line) {
            // Each rule is horizontal and runs from 50 units inside the left edge to 50 units
            // inside the right edge of the A4 width.
            QVERIFY(qAbs(o.from.x() - 50 * px) < 1e-9 && qAbs(o.to.x() - (210 - 50 * px)) < 1e-9);
            QCOMPARE(o.from.y(), o.to.y());
            rules << o.from.y() / px;
        }
    }
    QCOMPARE(drawn, texts);
    QCOMPARE(rules.size(), 2);
    // Exactly two rules, the second 5 units below the first; for example, a subtitle gives rules
    // at 100 and 105.
    QVERIFY(qAbs(rules[0] - rule) < 1e-9 && qAbs(rules[1] - (rule + 5)) < 1e-9);

    // With a printed grid the export button shows and runs the grid's export.
    int exports = 0;
    StringGrid grid;
    // Setting printedGrid makes the export button visible when the form is shown, and each click
    // calls exportHandler once.
    form.printedGrid = &grid;
    form.exportHandler = [&] { ++exports; };
    showAsModal(form);
    QVERIFY(form.exportButton->isVisible());
    form.exportButton->click();
    QCOMPARE(exports, 1);
    form.done(QDialog::Rejected);
}

// However narrow the window, each caption stays on the row of its field,
// just before it, and a unit just after it.
void TestPrintPreviewForm::captionsStayWithTheirFields() {
    TPrintPreviewForm form;
    showAsModal(form);
    // Pairs each caption text with the field that must sit right after it on the same row.
    const std::pair<const char*, QWidget*> captions[] = {{"列印機:", form.printer},  {"頁數由:", form.fromPage},
                                                         {"至", form.toPage},        {"紙張:", form.pageSize},
                                                         {"高度:", form.pageHeight}, {"寬度:", form.pageWidth}};
    // Returns the first visible label with exactly that text, or nullptr, which makes the
    // following QVERIFY2 fail and name the caption.
    auto labelNamed = [&form](const QString& text) -> QLabel* {
        for (QLabel* l : form.findChildren<QLabel*>())
            if (l->text() == text && l->isVisible())
                return l;
        return nullptr;
    };
    auto box = [&form](const QWidget* w) { return QRect(w->mapTo(&form, QPoint(0, 0)), w->size()); };
    // Narrows the window from 1024 to 380 pixels in steps of 4, which is 162 widths.
    for (int width = 1024; width >= 380; width -= 4) {
        form.resize(width, 768);
        // activate applies the new width to the layout at once, so the geometry read next belongs
        // to this width.
        form.layout()->activate();
        for (const auto& [caption, field] : captions) {
            const QLabel* label = labelNamed(QString::fromUtf8(caption));
            QVERIFY2(label, caption);
            const QRect l = box(label);
            const QRect f = box(field);
            const QString where = QStringLiteral("%1 at width %2: caption %3,%4 field %5,%6")
                                      .arg(QString::fromUtf8(caption))
                                      .arg(width)
                                      .arg(l.right())
                                      .arg(l.center().y())
                                      .arg(f.left())
                                      .arg(f.center().y());
            // The caption ends before its field starts, with a gap under 20 pixels, and the two
            // vertical centres differ by at most 2 pixels, which means the same row.
            QVERIFY2(l.right() < f.left() && f.left() - l.right() < 20, qPrintable(where));
            QVERIFY2(qAbs(l.center().y() - f.center().y()) <= 2, qPrintable(where));
        }
        // Every "(mm)" label must sit just after either the height field or the width field, on
        // the same row, within 20 pixels.
        for (QLabel* unit : form.findChildren<QLabel*>()) {
            if (unit->text() != QLatin1String("(mm)"))
                continue;
            const QRect u = box(unit);
            const bool afterField = [&] {
                for (const QLineEdit* e : {form.pageHeight, form.pageWidth}) {
                    const QRect f = box(e);
                    if (u.left() > f.right() && u.left() - f.right() < 20 && qAbs(u.center().y() - f.center().y()) <= 2)
                        return true;
                }
                return false;
            }();
            QVERIFY2(afterField, qPrintable(QStringLiteral("(mm) at width %1").arg(width)));
        }
    }
    form.done(QDialog::Rejected);
}

void TestPrintPreviewForm::printToPdf() {
    ScopedFileChooser chooser;
    TPrintPreviewForm form;
    // The document name becomes the proposed file name with ".pdf" added, placed in the data
    // folder, as the check after the first print shows.
    form.documentName = QStringLiteral("Q2024-001");
    fillPages(form, 3);
    showAsModal(form);
    form.printer->setCurrentText(QStringLiteral("PDF 檔案"));

    auto printed = [&](const char* from, const char* to, bool currentPage = false) {
        // Naming each file by the number of chooser calls so far gives every print its own file:
        // out0, out1 and so on.
        const QString file = data_->filePath(QStringLiteral("out%1").arg(chooser->calls.size()));
        chooser->saveAnswers.push_back(file); // ".pdf" is added
        form.fromPage->setText(QString::fromLatin1(from));
        form.toPage->setText(QString::fromLatin1(to));
        (currentPage ? form.printCurrentButton : form.printButton)->click();
        // Reads the written PDF back as text, drops blank lines and joins the rest with "|", so
        // the result shows which pages were printed and in what order.
        const QString text = pdfText(file + QStringLiteral(".pdf"));
        QStringList order;
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty()) // the form feeds between pages
                order << line.trimmed();
        return order.join(QLatin1Char('|'));
    };
    QCOMPARE(printed("1", "3"), QStringLiteral("內容第1頁 page1|內容第2頁 page2|內容第3頁 page3"));
    QCOMPARE(chooser->calls.last().caption, QStringLiteral("PDF 檔案"));
    QCOMPARE(chooser->calls.last().folderOrFile, data_->filePath(QStringLiteral("Q2024-001.pdf")));
    // A "from" page after the "to" page prints the pages in reverse order.
    QCOMPARE(printed("3", "2"), QStringLiteral("內容第3頁 page3|內容第2頁 page2"));
    // A "to" page past the total stops at the last page.
    QCOMPARE(printed("2", "9"), QStringLiteral("內容第2頁 page2|內容第3頁 page3"));
    form.uNext->click();
    // Print-current ignores both page fields and prints only the page on screen, which is page 2
    // after one Next.
    QCOMPARE(printed("1", "3", true), QStringLiteral("內容第2頁 page2"));

    // Cancelling the file name writes nothing.
    const int before = int(QDir(data_->path()).entryList(QDir::Files).size());
    form.printButton->click();
    QCOMPARE(int(QDir(data_->path()).entryList(QDir::Files).size()), before);

    // A page number that is not a number prints nothing and says why.
    ModalScript script;
    script.expect<QMessageBox>([](QMessageBox& box) {
        QCOMPARE(box.text(), QStringLiteral("「x」不是有效的整數.\n'x' is not a valid integer value."));
        box.accept();
    });
    form.toPage->setText(QStringLiteral("x"));
    // An invalid page number is rejected before the file chooser is asked, so the call count does
    // not change.
    const int calls = int(chooser->calls.size());
    form.printButton->click();
    QCOMPARE(int(chooser->calls.size()), calls);
    form.done(QDialog::Rejected);
}

// The proposed name keeps the whole document name, its unsafe characters
// replaced; an existing file is replaced only after Yes to the question.
void TestPrintPreviewForm::pdfFileNameAndReplacing() {
    ScopedFileChooser chooser;
    TPrintPreviewForm form;
    form.documentName = QStringLiteral("Q/2026/001");
    fillPages(form, 1);
    showAsModal(form);
    form.printer->setCurrentText(QStringLiteral("PDF 檔案"));
    // With no answer queued, the chooser cancels; only the proposed name it was given is checked.
    form.printButton->click(); // cancelled: only the proposal is looked at
    QCOMPARE(chooser->calls.size(), 1);
    // The slashes in the document name become underscores and every other part of it is kept.
    QCOMPARE(chooser->calls.last().folderOrFile, data_->filePath(QStringLiteral("Q_2026_001.pdf")));

    const QString file = data_->filePath(QStringLiteral("Q_2026_001.pdf"));
    {
        // Writes a file under the proposed name so the print has something to ask about replacing.
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the other quotation");
    }
    auto contents = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // No first, which must leave the old bytes, then Yes, which must replace them with a PDF whose
    // text holds the page.
    for (const bool replace : {false, true}) {
        ModalScript script;
        script.expect<TYesNoForm>([replace](TYesNoForm& f) {
            QCOMPARE(f.msg->text(), QStringLiteral("檔案存在, 取代它嗎?"));
            pressKey(f, replace ? Qt::Key_F4 : Qt::Key_Escape);
        });
        // Typed without its ending: the question is about the file written.
        chooser->saveAnswers.push_back(data_->filePath(QStringLiteral("Q_2026_001")));
        form.printButton->click();
        QVERIFY(script.verifyDone());
        if (!replace)
            QCOMPARE(contents(), QByteArray("the other quotation"));
        else
            QVERIFY2(pdfText(file).contains(QStringLiteral("內容第1頁")), contents().left(20).constData());
    }
    form.done(QDialog::Rejected);
}

// F1, also from a field, opens the preview's own page of the start folder's
// help when that page is there; the page ships with the program.
void TestPrintPreviewForm::help() {
    // ScopedShell records the paths the form asks to open, and the checks below read that list.
    ScopedShell shell;
    ModalScript script;
    TPrintPreviewForm form;
    QCOMPARE(form.helpAction->text(), QStringLiteral("說明 F1"));
    QCOMPARE(form.helpAction->shortcut(), QKeySequence(Qt::Key_F1));
    QCOMPARE(form.helpButton->text(), QStringLiteral("說明 F1"));
    QCOMPARE(form.helpButton->toolTip(), QString());
    showAsModal(form);
    QVERIFY(form.helpButton->isVisible());
    form.fromPage->setFocus();
    // F1 pressed while the page field has focus, before the help page exists, opens nothing.
    pressKey(form, Qt::Key_F1);
    QVERIFY(shell->opened.isEmpty());
    // Creates an empty help/preview.htm inside the data folder, which is enough for the second F1
    // to open it.
    QVERIFY(QDir(data_->path()).mkdir(QStringLiteral("help")));
    QFile page(data_->filePath(QStringLiteral("help/preview.htm")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    pressKey(form, Qt::Key_F1);
    // The second F1 opens exactly that page and leaves the preview open.
    QCOMPARE(shell->opened, QStringList{page.fileName()});
    QVERIFY(form.isVisible());
    // Checks that the real help page is present in the source tree.
    QVERIFY(QFile::exists(QStringLiteral(ZQ_SOURCE_DIR "/help/preview.htm")));
    form.reject();
}

QTEST_MAIN(TestPrintPreviewForm)
#include "tst_printpreviewform.moc"
