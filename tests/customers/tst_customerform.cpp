// The customer editor on a real data file: its fields and keys, the save
// checks, filling a record, the customer category maintenance with its
// commits and roll backs, and the web, mail and help buttons.
#include "customers/customerform.h"

#include "catalogue/categoryform.h"
#include "core/db/schema.h"
#include "gui/dialogs.h"
#include "mail/emailform.h"
#include "support/dialogsteps.h"
#include "support/modalscript.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Builds a category with the given name and position and inserts it, returning its reference; it
// does not commit, so init can insert all three and commit once.
dbReference<CustomerCategory> addCategory(const QString& name, int position) {
    CustomerCategory c;
    c.name = name;
    c.position = position;
    return insert(c);
}

// The categories in position order: "name=position,...".
QString categoryTable() {
    // Reads the stored table, not the form, so it shows what a commit or roll back left behind;
    // straight after init it gives "木工=1,水電=4,油漆=7".
    QStringList out;
    dbCursor<CustomerCategory> cursor;
    // The do-while reads the cursor before advancing, so it runs only when select found at least
    // one row; an empty table yields an empty string.
    if (cursor.select(QStringLiteral("order by position")) > 0) {
        do {
            out << QStringLiteral("%1=%2").arg(cursor->name).arg(cursor->position);
        } while (cursor.next());
    }
    return out.join(QLatin1Char(','));
}

// The list as shown, the selected entry in brackets: "木工,[水電],油漆".
QString shownList(const TCustomerForm& form) {
    // A currentIndex of -1 brackets no entry, so a form with nothing selected gives plain names,
    // as in "木工,水電,油漆".
    QStringList out;
    for (int i = 0; i < form.category->count(); ++i) {
        const QString text = form.category->itemText(i);
        out << (i == form.category->currentIndex() ? QLatin1Char('[') + text + QLatin1Char(']') : text);
    }
    return out.join(QLatin1Char(','));
}

// Every entry shows the name of the record it stands for, in position order.
void verifyListMatchesTable(TCustomerForm& form) {
    // Checks more than the text: selecting each entry and comparing selectedCategory's oid with
    // the cursor's proves each index reaches its own record. It leaves the last entry selected, so
    // callers compare the selection before calling it.
    dbCursor<CustomerCategory> cursor;
    const int n = cursor.select(QStringLiteral("order by position"));
    QCOMPARE(form.category->count(), n);
    for (int i = 0; i < n; ++i, cursor.next()) {
        QCOMPARE(form.category->itemText(i), cursor->name);
        form.category->setCurrentIndex(i);
        QCOMPARE(form.selectedCategory().getOid(), cursor.currentId().getOid());
    }
}

// Queues a handler for the next input dialog: it first checks the text the dialog proposes, then
// types the answer and confirms with F4, the key these tests use to accept a dialog.
void answerInput(ModalScript& script, const QString& proposed, const QString& typed) {
    script.expect<TInputForm>([proposed, typed](TInputForm& f) {
        QCOMPARE(f.inputText->text(), proposed);
        f.inputText->setText(typed);
        pressKey(f, Qt::Key_F4);
    });
}

} // namespace

// QTest runs each private slot as a test, calling init before and cleanup after each one, so every
// test gets its own data file, clock and three categories.
class TestCustomerForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void creation();
    void keys_data();
    void keys();
    void saveChecks_data();
    void saveChecks();
    void saveRefusesControlCharactersInAddress_data();
    void saveRefusesControlCharactersInAddress();
    void storeAndLoad();
    void categoryActions_data();
    void categoryActions();
    void actsOnShownRecordAfterReorder();
    void websiteButton_data();
    void websiteButton();
    void mailButton_data();
    void mailButton();
    void help();

private:
    // The data file opened for one test; the form reads and writes its categories and customers
    // through mainDatabase.
    std::unique_ptr<TestDataFile> data_;
    // Fixes the time the form sees, so dates and update stamps can be compared exactly.
    std::unique_ptr<ScopedClock> clock_;
    // Kept so tests can check which stored record an action reached, whatever position or list
    // index it has by then.
    dbReference<CustomerCategory> woodwork_, plumbing_, painting_;
};

void TestCustomerForm::init() {
    data_ = std::make_unique<TestDataFile>();
    QVERIFY(data_->isOpen());
    // 10:30:45 on 2024-03-15 is the stamp storeAndLoad expects in a saved record and the date
    // creation expects in lastUpdate.
    clock_ = std::make_unique<ScopedClock>(QDateTime(QDate(2024, 3, 15), QTime(10, 30, 45)));
    // Positions out of storage order, with a gap, as deletions leave them.
    plumbing_ = addCategory(QStringLiteral("水電"), 4);
    woodwork_ = addCategory(QStringLiteral("木工"), 1);
    painting_ = addCategory(QStringLiteral("油漆"), 7);
    // Committed so that the roll back in categoryActions returns to exactly these three rows, the
    // "start" table of its data.
    mainDatabase.commit();
}

void TestCustomerForm::cleanup() {
    clock_.reset();
    // Both are dropped after every test, so no test sees another's clock or records.
    data_.reset();
}

void TestCustomerForm::creation() {
    TCustomerForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("客戶表格"));
    QCOMPARE(shownList(form), QStringLiteral("木工,水電,油漆")); // position order, none selected
    QCOMPARE(form.website->text(), QStringLiteral("http://"));
    // The date picker starts on the fixed clock's date from init.
    QCOMPARE(form.lastUpdate->date(), QDate(2024, 3, 15));
    QVERIFY(!form.categoriesChanged);
    QCOMPARE(form.removed->text(), QStringLiteral("已被刪除"));
    QCOMPARE(form.websiteButton->toolTip(), QStringLiteral("到此客戶的網址"));

    // Each row ties an action to its button: both must carry the same caption, and the action
    // holds the shortcut.
    const QList<std::tuple<QAction*, QPushButton*, QString, int>> actions{
        {form.saveAction, form.uSave, QStringLiteral("儲存 F9"), Qt::Key_F9},
        {form.cancelAction, form.uCancel, QStringLiteral("取消 F12"), Qt::Key_F12},
        {form.helpAction, form.helpButton, QStringLiteral("說明 F1"), Qt::Key_F1}};
    for (const auto& [action, button, caption, key] : actions) {
        QCOMPARE(action->text(), caption);
        QCOMPARE(button->text(), caption);
        QCOMPARE(action->shortcut(), QKeySequence(key));
    }
    QCOMPARE(form.saveAction->toolTip(), QStringLiteral("儲存資料"));
    QCOMPARE(form.addCat->text(), QStringLiteral("加入類別"));
    QCOMPARE(form.editCat->text(), QStringLiteral("更改類別"));
    QCOMPARE(form.deleteCat->text(), QStringLiteral("刪除類別"));
    QCOMPARE(form.catPos->text(), QStringLiteral("類別位置"));

    QStringList labels;
    // Collects every label text so the check below only asks that each caption exists, in any
    // order.
    for (const QLabel* l : form.findChildren<QLabel*>())
        labels << l->text();
    for (const char* text : {"類別:", "客戶名稱:", "地址:", "電話:", "傳真:", "電郵:", "網址:", "備註欄:", "最近更改:"})
        QVERIFY2(labels.contains(QString::fromUtf8(text)), text);

    // Tab order, following the focus chain from the category list.
    const QList<QWidget*> expected{form.category,   form.name,       form.address,    form.telephone,
                                   form.fax,        form.email,      form.website,    form.remark,
                                   form.uSave,      form.uCancel,    form.removed,    form.addCat,
                                   form.editCat,    form.deleteCat,  form.mailButton, form.websiteButton,
                                   form.helpButton, form.lastUpdate, form.catPos};
    // Widgets not in the expected list, such as the labels, are skipped, so only the relative
    // order of the listed ones is compared.
    QList<QWidget*> chain;
    QWidget* w = form.category;
    do {
        if (expected.contains(w))
            chain << w;
        // The loop ends when the chain comes back round to the category list.
        w = w->nextInFocusChain();
    } while (w != form.category);
    QCOMPARE(chain, expected);
}

// Enter moves on in single-line fields and starts a line in the multi-line
// ones; it never closes the window. F12 cancels.
void TestCustomerForm::keys_data() {
    // Each row names a field and the widget that should hold the focus after Enter; address and
    // remark expect themselves, since there Enter inserts a line.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("next");
    QTest::newRow("category") << "category"
                              << "name";
    QTest::newRow("name") << "name"
                          << "address";
    QTest::newRow("telephone") << "telephone"
                               << "fax";
    QTest::newRow("fax") << "fax"
                         << "email";
    QTest::newRow("email") << "email"
                           << "website";
    QTest::newRow("website") << "website"
                             << "remark";
    QTest::newRow("address") << "address"
                             << "address";
    QTest::newRow("remark") << "remark"
                            << "remark";
}

void TestCustomerForm::keys() {
    QFETCH(QString, field);
    QFETCH(QString, next);
    TCustomerForm form;
    form.category->setCurrentIndex(0);
    form.name->setText(QStringLiteral("陳大文"));
    // Maps the names in the data rows to widgets; both Enter keys below look up the same entries.
    const QHash<QString, QWidget*> byName{
        {"category", form.category}, {"name", form.name},   {"address", form.address}, {"telephone", form.telephone},
        {"fax", form.fax},           {"email", form.email}, {"website", form.website}, {"remark", form.remark}};
    auto widget = [&byName](const QString& n) { return byName.value(n); };
    ModalScript script; // no dialog may open
    showAsModal(form);
    // The main Enter key and the keypad's, which carries the keypad modifier.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::NoModifier)},
                                         std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
        // The focus is set again for each key because the previous press moved it on.
        widget(field)->setFocus();
        auto* edit = qobject_cast<QPlainTextEdit*>(widget(field));
        // Cleared before each key so that afterwards the text is exactly one line break, whichever
        // Enter was pressed.
        if (edit)
            edit->clear();
        // Visibility is checked first: Enter must not accept or close the dialog.
        pressKey(*widget(field), key, modifiers);
        QVERIFY(form.isVisible());
        QCOMPARE(QApplication::focusWidget(), widget(next));
        if (edit)
            QCOMPARE(edit->toPlainText(), QStringLiteral("\n"));
    }

    // A line break typed in the address or the remark is a change to ask about.
    if (qobject_cast<QPlainTextEdit*>(widget(field)))
        expectQuestion(script, QStringLiteral("放棄更改?"), true);
    // F12 closes without saving; for the multi-line fields the question queued above is answered
    // Yes so the close goes through.
    pressKey(form, Qt::Key_F12);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
}

void TestCustomerForm::saveChecks_data() {
    // An index of -1 leaves no category selected.
    QTest::addColumn<int>("categoryIndex");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message"); // empty: the save goes through
    QTest::addColumn<QString>("focus");

    // The rows show the order of checks: with neither category nor name, the category message
    // comes first. Names made only of blanks (space, tab, U+3000, U+00A0, U+2003) count as empty,
    // while blanks before real text are accepted.
    QTest::newRow("no category") << -1 << "陳大文"
                                 << "類別錯誤"
                                 << "addCat";
    QTest::newRow("no category, no name: category first") << -1 << ""
                                                          << "類別錯誤"
                                                          << "addCat";
    QTest::newRow("empty name") << 1 << ""
                                << "名稱錯誤"
                                << "name";
    QTest::newRow("blanks and a tab") << 1 << "  \t "
                                      << "名稱錯誤"
                                      << "name";
    QTest::newRow("full-width blank") << 1 << "\u3000"
                                      << "名稱錯誤"
                                      << "name";
    QTest::newRow("no-break and full-width blanks") << 1 << "\u00a0\u3000 \u2003"
                                                    << "名稱錯誤"
                                                    << "name";
    QTest::newRow("leading blanks are fine") << 0 << "  陳"
                                             << ""
                                             << "";
    QTest::newRow("one letter, other fields empty") << 2 << "x"
                                                    << ""
                                                    << "";
}

void TestCustomerForm::saveChecks() {
    QFETCH(int, categoryIndex);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    TCustomerForm form;
    // setCurrentIndex(-1) clears the selection, which the first two rows rely on.
    form.category->setCurrentIndex(categoryIndex);
    form.name->setText(name);
    // The e-mail field is emptied so its own check cannot be the one that refuses.
    form.email->clear();
    showAsModal(form);
    // The focus starts on the address, so finding it on addCat or name afterwards shows the
    // refusal moved it.
    form.address->setFocus();
    {
        // The script lives only around the F9 press, so it answers just the message that press may
        // raise.
        ModalScript script;
        if (!message.isEmpty())
            expectInfo(script, message);
        pressKey(form, Qt::Key_F9);
    }
    // With no message expected, F9 must accept and close the form.
    if (message.isEmpty()) {
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        return;
    }
    QVERIFY(form.isVisible());
    // A category error sends the focus to the add-category button, a name error to the name field.
    QCOMPARE(form.focusWidget(), focus == QLatin1String("addCat") ? static_cast<QWidget*>(form.addCat) : form.name);
    // The refused form is still open, so it is closed here.
    form.reject();
}

// A line break inside the address would reach the mail server as a command:
// saving refuses it, naming it, with the focus on the address; blanks
// around the address (a pasted line break at its end) are dropped instead.
void TestCustomerForm::saveRefusesControlCharactersInAddress_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message"); // empty: the save goes through
    // The expected message quotes the address with each control character shown as a visible
    // symbol, so the user sees where it is.
    QTest::newRow("line break and a command")
        << "chan@example.com>\r\nRCPT TO:evil@evil.example"
        << "電郵地址不可含有換行或控制字元:\nchan@example.com>␍␊RCPT TO:evil@evil.example";
    QTest::newRow("escape character") << "chan@exa\u001bmple.com"
                                      << "電郵地址不可含有換行或控制字元:\nchan@exa␛mple.com";
    // A trailing CR LF counts as blanks around the address: it is trimmed, the save goes through,
    // and the field is left without it.
    QTest::newRow("line break at the end") << "chan@example.com\r\n"
                                           << "";
}

void TestCustomerForm::saveRefusesControlCharactersInAddress() {
    QFETCH(QString, email);
    QFETCH(QString, message);
    TCustomerForm form;
    // A valid category and a non-empty name leave the e-mail address as the only thing that can
    // refuse the save.
    form.category->setCurrentIndex(1);
    form.name->setText(QStringLiteral("陳記工程"));
    form.email->setText(email);
    showAsModal(form);
    // The focus starts on the name, so ending on the e-mail field shows the refusal moved it
    // there.
    form.name->setFocus();
    {
        ModalScript script;
        if (!message.isEmpty())
            expectInfo(script, message);
        pressKey(form, Qt::Key_F9);
        // Confirms the expected message really appeared, not just that no other one did.
        QVERIFY(script.verifyDone());
    }
    if (message.isEmpty()) {
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.email->text(), QStringLiteral("chan@example.com"));
        return;
    }
    QVERIFY(form.isVisible());
    QCOMPARE(form.focusWidget(), form.email);
    // On refusal the field keeps exactly what was typed; nothing is trimmed or lowered.
    QCOMPARE(form.email->text(), email);
    form.reject();
}

// Saving lowers the e-mail address in the field; storeCustomer fills the
// record as the fields stand (untrimmed, CR LF line breaks) and stamps the
// clock's time whatever the date picker shows; loadCustomer shows it again.
void TestCustomerForm::storeAndLoad() {
    // Declared outside the block so the record outlives the form that filled it.
    Customer stored;
    oid_t id = 0;
    {
        TCustomerForm form;
        form.category->setCurrentIndex(1); // 水電
        form.name->setText(QStringLiteral("  陳記工程  "));
        form.address->setPlainText(QStringLiteral("九龍旺角\n彌敦道 1 號"));
        form.telephone->setText(QStringLiteral("2345 6789"));
        form.email->setText(QStringLiteral("Info@ChanKee.COM.HK"));
        form.remark->setPlainText(QStringLiteral("月結\n\n"));
        form.removed->setChecked(true);
        // A date far from the clock's; the stored stamp checked below is the clock's 2024-03-15
        // 10:30:45, not this one.
        form.lastUpdate->setDate(QDate(2001, 1, 2));
        showAsModal(form);
        // An empty script: none of these saves may raise a message.
        ModalScript script;
        pressKey(form, Qt::Key_F9);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.email->text(), QStringLiteral("info@chankee.com.hk"));

        // Blanks around it (full-width ones too) are no part of an address.
        form.email->setText(QStringLiteral("\u3000 Info@ChanKee.COM.HK\t\u3000"));
        // Shown again because the accepted save above hid the form.
        showAsModal(form);
        pressKey(form, Qt::Key_F9);
        QCOMPARE(form.email->text(), QStringLiteral("info@chankee.com.hk"));

        // Unicode lower case, not only ASCII.
        form.email->setText(QStringLiteral("ÉCOLE@Example.COM"));
        showAsModal(form);
        pressKey(form, Qt::Key_F9);
        QCOMPARE(form.email->text(), QStringLiteral("école@example.com"));

        Customer record;
        QVERIFY(form.storeCustomer(record));
        // Only the oid is kept; the commit makes the record readable through the fresh cursor
        // below after the form is gone.
        id = insert(record).getOid();
        mainDatabase.commit();
    }
    dbCursor<Customer> cursor;
    QVERIFY(cursor.at(dbReference<Customer>(id)));
    stored = cursor.record;
    QCOMPARE(stored.category, plumbing_);
    QCOMPARE(stored.name, QStringLiteral("  陳記工程  "));
    // The "\n" typed in the address is stored as "\r\n".
    QCOMPARE(stored.address, QStringLiteral("九龍旺角\r\n彌敦道 1 號"));
    QCOMPARE(stored.telephone, QStringLiteral("2345 6789"));
    // The fax was never touched, so it is stored as a null string.
    QCOMPARE(stored.fax, QString());
    QCOMPARE(stored.email, QStringLiteral("école@example.com"));
    QCOMPARE(stored.website, QStringLiteral("http://")); // left as it started
    QCOMPARE(stored.remark, QStringLiteral("月結\r\n\r\n"));
    QVERIFY(stored.removed);
    QCOMPARE(stored.lastUpdate.toDateTime(), QDateTime(QDate(2024, 3, 15), QTime(10, 30, 45)));

    // Shown again a year later: the stored values, the stored date.
    clock_.reset();
    // The new clock, a year later, separates the stored date from the current one in the checks
    // below.
    clock_ = std::make_unique<ScopedClock>(QDateTime(QDate(2025, 6, 1), QTime(9, 0)));
    TCustomerForm again;
    again.loadCustomer(stored);
    // loadCustomer selects the entry of the stored category, 水電 at index 1.
    QCOMPARE(shownList(again), QStringLiteral("木工,[水電],油漆"));
    QCOMPARE(again.name->text(), stored.name);
    // Loading turns the stored "\r\n" back into "\n" for the editor.
    QCOMPARE(again.address->toPlainText(), QStringLiteral("九龍旺角\n彌敦道 1 號"));
    QCOMPARE(again.remark->toPlainText(), QStringLiteral("月結\n\n"));
    QCOMPARE(again.email->text(), stored.email);
    QCOMPARE(again.website->text(), stored.website);
    QVERIFY(again.removed->isChecked());
    // The picker shows the stored stamp's date, not the new clock's.
    QCOMPARE(again.lastUpdate->date(), QDate(2024, 3, 15));

    Customer rewritten = stored;
    QVERIFY(again.storeCustomer(rewritten));
    QCOMPARE(rewritten.address, stored.address); // line breaks survive a round trip unchanged
    // Storing again stamps the current clock, so 2024-03-15 10:30:45 becomes 2025-06-01 09:00.
    QCOMPARE(rewritten.lastUpdate.toDateTime(), QDateTime(QDate(2025, 6, 1), QTime(9, 0)));

    // A customer of a category no longer listed leaves the selection alone.
    Customer orphan = stored;
    orphan.category = dbReference<CustomerCategory>(9999);
    TCustomerForm third;
    // Index 2 is chosen first so the check below can tell that loading left it alone.
    third.category->setCurrentIndex(2);
    third.loadCustomer(orphan);
    QCOMPARE(third.category->currentIndex(), 2);
}

// Each case runs steps on a fresh editor (categories 木工=1, 水電=4, 油漆=7),
// answering the dialogs they open, then checks the list, that every entry
// stands for the record of its name, and what survives the roll back that the
// customer list does after Cancel.
//   pick N             select entry N
//   input OLD>NEW      the next input dialog proposes OLD; NEW is entered
//   cancelInput        the next input dialog is cancelled
//   info TEXT          the next message is TEXT
//   yes Q / no Q       the next question is Q, answered Yes / No
//   order R|keep       the ordering dialog: move row R down and save / cancel it
//   click BUTTON       addCat, editCat, deleteCat or catPos
//   customer N         a customer of entry N's category is stored (committed)
void TestCustomerForm::categoryActions_data() {
    // changed is the expected categoriesChanged flag; afterRollback is the stored table after the
    // roll back at the end of each case.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("afterRollback");

    // The table as init committed it; rows whose changes were only pending expect it back after
    // the roll back.
    const QString start = QStringLiteral("木工=1,水電=4,油漆=7");
    // A new category goes after the highest position: 7 + 1 = 8, so the gap left at 2 and 3 is not
    // filled.
    QTest::newRow("add commits and selects") << QStringList{"input >五金", "click addCat"} << "木工,水電,油漆,[五金]"
                                             << true << "木工=1,水電=4,油漆=7,五金=8";
    QTest::newRow("add cancelled") << QStringList{"pick 1", "cancelInput", "click addCat"} << "木工,[水電],油漆"
                                   << false << start;
    // The clash rolls back the pending rename: 電器 shows as 水電 again, yet changed stays true from
    // the rename.
    QTest::newRow("add of an existing name rolls back pending changes")
        << QStringList{"pick 1",      "input 水電>電器",      "click editCat",
                       "input >木工", "info 類別名稱已存在.", "click addCat"}
        << "木工,[水電],油漆" << true << start;
    QTest::newRow("add of an existing name brings back a pending deletion")
        << QStringList{"pick 2",      "yes 刪除這個類別?",    "click deleteCat",
                       "input >水電", "info 類別名稱已存在.", "click addCat"}
        << "[木工],水電,油漆" << true << start;
    // The rename made before the add is committed with it, so 木作 survives the roll back.
    QTest::newRow("add after a rename commits the rename")
        << QStringList{"pick 0", "input 木工>木作", "click editCat", "input >五金", "click addCat"}
        << "木作,水電,油漆,[五金]" << true << "木作=1,水電=4,油漆=7,五金=8";
    QTest::newRow("name with a quote") << QStringList{"input >O'Brien's", "click addCat"}
                                       << "木工,水電,油漆,[O'Brien's]" << true << "木工=1,水電=4,油漆=7,O'Brien's=8";

    // A pending rename shows in the list but is gone after the roll back.
    QTest::newRow("rename is pending") << QStringList{"pick 1", "input 水電>電器", "click editCat"}
                                       << "木工,[電器],油漆" << true << start;
    // Confirming the same name still sets changed.
    QTest::newRow("rename to its own name")
        << QStringList{"pick 2", "input 油漆>油漆", "click editCat"} << "木工,水電,[油漆]" << true << start;
    // After the clash message the dialog opens again proposing the rejected name, here 木工.
    QTest::newRow("rename to a taken name asks again")
        << QStringList{"pick 2", "input 油漆>木工", "info 這類別已存在.", "input 木工>塗料", "click editCat"}
        << "木工,水電,[塗料]" << true << start;
    QTest::newRow("rename cancelled") << QStringList{"pick 2", "cancelInput", "click editCat"} << "木工,水電,[油漆]"
                                      << false << start;
    QTest::newRow("rename without a selection")
        << QStringList{"info 請先選擇要更改的類別.", "click editCat"} << "木工,水電,油漆" << false << start;

    // Deleting 油漆 moves the selection to the first remaining entry, giving "[木工],水電".
    QTest::newRow("delete is pending") << QStringList{"pick 2", "yes 刪除這個類別?", "click deleteCat"} << "[木工],水電"
                                       << true << start;
    QTest::newRow("delete declined") << QStringList{"pick 1", "no 刪除這個類別?", "click deleteCat"}
                                     << "木工,[水電],油漆" << false << start;
    // The customer step commits a 水電 customer first; the delete is refused, nothing changes and
    // changed stays false.
    QTest::newRow("delete of a category in use") << QStringList{"customer 1", "pick 1", "yes 刪除這個類別?",
                                                                "info 還有客戶使用這類別, 不能刪除.", "click deleteCat"}
                                                 << "木工,[水電],油漆" << false << start;
    QTest::newRow("delete without a selection")
        << QStringList{"info 請先選擇要刪除的類別.", "click deleteCat"} << "木工,水電,油漆" << false << start;
    // Each delete leaves the selection on the first entry, so picking 0 once and deleting three
    // times empties the list.
    QTest::newRow("delete of the last category")
        << QStringList{"pick 0",          "yes 刪除這個類別?", "click deleteCat", "yes 刪除這個類別?",
                       "click deleteCat", "yes 刪除這個類別?", "click deleteCat"}
        << "" << true << start;

    // Moving 木工 down and saving renumbers the positions 1 to 3 and commits them, so they survive
    // the roll back.
    QTest::newRow("reorder commits and keeps the selection")
        << QStringList{"pick 0", "order 0", "click catPos"} << "水電,[木工],油漆" << true << "水電=1,木工=2,油漆=3";
    // Cancelling the ordering dialog still commits the pending rename, while the positions stay 1,
    // 4 and 7.
    QTest::newRow("reorder cancelled still commits pending changes")
        << QStringList{"pick 1", "input 水電>電器", "click editCat", "order keep", "click catPos"} << "木工,[電器],油漆"
        << true << "木工=1,電器=4,油漆=7";
    // With one category left no ordering dialog opens: there is no order step, and the click must
    // leave no handler waiting.
    QTest::newRow("reorder with one category does nothing")
        << QStringList{"pick 0",          "yes 刪除這個類別?", "click deleteCat", "yes 刪除這個類別?",
                       "click deleteCat", "click catPos"}
        << "[油漆]" << true << start;
}

void TestCustomerForm::categoryActions() {
    QFETCH(QStringList, steps);
    QFETCH(QString, shown);
    QFETCH(bool, changed);
    QFETCH(QString, afterRollback);

    TCustomerForm form;
    ModalScript script;
    for (const QString& step : steps) {
        // section(' ', 1) keeps everything after the first space, so "info 還有客戶使用這類別, 不能刪除." keeps
        // ", 不能刪除." in its argument.
        const QString arg = step.section(QLatin1Char(' '), 1);
        if (step.startsWith(QLatin1String("pick "))) {
            form.category->setCurrentIndex(arg.toInt());
        } else if (step.startsWith(QLatin1String("input "))) {
            // "水電>電器" gives the proposal "水電" and the answer "電器"; ">五金" expects a dialog that
            // proposes nothing.
            answerInput(script, arg.section(QLatin1Char('>'), 0, 0), arg.section(QLatin1Char('>'), 1));
        } else if (step == QLatin1String("cancelInput")) {
            script.expectKey<TInputForm>(Qt::Key_Escape);
        } else if (step.startsWith(QLatin1String("info "))) {
            expectInfo(script, arg);
        } else if (step.startsWith(QLatin1String("yes ")) || step.startsWith(QLatin1String("no "))) {
            const bool yes = step.startsWith(QLatin1String("yes "));
            // Yes is F4 and No is Escape.
            script.expect<TYesNoForm>([arg, yes](TYesNoForm& f) {
                QCOMPARE(f.msg->text(), arg);
                pressKey(f, yes ? Qt::Key_F4 : Qt::Key_Escape);
            });
        } else if (step.startsWith(QLatin1String("order "))) {
            // form is captured by reference because the handler runs while the dialog is open and
            // compares against the list at that moment.
            script.expect<TCategoryForm>([arg, &form](TCategoryForm& f) {
                // The dialog lists what the list shows, pending changes included.
                QStringList listed;
                for (int i = 0; i < form.category->count(); ++i)
                    listed << form.category->itemText(i);
                QCOMPARE(f.orderedNames(), listed);
                if (arg == QLatin1String("keep")) {
                    pressKey(f, Qt::Key_F12);
                    return;
                }
                // Grid rows run one ahead of list entries: list entry 0 is grid row 1, as row 3
                // for 油漆 in actsOnShownRecordAfterReorder also shows.
                f.grid->selectRow(arg.toInt() + 1);
                f.moveDownClick();
                // F8 saves the new order; the "keep" branch above leaves it with F12.
                pressKey(f, Qt::Key_F8);
            });
        } else if (step.startsWith(QLatin1String("customer "))) {
            // The entry is selected only so that storeCustomer fills in its category; the commit
            // makes the customer count for the delete check.
            form.category->setCurrentIndex(arg.toInt());
            Customer c;
            c.name = QStringLiteral("客戶");
            QVERIFY(form.storeCustomer(c));
            insert(c);
            mainDatabase.commit();
            // The selection is cleared so the next pick step alone decides what is selected.
            form.category->setCurrentIndex(-1);
        } else if (step.startsWith(QLatin1String("click "))) {
            const QHash<QString, QPushButton*> buttons{{"addCat", form.addCat},
                                                       {"editCat", form.editCat},
                                                       {"deleteCat", form.deleteCat},
                                                       {"catPos", form.catPos}};
            // An unknown button name fails with the step as the message.
            QVERIFY2(buttons.contains(arg), qPrintable(step));
            buttons[arg]->click();
            // Every dialog handler queued before this click must have been used by it, so no
            // expectation leaks into a later step.
            QCOMPARE(script.pending(), 0);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
    QVERIFY(script.verifyDone());
    QCOMPARE(shownList(form), shown);
    QCOMPARE(form.categoriesChanged, changed);
    // Runs after the shown-list check because it changes the selection.
    verifyListMatchesTable(form);

    mainDatabase.rollback(); // what the customer list does after Cancel
    // Compares the stored table after the roll back with what the row expects to have been
    // committed.
    QCOMPARE(categoryTable(), afterRollback);
}

// After a reorder the entries map to the records by their new positions:
// rename, delete and a saved customer all reach the record whose name is shown.
void TestCustomerForm::actsOnShownRecordAfterReorder() {
    TCustomerForm form;
    ModalScript script;
    script.expect<TCategoryForm>([](TCategoryForm& f) {
        // Grid row 3 is list entry 2, 油漆; two moves up put it first.
        f.grid->selectRow(3); // 油漆 to the top
        f.moveUpClick();
        f.moveUpClick();
        pressKey(f, Qt::Key_F8);
    });
    form.catPos->click();
    // No brackets: the reorder leaves nothing selected here.
    QCOMPARE(shownList(form), QStringLiteral("油漆,木工,水電"));

    form.category->setCurrentIndex(0);
    answerInput(script, QStringLiteral("油漆"), QStringLiteral("塗料"));
    form.editCat->click();
    dbCursor<CustomerCategory> cursor;
    // The rename reached painting_, now at index 0, and not woodwork_, which sat at index 0 before
    // the reorder.
    QCOMPARE(cursor.at(painting_)->name, QStringLiteral("塗料"));
    QCOMPARE(cursor.at(woodwork_)->name, QStringLiteral("木工"));

    form.category->setCurrentIndex(1);
    // F4 answers Yes to the delete question.
    script.expectKey<TYesNoForm>(Qt::Key_F4);
    form.deleteCat->click();
    zelvoCursor<CustomerCategory> check;
    // The delete removed woodwork_, now at index 1, and kept plumbing_.
    QVERIFY(!check.at(woodwork_));
    QVERIFY(check.at(plumbing_));
    // After the delete the selection moves to the first entry.
    QCOMPARE(shownList(form), QStringLiteral("[塗料],水電"));

    form.category->setCurrentIndex(1);
    Customer c;
    QVERIFY(form.storeCustomer(c));
    // Index 1 is now 水電, so the saved customer takes plumbing_.
    QCOMPARE(c.category, plumbing_);
    QVERIFY(script.verifyDone());
}

void TestCustomerForm::websiteButton_data() {
    QTest::addColumn<QString>("text");
    // opened lists what the button should hand to the shell; an empty list means nothing opens.
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("as it starts") << "http://" << QStringList{};
    QTest::newRow("blanks around") << "  http://  " << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("address") << "http://www.chankee.com.hk/a?b=1" << QStringList{"http://www.chankee.com.hk/a?b=1"};
    QTest::newRow("https with blanks") << " https://x.hk " << QStringList{"https://x.hk"};
    QTest::newRow("no scheme") << "www.chankee.com.hk" << QStringList{"http://www.chankee.com.hk"};
    // This is not the bare prefix, so it is opened as typed, inner blank included.
    QTest::newRow("http:// with more text") << "http:// x" << QStringList{"http:// x"};
    // Only a real scheme counts as one: a host with a port is an address.
    QTest::newRow("host and port") << "www.x.hk:8080" << QStringList{"http://www.x.hk:8080"};
    QTest::newRow("localhost and port") << "localhost:3000" << QStringList{"http://localhost:3000"};
    QTest::newRow("ftp") << "ftp://files.x.hk" << QStringList{"ftp://files.x.hk"};
    QTest::newRow("mailto") << "mailto:info@x.hk" << QStringList{"mailto:info@x.hk"};
    QTest::newRow("upper-case scheme") << "HTTPS://X.HK" << QStringList{"HTTPS://X.HK"};
    QTest::newRow("any name://") << "webcal://x.hk/a.ics" << QStringList{"webcal://x.hk/a.ics"};
    // Trimming also drops U+3000 blanks before the prefix is added.
    QTest::newRow("full-width blanks around") << "\u3000www.x.hk\u3000" << QStringList{"http://www.x.hk"};
}

void TestCustomerForm::websiteButton() {
    QFETCH(QString, text);
    QFETCH(QStringList, opened);
    ScopedShell shell;
    ModalScript script; // no dialog may open
    TCustomerForm form;
    form.website->setText(text);
    form.websiteButton->click();
    // Compared as a list, so exactly one opening, or none, is allowed.
    QCOMPARE(shell->opened, opened);
}

void TestCustomerForm::mailButton_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    // Only an empty address or one without '@' is refused; "a@" passes, so an '@' anywhere is
    // enough.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("no @") << "abc" << true;
    QTest::newRow("@ at the end") << "a@" << false;
}

void TestCustomerForm::mailButton() {
    QFETCH(QString, text);
    QFETCH(bool, refused);
    ScopedShell shell;
    ModalScript script;
    if (refused) {
        expectInfo(script, QStringLiteral("電郵不正確."));
    } else {
        // The e-mail window opens addressed to the customer, greeting its name.
        script.expect<TEmailForm>([text](TEmailForm& mail) {
            // The mail window gets the field's text unchanged and the customer name as its
            // attention line; the handler cancels it.
            QCOMPARE(mail.mailTo->text(), text);
            QCOMPARE(mail.attention->text(), QStringLiteral("陳大文"));
            mail.cCancel->click();
        });
    }
    TCustomerForm form;
    form.email->setText(text);
    form.name->setText(QStringLiteral("陳大文"));
    form.mailButton->click();
    QVERIFY(script.verifyDone());
    // The mail button goes through the e-mail window, never through the shell.
    QVERIFY(shell->opened.isEmpty());
    // The field is left exactly as typed, whether refused or not.
    QCOMPARE(form.email->text(), text);
}

void TestCustomerForm::help() {
    // The source page must exist or the copy below would fail for an unrelated reason.
    QVERIFY(QFile::exists(QStringLiteral(ZQ_SOURCE_DIR "/help/customer.htm")));
    ScopedShell shell;
    TCustomerForm form;
    showAsModal(form);
    pressKey(form, Qt::Key_F1); // no page in the start folder: nothing opens
    QVERIFY(shell->opened.isEmpty());

    // The page is placed under the data file's folder, where the first F1 found nothing.
    QVERIFY(QDir(data_->path()).mkpath(QStringLiteral("help")));
    QVERIFY(QFile::copy(QStringLiteral(ZQ_SOURCE_DIR "/help/customer.htm"),
                        data_->filePath(QStringLiteral("help/customer.htm"))));
    pressKey(form, Qt::Key_F1);
    // F1 now opens exactly that copied file.
    QCOMPARE(shell->opened, QStringList{data_->filePath(QStringLiteral("help/customer.htm"))});
    // Opening help leaves the form open, so it is closed here.
    QVERIFY(form.isVisible());
    form.reject();
}

// Builds the application object the widgets need and runs every slot of the class.
QTEST_MAIN(TestCustomerForm)
#include "tst_customerform.moc"
