// The shared dialogs, driven through the modal seam as the windows use them:
// captions, keys, focus, layout rules and results.
#include "gui/appstyle.h"
#include "gui/dialogs.h"
#include "support/modalscript.h"

#include <QAction>
#include <QDir>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

// Each slot opens a shared dialog through its public function, while a ModalScript handler checks
// the open dialog and answers it.
class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other slots, so the font check that follows finds the fonts installed.
    void initTestCase();
    void chineseFontIsInstalled();
    void askYesNoAnswers_data();
    void askYesNoAnswers();
    void askYesNoMovesShortQuestionDown_data();
    void askYesNoMovesShortQuestionDown();
    void showInfoEndsAnyWay_data();
    void showInfoEndsAnyWay();
    void confirmWarning_data();
    void confirmWarning();
    void inputString_data();
    void inputString();
    void folderSelect();
};

namespace {

// Closes a two-button dialog the way the row names: a key, a button, the close box.
template <class Form> void answer(Form& f, const QString& how) {
    // Maps row names to keys, with 'Enter' sent as Return; other names fall through to button
    // clicks or the close box, and any unknown name fails the running test through QFAIL, which
    // returns from this helper.
    static const QHash<QString, int> keys{{QStringLiteral("F4"), Qt::Key_F4},
                                          {QStringLiteral("Esc"), Qt::Key_Escape},
                                          {QStringLiteral("Y"), Qt::Key_Y},
                                          {QStringLiteral("N"), Qt::Key_N},
                                          {QStringLiteral("Enter"), Qt::Key_Return}};
    if (keys.contains(how))
        pressKey(f, keys.value(how));
    else if (how == QLatin1String("YesButton"))
        QTest::mouseClick(f.YesButton, Qt::LeftButton);
    else if (how == QLatin1String("NoButton"))
        QTest::mouseClick(f.NoButton, Qt::LeftButton);
    else if (how == QLatin1String("close box"))
        f.close();
    else
        QFAIL(qPrintable(QStringLiteral("unknown answer ") + how));
}

} // namespace

void TestDialogs::initTestCase() {
    installChineseFonts();
}

void TestDialogs::chineseFontIsInstalled() {
    // QFontInfo reports the family actually matched, not the one requested, so this shows which
    // installed font serves Chinese; either of two families passes.
    const QString family = QFontInfo(chineseFont(12)).family();
    QVERIFY2(family.startsWith(QLatin1String("AR PL UMing")) || family.startsWith(QLatin1String("Noto Serif CJK")),
             qPrintable(family));
}

void TestDialogs::askYesNoAnswers_data() {
    QTest::addColumn<bool>("yesFirst");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("expected");
    // Esc, N and the No button end with modalResultNo while the close box ends Rejected; askYesNo
    // returns false for all four.
    const int no = modalResultNo;
    QTest::newRow("F4") << false << "F4" << int(QDialog::Accepted) << true;
    QTest::newRow("Y") << false << "Y" << int(QDialog::Accepted) << true;
    QTest::newRow("Yes button") << false << "YesButton" << int(QDialog::Accepted) << true;
    QTest::newRow("Esc") << false << "Esc" << no << false;
    QTest::newRow("N") << false << "N" << no << false;
    QTest::newRow("No button") << false << "NoButton" << no << false;
    QTest::newRow("close box") << false << "close box" << int(QDialog::Rejected) << false;
    // Enter presses whichever button has focus: No by default, Yes when yesFirst is set, as the
    // focus check in the test confirms.
    QTest::newRow("Enter answers No by default") << false << "Enter" << no << false;
    QTest::newRow("Enter answers Yes with yesFirst") << true << "Enter" << int(QDialog::Accepted) << true;
    QTest::newRow("Esc with yesFirst") << true << "Esc" << no << false;
}

void TestDialogs::askYesNoAnswers() {
    QFETCH(bool, yesFirst);
    QFETCH(QString, how);
    QFETCH(int, result);
    QFETCH(bool, expected);

    const QString question = QStringLiteral("刪除此產品?");
    // Stays -1 if the handler never runs, so the final comparison also proves that the dialog
    // opened.
    int closedWith = -1;
    ModalScript script;
    script.expect<TYesNoForm>([&](TYesNoForm& f) {
        QCOMPARE(f.windowTitle(), QStringLiteral("信息"));
        QCOMPARE(f.msg->text(), question);
        QCOMPARE(f.YesButton->text(), QStringLiteral("是 F4 (&Y)"));
        QCOMPARE(f.NoButton->text(), QStringLiteral("否 Esc (&N)"));
        // Both buttons are pinned to exact rectangles, so any change to the layout fails here.
        QCOMPARE(f.YesButton->geometry(), QRect(157, 155, 120, 33));
        QCOMPARE(f.NoButton->geometry(), QRect(293, 155, 120, 33));
        QCOMPARE(f.focusWidget(), yesFirst ? f.YesButton : f.NoButton);
        answer(f, how);
        // Read right after answering and before askYesNo returns, to record how the dialog ended.
        closedWith = f.result();
    });
    // The returned bool and the recorded result are checked separately, because No and the close
    // box both return false but end with different results.
    QCOMPARE(askYesNo(question, nullptr, yesFirst), expected);
    QCOMPARE(closedWith, result);
}

void TestDialogs::askYesNoMovesShortQuestionDown_data() {
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("top");
    const QString chinese24 = QString(24, QChar(0x55CE)); // 48 bytes
    // 24 characters counted as 48 bytes, plus '?', make 49, so the question moves down to top 40;
    // adding one more character of the same kind makes 50, and it stays at 24.
    QTest::newRow("49 bytes") << chinese24 + QLatin1Char('?') << 40;
    QTest::newRow("50 bytes") << chinese24 + QStringLiteral("嗎") << 24;
    // ASCII counts one byte per character, which gives the same cut between 49 and 50.
    QTest::newRow("49 ascii") << QString(49, QLatin1Char('a')) << 40;
    QTest::newRow("50 ascii") << QString(50, QLatin1Char('a')) << 24;
}

void TestDialogs::askYesNoMovesShortQuestionDown() {
    QFETCH(QString, question);
    QFETCH(int, top);
    ModalScript script;
    script.expect<TYesNoForm>([&](TYesNoForm& f) {
        // Only the top edge depends on length; left, width and height stay fixed.
        QCOMPARE(f.msg->geometry(), QRect(32, top, 489, 113));
        // Esc ends the dialog so askYesNo returns and the slot can finish.
        pressKey(f, Qt::Key_Escape);
    });
    askYesNo(question, nullptr);
}

void TestDialogs::showInfoEndsAnyWay_data() {
    QTest::addColumn<QString>("how");
    // Seven ways, including those that answer No in askYesNo; every one of them must end the
    // information box.
    for (const char* how : {"F4", "Esc", "Y", "N", "Enter", "YesButton", "close box"})
        QTest::newRow(how) << QString::fromLatin1(how);
}

void TestDialogs::showInfoEndsAnyWay() {
    QFETCH(QString, how);
    // Names the user typed are shown as typed, never read as markup.
    const QString message = QStringLiteral("<b>甲</b> 已儲存");
    ModalScript script;
    script.expect<TYesNoForm>([&](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), message);
        // The label's format is pinned to plain text, so the tags in the message stay as literal
        // characters.
        QCOMPARE(f.msg->textFormat(), Qt::PlainText);
        // The information box reuses TYesNoForm with No hidden and Yes relabelled and placed at a
        // fixed x.
        QVERIFY(!f.NoButton->isVisible());
        QCOMPARE(f.YesButton->text(), QStringLiteral("確定"));
        QCOMPARE(f.YesButton->x(), 220);
        answer(f, how);
        // Checked inside the handler, before showInfo has returned.
        QVERIFY(!f.isVisible());
    });
    showInfo(message, nullptr);
}

void TestDialogs::confirmWarning_data() {
    QTest::addColumn<bool>("showYes");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("expected");
    // With Yes hidden, F4 still confirms; only its button is missing.
    QTest::newRow("F4 with Yes hidden") << false << "F4" << true;
    QTest::newRow("Esc with Yes hidden") << false << "Esc" << false;
    QTest::newRow("No button with Yes hidden") << false << "NoButton" << false;
    QTest::newRow("F4") << true << "F4" << true;
    QTest::newRow("Yes button") << true << "YesButton" << true;
    QTest::newRow("Esc") << true << "Esc" << false;
    QTest::newRow("No button") << true << "NoButton" << false;
    QTest::newRow("close box") << true << "close box" << false;
    // The Yes button comes first in the tab order, so Enter confirms when it is shown.
    QTest::newRow("Enter") << true << "Enter" << true;
    QTest::newRow("Enter with Yes hidden") << false << "Enter" << false;
}

void TestDialogs::confirmWarning() {
    QFETCH(bool, showYes);
    QFETCH(QString, how);
    QFETCH(bool, expected);
    ModalScript script;
    script.expect<TWarningForm>([&](TWarningForm& f) {
        QCOMPARE(f.windowTitle(), QStringLiteral("警告信息"));
        QCOMPARE(f.msg->text(), QStringLiteral("還原後現有資料將被取代"));
        QCOMPARE(f.YesButton->isVisible(), showYes);
        QCOMPARE(f.YesButton->text(), QStringLiteral("是, 確認 F4"));
        // The button and the action carry their own texts, and each is pinned separately.
        QCOMPARE(f.YesAction->text(), QStringLiteral("是, 確定 F4"));
        // The No button is relabelled when it is the only way out.
        QCOMPARE(f.NoButton->text(), showYes ? QStringLiteral("不是, 取消 Esc") : QStringLiteral("關閉 Esc"));
        answer(f, how);
    });
    // The global qualifier reaches the dialog function, which this slot of the same name would
    // otherwise hide.
    QCOMPARE(::confirmWarning(QStringLiteral("還原後現有資料將被取代"), nullptr, showYes), expected);
}

void TestDialogs::inputString_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowEmpty");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes"); // else the key does nothing and Esc follows
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("result");
    const int f4 = Qt::Key_F4, enter = Qt::Key_Return, esc = Qt::Key_Escape;
    // A non-empty typed value replaces the field's text, and the key is pressed in the field; the
    // value returned is never trimmed, as the spaces kept here show.
    QTest::newRow("F4 keeps text untrimmed") << " 甲 " << false << "" << f4 << true << true << " 甲 ";
    QTest::newRow("Enter takes typed text") << "" << false << "ab" << enter << true << true << "ab";
    QTest::newRow("Esc leaves text unchanged") << "old" << false << "x" << esc << true << false << "old";
    // Without allowEmpty, a text of spaces stops F4 and Enter from closing, so Esc ends the
    // dialog, giving false and the text as it was.
    QTest::newRow("blank: F4 does nothing") << "  " << false << "" << f4 << false << false << "  ";
    QTest::newRow("blank: Enter does nothing") << "  " << false << "" << enter << false << false << "  ";
    QTest::newRow("blank allowed: F4 takes it") << "  " << true << "" << f4 << true << true << "  ";
    // allowEmpty lets F4 accept a text of spaces, while Enter still does nothing with it.
    QTest::newRow("blank allowed: Enter still does nothing") << "  " << true << "" << enter << false << false << "  ";
}

void TestDialogs::inputString() {
    QFETCH(QString, text);
    QFETCH(bool, allowEmpty);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(bool, closes);
    QFETCH(bool, expected);
    QFETCH(QString, result);

    ModalScript script;
    script.expect<TInputForm>([&](TInputForm& f) {
        QCOMPARE(f.windowTitle(), QStringLiteral("輸入字串"));
        QCOMPARE(f.msg->text(), QStringLiteral("報價單號碼:"));
        QCOMPARE(f.YesButton->text(), QStringLiteral("確定 F4"));
        QCOMPARE(f.NoButton->text(), QStringLiteral("取消 Esc"));
        // Focus starts in the field, so the key pressed below goes to it.
        QCOMPARE(f.focusWidget(), f.inputText);
        QCOMPARE(f.allowEmpty, allowEmpty);
        if (!typed.isEmpty()) {
            f.inputText->clear();
            QTest::keyClicks(f.inputText, typed);
        }
        pressKey(*f.inputText, key);
        QCOMPARE(f.isVisible(), !closes);
        // A key that did not close leaves the dialog open, so Esc ends it and inputString returns.
        if (!closes)
            pressKey(f, Qt::Key_Escape);
    });
    // value goes in as the starting text and comes back holding the result.
    QString value = text;
    // Qualified for the same reason as the confirmWarning call: the slot shares the function's
    // name.
    QCOMPARE(::inputString(QStringLiteral("報價單號碼:"), value, nullptr, allowEmpty), expected);
    QCOMPARE(value, result);
}

void TestDialogs::folderSelect() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // canonicalPath resolves symbolic links in the temporary path, so start has a single spelling
    // to compare with the dialog's label.
    const QString start = QDir(temp.path()).canonicalPath() + QStringLiteral("/備份");
    // mkpath creates start and its 2024 subfolder in one call.
    QVERIFY(QDir().mkpath(start + QStringLiteral("/2024")));
    const QString previous = QDir::currentPath();
    // The dialog opens at the current folder, so the test moves there and restores the previous
    // one at the end.
    QVERIFY(QDir::setCurrent(start));

    // One pass accepts with F4 and one rejects with Esc; the folder chosen inside must remain in
    // the label both times.
    for (const int key : {int(Qt::Key_F4), int(Qt::Key_Escape)}) {
        TFolderSelectForm form;
        ModalScript script;
        script.expect<TFolderSelectForm>([&](TFolderSelectForm& f) {
            QCOMPARE(f.windowTitle(), QStringLiteral("資料"));
            QCOMPARE(f.saveButton->text(), QStringLiteral("確定 F4"));
            QCOMPARE(f.saveButton->toolTip(), QStringLiteral("確定"));
            QCOMPARE(f.exitButton->text(), QStringLiteral("取消 Esc"));
            QCOMPARE(f.exitButton->toolTip(), QStringLiteral("取消"));
            QCOMPARE(f.helpAction->text(), QStringLiteral("說明 F1"));

            // Starts at the current folder, selected and opened.
            auto* model = qobject_cast<QFileSystemModel*>(f.DirectoryListBox1->model());
            QVERIFY(model);
            const QModelIndex here = model->index(start);
            QCOMPARE(f.DirectoryListBox1->currentIndex(), here);
            QVERIFY(f.DirectoryListBox1->isExpanded(here));
            QCOMPARE(f.folder->text(), start);

            // The label follows the selection.
            f.DirectoryListBox1->setCurrentIndex(model->index(start + QStringLiteral("/2024")));
            QCOMPARE(f.folder->text(), start + QStringLiteral("/2024"));
            // Selecting the root shows '/' in the label.
            f.DirectoryListBox1->setCurrentIndex(model->index(QStringLiteral("/")));
            QCOMPARE(f.folder->text(), QStringLiteral("/"));
            // setFolder moves the selection back from the root to the subfolder, so the label
            // checked after the dialog closes holds that subfolder.
            f.setFolder(start + QStringLiteral("/2024"));

            pressKey(f, Qt::Key_F1);
            QVERIFY(f.isVisible()); // no help page for this dialog
            // F4 or Esc, depending on the pass, ends the execModal call below.
            pressKey(f, key);
        });
        const int result = execModal(form);
        // F4 accepts and Esc rejects, yet the label keeps the subfolder either way, so Esc does
        // not restore the starting folder.
        QCOMPARE(result, key == Qt::Key_F4 ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(form.folder->text(), start + QStringLiteral("/2024"));
    }
    QDir::setCurrent(previous);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
