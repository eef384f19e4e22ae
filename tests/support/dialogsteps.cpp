/*
 * Turns expected dialogs into script steps: each step registers a check for one dialog type on the
 * ModalScript, together with the caller's source location, and the check compares the shown text,
 * then answers with F4 to confirm or Escape to decline. Two helpers read and set drop-down lists.
 */
#include "support/dialogsteps.h"

#include "gui/dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

// A message is a TYesNoForm that is simply confirmed.
void expectInfo(ModalScript& script, const QString& message, std::source_location where) {
    expectQuestion(script, message, true, where);
}

void expectQuestion(ModalScript& script, const QString& question, bool yes, std::source_location where) {
    script.expect<TYesNoForm>(
        [question, yes](TYesNoForm& f) {
            QCOMPARE(f.msg->text(), question);
            pressKey(f, yes ? Qt::Key_F4 : Qt::Key_Escape);
        },
        where);
}

void expectInput(ModalScript& script, const QString& prompt, const QString& answer, std::source_location where) {
    expectInput(script, prompt, QString(), answer, where);
}

// A null answer presses Escape without typing. An empty but non-null answer clears the field and
// confirms.
void expectInput(ModalScript& script, const QString& prompt, const QString& proposed, const QString& answer,
                 std::source_location where) {
    // A null proposal is not checked.
    script.expect<TInputForm>(
        [prompt, proposed, answer](TInputForm& f) {
            QCOMPARE(f.msg->text(), prompt);
            if (!proposed.isNull())
                QCOMPARE(f.inputText->text(), proposed);
            if (answer.isNull()) {
                pressKey(f, Qt::Key_Escape);
                return;
            }
            f.inputText->setText(answer);
            pressKey(f, Qt::Key_F4);
        },
        where);
}

// findText matches the whole text by default; if it fails, QVERIFY2 returns before any index is
// set.
void selectEntry(QComboBox& list, const QString& text) {
    const int i = list.findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    list.setCurrentIndex(i);
}

QString entries(const QComboBox& list) {
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names << list.itemText(i);
    return names.join(QLatin1Char(','));
}
