// The close question of the windows that hold typed data: what counts as a
// change, and F12, Esc and the close box asking "放棄更改?" only then, on a
// small window built as the editors are.
#include "gui/closequestion.h"

#include "gui/formactions.h"
#include "support/dialogsteps.h"
#include "support/modalscript.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

namespace {

// The exact question text that every expectQuestion call in this file matches against.
const QString question = QStringLiteral("放棄更改?");

// Fields of every kind an editor has, a tree of lines, a hidden helper field
// and a dialog of its own that it opened.
struct Editor : QDialog {
    // Every widget has the editor as parent, so Qt destroys them all with it; the starting values
    // set here are the baseline each change in whatCounts is measured against.
    QLineEdit* line = new QLineEdit(QStringLiteral("甲"), this);
    QPlainTextEdit* text = new QPlainTextEdit(QStringLiteral("一\n二"), this);
    QComboBox* list = new QComboBox(this);
    QCheckBox* check = new QCheckBox(QStringLiteral("列印目錄"), this);
    QDateEdit* date = new QDateEdit(QDate(2024, 3, 15), this);
    QListWidget* files = new QListWidget(this);
    QTreeView* tree = new QTreeView(this);
    // The model holds one heading with two child lines of two cells each, plus a blank line at top
    // level; the reorder and move rows in whatCounts depend on this shape.
    QStandardItemModel* lines = new QStandardItemModel(this);
    QPlainTextEdit* helper = new QPlainTextEdit(this);
    QLineEdit* setting = new QLineEdit(QStringLiteral("25"), this); // kept whatever happens
    // A child dialog with its own field; the row 'a dialog it opened' expects edits in that field
    // not to count.
    QDialog* opened = new QDialog(this);
    QLineEdit* openedField = new QLineEdit(opened);
    QAction* cancelAction;
    CloseQuestion* closeQuestion;

    // Since sets where counting starts; FirstShow is the default here, and sinceWhen runs both
    // values.
    explicit Editor(CloseQuestion::Since since = CloseQuestion::Since::FirstShow) {
        list->addItems({QStringLiteral("五金"), QStringLiteral("雜項")});
        files->addItem(QStringLiteral("/tmp/a.pdf"));
        auto* heading = new QStandardItem(QStringLiteral("地台"));
        heading->appendRow({new QStandardItem(QStringLiteral("瓷磚")), new QStandardItem(QStringLiteral("10"))});
        heading->appendRow({new QStandardItem(QStringLiteral("水泥")), new QStandardItem(QStringLiteral("2"))});
        lines->appendRow(heading);
        lines->appendRow(new QStandardItem(QStringLiteral("[ --- 空白行 --- ]")));
        tree->setModel(lines);
        // Hidden before the CloseQuestion is built; the 'a hidden helper' row expects its text not
        // to count.
        helper->hide();
        auto* layout = new QVBoxLayout(this);
        for (QWidget* w : std::initializer_list<QWidget*>{line, text, list, check, date, files, tree, helper, setting})
            layout->addWidget(w);
        // F12 fires this action, which asks CloseQuestion to cancel; asksOnlyAfterAChange expects
        // Esc and the close box to reach the same question.
        cancelAction = addFormAction(this, QStringLiteral("取消 F12"), Qt::Key_F12);
        // The lambda reads closeQuestion only when the action fires, so it can be connected before
        // that member is assigned on the next line.
        connect(cancelAction, &QAction::triggered, this, [this] { closeQuestion->cancel(); });
        closeQuestion = new CloseQuestion(this, cancelAction, since);
        // Excluded after construction; the 'a part left out' row checks that edits to it are not
        // counted.
        closeQuestion->leaveOut(setting);
    }
};

enum class Way { F12, Esc, CloseBox };

// Ends the editor one of three ways: F12 and Esc arrive as key presses, and the close box through
// close(), which sends a close event.
void closeBy(Editor& editor, Way way) {
    switch (way) {
    case Way::F12:
        pressKey(editor, Qt::Key_F12);
        break;
    case Way::Esc:
        pressKey(editor, Qt::Key_Escape);
        break;
    case Way::CloseBox:
        editor.close();
        break;
    }
}

using Change = std::function<void(Editor&)>;

} // namespace

// Registering both types lets QTest::addColumn and QFETCH carry a lambda and an enum in the data
// tables.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Way)

class TestCloseQuestion : public QObject {
    Q_OBJECT
private slots:
    void whatCounts_data();
    void whatCounts();
    void asksOnlyAfterAChange_data();
    void asksOnlyAfterAChange();
    void sinceWhen();
    void savingDoesNotAsk();
    void windowNotShownDoesNotAsk();
};

void TestCloseQuestion::whatCounts_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("counts");
    // Each row gives a change to apply to a fresh, unshown Editor and whether
    // closeQuestion->changed() must report it afterwards.
    const auto row = [](const char* name, Change change, bool counts) { QTest::newRow(name) << change << counts; };
    row(
        "nothing", [](Editor&) {}, false);
    row(
        "a field's text", [](Editor& e) { e.line->setText(QStringLiteral("乙")); }, true);
    row(
        "a text of lines", [](Editor& e) { e.text->setPlainText(QStringLiteral("一\n三")); }, true);
    row(
        "the choice of a list", [](Editor& e) { e.list->setCurrentIndex(1); }, true);
    row(
        "an entry added to a list", [](Editor& e) { e.list->addItem(QStringLiteral("油漆")); }, true);
    row(
        "a check box", [](Editor& e) { e.check->setChecked(true); }, true);
    row(
        "a date", [](Editor& e) { e.date->setDate(QDate(2024, 3, 16)); }, true);
    row(
        "a file added", [](Editor& e) { e.files->addItem(QStringLiteral("/tmp/b.pdf")); }, true);
    row(
        "a line's cell", [](Editor& e) { e.lines->item(0)->child(1, 1)->setText(QStringLiteral("3")); }, true);
    // Takes the first child out and appends it to the same heading, so the two lines swap order
    // while no text changes.
    row(
        "lines reordered", [](Editor& e) { e.lines->item(0)->appendRow(e.lines->item(0)->takeRow(0)); }, true);
    // Moves the heading's second child out from under it to the top level.
    row(
        "a line moved to another heading", [](Editor& e) { e.lines->appendRow(e.lines->item(0)->takeRow(1)); }, true);
    // Both widgets end on their starting values and the row expects false, so an edit that is
    // undone no longer counts.
    row(
        "changed and changed back",
        [](Editor& e) {
            e.line->setText(QStringLiteral("乙"));
            e.check->setChecked(true);
            e.line->setText(QStringLiteral("甲"));
            e.check->setChecked(false);
        },
        false);
    row(
        "a hidden helper", [](Editor& e) { e.helper->setPlainText(QStringLiteral("排版")); }, false);
    row(
        "a dialog it opened", [](Editor& e) { e.openedField->setText(QStringLiteral("另一窗")); }, false);
    row(
        "a part left out", [](Editor& e) { e.setting->setText(QStringLiteral("587")); }, false);
}

void TestCloseQuestion::whatCounts() {
    QFETCH(Change, change);
    QFETCH(bool, counts);
    // The editor is never shown here, so changed() is read against the state the constructor left.
    Editor editor;
    change(editor);
    QCOMPARE(editor.closeQuestion->changed(), counts);
}

void TestCloseQuestion::asksOnlyAfterAChange_data() {
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("changed");
    for (const auto& [name, way] : {std::pair{"F12", Way::F12}, {"Esc", Way::Esc}, {"close box", Way::CloseBox}}) {
        QTest::addRow("%s, nothing changed", name) << way << false;
        QTest::addRow("%s, changed", name) << way << true;
    }
}

// Without a change the window closes at once; after one, No keeps it open
// with what was typed, Yes closes it with Cancel.
void TestCloseQuestion::asksOnlyAfterAChange() {
    QFETCH(Way, way);
    QFETCH(bool, changed);
    Editor editor;
    showAsModal(editor);
    // First the question is answered No: the window must stay open with the edit kept, then the
    // same way is tried again below.
    if (changed) {
        editor.line->setText(QStringLiteral("乙"));
        ModalScript script;
        expectQuestion(script, question, false);
        closeBy(editor, way);
        QVERIFY(script.verifyDone());
        QVERIFY(editor.isVisible());
        QCOMPARE(editor.line->text(), QStringLiteral("乙"));
    }
    // With nothing changed no question is queued, so the window must close without any dialog;
    // after a change the question is answered Yes.
    ModalScript script;
    if (changed)
        expectQuestion(script, question, true);
    closeBy(editor, way);
    QVERIFY(script.verifyDone());
    QVERIFY(!editor.isVisible());
    // Both paths end Rejected, whether or not the question was asked.
    QCOMPARE(editor.result(), int(QDialog::Rejected));
}

// An editor shown again after its opener refused it keeps counting from its
// first showing; a dialog shown again for the next entry starts anew.
void TestCloseQuestion::sinceWhen() {
    // Each pass shows, edits, accepts and shows again; only FirstShow still counts the edit made
    // before the second showing.
    for (const auto since : {CloseQuestion::Since::FirstShow, CloseQuestion::Since::EachShow}) {
        Editor editor(since);
        showAsModal(editor);
        editor.line->setText(QStringLiteral("乙"));
        // accept() hides the editor, so the next showAsModal shows it a second time.
        editor.accept();
        showAsModal(editor);
        QCOMPARE(editor.closeQuestion->changed(), since == CloseQuestion::Since::FirstShow);
        ModalScript script;
        if (since == CloseQuestion::Since::FirstShow)
            expectQuestion(script, question, true);
        pressKey(editor, Qt::Key_F12);
        QVERIFY(script.verifyDone());
        QVERIFY(!editor.isVisible());
    }
}

// The window's own closing (saving, a successful sending) asks nothing.
void TestCloseQuestion::savingDoesNotAsk() {
    Editor editor;
    // Save on F9 calls accept directly and never goes through closeQuestion.
    auto* save = addFormAction(&editor, QStringLiteral("儲存 F9"), Qt::Key_F9);
    connect(save, &QAction::triggered, &editor, &QDialog::accept);
    showAsModal(editor);
    editor.line->setText(QStringLiteral("乙"));
    ModalScript script; // no dialog may open
    pressKey(editor, Qt::Key_F9);
    QVERIFY(!editor.isVisible());
    QCOMPARE(editor.result(), int(QDialog::Accepted));
}

// Filled but never shown (a window set up by the program itself): nobody
// typed anything into it.
void TestCloseQuestion::windowNotShownDoesNotAsk() {
    // Never shown: by the whatCounts rules the edit below is a change, yet cancel must not ask
    // about it.
    Editor editor;
    editor.line->setText(QStringLiteral("乙"));
    QSignalSpy rejected(&editor, &QDialog::rejected);
    ModalScript script; // no dialog may open
    // Called directly, as the F12 action would; it must emit rejected exactly once without opening
    // the question.
    editor.closeQuestion->cancel();
    QCOMPARE(rejected.count(), 1);
}

QTEST_MAIN(TestCloseQuestion)
#include "tst_closequestion.moc"
