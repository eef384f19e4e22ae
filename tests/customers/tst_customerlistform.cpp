// The customer list on a real data file: the grid and its counts, the
// composed search, "清除", adding and changing through the customer editor
// with the duplicate e-mail question, deleting, the category filter after
// the editor changed the categories, selection mode and help.
#include "customers/customerlistform.h"

#include "catalogue/categoryform.h"
#include "core/db/schema.h"
#include "customers/customerform.h"
#include "gui/dialogs.h"
#include "gui/stringgrid.h"
#include "support/dialogsteps.h"
#include "support/gridcells.h"
#include "support/modalscript.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

const QDateTime now(QDate(2024, 3, 15), QTime(10, 30, 0));

struct Seed {
    const char* name;
    const char* telephone;
    const char* email;
    const char* remark;
    int category; // 0 水電, 1 木工, 2 油漆
    int secondsAgo;
    bool removed;
    int quotations;
};

// Stored in this order (identifiers 1 .. 6); listed newest first:
// 黃生, 陳_記, 陳大文, 李氏五金, O'Brien 裝修, 陳記工程.
const Seed seeds[] = {
    {"陳記工程", "2345 6789", "chan@example.com", "月結", 0, 500, false, 3},
    {"O'Brien 裝修", "", "obrien@example.com", "100% 訂金", 1, 400, false, 1},
    {"李氏五金", "2111 0000", "lee@example.com", "1000 元", 2, 300, true, 0},
    {"陳大文", "", "", "", 0, 200, false, 0},
    {"陳_記", "", "ck@example.net", "", 2, 150, false, 0},
    {"黃生", "", "chan@example.com", "", 1, 100, false, 0},
};

// The names in the grid, top to bottom.
QString shownNames(const TCustomerListForm& form) {
    return columnTexts(*form.grid, 2);
}

QStringList gridRow(const TCustomerListForm& form, int row) {
    return rowTexts(*form.grid, row, 6);
}

int rowOf(const TCustomerListForm& form, const QString& name) {
    return rowWithText(*form.grid, 2, name);
}

QStringList filterEntries(const TCustomerListForm& form) {
    QStringList entries;
    for (int i = 0; i < form.category->count(); ++i)
        entries << form.category->itemText(i);
    return entries;
}

// The stored customers as "name|telephone|email", in storage order.
QStringList storedCustomers() {
    QStringList out;
    dbCursor<Customer> cursor;
    if (cursor.select() > 0) {
        do {
            out << cursor->name + QLatin1Char('|') + cursor->telephone + QLatin1Char('|') + cursor->email;
        } while (cursor.next());
    }
    return out;
}

// The editor is filled and saved.
void expectEditor(ModalScript& script, std::function<void(TCustomerForm&)> fill) {
    script.expect<TCustomerForm>([fill](TCustomerForm& f) {
        fill(f);
        pressKey(f, Qt::Key_F9);
    });
}

} // namespace

class TestCustomerListForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void creation();
    void search_data();
    void search();
    void clear();
    void newestFirstAfterAddAndChange();
    void sameSecondNewerFirstAndFirstCategoryPreselected();
    void duplicateEmailOnAdd();
    void duplicateEmailOnChange();
    void deleteCustomer();
    void noSelection();
    void filterAfterCategoryChanges();
    void filterAfterReorder();
    void selectionMode();
    void help();

private:
    std::unique_ptr<TestDataFile> data_;
    std::unique_ptr<ScopedClock> clock_;
    std::vector<dbReference<CustomerCategory>> categories_;
    std::vector<dbReference<Customer>> customers_;
};

void TestCustomerListForm::init() {
    data_ = std::make_unique<TestDataFile>();
    QVERIFY(data_->isOpen());
    clock_ = std::make_unique<ScopedClock>(now);

    // Positions differ from storage order: the filter lists 水電, 木工, 油漆.
    categories_.clear();
    customers_.clear();
    const std::pair<const char*, int> categories[] = {{"水電", 1}, {"木工", 2}, {"油漆", 3}};
    const int storage[] = {1, 2, 0}; // 木工 and 油漆 are stored before 水電
    categories_.resize(3);
    for (int i : storage) {
        CustomerCategory c;
        c.name = QString::fromUtf8(categories[i].first);
        c.position = categories[i].second;
        categories_[i] = insert(c);
    }
    const std::int64_t base = dbDateTime::fromDateTime(now).stamp;
    for (const Seed& s : seeds) {
        Customer c;
        c.name = QString::fromUtf8(s.name);
        c.telephone = QString::fromUtf8(s.telephone);
        c.email = QString::fromUtf8(s.email);
        c.remark = QString::fromUtf8(s.remark);
        c.category = categories_[s.category];
        c.lastUpdate = dbDateTime(base - s.secondsAgo);
        c.removed = s.removed;
        customers_.push_back(insert(c));
        for (int q = 0; q < s.quotations; ++q) {
            Quotation quotation;
            quotation.id = QStringLiteral("Q%1-%2").arg(customers_.size()).arg(q);
            quotation.customer = customers_.back();
            insert(quotation);
        }
    }
    mainDatabase.commit();
}

void TestCustomerListForm::cleanup() {
    clock_.reset();
    data_.reset();
}

void TestCustomerListForm::creation() {
    ModalScript script; // creating asks nothing
    TCustomerListForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("客戶列表"));
    QCOMPARE(filterEntries(form), (QStringList{"所有", "水電", "木工", "油漆"}));
    QCOMPARE(form.category->currentIndex(), 0);

    QCOMPARE(gridRow(form, 0), (QStringList{"ID", "類別", "名稱", "電話", "電郵", "報價"}));
    QCOMPARE(shownNames(form), QStringLiteral("黃生,陳_記,陳大文,李氏五金,O'Brien 裝修,陳記工程"));
    QCOMPARE(gridRow(form, 6), (QStringList{QString::number(customers_[0].getOid()), "水電", "陳記工程", "2345 6789",
                                            "chan@example.com", "3"}));
    QCOMPARE(gridRow(form, 5).mid(4), (QStringList{"obrien@example.com", "1"}));
    QCOMPARE(gridRow(form, 4).mid(4), (QStringList{"lee@example.com", "0"}));
    QVERIFY(form.grid->isColumnHidden(0));
    for (int column = 1; column < 6; ++column)
        QVERIFY(!form.grid->isColumnHidden(column));
    QCOMPARE(form.grid->columnWidth(2), 250);
    QCOMPARE(form.grid->horizontalHeader()->sectionResizeMode(2), QHeaderView::Interactive);
    QCOMPARE(form.selectedCustomer(), customers_[5]); // the first row

    const QList<std::tuple<QAction*, QPushButton*, QString, int, QString>> actions{
        {form.insertAction, form.insertButton, "加入 F2", Qt::Key_F2, "加入資料"},
        {form.updateAction, form.updateButton, "更改 F3", Qt::Key_F3, "更改資料"},
        {form.deleteAction, form.deleteButton, "刪除 F4", Qt::Key_F4, "刪除資料"},
        {form.exportAction, form.exportButton, "輸出 F5", Qt::Key_F5, "輸出資料"},
        {form.printAction, form.printButton, "列印 F11", Qt::Key_F11, "列印資料"},
        {form.helpAction, form.helpButton, "說明 F1", Qt::Key_F1, ""},
        {form.closeAction, form.closeButton, "關閉 F12", Qt::Key_F12, ""}};
    for (const auto& [action, button, caption, key, hint] : actions) {
        QCOMPARE(action->text(), caption);
        QCOMPARE(button->text(), caption);
        QCOMPARE(action->shortcut(), QKeySequence(key));
        QCOMPARE(button->toolTip(), hint);
    }
    QCOMPARE(form.searchButton->text(), QStringLiteral("尋找"));
    QCOMPARE(form.clearButton->text(), QStringLiteral("清除"));
    QStringList labels;
    for (const QLabel* l : form.Panel2->findChildren<QLabel*>())
        labels << l->text();
    QCOMPARE(labels, (QStringList{"類別:", "名稱:", "電郵:", "備註:"}));

    const QList<QWidget*> expected{form.category, form.name,         form.remark,
                                   form.email,    form.searchButton, form.clearButton};
    QList<QWidget*> chain;
    QWidget* w = form.category;
    do {
        if (expected.contains(w))
            chain << w;
        w = w->nextInFocusChain();
    } while (w != form.category);
    QCOMPARE(chain, expected);
}

// Each case sets the filter, presses Enter in one field (or "尋找"), and
// gets the names listed, newest first.
void TestCustomerListForm::search_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("enterIn");
    QTest::addColumn<QString>("listed");

    QTest::newRow("name and e-mail, remark empty") << 0 << "陳"
                                                   << ""
                                                   << "example"
                                                   << "name"
                                                   << "陳_記,陳記工程";
    QTest::newRow("blanks around the texts") << 0 << " \t陳  "
                                             << "   "
                                             << "  example "
                                             << "email"
                                             << "陳_記,陳記工程";
    QTest::newRow("all three, in their order") << 0 << "陳"
                                               << "月"
                                               << "chan"
                                               << "remark"
                                               << "陳記工程";
    QTest::newRow("a quote is literal") << 0 << "O'Brien"
                                        << ""
                                        << ""
                                        << "button"
                                        << "O'Brien 裝修";
    QTest::newRow("% is literal") << 0 << ""
                                  << "100%"
                                  << ""
                                  << "remark"
                                  << "O'Brien 裝修";
    QTest::newRow("_ is literal") << 0 << "_記"
                                  << ""
                                  << ""
                                  << "name"
                                  << "陳_記";
    QTest::newRow("category") << 1 << ""
                              << ""
                              << ""
                              << "button"
                              << "陳大文,陳記工程";
    QTest::newRow("category and name") << 1 << "陳大"
                                       << ""
                                       << ""
                                       << "name"
                                       << "陳大文";
    QTest::newRow("removed customers are listed") << 3 << ""
                                                  << ""
                                                  << ""
                                                  << "button"
                                                  << "陳_記,李氏五金";
    QTest::newRow("blanks only") << 0 << "   "
                                 << ""
                                 << ""
                                 << "name"
                                 << "黃生,陳_記,陳大文,李氏五金,O'Brien 裝修,陳記工程";
    QTest::newRow("nothing found") << 0 << "張"
                                   << ""
                                   << ""
                                   << "name"
                                   << "";
}

void TestCustomerListForm::search() {
    QFETCH(int, filter);
    QFETCH(QString, name);
    QFETCH(QString, remark);
    QFETCH(QString, email);
    QFETCH(QString, enterIn);
    QFETCH(QString, listed);

    TCustomerListForm form;
    showAsModal(form);
    ModalScript script; // a search asks nothing, whatever the text holds
    form.category->setCurrentIndex(filter);
    form.name->setText(name);
    form.remark->setText(remark);
    form.email->setText(email);
    const QHash<QString, QLineEdit*> fields{{"name", form.name}, {"remark", form.remark}, {"email", form.email}};
    if (enterIn == QLatin1String("button")) {
        QTest::mouseClick(form.searchButton, Qt::LeftButton);
    } else {
        fields[enterIn]->setFocus();
        pressKey(*fields[enterIn], Qt::Key_Return);
        QVERIFY(form.isVisible()); // Enter is the search's, not the dialog's
    }
    QCOMPARE(shownNames(form), listed);
    QCOMPARE(form.selectedCustomer().isNull(), listed.isEmpty());
    QCOMPARE(form.grid->headingFixed(),
             !listed.isEmpty()); // a printout repeats only a fixed heading
    form.reject();
}

// Choosing a category searches at once; "清除" brings back "所有", empty
// texts and every customer.
void TestCustomerListForm::clear() {
    TCustomerListForm form;
    showAsModal(form);
    ModalScript script;
    // Pending, not committed: the searches list it and leave it pending.
    Customer pending;
    pending.name = QStringLiteral("未存");
    pending.lastUpdate = dbDateTime(0);
    insert(pending);
    form.name->setText(QStringLiteral("陳"));
    form.remark->setText(QStringLiteral("月"));
    form.email->setText(QStringLiteral("chan"));
    form.category->setFocus();
    pressKey(*form.category, Qt::Key_Down); // 水電
    QCOMPARE(form.category->currentIndex(), 1);
    QCOMPARE(shownNames(form), QStringLiteral("陳記工程"));

    QTest::mouseClick(form.clearButton, Qt::LeftButton);
    QCOMPARE(form.category->currentIndex(), 0);
    QCOMPARE(form.category->currentText(), QStringLiteral("所有"));
    QVERIFY(form.name->text().isEmpty());
    QVERIFY(form.remark->text().isEmpty());
    QVERIFY(form.email->text().isEmpty());
    QCOMPARE(shownNames(form), QStringLiteral("黃生,陳_記,陳大文,李氏五金,O'Brien 裝修,陳記工程,未存"));
    QVERIFY(mainDatabase.inTransaction());
    mainDatabase.rollback();
    form.searchCustomers();
    QCOMPARE(shownNames(form), QStringLiteral("黃生,陳_記,陳大文,李氏五金,O'Brien 裝修,陳記工程"));
    form.reject();
}

// An added or changed customer is the first row, whatever its name, and
// stays selected; both are committed (the window rolls back at the end).
void TestCustomerListForm::newestFirstAfterAddAndChange() {
    TCustomerListForm form;
    showAsModal(form);
    {
        ModalScript script;
        expectEditor(script, [](TCustomerForm& f) {
            f.category->setCurrentIndex(2); // 油漆
            f.name->setText(QStringLiteral("安記"));
            f.email->setText(QStringLiteral("On@Example.org"));
        });
        pressKey(form, Qt::Key_F2);
    }
    QCOMPARE(shownNames(form), QStringLiteral("安記,黃生,陳_記,陳大文,李氏五金,O'Brien 裝修,陳記工程"));
    QCOMPARE(gridRow(form, 1).mid(1), (QStringList{"油漆", "安記", "", "on@example.org", "0"}));
    QCOMPARE(form.grid->selectedRow(), 1);
    mainDatabase.rollback();
    QCOMPARE(storedCustomers().last(), QStringLiteral("安記||on@example.org"));

    // A second later the oldest customer gets a new telephone number.
    (*clock_)->current = now.addSecs(1);
    form.grid->selectRow(rowOf(form, QStringLiteral("陳記工程")));
    {
        ModalScript script;
        expectEditor(script, [](TCustomerForm& f) {
            QCOMPARE(f.name->text(), QStringLiteral("陳記工程"));
            f.telephone->setText(QStringLiteral("3999 0000"));
        });
        pressKey(form, Qt::Key_F3);
    }
    QCOMPARE(shownNames(form), QStringLiteral("陳記工程,安記,黃生,陳_記,陳大文,李氏五金,O'Brien 裝修"));
    QCOMPARE(gridRow(form, 1).mid(3), (QStringList{"3999 0000", "chan@example.com", "3"}));
    QCOMPARE(form.selectedCustomer(), customers_[0]);
    mainDatabase.rollback();
    QCOMPARE(storedCustomers().first(), QStringLiteral("陳記工程|3999 0000|chan@example.com"));

    // Under a filter that does not admit it, the changed customer is not listed.
    form.category->setCurrentIndex(2); // 木工
    form.searchCustomers();
    (*clock_)->current = now.addSecs(2);
    form.grid->selectRow(rowOf(form, QStringLiteral("O'Brien 裝修")));
    {
        ModalScript script;
        expectEditor(script, [](TCustomerForm& f) { f.category->setCurrentIndex(0); }); // to 水電
        pressKey(*form.grid, Qt::Key_Return); // Enter on the grid changes the row
    }
    QCOMPARE(shownNames(form), QStringLiteral("黃生"));
}

// Two customers saved within one second list the one saved later first; a
// list filtered on its first category hands that category to a new
// customer's editor (index 1 of the filter, the first after "all").
void TestCustomerListForm::sameSecondNewerFirstAndFirstCategoryPreselected() {
    TCustomerListForm form;
    showAsModal(form);
    (*clock_)->current = now.addSecs(5);
    form.category->setCurrentIndex(1); // 水電, the first category
    form.searchCustomers();
    for (const char* name : {"甲記", "乙記"}) {
        ModalScript script;
        expectEditor(script, [name](TCustomerForm& f) {
            QCOMPARE(f.category->currentText(), QStringLiteral("水電"));
            f.name->setText(QString::fromUtf8(name));
        });
        pressKey(form, Qt::Key_F2);
        QVERIFY(script.verifyDone());
    }
    QVERIFY(shownNames(form).startsWith(QStringLiteral("乙記,甲記,")));
    form.category->setCurrentIndex(0);
    form.searchCustomers();
    QVERIFY(shownNames(form).startsWith(QStringLiteral("乙記,甲記,")));
}

// An existing address asks before adding; No goes back to the editor with
// what was entered, Yes stores the second customer with the same address.
// An empty address is never a duplicate. Cancel stores nothing.
void TestCustomerListForm::duplicateEmailOnAdd() {
    TCustomerListForm form;
    const QStringList before = storedCustomers();
    {
        ModalScript script;
        expectEditor(script, [](TCustomerForm& f) {
            f.category->setCurrentIndex(0);
            f.name->setText(QStringLiteral("陳記分店"));
            f.telephone->setText(QStringLiteral("2000 1111"));
            f.email->setText(QStringLiteral("CHAN@example.com"));
        });
        expectQuestion(script, QStringLiteral("客戶電郵已存在, 加入嗎?"), false);
        script.expect<TCustomerForm>([](TCustomerForm& f) {
            QCOMPARE(f.name->text(), QStringLiteral("陳記分店"));
            QCOMPARE(f.telephone->text(), QStringLiteral("2000 1111"));
            QCOMPARE(f.email->text(), QStringLiteral("chan@example.com"));
            pressKey(f, Qt::Key_F12);
        });
        // Shown again after the refusal, it still holds what was typed.
        expectQuestion(script, QStringLiteral("放棄更改?"), true);
        form.insertAction->trigger();
    }
    QCOMPARE(storedCustomers(), before);

    {
        ModalScript script;
        expectEditor(script, [](TCustomerForm& f) {
            f.category->setCurrentIndex(0);
            f.name->setText(QStringLiteral("陳記分店"));
            f.email->setText(QStringLiteral("chan@example.com"));
        });
        expectQuestion(script, QStringLiteral("客戶電郵已存在, 加入嗎?"), false);
        script.expect<TCustomerForm>([](TCustomerForm& f) {
            QCOMPARE(f.name->text(), QStringLiteral("陳記分店"));
            pressKey(f, Qt::Key_F9);
        });
        expectQuestion(script, QStringLiteral("客戶電郵已存在, 加入嗎?"), true);
        form.insertAction->trigger();
    }
    QCOMPARE(storedCustomers().last(), QStringLiteral("陳記分店||chan@example.com"));
    QCOMPARE(storedCustomers().count(QStringLiteral("陳記分店||chan@example.com")), 1);
    QCOMPARE(form.grid->cells(2, 1), QStringLiteral("陳記分店"));

    // 陳大文 has no address either: no question.
    {
        ModalScript script;
        expectEditor(script, [](TCustomerForm& f) {
            f.category->setCurrentIndex(1);
            f.name->setText(QStringLiteral("無電郵"));
            f.email->clear();
        });
        form.insertAction->trigger();
    }
    QCOMPARE(storedCustomers().last(), QStringLiteral("無電郵||"));
}

// Only a changed address is tested: changing the telephone of a customer
// whose address another shares asks nothing.
void TestCustomerListForm::duplicateEmailOnChange() {
    TCustomerListForm form;
    form.grid->selectRow(rowOf(form, QStringLiteral("黃生"))); // shares chan@example.com
    {
        ModalScript script;
        expectEditor(script, [](TCustomerForm& f) { f.telephone->setText(QStringLiteral("9000 0001")); });
        form.updateAction->trigger();
    }
    QCOMPARE(storedCustomers()[5], QStringLiteral("黃生|9000 0001|chan@example.com"));

    // To another customer's address: No returns to the editor, Cancel keeps the record.
    form.grid->selectRow(rowOf(form, QStringLiteral("陳_記")));
    {
        ModalScript script;
        expectEditor(script, [](TCustomerForm& f) {
            f.telephone->setText(QStringLiteral("9000 0002"));
            f.email->setText(QStringLiteral("lee@example.com"));
        });
        expectQuestion(script, QStringLiteral("客戶電郵已存在, 更改嗎?"), false);
        script.expect<TCustomerForm>([](TCustomerForm& f) {
            QCOMPARE(f.telephone->text(), QStringLiteral("9000 0002"));
            QCOMPARE(f.email->text(), QStringLiteral("lee@example.com"));
            pressKey(f, Qt::Key_F12);
        });
        expectQuestion(script, QStringLiteral("放棄更改?"), true);
        form.updateAction->trigger();
    }
    QCOMPARE(storedCustomers()[4], QStringLiteral("陳_記||ck@example.net"));

    // Yes stores it; emptying the address asks nothing.
    form.grid->selectRow(rowOf(form, QStringLiteral("陳_記")));
    {
        ModalScript script;
        expectEditor(script, [](TCustomerForm& f) { f.email->setText(QStringLiteral("lee@example.com")); });
        expectQuestion(script, QStringLiteral("客戶電郵已存在, 更改嗎?"), true);
        form.updateAction->trigger();
    }
    QCOMPARE(storedCustomers()[4], QStringLiteral("陳_記||lee@example.com"));
    form.grid->selectRow(rowOf(form, QStringLiteral("陳_記")));
    {
        ModalScript script;
        expectEditor(script, [](TCustomerForm& f) { f.email->clear(); });
        form.updateAction->trigger();
    }
    QCOMPARE(storedCustomers()[4], QStringLiteral("陳_記||"));
}

// A customer that quotations refer to is kept, its count shown; one without
// is removed and the removal committed. Declining deletes nothing.
void TestCustomerListForm::deleteCustomer() {
    TCustomerListForm form;
    showAsModal(form);
    const QStringList before = storedCustomers();
    const int row = rowOf(form, QStringLiteral("陳記工程"));
    QCOMPARE(form.grid->cells(5, row), QStringLiteral("3"));
    form.grid->selectRow(row);
    {
        ModalScript script;
        expectQuestion(script, QStringLiteral("刪除客戶 '陳記工程' 嗎?"), true);
        expectInfo(script, QStringLiteral("客戶有報價記錄, 不能刪除."));
        form.deleteAction->trigger();
    }
    QCOMPARE(storedCustomers(), before);
    mainDatabase.rollback();
    QCOMPARE(storedCustomers(), before);

    form.grid->selectRow(rowOf(form, QStringLiteral("陳大文")));
    {
        ModalScript script;
        expectQuestion(script, QStringLiteral("刪除客戶 '陳大文' 嗎?"), false);
        form.deleteAction->trigger();
    }
    QCOMPARE(storedCustomers(), before);

    form.grid->selectRow(rowOf(form, QStringLiteral("陳大文")));
    {
        ModalScript script;
        expectQuestion(script, QStringLiteral("刪除客戶 '陳大文' 嗎?"), true);
        pressKey(form, Qt::Key_F4);
    }
    mainDatabase.rollback();
    QStringList after = before;
    after.removeAt(3);
    QCOMPARE(storedCustomers(), after);
    QCOMPARE(shownNames(form), QStringLiteral("黃生,陳_記,李氏五金,O'Brien 裝修,陳記工程"));
    QCOMPARE(form.grid->selectedRow(), 3); // the row that took its place
}

void TestCustomerListForm::noSelection() {
    TCustomerListForm form;
    form.name->setText(QStringLiteral("張"));
    form.searchCustomers();
    QCOMPARE(form.grid->rowCount(), 1);
    ModalScript script;
    expectInfo(script, QStringLiteral("沒有選擇資料."));
    expectInfo(script, QStringLiteral("沒有選擇資料."));
    form.updateAction->trigger();
    form.deleteAction->trigger();
}

// The editor preselects the filter's category. After OK with changed
// categories the filter lists them and keeps its index; Cancel discards
// the editor's pending category changes.
void TestCustomerListForm::filterAfterCategoryChanges() {
    TCustomerListForm form;
    form.category->setCurrentIndex(2); // 木工
    form.searchCustomers();
    {
        ModalScript script;
        script.expect<TCustomerForm>([](TCustomerForm& f) {
            QCOMPARE(f.category->currentText(), QStringLiteral("木工"));
            f.name->setText(QStringLiteral("新客"));
            QTest::mouseClick(f.addCat, Qt::LeftButton); // answered by the next step
            QCOMPARE(f.category->currentText(), QStringLiteral("五金"));
            pressKey(f, Qt::Key_F9);
        });
        script.expect<TInputForm>([](TInputForm& input) {
            input.inputText->setText(QStringLiteral("五金"));
            pressKey(input, Qt::Key_F4);
        });
        form.insertAction->trigger();
    }
    QCOMPARE(filterEntries(form), (QStringList{"所有", "水電", "木工", "油漆", "五金"}));
    QCOMPARE(form.category->currentIndex(), 2);
    QCOMPARE(shownNames(form), QStringLiteral("黃生,O'Brien 裝修")); // the new customer is in 五金

    // A cancelled editor: its added category was committed at once and is
    // listed, its pending rename is rolled back and not shown; the filter
    // stays on 木工 and the list is unchanged.
    {
        ModalScript script;
        script.expect<TCustomerForm>([](TCustomerForm& f) {
            QTest::mouseClick(f.addCat, Qt::LeftButton);
            f.category->setCurrentIndex(0);
            QTest::mouseClick(f.editCat, Qt::LeftButton);
            QCOMPARE(f.category->itemText(0), QStringLiteral("水喉"));
            pressKey(f, Qt::Key_F12);
        });
        script.expect<TInputForm>([](TInputForm& input) {
            input.inputText->setText(QStringLiteral("電器"));
            pressKey(input, Qt::Key_F4);
        });
        script.expect<TInputForm>([](TInputForm& input) {
            input.inputText->setText(QStringLiteral("水喉"));
            pressKey(input, Qt::Key_F4);
        });
        expectQuestion(script, QStringLiteral("放棄更改?"), true);
        form.insertAction->trigger();
    }
    dbCursor<CustomerCategory> renamed;
    QVERIFY(renamed.at(categories_[0]));
    QCOMPARE(renamed->name, QStringLiteral("水電"));
    QCOMPARE(filterEntries(form), (QStringList{"所有", "水電", "木工", "油漆", "五金", "電器"}));
    QCOMPARE(form.category->currentText(), QStringLiteral("木工"));
    QCOMPARE(shownNames(form), QStringLiteral("黃生,O'Brien 裝修"));
}

// A reorder in the editor is committed at once. The editor keeps the
// category it showed selected, so the customer saves into it; the filter
// stays on the same category record, now at another place, after OK and
// after Cancel.
void TestCustomerListForm::filterAfterReorder() {
    TCustomerListForm form;
    form.category->setCurrentIndex(2); // 木工
    form.searchCustomers();
    const QString shownBefore = shownNames(form);
    for (const bool save : {true, false}) {
        ModalScript script;
        script.expect<TCustomerForm>([save](TCustomerForm& f) {
            QCOMPARE(f.category->currentText(), QStringLiteral("木工"));
            f.name->setText(QStringLiteral("新客"));
            QTest::mouseClick(f.catPos, Qt::LeftButton); // answered by the next step
            QCOMPARE(f.category->currentText(), QStringLiteral("木工"));
            pressKey(f, save ? Qt::Key_F9 : Qt::Key_F12);
        });
        script.expect<TCategoryForm>([save](TCategoryForm& f) {
            // 木工 one up on the first pass (to the top), down again on the second.
            f.grid->selectRow(save ? 2 : 1);
            save ? f.moveUpClick() : f.moveDownClick();
            pressKey(f, Qt::Key_F8);
        });
        if (!save)
            expectQuestion(script, QStringLiteral("放棄更改?"), true);
        form.insertAction->trigger();
        QVERIFY(script.verifyDone());
        QCOMPARE(filterEntries(form),
                 save ? (QStringList{"所有", "木工", "水電", "油漆"}) : (QStringList{"所有", "水電", "木工", "油漆"}));
        QCOMPARE(form.category->currentText(), QStringLiteral("木工"));
        QCOMPARE(shownNames(form), QStringLiteral("新客,") + shownBefore);
    }
}

// With the action bar hidden the list only chooses: the bar's keys do
// nothing, Enter or a double-click on a row closes with OK, and a removed
// customer can be chosen.
void TestCustomerListForm::selectionMode() {
    TCustomerListForm form;
    form.actionPanel->hide();
    QVERIFY(form.selectionMode());
    showAsModal(form);
    const QStringList before = storedCustomers();
    {
        ModalScript script; // no editor, no question, no message
        form.grid->setFocus();
        for (int key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F11})
            pressKey(form, key);
        QVERIFY(form.isVisible());
    }
    QCOMPARE(storedCustomers(), before);

    form.grid->selectRow(rowOf(form, QStringLiteral("李氏五金"))); // removed
    pressKey(*form.grid, Qt::Key_Return);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(form.selectedCustomer(), customers_[2]);

    // Shown again: a double-click on a row chooses it; F12 cancels.
    showAsModal(form);
    const int row = rowOf(form, QStringLiteral("陳大文"));
    const QRect cell = form.grid->visualRect(form.grid->gridModel()->index(row - 1, 2));
    QTest::mouseClick(form.grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(form.grid->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(form.selectedCustomer(), customers_[3]);

    showAsModal(form);
    pressKey(form, Qt::Key_F12);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
}

void TestCustomerListForm::help() {
    ScopedShell shell;
    TCustomerListForm form;
    form.helpAction->trigger(); // no page yet: nothing opens
    QVERIFY(shell->opened.isEmpty());
    QVERIFY(QDir(data_->path()).mkpath(QStringLiteral("help")));
    QFile page(data_->filePath(QStringLiteral("help/listing.htm")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    form.actionPanel->hide(); // help works in selection mode too
    form.helpAction->trigger();
    QCOMPARE(shell->opened.size(), 1);
    QVERIFY(shell->opened[0].endsWith(QStringLiteral("help/listing.htm")));
}

QTEST_MAIN(TestCustomerListForm)
#include "tst_customerlistform.moc"
