// The e-mail window on a real data file: its defaults stored at the first
// opening, the settings written at every close (and refused when the port or
// the pause is not a whole number in range), the attachment list and the
// presets.
#include "mail/emailform.h"

#include "core/db/schema.h"
#include "core/startfolder.h"
#include "gui/dialogs.h"
#include "support/modalscript.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every stored field of the window, as the user sees it, for comparing
// openings: "field=value" lines.
QString shownFields(const TEmailForm& f) {
    QStringList attachments;
    // The current attachment is shown in brackets, so comparing two openings also compares which
    // row is selected.
    for (int i = 0; i < f.attachmentList->count(); ++i)
        attachments << (i == f.attachmentList->currentRow()
                            ? QLatin1Char('[') + f.attachmentList->item(i)->text() + QLatin1Char(']')
                            : f.attachmentList->item(i)->text());
    // Joined with newlines, so a body of several lines continues over several lines after "body=",
    // as the expected strings spell out.
    return QStringList{QStringLiteral("smtpServer=") + f.smtpServer->text(),
                       QStringLiteral("port=") + f.port->text(),
                       QStringLiteral("username=") + f.username->text(),
                       QStringLiteral("password=") + f.password->text(),
                       QStringLiteral("delay=") + f.delay->text(),
                       QStringLiteral("dns=") + f.dns->text(),
                       QStringLiteral("allowPlain=") +
                           (f.allowPlain->isChecked() ? QLatin1String("on") : QLatin1String("off")),
                       QStringLiteral("mailFrom=") + f.mailFrom->text(),
                       QStringLiteral("subject=") + f.subject->text(),
                       QStringLiteral("attachments=") + attachments.join(QLatin1Char(',')),
                       QStringLiteral("greetingHead=") + f.greetingHead->text(),
                       QStringLiteral("greetingTail=") + f.greetingTail->text(),
                       QStringLiteral("html=") + (f.html->isChecked() ? QLatin1String("on") : QLatin1String("off")),
                       QStringLiteral("body=") + f.body->toPlainText()}
        .join(QLatin1Char('\n'));
}

// Counts through SQL directly; callers pass only fixed table names.
int count(const QString& table) {
    return int(mainDatabase.queryInt(QStringLiteral("select count(*) from ") + table));
}

// Expects exactly one MailSetup record; any other count only prints a warning and the cursor's
// record is returned as it is, so the comparison that follows is what fails.
MailSetup storedSetup() {
    dbCursor<MailSetup> cursor;
    if (cursor.select() != 1)
        qWarning("MailSetup holds %d records", cursor.getNumberOfRecords());
    return cursor.record;
}

// The presets in table order: "name:subject,...".
QString storedPresets() {
    // Gives an empty string for an empty table, because next() is only called after select() has
    // found records.
    QStringList out;
    dbCursor<Mail> cursor;
    if (cursor.select() > 0) {
        do {
            out << cursor->name + QLatin1Char(':') + cursor->subject;
        } while (cursor.next());
    }
    return out.join(QLatin1Char(','));
}

// The current entry is shown in brackets; with currentIndex -1 none is bracketed, which is how the
// tests show that no preset is selected.
QString listed(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << (i == box->currentIndex() ? QLatin1Char('[') + box->itemText(i) + QLatin1Char(']') : box->itemText(i));
    return out.join(QLatin1Char(','));
}

// Checks the prompt and the proposed text, replaces it with typed and confirms with F4; the tests
// expect an empty proposal when a preset is added and the current name when one is changed.
void answerInput(ModalScript& script, const QString& prompt, const QString& proposed, const QString& typed) {
    script.expect<TInputForm>([=](TInputForm& f) {
        QCOMPARE(f.msg->text(), prompt);
        QCOMPARE(f.inputText->text(), proposed);
        f.inputText->setText(typed);
        pressKey(f, Qt::Key_F4);
    });
}

// F4 answers yes and Escape answers no.
void answerQuestion(ModalScript& script, const QString& question, bool yes) {
    script.expect<TYesNoForm>([=](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), question);
        pressKey(f, yes ? Qt::Key_F4 : Qt::Key_Escape);
    });
}

// For a message with no choice to make: after the text is checked, F4 closes it.
void expectInfo(ModalScript& script, const QString& message) {
    script.expect<TYesNoForm>([message](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), message);
        pressKey(f, Qt::Key_F4);
    });
}

} // namespace

class TestEmailForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstOpeningStoresDefaults();
    void everyCloseStoresSettings_data();
    void everyCloseStoresSettings();
    void badNumbersKeepWindowOpen_data();
    void badNumbersKeepWindowOpen();
    void fullWidthNumbers_data();
    void fullWidthNumbers();
    void settingsSurviveTheOpener_data();
    void settingsSurviveTheOpener();
    void attachments();
    void presetsBoundToTheirRecords();
    void changePreset();
    void deletePreset();
    void help();

private:
    std::unique_ptr<TestDataFile> data_;
    std::unique_ptr<ScopedKeyring> keyring_;
};

// The keyring is made before the data file and reset after it in cleanup(), so the data file is
// always closed while the test keyring is still in place.
void TestEmailForm::init() {
    keyring_ = std::make_unique<ScopedKeyring>();
    data_ = std::make_unique<TestDataFile>();
    QVERIFY(data_->isOpen());
}

void TestEmailForm::cleanup() {
    data_.reset();
    keyring_.reset();
}

// Starts from an empty MailSetup table; constructing the form is enough to write the single
// default record, before any close.
void TestEmailForm::firstOpeningStoresDefaults() {
    QCOMPARE(count(QStringLiteral("MailSetup")), 0);
    QString first;
    {
        TEmailForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("電郵"));
        QCOMPARE(form.serverGroup->title(), QStringLiteral("伺服器設定"));
        // All six server fields must sit inside the server group box.
        for (QWidget* w : std::initializer_list<QWidget*>{form.smtpServer, form.port, form.username, form.password,
                                                          form.delay, form.dns})
            QCOMPARE(w->parentWidget(), form.serverGroup);
        QCOMPARE(form.password->echoMode(), QLineEdit::Password);
        // -1: no preset is selected when the window opens.
        QCOMPARE(form.mailSetting->currentIndex(), -1);
        QCOMPARE(form.mailTo->text(), QString());
        first = shownFields(form);
        QCOMPARE(first, QStringLiteral("smtpServer=\nport=25\nusername=\npassword=\ndelay=0\ndns=\nallowPlain=off\n"
                                       "mailFrom=請輸入你的電郵\nsubject=這是主旨\nattachments=\n"
                                       "greetingHead=親愛的\ngreetingTail=你好,\nhtml=off\nbody=這是一個測試信件."));
        QCOMPARE(count(QStringLiteral("MailSetup")), 1);
        const MailSetup stored = storedSetup();
        QCOMPARE(stored.port, std::int16_t(25));
        QCOMPARE(stored.sender, QStringLiteral("請輸入你的電郵"));
        QCOMPARE(stored.greetingTail, QStringLiteral("你好,"));
    }
    // Stored for good at once: a roll back of the program keeps it.
    mainDatabase.rollback();
    // A second form after the rollback shows the same fields, and the table still holds only one
    // record.
    TEmailForm second;
    QCOMPARE(shownFields(second), first);
    QCOMPARE(count(QStringLiteral("MailSetup")), 1);
}

// "退出", Esc and the close box all store the fields; a port above 32767
// comes back as it was typed.
void TestEmailForm::everyCloseStoresSettings_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("退出") << "button";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("close box") << "close";
}

// The fields are filled before the dialog is shown, and each close route must store every field
// except the recipient and the name.
void TestEmailForm::everyCloseStoresSettings() {
    QFETCH(QString, how);
    QString changed;
    {
        TEmailForm form;
        form.mailTo->setText(QStringLiteral("chan@test.example"));
        form.attention->setText(QStringLiteral("陳大文"));
        form.smtpServer->setText(QStringLiteral("smtp.test.example"));
        // The surrounding blanks are dropped, as the reopened form's "port=40000" shows.
        form.port->setText(QStringLiteral(" 40000 "));
        form.username->setText(QStringLiteral("office"));
        form.password->setText(QStringLiteral("p@ss 字"));
        // 32767 is the top of the accepted range for the pause and is stored as it is.
        form.delay->setText(QStringLiteral("32767"));
        form.dns->setText(QStringLiteral("127.0.0.1:5353"));
        form.allowPlain->setChecked(true);
        form.mailFrom->setText(QStringLiteral("王先生 <wong@office.example>"));
        form.subject->setText(QStringLiteral("報價單 Q-1"));
        form.greetingHead->setText(QStringLiteral("致"));
        form.greetingTail->setText(QStringLiteral("先生:"));
        form.html->setChecked(true);
        form.body->setPlainText(QStringLiteral("第一行\n第二行"));
        // Paths with a blank and non-ASCII characters, with the second row made current, to show
        // that the selection is restored on reopening.
        form.attachmentList->addItems({QStringLiteral("/tmp/a.pdf"), QStringLiteral("/tmp/價目 表.xlsx")});
        form.attachmentList->setCurrentRow(1);
        // Shown as a dialog so that the button, Esc and close() each act on a visible window.
        showAsModal(form);
        if (how == QLatin1String("button"))
            form.cCancel->click();
        else if (how == QLatin1String("escape"))
            pressKey(form, Qt::Key_Escape);
        else
            form.close();
        // Every close route hides the window and ends it as Rejected.
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Rejected));
    }
    const MailSetup stored = storedSetup();
    QCOMPARE(stored.smtpServer, QStringLiteral("smtp.test.example"));
    // Line breaks in the body and between attachments are stored as CRLF and read back as the
    // form's own line breaks.
    QCOMPARE(stored.body, QStringLiteral("第一行\r\n第二行"));
    QCOMPARE(stored.attachment, QStringLiteral("/tmp/a.pdf\r\n/tmp/價目 表.xlsx"));
    QCOMPARE(stored.delay, std::int16_t(32767));
    QVERIFY(stored.html);
    QVERIFY(stored.allowPlain);
    // The password went to the keyring, under the data file's name.
    QCOMPARE(stored.password, QString());
    // Exactly one keyring entry, whose key is the data file's path followed by
    // "#MailSetup.password".
    QCOMPARE((*keyring_)->entries,
             (std::map<QString, QString>{
                 {data_->dataFile() + QStringLiteral("#MailSetup.password"), QStringLiteral("p@ss 字")}}));

    TEmailForm again;
    QCOMPARE(shownFields(again), QStringLiteral("smtpServer=smtp.test.example\nport=40000\nusername=office\n"
                                                "password=p@ss 字\ndelay=32767\ndns=127.0.0.1:5353\nallowPlain=on\n"
                                                "mailFrom=王先生 <wong@office.example>\nsubject=報價單 Q-1\n"
                                                "attachments=[/tmp/a.pdf],/tmp/價目 表.xlsx\ngreetingHead=致\n"
                                                "greetingTail=先生:\nhtml=on\nbody=第一行\n第二行"));
    // Recipient and name belong to one message and are not kept.
    QCOMPARE(again.mailTo->text(), QString());
    QCOMPARE(again.attention->text(), QString());
}

// Each row spoils one field and leaves the other valid, so the message must name that field: port
// 0, 65536, -25, empty or "25x"; pause 1.5, 40000 or -1.
void TestEmailForm::badNumbersKeepWindowOpen_data() {
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("delayText");
    QTest::addColumn<QString>("field");
    QTest::newRow("port with a letter") << "25x"
                                        << "0"
                                        << "port";
    QTest::newRow("port empty") << ""
                                << "0"
                                << "port";
    QTest::newRow("port 0") << "0"
                            << "0"
                            << "port";
    QTest::newRow("port 65536") << "65536"
                                << "0"
                                << "port";
    QTest::newRow("port negative") << "-25"
                                   << "0"
                                   << "port";
    QTest::newRow("delay with a point") << "25"
                                        << "1.5"
                                        << "delay";
    QTest::newRow("delay beyond 16 bits") << "25"
                                          << "40000"
                                          << "delay";
    QTest::newRow("delay negative") << "25"
                                    << "-1"
                                    << "delay";
}

// A changed subject makes 退出 ask first; after Yes the check fails, the window stays open with the
// bad field focused and its whole text selected, and nothing is written.
void TestEmailForm::badNumbersKeepWindowOpen() {
    QFETCH(QString, portText);
    QFETCH(QString, delayText);
    QFETCH(QString, field);
    ModalScript script;
    // 退出 after a change asks first; the settings are checked as it closes.
    answerQuestion(script, QStringLiteral("放棄更改?"), true);
    // The message chosen by the field that the row spoils.
    expectInfo(script, field == QLatin1String("port") ? QStringLiteral("Port 必須是 1 至 65535 的整數.")
                                                      : QStringLiteral("傳送停頓秒鐘必須是 0 至 32767 的整數."));
    TEmailForm form;
    showAsModal(form);
    form.subject->setText(QStringLiteral("changed"));
    form.port->setText(portText);
    form.delay->setText(delayText);
    form.cCancel->click();
    QVERIFY(script.verifyDone());
    QVERIFY(form.isVisible());
    QLineEdit* edit = field == QLatin1String("port") ? form.port : form.delay;
    QCOMPARE(form.focusWidget(), edit);
    QCOMPARE(edit->selectedText(), edit->text());
    QCOMPARE(storedSetup().subject, QStringLiteral("這是主旨")); // nothing stored

    // Once the value is in range, a second 退出 asks again and the close stores everything,
    // including the earlier change to the subject.
    edit->setText(field == QLatin1String("port") ? QStringLiteral("587") : QStringLiteral("100"));
    answerQuestion(script, QStringLiteral("放棄更改?"), true);
    form.cCancel->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(storedSetup().subject, QStringLiteral("changed"));
}

// Port and pause typed with a Chinese input method: full-width digits (the
// whole range, ０ to ９) and blanks read as plain ones.
void TestEmailForm::fullWidthNumbers_data() {
    QTest::addColumn<QString>("portText");
    QTest::addColumn<QString>("delayText");
    QTest::addColumn<int>("portValue");
    QTest::addColumn<int>("delayValue");
    QTest::newRow("０ and ９") << "\uFF19\uFF10"
                               << "\uFF10" << 90 << 0;
    QTest::newRow("every digit") << "\uFF11\uFF12\uFF13\uFF14\uFF15"
                                 << "\uFF16\uFF17\uFF18\uFF19" << 12345 << 6789;
    QTest::newRow("full-width blanks, mixed digits") << "\u3000\uFF15"
                                                        "87\u3000"
                                                     << " 1\uFF10\uFF10 " << 587 << 100;
}

// An empty script: any dialog during the close would be unexpected and fail verifyDone().
void TestEmailForm::fullWidthNumbers() {
    QFETCH(QString, portText);
    QFETCH(QString, delayText);
    QFETCH(int, portValue);
    QFETCH(int, delayValue);
    {
        TEmailForm form;
        showAsModal(form);
        form.port->setText(portText);
        form.delay->setText(delayText);
        ModalScript script; // no complaint
        form.cCancel->click();
        QVERIFY(script.verifyDone());
        QVERIFY(!form.isVisible());
    }
    // Read from the stored record after the form is gone, so the converted values are the ones
    // that were written.
    QCOMPARE(storedSetup().port, std::int16_t(portValue));
    QCOMPARE(storedSetup().delay, std::int16_t(delayValue));
}

// The settings and the presets are the user's, not part of the record the
// opener edits: the window commits them itself, and the opener's pending
// changes stay pending, whether the opener then saves or cancels.
void TestEmailForm::settingsSurviveTheOpener_data() {
    QTest::addColumn<bool>("openerSaves");
    QTest::newRow("opener cancelled") << false;
    QTest::newRow("opener saved") << true;
}

// The category is committed first, so the rename is a pending change to an existing record; the
// customer is a pending insert.
void TestEmailForm::settingsSurviveTheOpener() {
    QFETCH(bool, openerSaves);
    const auto category = insert(CustomerCategory{QStringLiteral("舊客"), 1});
    mainDatabase.commit();
    // The opener's pending changes: a renamed category, a new customer.
    {
        dbCursor<CustomerCategory> c(dbCursorForUpdate);
        c.at(category);
        c->name = QStringLiteral("熟客");
        c.update();
        Customer customer;
        customer.name = QStringLiteral("陳記工程");
        customer.category = category;
        insert(customer);
    }
    {
        TEmailForm form;
        showAsModal(form);
        form.port->setText(QStringLiteral("587"));
        form.username->setText(QStringLiteral("office"));
        form.dns->setText(QStringLiteral("8.8.8.8"));
        form.subject->setText(QStringLiteral("報價單"));
        ModalScript script;
        answerInput(script, QStringLiteral("輸入預設名稱:"), QString(), QStringLiteral("報價"));
        // Adds the preset 報價 with the current subject, 報價單.
        form.insertCategory->click();
        answerQuestion(script, QStringLiteral("放棄更改?"), true); // the changed subject given up
        form.cCancel->click();
        QVERIFY(script.verifyDone());
    }
    // The opener still sees its own changes.
    QVERIFY(mainDatabase.inTransaction());
    dbCursor<CustomerCategory> check;
    check.at(category);
    QCOMPARE(check->name, QStringLiteral("熟客"));
    QCOMPARE(count(QStringLiteral("Customer")), 1);

    if (openerSaves)
        mainDatabase.commit();
    else
        mainDatabase.rollback();
    // Reopening reads only what reached the file, which separates what was committed from what was
    // pending.
    QVERIFY(data_->reopen());
    const MailSetup stored = storedSetup();
    QCOMPARE(stored.port, std::int16_t(587));
    QCOMPARE(stored.username, QStringLiteral("office"));
    QCOMPARE(stored.dns, QStringLiteral("8.8.8.8"));
    QCOMPARE(storedPresets(), QStringLiteral("報價:報價單"));
    check.at(category);
    // The category's name and the customer depend only on the opener's choice, while the settings
    // and the preset survive both.
    QCOMPARE(check->name, openerSaves ? QStringLiteral("熟客") : QStringLiteral("舊客"));
    QCOMPARE(count(QStringLiteral("Customer")), openerSaves ? 1 : 0);
}

// The chooser answers with a, then b, then an empty string, which stands for a cancelled choice.
void TestEmailForm::attachments() {
    ScopedFileChooser chooser;
    TEmailForm form;
    showAsModal(form);
    const QString a = data_->filePath(QStringLiteral("a.pdf"));
    const QString b = data_->filePath(QStringLiteral("報價 b.pdf"));
    chooser->openAnswers = {a, b, QString()};
    form.insertAttachment->click();
    form.insertAttachment->click();
    form.insertAttachment->click(); // cancelled: nothing added
    // Each click asks the chooser once, in open mode.
    QCOMPARE(chooser->calls.size(), 3);
    QCOMPARE(chooser->calls[0].kind, QStringLiteral("open"));
    QCOMPARE(form.attachmentList->count(), 2);
    QCOMPARE(form.attachmentList->item(1)->text(), b);
    // The first entry is selected after an add, not the new one.
    QCOMPARE(form.attachmentList->currentRow(), 0);

    {
        ModalScript script;
        // The question quotes the selected file, the first one after the adds; No keeps both
        // entries.
        answerQuestion(script, QStringLiteral("刪除檔案'") + a + QStringLiteral("'嗎?"), false);
        form.deleteAttachment->click();
        QVERIFY(script.verifyDone());
        QCOMPARE(form.attachmentList->count(), 2);
    }
    {
        ModalScript script;
        // b is selected by hand; after it is deleted the selection moves back to row 0.
        form.attachmentList->setCurrentRow(1);
        answerQuestion(script, QStringLiteral("刪除檔案'") + b + QStringLiteral("'嗎?"), true);
        form.deleteAttachment->click();
        QVERIFY(script.verifyDone());
        QCOMPARE(form.attachmentList->count(), 1);
        QCOMPARE(form.attachmentList->currentRow(), 0);
    }
    {
        ModalScript script;
        answerQuestion(script, QStringLiteral("刪除檔案'") + a + QStringLiteral("'嗎?"), true);
        form.deleteAttachment->click();
        QVERIFY(script.verifyDone());
        QCOMPARE(form.attachmentList->count(), 0);
        form.deleteAttachment->click(); // nothing selected: no question
    }
    form.cCancel->click();
    // The close stored an empty attachment field once every entry had been removed.
    QCOMPARE(storedSetup().attachment, QString());
}

// Two presets of one name: each list entry applies its own record; adding
// stores the current fields, selects the new entry and applies it.
void TestEmailForm::presetsBoundToTheirRecords() {
    {
        ModalScript script;
        TEmailForm form;
        showAsModal(form);
        form.subject->setText(QStringLiteral("第一"));
        form.body->setPlainText(QStringLiteral("甲\n乙"));
        form.html->setChecked(true);
        form.attachmentList->addItems({QStringLiteral("/x/1.pdf"), QStringLiteral("/x/2.pdf")});
        answerInput(script, QStringLiteral("輸入預設名稱:"), QString(), QStringLiteral("報價"));
        form.insertCategory->click();
        // The new preset is listed and made current.
        QCOMPARE(listed(form.mailSetting), QStringLiteral("[報價]"));

        form.subject->setText(QStringLiteral("第二"));
        form.body->setPlainText(QStringLiteral("丙"));
        form.html->setChecked(false);
        form.attachmentList->clear();
        answerInput(script, QStringLiteral("輸入預設名稱:"), QString(), QStringLiteral("報價"));
        form.insertCategory->click();
        QVERIFY(script.verifyDone());
        // A second preset of the same name is added at the end rather than replacing the first,
        // and the new entry becomes current.
        QCOMPARE(listed(form.mailSetting), QStringLiteral("報價,[報價]"));
        QCOMPARE(storedPresets(), QStringLiteral("報價:第一,報價:第二"));
        form.reject(); // closed without the question the changed message would ask
    }
    // Committed so that the presets are in the table for the second form.
    mainDatabase.commit();

    TEmailForm form;
    QCOMPARE(listed(form.mailSetting), QStringLiteral("報價,報價")); // none selected
    form.mailFrom->setText(QStringLiteral("me@office.example"));
    form.mailTo->setText(QStringLiteral("chan@test.example"));
    form.smtpServer->setText(QStringLiteral("smtp.office.example"));
    // activated is emitted by hand because setCurrentIndex() does not emit it, and the preset is
    // applied on activated.
    form.mailSetting->setCurrentIndex(0);
    emit form.mailSetting->activated(0);
    QCOMPARE(form.subject->text(), QStringLiteral("第一"));
    QCOMPARE(form.body->toPlainText(), QStringLiteral("甲\n乙"));
    QVERIFY(form.html->isChecked());
    QCOMPARE(form.attachmentList->count(), 2);
    // Applying a preset with attachments selects the first one.
    QCOMPARE(form.attachmentList->currentRow(), 0);
    form.mailSetting->setCurrentIndex(1);
    emit form.mailSetting->activated(1);
    QCOMPARE(form.subject->text(), QStringLiteral("第二"));
    QCOMPARE(form.body->toPlainText(), QStringLiteral("丙"));
    QVERIFY(!form.html->isChecked());
    QCOMPARE(form.attachmentList->count(), 0);
    // Sender, recipient and server stay as they were.
    QCOMPARE(form.mailFrom->text(), QStringLiteral("me@office.example"));
    QCOMPARE(form.mailTo->text(), QStringLiteral("chan@test.example"));
    QCOMPARE(form.smtpServer->text(), QStringLiteral("smtp.office.example"));
}

void TestEmailForm::changePreset() {
    // Two presets with the same subject 舊, so a change shows up in only one of them.
    for (const char* name : {"甲", "乙"}) {
        Mail m;
        m.name = QString::fromUtf8(name);
        m.subject = QStringLiteral("舊");
        insert(m);
    }
    TEmailForm form;
    showAsModal(form);
    form.updateCategory->click(); // nothing selected: no question
    // Selected without activated, so the fields keep their own values and the subject is changed
    // by hand.
    form.mailSetting->setCurrentIndex(1);
    form.subject->setText(QStringLiteral("新"));
    {
        ModalScript script; // No: nothing changes
        answerQuestion(script, QStringLiteral("儲存以上設定在 '乙' 嗎?"), false);
        form.updateCategory->click();
        QVERIFY(script.verifyDone());
    }
    {
        ModalScript script; // Cancel at the name: nothing changes
        answerQuestion(script, QStringLiteral("儲存以上設定在 '乙' 嗎?"), true);
        script.expectKey<TInputForm>(Qt::Key_Escape);
        form.updateCategory->click();
        QVERIFY(script.verifyDone());
    }
    // Neither No nor Escape at the name stored anything.
    QCOMPARE(storedPresets(), QStringLiteral("甲:舊,乙:舊"));
    {
        ModalScript script;
        answerQuestion(script, QStringLiteral("儲存以上設定在 '乙' 嗎?"), true);
        // The name prompt proposes the selected preset's name; typing 丁 renames it and stores the
        // current subject with it.
        answerInput(script, QStringLiteral("輸入預設名稱:"), QStringLiteral("乙"), QStringLiteral("丁"));
        form.updateCategory->click();
        QVERIFY(script.verifyDone());
    }
    QCOMPARE(storedPresets(), QStringLiteral("甲:舊,丁:新"));
    // The renamed entry keeps its place and stays current, and the fields are left as they were.
    QCOMPARE(listed(form.mailSetting), QStringLiteral("甲,[丁]"));
    QCOMPARE(form.subject->text(), QStringLiteral("新"));
    form.reject();
}

void TestEmailForm::deletePreset() {
    // Three presets whose subjects equal their names, so an applied preset can be told by its
    // subject.
    for (const char* name : {"甲", "乙", "丙"}) {
        Mail m;
        m.name = QString::fromUtf8(name);
        m.subject = QString::fromUtf8(name);
        insert(m);
    }
    TEmailForm form;
    showAsModal(form);
    form.deleteCategory->click(); // nothing selected: no question
    form.mailSetting->setCurrentIndex(1);
    emit form.mailSetting->activated(1);
    // Edited after applying 乙, to show that deleting the preset does not touch the fields.
    form.body->setPlainText(QStringLiteral("保留"));
    {
        ModalScript script;
        answerQuestion(script, QStringLiteral("刪除設定'乙'嗎?"), false);
        form.deleteCategory->click();
        QVERIFY(script.verifyDone());
        QCOMPARE(storedPresets(), QStringLiteral("甲:甲,乙:乙,丙:丙"));
    }
    {
        ModalScript script;
        answerQuestion(script, QStringLiteral("刪除設定'乙'嗎?"), true);
        form.deleteCategory->click();
        QVERIFY(script.verifyDone());
    }
    QCOMPARE(storedPresets(), QStringLiteral("甲:甲,丙:丙"));
    // 丙 now holds the deleted entry's place, at index 1.
    QCOMPARE(listed(form.mailSetting), QStringLiteral("甲,丙"));
    // The fields still hold what 乙 applied and what was typed.
    QCOMPARE(form.subject->text(), QStringLiteral("乙"));
    QCOMPARE(form.body->toPlainText(), QStringLiteral("保留"));
    // The entry now at the deleted one's place applies its own record.
    form.mailSetting->setCurrentIndex(1);
    emit form.mailSetting->activated(1);
    QCOMPARE(form.subject->text(), QStringLiteral("丙"));
    form.reject();
}

void TestEmailForm::help() {
    // The page must exist in the source tree; it is checked first so that a missing page fails
    // here with a clear message.
    QVERIFY(QFile::exists(QStringLiteral(ZQ_SOURCE_DIR "/help/email.htm")));
    ScopedShell shell;
    TEmailForm form;
    showAsModal(form);
    pressKey(form, Qt::Key_F1); // no page in the start folder: nothing opens
    QVERIFY(shell->opened.isEmpty());
    QVERIFY(QDir(data_->path()).mkpath(QStringLiteral("help")));
    // Copies the page into a help folder under the data folder, so the window can now find a page
    // to open.
    QVERIFY(QFile::copy(QStringLiteral(ZQ_SOURCE_DIR "/help/email.htm"),
                        data_->filePath(QStringLiteral("help/email.htm"))));
    pressKey(form, Qt::Key_F1);
    form.helpButton->click();
    const QString page = data_->filePath(QStringLiteral("help/email.htm"));
    // F1 and the help button each open the same page once.
    QCOMPARE(shell->opened, QStringList({page, page}));
    // Opening help leaves the window open.
    QVERIFY(form.isVisible());
    form.cCancel->click();
}

QTEST_MAIN(TestEmailForm)
#include "tst_emailform.moc"
