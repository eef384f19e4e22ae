// The keys of the editors as a window system delivers them, under Xvfb with
// the openbox window manager: the close question of the quotation editor
// after Esc, F12 and the window manager's close; Esc on an open drop-down
// list of the print preview; Enter on a focused button in the item dialog and
// in the running program's main window. Each window runs in a child process
// (a scenario of this executable, or the program itself) and the keys come
// from xdotool through the X server.
#include "gui/seams.h"
#include "printing/printpreviewform.h"
#include "quotationfixture.h"
#include "quotations/qiform.h"
#include "quotations/quotationform.h"
#include "support/realwindow.h"
#include "support/testseams.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

namespace {

const QString editorTitle = QStringLiteral("報價單表格");
const QString questionTitle = QStringLiteral("信息");

// The child's windows are answered by the person at the (virtual) keyboard,
// not by a script.
struct RealDialogs {
    ModalHandler previous = setModalHandler({});
    ~RealDialogs() { setModalHandler(std::move(previous)); }
};

// A new quotation numbered Q2024-001 in the editor; reports how it closed.
int quotationEditor(const QStringList&) {
    QuotationFixture data;
    if (!data.open())
        return 2;
    RealDialogs dialogs;
    {
        TQuotationForm form;
        form.setNumber(QStringLiteral("Q2024-001"));
        const int result = execModal(form);
        tellParent(QStringLiteral("closed %1 with %2 lines").arg(result).arg(form.itemTree->model()->rowCount()));
    }
    data.close();
    return 0;
}

// The print preview with its paper list focused; reports when the list's
// popup shows and hides, and how the window closed.
class PopupReporter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            tellParent(QStringLiteral("popup shown"));
        if (event->type() == QEvent::Hide)
            tellParent(QStringLiteral("popup hidden"));
        return QObject::eventFilter(watched, event);
    }
};

int printPreview(const QStringList&) {
    QuotationFixture data;
    if (!data.open())
        return 2;
    RealDialogs dialogs;
    ScopedPrinters printerList;
    {
        TPrintPreviewForm form;
        PopupReporter popup;
        form.pageSize->view()->window()->installEventFilter(&popup);
        form.pageSize->setFocus();
        const int result = execModal(form);
        tellParent(QStringLiteral("closed %1").arg(result));
    }
    data.close();
    return 0;
}

// The item dialog filled in, as the editor shows it for a change: the
// quantity has the focus.
int itemDialog(const QStringList&) {
    QuotationFixture data;
    if (!data.open())
        return 2;
    RealDialogs dialogs;
    {
        TQIForm form;
        form.description->setPlainText(QStringLiteral("瓷磚"));
        form.unit->setText(QStringLiteral("箱"));
        form.price->setText(QStringLiteral("120"));
        const int result = execModal(form);
        tellParent(QStringLiteral("closed %1").arg(result));
    }
    data.close();
    return 0;
}

const RealWindowScenarios scenarios{
    {QStringLiteral("quotation-editor"), quotationEditor},
    {QStringLiteral("print-preview"), printPreview},
    {QStringLiteral("item-dialog"), itemDialog},
};

} // namespace

class TestRealWindowKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(display.error().isEmpty(), qPrintable(display.error())); }

    void quotationCloseQuestion_data();
    void quotationCloseQuestion();
    void escapeOnOpenDropDown();
    void enterInItemDialog_data();
    void enterInItemDialog();
    void enterInMainWindow();

private:
    // Clicks the close button at the right end of openbox's title bar, just
    // above the window's top right corner.
    void clickCloseBox(const QString& windowId) {
        const QString geometry =
            display.xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), windowId});
        static const QRegularExpression widthLine(QStringLiteral("WIDTH=(\\d+)"));
        const int width = widthLine.match(geometry).captured(1).toInt();
        display.click(windowId, width - 8, -10);
    }

    RealDisplay display;
};

void TestRealWindowKeys::quotationCloseQuestion_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("changed");
    // The close box on the window manager's title bar, and its key alt+F4.
    for (const char* key : {"Escape", "F12", "close box", "alt+F4"}) {
        QTest::addRow("%s, unchanged", key) << QString::fromLatin1(key) << false;
        QTest::addRow("%s, a line added", key) << QString::fromLatin1(key) << true;
    }
}

void TestRealWindowKeys::quotationCloseQuestion() {
    QFETCH(QString, key);
    QFETCH(bool, changed);
    QProcess child;
    display.startScenario(child, QStringLiteral("quotation-editor"));
    const QString editor = display.waitForWindow(editorTitle);
    QVERIFY2(!editor.isEmpty(), "the quotation editor never appeared");
    display.activate(editor);
    const auto close = [&] {
        if (key == QLatin1String("close box"))
            clickCloseBox(editor);
        else
            display.key(key);
    };
    if (changed) {
        display.key(QStringLiteral("F4")); // a blank line: the tree now holds one
        close();
        const QString question = display.waitForWindow(questionTitle);
        QVERIFY2(!question.isEmpty(), "no question before the lines were thrown away");
        display.activate(question);
        display.key(QStringLiteral("n"));
        QVERIFY(display.waitForWindowGone(questionTitle));
        // No: back in the editor, with its line.
        QCOMPARE(readChildLine(child, 1500), QString());
        QVERIFY(!display.waitForWindow(editorTitle, 2000).isEmpty());
        display.activate(editor);
        close();
        const QString again = display.waitForWindow(questionTitle);
        QVERIFY2(!again.isEmpty(), "the question did not come again");
        display.activate(again);
        display.key(QStringLiteral("y"));
        QCOMPARE(readChildLine(child), QStringLiteral("closed 0 with 1 lines"));
    } else {
        close();
        QCOMPARE(readChildLine(child), QStringLiteral("closed 0 with 0 lines"));
    }
    QVERIFY(waitForExit(child));
    QCOMPARE(child.exitCode(), 0);
}

// Alt+Down opens 紙張; Esc closes the list and nothing else. A second Esc,
// on the window, closes the preview.
void TestRealWindowKeys::escapeOnOpenDropDown() {
    QProcess child;
    display.startScenario(child, QStringLiteral("print-preview"));
    const QString preview = display.waitForWindow(QStringLiteral("列印報表"));
    QVERIFY2(!preview.isEmpty(), "the print preview never appeared");
    display.activate(preview);
    display.key(QStringLiteral("alt+Down"));
    QCOMPARE(readChildLine(child), QStringLiteral("popup shown"));
    display.key(QStringLiteral("Escape"));
    QCOMPARE(readChildLine(child), QStringLiteral("popup hidden"));
    QCOMPARE(readChildLine(child, 1500), QString()); // the preview did not close
    QVERIFY(!display.waitForWindow(QStringLiteral("列印報表"), 2000).isEmpty());
    display.activate(preview);
    display.key(QStringLiteral("Escape"));
    QCOMPARE(readChildLine(child), QStringLiteral("closed 0"));
    QVERIFY(waitForExit(child));
}

void TestRealWindowKeys::enterInItemDialog_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("Return") << QStringLiteral("Return");
    QTest::newRow("keypad Enter") << QStringLiteral("KP_Enter");
}

// Enter in the quantity moves on to 儲存 F9; Enter there saves.
void TestRealWindowKeys::enterInItemDialog() {
    QFETCH(QString, key);
    QProcess child;
    display.startScenario(child, QStringLiteral("item-dialog"));
    const QString dialog = display.waitForWindow(QStringLiteral("報價項目"));
    QVERIFY2(!dialog.isEmpty(), "the item dialog never appeared");
    display.activate(dialog);
    display.key(key);
    display.key(key);
    QCOMPARE(readChildLine(child), QStringLiteral("closed 1"));
    QVERIFY(waitForExit(child));
}

// The program itself: Enter on the focused 項目設定 F2 opens the product
// list, as Space does; so does the keypad's Enter once it is closed again.
void TestRealWindowKeys::enterInMainWindow() {
    const TestDataFile start(QStringLiteral("Quote"), TestDataFile::Folder::Named, TestDataFile::Open::Later);
    QProcess app;
    const QString mainWindow = display.startProgram(app, QStringLiteral(ZQ_APP_BINARY), start);
    QVERIFY2(!mainWindow.isEmpty(), "the main window never appeared");
    for (const char* key : {"Return", "KP_Enter"}) {
        display.activate(mainWindow);
        display.key(QString::fromLatin1(key));
        const QString list = display.waitForWindow(QStringLiteral("項目列表"), 5000);
        QVERIFY2(!list.isEmpty(), key);
        display.activate(list);
        display.key(QStringLiteral("F12"));
        QVERIFY(display.waitForWindowGone(QStringLiteral("項目列表")));
    }
    display.activate(mainWindow);
    display.key(QStringLiteral("F12"));
    const QString question = display.waitForWindow(questionTitle);
    QVERIFY2(!question.isEmpty(), "the exit question never appeared");
    display.activate(question);
    display.key(QStringLiteral("y"));
    QVERIFY(waitForExit(app));
    QCOMPARE(app.exitCode(), 0);
}

ZQ_REAL_WINDOW_TEST_MAIN(TestRealWindowKeys, scenarios)
#include "tst_realwindowkeys.moc"
