// The scripted modal runner itself: it answers dialogs in order, nests, and
// records a failure for every dialog or step that does not go as scripted.
#include "gui/dialogs.h"
#include "gui/seams.h"
#include "support/modalscript.h"

#include <QLabel>
#include <QTest>

// Exercises the ModalScript runner through the real askYesNo and inputString helpers. Each test
// builds a script, lets the code under test open dialogs, then checks which steps ran and which
// failure texts were recorded.
class TestModalScript : public QObject {
    Q_OBJECT

private slots:
    void answersNestedDialogsInOrder();
    void failsOnUnexpectedDialog_data();
    void failsOnUnexpectedDialog();
    void failsOnStepThatNeverCame();
    void failsOnStepLeavingDialogOpen();
    void restoresPreviousHandler();
    void failsOnDialogWithoutScript();
};

// Steps are taken in the order the dialogs open, not the order they close. The outer dialog's step
// opens a second askYesNo while the outer one is still up, and that inner dialog takes step two.
// Key_Y makes inner true, and F4 then makes the outer call true.
void TestModalScript::answersNestedDialogsInOrder() {
    QStringList seen;
    bool inner = false;
    ModalScript script;
    script
        .expect<TYesNoForm>([&](TYesNoForm& f) {
            seen << f.msg->text();
            inner = askYesNo(QStringLiteral("內層"), &f); // opens while the outer is up
            pressKey(f, Qt::Key_F4);
        })
        .expect<TYesNoForm>([&](TYesNoForm& f) {
            seen << f.msg->text();
            pressKey(f, Qt::Key_Y);
        })
        .expectKey<TInputForm>(Qt::Key_Escape);
    QVERIFY(askYesNo(QStringLiteral("外層"), nullptr));
    QString text;
    QVERIFY(!inputString(QStringLiteral("名稱:"), text, nullptr));
    QVERIFY(inner);
    QCOMPARE(seen, (QStringList{QStringLiteral("外層"), QStringLiteral("內層")}));
    // All three steps were used, so nothing is pending and verifyDone has nothing to report.
    QCOMPARE(script.pending(), 0);
    QVERIFY(script.verifyDone());
}

void TestModalScript::failsOnUnexpectedDialog_data() {
    QTest::addColumn<bool>("withStep");
    QTest::addColumn<QString>("failure");
    QTest::newRow("no step left") << false << "Unexpected dialog TYesNoForm \"信息\": no step was left for it";
    QTest::newRow("other class") << true << "Expected a TWarningForm, but TYesNoForm \"信息\" opened";
}

void TestModalScript::failsOnUnexpectedDialog() {
    QFETCH(bool, withStep);
    QFETCH(QString, failure);
    ModalScript script;
    bool stepRan = false;
    // Only the "other class" row queues a step, and it is for TWarningForm. Its body must not run
    // for the TYesNoForm that opens.
    if (withStep)
        script.expect<TWarningForm>([&](TWarningForm&) { stepRan = true; });
    // The dialog is answered as cancelled, so the caller goes on.
    QVERIFY(!askYesNo(QStringLiteral("問題"), nullptr));
    QVERIFY(!stepRan);
    QCOMPARE(script.takeFailures(), QStringList{failure});
}

void TestModalScript::failsOnStepThatNeverCame() {
    ModalScript script;
    script.expectKey<TYesNoForm>(Qt::Key_F4).expectKey<TInputForm>(Qt::Key_Escape);
    QVERIFY(askYesNo(QStringLiteral("問題"), nullptr));
    // Only the first dialog opened, so the TInputForm step is still queued. takeFailures reports
    // it and drops it, which leaves zero pending.
    QCOMPARE(script.pending(), 1);
    QCOMPARE(script.takeFailures(), QStringList{QStringLiteral("The TInputForm expected here never opened")});
    QCOMPARE(script.pending(), 0);
}

void TestModalScript::failsOnStepLeavingDialogOpen() {
    ModalScript script;
    QDialog* shown = nullptr;
    // The step presses no key, so the dialog is still open when the step returns. The runner
    // records that and answers it as cancelled.
    script.expect<TYesNoForm>([&](TYesNoForm& f) { shown = &f; });
    QVERIFY(!askYesNo(QStringLiteral("問題"), nullptr));
    QVERIFY(shown);
    QCOMPARE(script.takeFailures(),
             QStringList{QStringLiteral("The step for TYesNoForm \"信息\" left the dialog open")});
}

void TestModalScript::restoresPreviousHandler() {
    int outerCalls = 0;
    // This outer handler counts its calls and returns whatever result the dialog already has.
    const ModalHandler saved = setModalHandler([&](QDialog& d) {
        ++outerCalls;
        return d.result();
    });
    {
        ModalScript script;
        script.expectKey<TYesNoForm>(Qt::Key_F4);
        QVERIFY(askYesNo(QStringLiteral("問題"), nullptr));
    }
    askYesNo(QStringLiteral("問題"), nullptr);
    QCOMPARE(outerCalls, 1);
    setModalHandler(saved);
}

void TestModalScript::failsOnDialogWithoutScript() {
    // Without a script a dialog is not shown and waited for: it fails the
    // test and is answered as cancelled.
    const ModalHandler guard = setModalHandler({});
    setModalHandler(guard);
    QVERIFY2(guard, "no handler for unscripted dialogs is installed");
    // Continue keeps the test running after the expected failure from the unscripted dialog.
    QEXPECT_FAIL("", "the unscripted dialog fails the test", Continue);
    QVERIFY(!askYesNo(QStringLiteral("問題"), nullptr));
}

QTEST_MAIN(TestModalScript)
#include "tst_modalscript.moc"
