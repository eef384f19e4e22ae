// What every window builds the same way: action buttons, stored line breaks
// and the blanks that searches and name checks ignore.
#include "gui/formactions.h"

#include "support/modalscript.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

class TestFormActions : public QObject {
    Q_OBJECT

private slots:
    void lineBreaks_data();
    void lineBreaks();
    void trimmedOfBlanks_data();
    void trimmedOfBlanks();
    void buttonFollowsItsAction();
    void enterPressesOnlyTheFocusedButton_data();
    void enterPressesOnlyTheFocusedButton();
    void escapeReachingTheWindow();
};

void TestFormActions::lineBreaks_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    QTest::newRow("one line") << "甲"
                              << "甲";
    QTest::newRow("two lines") << "甲\n乙"
                               << "甲\r\n乙";
    QTest::newRow("blank line and trailing break") << "甲\n\n乙\n"
                                                   << "甲\r\n\r\n乙\r\n";
}

void TestFormActions::lineBreaks() {
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    QCOMPARE(storedLines(shown), stored);
    QCOMPARE(shownLines(stored), shown);
    // A text that already carries CR LF pairs is not doubled up, and one
    // with old Mac breaks (a lone CR) is stored with pairs too.
    QCOMPARE(storedLines(stored), stored);
    QCOMPARE(storedLines(QString(shown).replace(QLatin1Char('\n'), QLatin1Char('\r'))), stored);
}

void TestFormActions::trimmedOfBlanks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks and controls around") << " \t\r\n甲 乙\x01 "
                                                << "甲 乙";
    QTest::newRow("only blanks") << " \t "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("full-width and no-break blanks") << "\u3000甲 乙\u00a0\u2003"
                                                    << "甲 乙";
    QTest::newRow("only full-width blanks") << "\u3000\u3000"
                                            << "";
}

void TestFormActions::trimmedOfBlanks() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::trimmedOfBlanks(text), expected);
}

void TestFormActions::buttonFollowsItsAction() {
    QWidget form;
    QAction* action = addFormAction(&form, QStringLiteral("儲存 F9"), Qt::Key_F9, QStringLiteral("儲存"));
    QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F9));
    QVERIFY(form.actions().contains(action));
    QPushButton* button = actionButton(action, &form);
    QCOMPARE(button->text(), QStringLiteral("儲存 F9"));
    QCOMPARE(button->toolTip(), QStringLiteral("儲存"));
    QVERIFY(!button->autoDefault());

    QSignalSpy fired(action, &QAction::triggered);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(fired.count(), 1);

    action->setEnabled(false);
    QVERIFY(!button->isEnabled());
    action->setText(QStringLiteral("確定 F9"));
    QCOMPARE(button->text(), QStringLiteral("確定 F9"));
}

void TestFormActions::enterPressesOnlyTheFocusedButton_data() {
    QTest::addColumn<bool>("fieldsFirst");
    // Windows make their fields before their actions, as often as not.
    QTest::newRow("actions made first") << false;
    QTest::newRow("fields made first") << true;
}

// Enter on a focused button presses it, on an action button and on a plain
// one; Enter in a field presses none.
void TestFormActions::enterPressesOnlyTheFocusedButton() {
    QFETCH(bool, fieldsFirst);
    QDialog form;
    QLineEdit* field = fieldsFirst ? new QLineEdit(&form) : nullptr;
    QAction* action = addFormAction(&form, QStringLiteral("儲存 F9"), Qt::Key_F9);
    QPushButton* save = actionButton(action, &form);
    auto* plain = new QPushButton(QStringLiteral("加入類別"), &form);
    plain->setAutoDefault(false);
    if (!field)
        field = new QLineEdit(&form);
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w : std::initializer_list<QWidget*>{field, save, plain})
        layout->addWidget(w);
    showAsModal(form);
    QSignalSpy fired(action, &QAction::triggered);
    QSignalSpy plainClicked(plain, &QPushButton::clicked);

    save->setFocus();
    pressKey(*save, Qt::Key_Return);
    QCOMPARE(fired.count(), 1);
    pressKey(*save, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(fired.count(), 2);
    plain->setFocus();
    pressKey(*plain, Qt::Key_Return);
    QCOMPARE(plainClicked.count(), 1);
    QCOMPARE(fired.count(), 2);
    QVERIFY(form.isVisible()); // Enter did not close the dialog either

    field->setFocus();
    pressKey(*field, Qt::Key_Return);
    QCOMPARE(fired.count(), 2);
    QCOMPARE(plainClicked.count(), 1);
    // A disabled button does nothing.
    action->setEnabled(false);
    save->setFocus();
    pressKey(*save, Qt::Key_Return);
    QCOMPARE(fired.count(), 2);
}

// Esc fires the window's Esc action when the key reaches the window, from
// a field or a button; an open drop-down list takes it to close itself, and
// the window stays.
void TestFormActions::escapeReachingTheWindow() {
    QDialog form;
    auto* field = new QLineEdit(&form);
    auto* list = new QComboBox(&form);
    list->addItems({QStringLiteral("A4"), QStringLiteral("A5")});
    QAction* close = addFormAction(&form, QStringLiteral("關閉 Esc"), Qt::Key_Escape);
    QPushButton* button = actionButton(close, &form);
    auto* layout = new QVBoxLayout(&form);
    for (QWidget* w : std::initializer_list<QWidget*>{field, list, button})
        layout->addWidget(w);
    QSignalSpy fired(close, &QAction::triggered);
    showAsModal(form);

    field->setFocus();
    pressKey(*field, Qt::Key_Escape);
    QCOMPARE(fired.count(), 1);
    button->setFocus();
    pressKey(*button, Qt::Key_Escape);
    QCOMPARE(fired.count(), 2);
    QVERIFY(form.isVisible()); // the action decides; Esc itself closes nothing

    list->setFocus();
    pressKey(*list, Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(list->view()->isVisible());
    QTest::keyClick(list->view(), Qt::Key_Escape);
    QTRY_VERIFY(!list->view()->isVisible());
    QCOMPARE(fired.count(), 2);

    close->setEnabled(false);
    pressKey(*field, Qt::Key_Escape);
    QCOMPARE(fired.count(), 2);
    QVERIFY(form.isVisible());
}

QTEST_MAIN(TestFormActions)
#include "tst_formactions.moc"
