// The position ordering dialog: moving rows, the OK/Cancel rule and reading
// the new order back.
#include "catalogue/categoryform.h"

#include <QAction>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

// The dialog is driven directly: rows are filled through addRow, selected on its grid and moved
// with its buttons or click methods. It is then closed with the save button or a key.
class TestCategoryForm : public QObject {
    Q_OBJECT

private slots:
    void layoutAndKeys();
    void moves_data();
    void moves();
    void keysCloseTheDialog_data();
    void keysCloseTheDialog();
    void emptyAndSingleEntry();
};

namespace {
// Identifiers start at 100 and rise in name order, so A is 100, B is 101 and so on. moves() relies
// on this to check that each identifier stays with its name.
void fill(TCategoryForm& form, const QStringList& names) {
    oid_t id = 100;
    for (const QString& name : names)
        form.addRow(id++, name);
}

QString joined(const QStringList& names) {
    return names.join(QLatin1Char(','));
}

// The selected entry counted from 0; -1 when none is selected.
int selectedRow(const TCategoryForm& form) {
    // Grid row 0 holds the headings "ID" and "名稱", so the first entry is grid row 1.
    return form.grid->selectedRow() - 1;
}
} // namespace

void TestCategoryForm::layoutAndKeys() {
    TCategoryForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("位置設定"));
    QCOMPARE(form.grid->gridModel()->columnCount(), 2);
    QCOMPARE(form.grid->cells(0, 0), QStringLiteral("ID"));
    QCOMPARE(form.grid->cells(1, 0), QStringLiteral("名稱"));
    QVERIFY(form.grid->isColumnHidden(0));
    QCOMPARE(form.grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(form.moveUp->text(), QStringLiteral("移上"));
    QCOMPARE(form.moveDown->text(), QStringLiteral("移下"));
    QCOMPARE(form.uSave->text(), QStringLiteral("儲存 F8"));
    QCOMPARE(form.uCancel->text(), QStringLiteral("取消 F12"));
    QCOMPARE(form.saveAction->shortcut(), QKeySequence(Qt::Key_F8));
    QCOMPARE(form.cancelAction->shortcut(), QKeySequence(Qt::Key_F12));
    QCOMPARE(form.saveAction->toolTip(), QStringLiteral("儲存資料"));
    QVERIFY(!form.orderChanged);

    fill(form, {QStringLiteral("木料"), QStringLiteral("五金")});
    // cells takes the column first and then the row. So cells(0, 1) is the hidden identifier of
    // the first entry, and cells(1, 2) is the name of the second.
    QCOMPARE(form.grid->cells(0, 1), QStringLiteral("100"));
    QCOMPARE(form.grid->cells(1, 2), QStringLiteral("五金"));
    QCOMPARE(form.grid->rowHeight(0), 20);
    QCOMPARE(form.grid->columnWidth(1), 350);
    QCOMPARE(selectedRow(form), 0); // the first entry starts selected
}

// Each script is a list of steps "<row><u|d>": select the row, press the button.
void TestCategoryForm::moves_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<int>("result");

    // Saving yields Accepted only when orderChanged is set. With no effective move, the save
    // button closes the dialog as Rejected, the same as cancel.
    const int ok = QDialog::Accepted;
    const int cancel = QDialog::Rejected;
    QTest::newRow("nothing moved") << QStringList{} << "A,B,C,D" << false << 0 << cancel;
    // A move that cannot happen, up on the first row or down on the last, changes neither the
    // order nor the flag, and the selection stays on that row.
    QTest::newRow("up on first") << QStringList{"0u"} << "A,B,C,D" << false << 0 << cancel;
    QTest::newRow("down on last") << QStringList{"3d"} << "A,B,C,D" << false << 3 << cancel;
    QTest::newRow("down once") << QStringList{"0d"} << "B,A,C,D" << true << 1 << ok;
    QTest::newRow("up once") << QStringList{"2u"} << "A,C,B,D" << true << 1 << ok;
    QTest::newRow("last to top") << QStringList{"3u", "2u", "1u"} << "D,A,B,C" << true << 0 << ok;
    // The fourth step, down on the last row, is refused, so A ends at index 3 and stays selected.
    QTest::newRow("top to bottom, past the end") << QStringList{"0d", "1d", "2d", "3d"} << "B,C,D,A" << true << 3 << ok;
    // Back to the first order: still OK, so the caller renumbers 1..n.
    QTest::newRow("down and back up") << QStringList{"1d", "2u"} << "A,B,C,D" << true << 1 << ok;
    QTest::newRow("refused move after a move keeps the flag")
        << QStringList{"1u", "0u"} << "B,A,C,D" << true << 0 << ok;
}

void TestCategoryForm::moves() {
    QFETCH(QStringList, steps);
    QFETCH(QString, order);
    QFETCH(bool, changed);
    QFETCH(int, selectedAfter);
    QFETCH(int, result);

    TCategoryForm form;
    fill(form, {"A", "B", "C", "D"});
    const QVector<oid_t> idsBefore = form.orderedIds();
    for (const QString& step : steps) {
        // The grid rows are one past the entry index because of the heading row.
        form.grid->selectRow(step.left(1).toInt() + 1);
        QPushButton* button = step.endsWith(QLatin1Char('u')) ? form.moveUp : form.moveDown;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(joined(form.orderedNames()), order);
    QCOMPARE(form.orderChanged, changed);
    QCOMPARE(selectedRow(form), selectedAfter);

    // Each identifier stayed with its name.
    const QStringList names = form.orderedNames();
    const QVector<oid_t> ids = form.orderedIds();
    // The name's letter minus 'A' gives its original index: for example "C" maps to idsBefore[2],
    // which is 102.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(ids[i], idsBefore[names[i].at(0).unicode() - 'A']);

    // The save button decides the result from orderChanged, whatever order the names end in.
    form.uSave->click();
    QCOMPARE(form.result(), result);
}

void TestCategoryForm::keysCloseTheDialog_data() {
    QTest::addColumn<bool>("moved");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("F8 unmoved") << false << int(Qt::Key_F8) << int(QDialog::Rejected);
    QTest::newRow("F8 moved") << true << int(Qt::Key_F8) << int(QDialog::Accepted);
    // F12 and Escape reject even after a move. Only F8 turns a changed order into Accepted.
    QTest::newRow("F12 moved") << true << int(Qt::Key_F12) << int(QDialog::Rejected);
    QTest::newRow("Esc moved") << true << int(Qt::Key_Escape) << int(QDialog::Rejected);
}

void TestCategoryForm::keysCloseTheDialog() {
    QFETCH(bool, moved);
    QFETCH(int, key);
    QFETCH(int, result);

    TCategoryForm form;
    fill(form, {"A", "B"});
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    if (moved)
        form.moveDownClick();
    // Rejected is 0, the same as a dialog's starting result. Setting -1 first ensures the
    // comparison sees the result the key itself set.
    form.setResult(-1);
    // The key goes to the focused grid, so the dialog's shortcuts must reach it from there.
    QTest::keyClick(form.grid, Qt::Key(key));
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), result);
}

// With no rows, or only one, both moves are refused and the flag stays clear. The single entry
// keeps its identifier 100.
void TestCategoryForm::emptyAndSingleEntry() {
    TCategoryForm empty;
    empty.moveUpClick();
    empty.moveDownClick();
    QVERIFY(!empty.orderChanged);
    QVERIFY(empty.orderedIds().isEmpty());

    TCategoryForm single;
    fill(single, {"A"});
    single.moveUpClick();
    single.moveDownClick();
    QVERIFY(!single.orderChanged);
    QCOMPARE(single.orderedIds(), QVector<oid_t>{100});
}

QTEST_MAIN(TestCategoryForm)
#include "tst_categoryform.moc"
