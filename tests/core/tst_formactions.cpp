// What every window builds the same way: action buttons, stored line breaks
// and the blanks that searches and name checks ignore.
#include "core/formactions.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

class TestFormActions : public QObject {
    Q_OBJECT

private slots:
    void lineBreaks_data();
    void lineBreaks();
    void trimmedOfBlanks_data();
    void trimmedOfBlanks();
    void buttonFollowsItsAction();
};

// Each row pairs the text as an edit shows it, with bare LF breaks, and the stored form, where
// every LF becomes CR LF. The last row checks that a blank line and a trailing break each get
// their own pair.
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

// The text is converted both ways, so storedLines and shownLines must be exact inverses on every
// row here.
void TestFormActions::lineBreaks() {
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    QCOMPARE(storedLines(shown), stored);
    QCOMPARE(shownLines(stored), shown);
    // A text that already carries CR LF pairs is not doubled up.
    QCOMPARE(storedLines(stored), stored);
}

void TestFormActions::trimmedOfBlanks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Tab, CR, LF and the control character \x01 must go from both ends while the inner space
    // stays. The U+3000 row expects the ideographic space to be kept as an ordinary character.
    QTest::newRow("blanks and controls around") << " \t\r\n甲 乙\x01 "
                                                << "甲 乙";
    QTest::newRow("only blanks") << " \t "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("full-width space is a character") << "\u3000甲"
                                                     << "\u3000甲";
}

void TestFormActions::trimmedOfBlanks() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(::trimmedOfBlanks(text), expected);
}

void TestFormActions::buttonFollowsItsAction() {
    QWidget form;
    // addFormAction must register the action on the form with the given shortcut. actionButton
    // must make a button whose text is the action's text and whose tooltip is the fourth argument.
    QAction* action = addFormAction(&form, QStringLiteral("儲存 F9"), Qt::Key_F9, QStringLiteral("儲存"));
    QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F9));
    QVERIFY(form.actions().contains(action));
    QPushButton* button = actionButton(action, &form);
    QCOMPARE(button->text(), QStringLiteral("儲存 F9"));
    QCOMPARE(button->toolTip(), QStringLiteral("儲存"));
    // The button must not be auto-default, so it does not become the default button of a dialog
    // when it takes focus.
    QVERIFY(!button->autoDefault());

    QSignalSpy fired(action, &QAction::triggered);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(fired.count(), 1);

    // Later changes to the action must show on the button, without calling actionButton again.
    action->setEnabled(false);
    QVERIFY(!button->isEnabled());
    action->setText(QStringLiteral("確定 F9"));
    QCOMPARE(button->text(), QStringLiteral("確定 F9"));
}

QTEST_MAIN(TestFormActions)
#include "tst_formactions.moc"
