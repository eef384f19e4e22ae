// The quotation editor on a real data file: actions and layout, the column
// widths and print options kept on close, saving, choosing the customer,
// adding lines at each level with the product list and item dialog, markers,
// deleting and changing lines with the amounts kept, drag and drop, the net
// amount, taking over a former quotation, the keyboard and help.
#include "quotations/quotationform.h"

#include "catalogue/productlistform.h"
#include "core/startfolder.h"
#include "customers/customerlistform.h"
#include "gui/dialogs.h"
#include "gui/stringgrid.h"
#include "quotationfixture.h"
#include "quotations/itemtreemodel.h"
#include "quotations/qiform.h"
#include "quotations/quotationlistform.h"
#include "support/dialogsteps.h"
#include "support/modalscript.h"
#include "support/quotationbuilder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace {

QuotationItem line(const QString& description, double quantity, double price, const QString& unit = "個") {
    return quotationLine(description, quantity, price, unit);
}

void select(TQuotationForm& form, const QModelIndex& index) {
    form.itemTree->setCurrentIndex(index);
    form.itemTree->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QModelIndex selected(const TQuotationForm& form) {
    const QModelIndexList rows = form.itemTree->selectionModel()->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

// What the tree view does with the mouse: a drag carries the selected entry
// as the model describes it (nothing when none is selected), the drop moves
// it before the entry it is dropped on.
QMimeData* startDrag(const TQuotationForm& form) {
    return form.itemTree->model()->mimeData(form.itemTree->selectionModel()->selectedRows());
}
bool dropOnto(TQuotationForm& form, const QMimeData* data, const QModelIndex& target) {
    return target.isValid() &&
           form.itemTree->model()->dropMimeData(data, Qt::MoveAction, target.row(), 0, target.parent());
}

QString column(const QModelIndex& index, int c) {
    return index.siblingAtColumn(c).data().toString();
}
QString amount(const QModelIndex& index) {
    return column(index, ItemTreeModel::AmountColumn);
}

// The product list opens, in selection mode, listing `listed` (names in
// order); the step chooses `product` or cancels when it is null.
void expectProductList(ModalScript& script, const QStringList& listed, dbReference<Product> product) {
    script.expect<TProductListForm>([listed, product](TProductListForm& list) {
        QVERIFY(list.actionPanel->isHidden());
        QStringList names;
        for (int row = 1; row < list.grid->rowCount(); ++row)
            names << list.grid->cells(2, row);
        QCOMPARE(names, listed);
        if (product.isNull()) {
            pressKey(list, Qt::Key_F12);
            return;
        }
        for (int row = 1; row < list.grid->rowCount(); ++row)
            if (list.grid->cells(0, row) == QString::number(product.getOid()))
                list.grid->selectRow(row);
        list.accept();
    });
}

// The item dialog opens; `check` may compare and fill its fields; then F9
// (or F12 when save is false).
void expectItem(ModalScript& script, std::function<void(TQIForm&)> check, bool save = true) {
    script.expect<TQIForm>([check, save](TQIForm& f) {
        if (check)
            check(f);
        pressKey(f, save ? Qt::Key_F9 : Qt::Key_F12);
    });
}

void fields(TQIForm& f, const char* description, const char* unit, const char* price, const char* quantity) {
    f.description->setPlainText(QString::fromUtf8(description));
    f.unit->setText(QString::fromUtf8(unit));
    f.price->setText(QString::fromUtf8(price));
    f.quantity->setText(QString::fromUtf8(quantity));
}

void expectMessage(ModalScript& script, const QString& message, bool yes = true) {
    script.expect<TYesNoForm>([message, yes](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), message);
        pressKey(f, yes ? Qt::Key_F4 : Qt::Key_Escape);
    });
}

// Grouped by category as stored: 雜項 was stored first.
const QStringList allProducts{"人工", "螺絲", "油漆"};
const QStringList firstCategory{"螺絲", "油漆"};

} // namespace

class TestQuotationForm : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(fixture.open()); }
    void cleanup() { fixture.close(); }

    void creation();
    void settingsKeptOnlyWithTheQuotation();
    void saveChecks_data();
    void saveChecks();
    void storeAndLoad();
    void chooseCustomer();
    void addLinesAtEachLevel();
    void addChildRefusals();
    void markers();
    void deleteLines();
    void changeLines();
    void dragAndDrop();
    void dragAndDropThroughTheView();
    void figureColumnsShowWholeFigures();
    void printOptionsKept_data();
    void printOptionsKept();
    void netAmount();
    void takeOver();
    void keyboard();
    void help();

private:
    QuotationFixture fixture;
};

void TestQuotationForm::creation() {
    TQuotationForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("報價單表格"));
    QVERIFY(form.windowState() & Qt::WindowMaximized);
    const QList<std::tuple<QAction*, QString, int, QString>> actions{
        {form.helpAction, "說明 F1", Qt::Key_F1, ""},         {form.addRootAction, "加主項目 F2", Qt::Key_F2, ""},
        {form.addChildAction, "加子項目 F3", Qt::Key_F3, ""}, {form.addBlankAction, "加入空行 F4", Qt::Key_F4, ""},
        {form.deleteAction, "刪除項目 F5", Qt::Key_F5, ""},   {form.updateAction, "更改項目 F6", Qt::Key_F6, ""},
        {form.expandAction, "全部展開 F7", Qt::Key_F7, ""},   {form.collapseAction, "全部摺疊 F8", Qt::Key_F8, ""},
        {form.saveAction, "儲存 F9", Qt::Key_F9, "儲存資料"}, {form.printAction, "列印 F11", Qt::Key_F11, "列印資料"},
        {form.cancelAction, "取消 F12", Qt::Key_F12, ""}};
    for (const auto& [action, caption, key, hint] : actions) {
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->shortcut(), QKeySequence(key));
        QCOMPARE(action->statusTip(), hint);
    }
    const QList<std::pair<QPushButton*, QString>> buttons{
        {form.addRootButton, "加主項目 F2"},  {form.insertItemButton, "加子項目 F3"},
        {form.BitBtn1, "加入空行 F4"},        {form.deleteItemButton, "刪除項目 F5"},
        {form.updateButton, "更改項目 F6"},   {form.expandButton, "全部展開 F7"},
        {form.collapseButton, "全部摺疊 F8"}, {form.newPageButton, "加入新頁"},
        {form.selectButton, "選擇客戶"},      {form.loadPackage, "取得以往報價"},
        {form.poPrint, "列印 F11"},           {form.saveButton, "儲存 F9"},
        {form.cancelButton, "取消 F12"}};
    for (const auto& [button, caption] : buttons)
        QCOMPARE(button->text(), caption);
    QCOMPARE(form.loadPackage->toolTip(), QStringLiteral("取得以往報價"));
    QStringList labels;
    for (const QLabel* l : form.findChildren<QLabel*>())
        labels << l->text();
    for (const char* l : {"報價編號:", "客戶名稱:", "日期:", "備註:", "公司資料", "工程:", "總金額:", "折實額:"})
        QVERIFY2(labels.contains(QString::fromUtf8(l)), l);
    QCOMPARE(form.title->text(), QStringLiteral("請輸入工程主題"));
    QCOMPARE(form.totalAmount->text(), QStringLiteral("0"));
    QCOMPARE(form.discount->text(), QStringLiteral("0"));
    QVERIFY(form.totalAmount->isReadOnly() && form.customer->isReadOnly());
    QCOMPARE(form.totalAmount->focusPolicy(), Qt::NoFocus);
    for (QCheckBox* option : {form.menu, form.signature, form.main, form.sub})
        QVERIFY(option->isChecked());
    QCOMPARE(form.transDate->dateTime(), QDateTime(QDate(2024, 3, 15), QTime(10, 30)));
    QVERIFY(form.chosenCustomer().isNull());

    // The tree as designed.
    QTreeView& tree = *form.itemTree;
    // A header to drag the column widths with; the columns stay in their order.
    QVERIFY(!tree.isHeaderHidden());
    QVERIFY(!tree.header()->sectionsMovable());
    for (int c = 0; c < 5; ++c)
        QCOMPARE(tree.header()->sectionResizeMode(c), QHeaderView::Interactive);
    QCOMPARE(tree.model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("單價"));
    QCOMPARE(tree.indentation(), 19);
    QCOMPARE(tree.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(tree.editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(tree.font().pixelSize(), 16);
    QCOMPARE(tree.font().family(), QStringLiteral("細明體"));
    const QList<int> designed{470, 80, 50, 80, 80, 10};
    for (int c = 0; c < 6; ++c)
        QCOMPARE(tree.header()->sectionSize(c), designed[c]);
    // One row per line, 18 pixels high, a description of several lines on it.
    const QModelIndex multi = form.items->appendLine(line("第一行\r\n第二行", 1, 5));
    QCOMPARE(tree.sizeHintForRow(0), 18);
    auto* delegate = qobject_cast<QStyledItemDelegate*>(tree.itemDelegate());
    QVERIFY(delegate);
    QCOMPARE(delegate->displayText(multi.data(), QLocale()), QStringLiteral("第一行第二行"));

    // The first editor wrote the designed widths and options (left pending).
    {
        dbCursor<TreeColumnWidth> widths;
        QCOMPARE(widths.select(), 1);
        QCOMPARE((QList<int>{widths->col0, widths->col1, widths->col2, widths->col3, widths->col4}),
                 designed.mid(0, 5));
        dbCursor<QuotationConfig> config;
        QCOMPARE(config.select(), 1);
        QCOMPARE(config->company, form.company->text());
        QVERIFY(config->menu && config->signature && config->main && config->sub);
    }
    // A later editor takes what is stored; a width of 2 or less becomes 3.
    {
        dbCursor<TreeColumnWidth> widths(dbCursorForUpdate);
        widths.select();
        widths->col0 = 300;
        widths->col2 = 2;
        widths->col4 = 0;
        widths.update();
        dbCursor<QuotationConfig> config(dbCursorForUpdate);
        config.select();
        config->company = QStringLiteral("九龍灣宏照道 1 號");
        config->signature = false;
        config->sub = false;
        config.update();
    }
    TQuotationForm second;
    QCOMPARE(second.itemTree->header()->sectionSize(0), 300);
    QCOMPARE(second.itemTree->header()->sectionSize(2), 3);
    QCOMPARE(second.itemTree->header()->sectionSize(4), 3);
    QCOMPARE(second.company->text(), QStringLiteral("九龍灣宏照道 1 號"));
    QVERIFY(second.menu->isChecked() && !second.signature->isChecked() && second.main->isChecked() &&
            !second.sub->isChecked());
    QCOMPARE(countRecords<TreeColumnWidth>(), 1);
    QCOMPARE(countRecords<QuotationConfig>(), 1);
}

// The editor writes widths, company line and options back on every close,
// left to the caller: a caller that rolls back after Cancel keeps the former
// settings, one that commits after a save keeps the new ones.
void TestQuotationForm::settingsKeptOnlyWithTheQuotation() {
    { TQuotationForm first; }
    mainDatabase.commit();
    auto change = [](TQuotationForm& f) {
        f.itemTree->header()->resizeSection(1, 120);
        f.company->setText(QStringLiteral("新公司資料"));
        f.main->setChecked(false);
    };
    auto stored = [] {
        dbCursor<TreeColumnWidth> widths;
        widths.select();
        dbCursor<QuotationConfig> config;
        config.select();
        return QStringLiteral("%1|%2|%3").arg(widths->col1).arg(config->company).arg(config->main);
    };
    const QString before = stored();
    {
        TQuotationForm form;
        ModalScript script;
        script.expect<TQuotationForm>([&](TQuotationForm& f) {
            change(f);
            pressKey(f, Qt::Key_F12);
        });
        expectQuestion(script, QStringLiteral("放棄更改?"), true);
        QCOMPARE(execModal(form), int(QDialog::Rejected));
    }
    mainDatabase.rollback(); // as the list does after Cancel
    QCOMPARE(stored(), before);

    {
        TQuotationForm form;
        form.id->setText(QStringLiteral("Q1"));
        form.items->appendLine(line("門", 1, 10));
        ModalScript script;
        script.expect<TQuotationForm>([&](TQuotationForm& f) {
            change(f);
            pressKey(f, Qt::Key_F9);
        });
        QCOMPARE(execModal(form), int(QDialog::Accepted));
    }
    mainDatabase.commit(); // as the list does after storing
    QCOMPARE(stored(), QStringLiteral("120|新公司資料|0"));
}

void TestQuotationForm::saveChecks_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("withLine");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("message"); // empty: closes with OK

    QTest::newRow("number missing") << "  " << true << "0"
                                    << "編號錯誤";
    QTest::newRow("no entry") << "Q1" << false << "0"
                              << "最少要輸入一個報價項目";
    QTest::newRow("net amount not a number") << "Q1" << true << "12a"
                                             << "「12a」不是有效的數字.\n'12a' is not a valid floating point value.";
    QTest::newRow("saved") << " Q1" << true << "0"
                           << "";
}

void TestQuotationForm::saveChecks() {
    QFETCH(QString, id);
    QFETCH(bool, withLine);
    QFETCH(QString, discount);
    QFETCH(QString, message);

    TQuotationForm form;
    form.id->setText(id);
    form.discount->setText(discount);
    if (withLine)
        form.items->insertMarker(EntryKind::BlankLine, {}); // markers alone count as entries
    ModalScript script;
    if (message.startsWith(QStringLiteral("「")))
        script.expect<QMessageBox>([message](QMessageBox& box) {
            QCOMPARE(box.text(), message);
            box.accept();
        });
    else if (!message.isEmpty())
        expectMessage(script, message);
    showAsModal(form);
    pressKey(form, Qt::Key_F9);
    QVERIFY(script.verifyDone());
    QCOMPARE(form.isVisible(), !message.isEmpty());
    if (message == QLatin1String("編號錯誤"))
        QCOMPARE(form.focusWidget(), form.id);
    if (message.startsWith(QStringLiteral("「"))) {
        QCOMPARE(form.focusWidget(), form.discount);
        QCOMPARE(form.discount->text(), discount); // kept as typed
    }
    form.reject();
}

// A new quotation of one blank line, stored and loaded again: amount 0, the
// untouched title, the customer and date as chosen; storing again replaces
// every line record.
void TestQuotationForm::storeAndLoad() {
    Quotation record;
    {
        TQuotationForm form;
        form.id->setText(QStringLiteral("Q7"));
        form.items->insertMarker(EntryKind::BlankLine, {});
        form.storeQuotation(record);
    }
    QCOMPARE(record.quotationItems.size(), std::size_t(1));
    QVERIFY(record.quotationItems[0].isNull());
    QCOMPARE(record.title, QStringLiteral("請輸入工程主題"));
    QCOMPARE(record.discount, 0);
    QVERIFY(record.customer.isNull());
    QCOMPARE(record.transDate.toDateTime(), QDateTime(QDate(2024, 3, 15), QTime(10, 30)));

    Quotation full;
    {
        TQuotationForm form;
        const QModelIndex h = form.items->appendLine(line("廚房工程", 1, 0));
        form.items->appendLine(line("油漆", 3, 12.5), h);
        form.items->appendLine(line("螺絲", 2, 10));
        form.storeQuotation(full);
    }
    full.id = QStringLiteral("Q8");
    full.customer = fixture.lee; // removed since: its name is still shown
    full.transDate = dbDateTime::fromDateTime(QDateTime(QDate(2023, 12, 1), QTime(18, 45)));
    full.remark = QStringLiteral("第一行\r\n第二行");
    full.title = QStringLiteral("廚房");
    full.discount = 500;
    const std::vector<dbReference<QuotationItem>> firstLines = full.quotationItems;
    QCOMPARE(countRecords<QuotationItem>(), 3);

    TQuotationForm form;
    form.loadQuotation(full);
    QCOMPARE(form.id->text(), QStringLiteral("Q8"));
    QCOMPARE(form.customer->text(), QStringLiteral("李氏五金"));
    QCOMPARE(form.chosenCustomer(), fixture.lee);
    QCOMPARE(form.transDate->dateTime(), QDateTime(QDate(2023, 12, 1), QTime(18, 45)));
    QCOMPARE(form.remark->toPlainText(), QStringLiteral("第一行\n第二行"));
    QCOMPARE(form.title->text(), QStringLiteral("廚房"));
    QCOMPARE(form.discount->text(), QStringLiteral("500.00"));
    QCOMPARE(form.totalAmount->text(), QStringLiteral("57.50"));
    QCOMPARE(outline(*form.items), QStringLiteral("廚房工程[油漆],螺絲"));
    QCOMPARE(selected(form), form.items->index(0, 0));
    QVERIFY(form.itemTree->isExpanded(form.items->index(0, 0)));
    QVERIFY(form.loadPackage->isHidden());
    const std::optional<QuotationDocument> document = form.checkedDocument();
    QVERIFY(document);
    QCOMPARE(document->customerName, QStringLiteral("李氏五金"));
    QCOMPARE(document->total, 57.5);
    QCOMPARE(document->netAmount, 500.0);

    Quotation again = full;
    form.storeQuotation(again);
    QCOMPARE(again.remark, full.remark);
    QCOMPARE(countRecords<QuotationItem>(), 3);
    for (const auto& old : firstLines) {
        zelvoCursor<QuotationItem> gone;
        QVERIFY(!gone.at(old));
    }
}

void TestQuotationForm::chooseCustomer() {
    TQuotationForm form;
    auto choose = [&](dbReference<Customer> customer, const QString& message) {
        ModalScript script;
        script.expect<TCustomerListForm>([customer](TCustomerListForm& list) {
            QVERIFY(list.actionPanel->isHidden());
            for (int row = 1; row < list.grid->rowCount(); ++row)
                if (list.grid->cells(0, row) == QString::number(customer.getOid()))
                    list.grid->selectRow(row);
            list.accept();
        });
        if (!message.isEmpty())
            expectMessage(script, message);
        form.selectButton->click();
    };
    choose(fixture.chan, {});
    QCOMPARE(form.customer->text(), QStringLiteral("陳記工程"));
    QCOMPARE(form.chosenCustomer(), fixture.chan);
    choose(fixture.lee, QStringLiteral("客戶 '李氏五金' 己被刪除, 不能報價."));
    QCOMPARE(form.customer->text(), QString());
    QVERIFY(form.chosenCustomer().isNull());

    // Cancel in the list keeps the choice.
    choose(fixture.chan, {});
    {
        ModalScript script;
        script.expectKey<TCustomerListForm>(Qt::Key_F12);
        form.selectButton->click();
    }
    QCOMPARE(form.chosenCustomer(), fixture.chan);
}

void TestQuotationForm::addLinesAtEachLevel() {
    TQuotationForm form;
    showAsModal(form);
    // F2: the product list of the first category, then the dialog.
    {
        ModalScript script;
        expectProductList(script, firstCategory, fixture.paint);
        expectItem(script, [](TQIForm& f) {
            QCOMPARE(f.description->toPlainText(), QStringLiteral("油漆"));
            QCOMPARE(f.unit->text(), QStringLiteral("罐"));
            QCOMPARE(f.price->text(), QStringLiteral("12.5"));
            QCOMPARE(f.quantity->text(), QStringLiteral("1"));
            f.quantity->setText(QStringLiteral("2"));
        });
        pressKey(form, Qt::Key_F2);
    }
    const QModelIndex top = form.items->index(0, 0);
    QCOMPARE(selected(form), top);
    QCOMPARE(amount(top), QStringLiteral("25.00"));
    QCOMPARE(form.totalAmount->text(), QStringLiteral("25.00"));
    QCOMPARE(form.focusWidget(), form.itemTree);
    // Cancel in the list or the dialog adds nothing.
    {
        ModalScript script;
        expectProductList(script, firstCategory, {});
        expectProductList(script, firstCategory, fixture.screws);
        expectItem(script, nullptr, false);
        pressKey(form, Qt::Key_F2);
        pressKey(form, Qt::Key_F2);
    }
    QCOMPARE(form.items->rowCount(), 1);

    // F3 on a main line: every product, again and again until Cancel; the
    // line becomes a heading of its children's sum.
    select(form, top);
    {
        ModalScript script;
        expectProductList(script, allProducts, fixture.labour);
        expectItem(script, [](TQIForm& f) { f.price->setText(QStringLiteral("100")); });
        expectProductList(script, allProducts, fixture.screws);
        expectItem(script, [](TQIForm& f) { f.quantity->setText(QStringLiteral("10")); });
        expectProductList(script, allProducts, {});
        pressKey(form, Qt::Key_F3);
    }
    QCOMPARE(outline(*form.items), QStringLiteral("油漆[人工,螺絲]"));
    QCOMPARE(selected(form), top); // the selection stays on the parent
    QVERIFY(form.itemTree->isExpanded(top));
    QCOMPARE(amount(top), QStringLiteral("223.00"));
    QCOMPARE(column(top, ItemTreeModel::QuantityColumn), QString());
    QCOMPARE(form.totalAmount->text(), QStringLiteral("223.00"));

    // F3 on a level-2 line: the dialog alone, again with an empty description
    // and the last unit, price and quantity, until Cancel.
    const QModelIndex labour = form.items->index(0, 0, top);
    select(form, labour);
    {
        ModalScript script;
        expectItem(script, [](TQIForm& f) {
            QCOMPARE(f.description->toPlainText(), QString());
            fields(f, "拆除", "次", "10", "3");
        });
        expectItem(script, [](TQIForm& f) {
            QCOMPARE(f.description->toPlainText(), QString());
            QCOMPARE(f.unit->text(), QStringLiteral("次"));
            QCOMPARE(f.price->text(), QStringLiteral("10"));
            QCOMPARE(f.quantity->text(), QStringLiteral("3"));
            f.description->setPlainText(QStringLiteral("清理"));
            f.quantity->setText(QStringLiteral("1"));
        });
        expectItem(script, nullptr, false);
        pressKey(form, Qt::Key_F3);
    }
    QCOMPARE(outline(*form.items), QStringLiteral("油漆[人工[拆除,清理],螺絲]"));
    QCOMPARE(amount(labour), QStringLiteral("40.00"));
    QCOMPARE(amount(top), QStringLiteral("163.00"));
    QCOMPARE(form.totalAmount->text(), QStringLiteral("163.00"));
    form.reject();
}

void TestQuotationForm::addChildRefusals() {
    TQuotationForm form;
    showAsModal(form);
    const QModelIndex a = form.items->appendLine(line("A", 1, 1));
    const QModelIndex b = form.items->appendLine(line("B", 1, 1), a);
    const QModelIndex c = form.items->appendLine(line("C", 1, 1), b);
    const QModelIndex marker = form.items->insertMarker(EntryKind::BlankLine, a);
    // A marker takes no lines under it: nothing opens.
    select(form, marker);
    {
        ModalScript script;
        pressKey(form, Qt::Key_F3);
    }
    // Level 3, and deeper (as drag and drop can make it), are refused.
    const QModelIndex d = form.items->appendLine(line("D", 1, 1), c);
    for (const QModelIndex& deep : {c, d}) {
        select(form, deep);
        ModalScript script;
        expectMessage(script, QStringLiteral("最多只可以加入三層."));
        pressKey(form, Qt::Key_F3);
    }
    QCOMPARE(outline(*form.items), QStringLiteral("[ --- 空白行 --- ],A[B[C[D]]]"));
    // Nothing selected: nothing happens.
    form.itemTree->selectionModel()->clear();
    {
        ModalScript script;
        pressKey(form, Qt::Key_F3);
        pressKey(form, Qt::Key_F5);
        pressKey(form, Qt::Key_F6);
    }
    form.reject();
}

void TestQuotationForm::markers() {
    TQuotationForm form;
    showAsModal(form);
    // Nothing selected (an empty tree): at the end of the top level.
    pressKey(form, Qt::Key_F4);
    QCOMPARE(outline(*form.items), QStringLiteral("[ --- 空白行 --- ]"));
    const QModelIndex first = form.items->appendLine(line("門", 2, 10));
    form.items->moveBefore(first, form.items->index(0, 0));
    const QModelIndex h = form.items->index(0, 0);
    const QModelIndex child = form.items->appendLine(line("鎖", 1, 5), h);
    // Before the selected first line: the marker is now first.
    select(form, h);
    form.newPageButton->click();
    QCOMPARE(outline(*form.items), QStringLiteral("[ *** 新頁 *** ],門[鎖],[ --- 空白行 --- ]"));
    QCOMPARE(selected(form), form.items->index(0, 0));
    QCOMPARE(form.focusWidget(), form.itemTree);
    // Among the children of a heading; amounts unchanged.
    select(form, child);
    pressKey(form, Qt::Key_F4);
    QCOMPARE(outline(*form.items), QStringLiteral("[ *** 新頁 *** ],門[[ --- 空白行 --- ],鎖],[ --- 空白行 --- ]"));
    QCOMPARE(form.totalAmount->text(), QStringLiteral("5.00"));
    form.reject();
}

void TestQuotationForm::deleteLines() {
    TQuotationForm form;
    showAsModal(form);
    const QString longText = QString(40, QChar(u'長')); // 80 Big5 bytes
    const QModelIndex h = form.items->appendLine(line("廚房\r\n工程", 1, 0));
    form.items->appendLine(line("油漆", 2, 10), h);
    const QModelIndex sub = form.items->appendLine(line(longText, 1, 0), h);
    form.items->appendLine(line("螺絲", 3, 5), sub);
    const QModelIndex other = form.items->appendLine(line("門", 1, 100));
    QCOMPARE(form.totalAmount->text(), QStringLiteral("135.00"));

    select(form, sub);
    {
        ModalScript script;
        expectMessage(script, "刪除 '" + QString(30, QChar(u'長')) + "......' 和所有子工程嗎?", false);
        pressKey(form, Qt::Key_F5);
    }
    QCOMPARE(form.items->rowCount(h), 2); // No keeps it
    // A heading: its lines go with it and the total loses its subtotal once.
    select(form, h);
    {
        ModalScript script;
        expectMessage(script, QStringLiteral("刪除 '廚房工程' 和所有子工程嗎?"));
        pressKey(form, Qt::Key_F5);
    }
    QCOMPARE(outline(*form.items), QStringLiteral("門"));
    QCOMPARE(form.totalAmount->text(), QStringLiteral("100.00"));
    QCOMPARE(form.focusWidget(), form.itemTree);
    // A marker is named by its text.
    form.items->insertMarker(EntryKind::NewPage, other);
    select(form, form.items->index(0, 0));
    {
        ModalScript script;
        expectMessage(script, QStringLiteral("刪除 '[ *** 新頁 *** ]' 和所有子工程嗎?"));
        pressKey(form, Qt::Key_F5);
    }
    QCOMPARE(outline(*form.items), QStringLiteral("門"));
    form.reject();
}

void TestQuotationForm::changeLines() {
    TQuotationForm form;
    showAsModal(form);
    const QModelIndex top = form.items->appendLine(line("浴室", 1, 0));
    const QModelIndex mid = form.items->appendLine(line("牆身", 1, 0), top);
    const QModelIndex leaf = form.items->appendLine(line("瓷磚", 2, 10, "塊"), mid);
    form.items->appendLine(line("水泥", 1, 0.125, "包"), mid);
    const QModelIndex other = form.items->appendLine(line("門", 1, 50));
    form.itemTree->expandAll();
    QCOMPARE(form.totalAmount->text(), QStringLiteral("70.13"));

    // An ordinary line: quantity 2 to 3 at 10 raises its headings and the total by 10.
    select(form, leaf);
    {
        ModalScript script;
        expectItem(script, [](TQIForm& f) {
            QCOMPARE(f.description->toPlainText(), QStringLiteral("瓷磚"));
            QCOMPARE(f.unit->text(), QStringLiteral("塊"));
            QCOMPARE(f.price->text(), QStringLiteral("10.00"));
            QCOMPARE(f.quantity->text(), QStringLiteral("2"));
            f.quantity->setText(QStringLiteral("3"));
        });
        pressKey(form, Qt::Key_F6);
    }
    QCOMPARE(amount(leaf), QStringLiteral("30.00"));
    QCOMPARE(amount(mid), QStringLiteral("30.13"));
    QCOMPARE(amount(top), QStringLiteral("30.13"));
    QCOMPARE(form.totalAmount->text(), QStringLiteral("80.13"));

    // A price of three decimals is offered as it is: saving changes nothing.
    select(form, form.items->index(1, 0, mid));
    {
        ModalScript script;
        expectItem(script, [](TQIForm& f) { QCOMPARE(f.price->text(), QStringLiteral("0.125")); });
        pressKey(form, Qt::Key_F6);
    }
    QCOMPARE(form.items->entry(form.items->index(1, 0, mid))->line().price, 0.125);

    // A heading below the top level: offered at 1 and its subtotal; only its
    // description and unit change.
    select(form, mid);
    {
        ModalScript script;
        expectItem(script, [](TQIForm& f) {
            QCOMPARE(f.quantity->text(), QStringLiteral("1"));
            QCOMPARE(f.price->text(), QStringLiteral("30.125"));
            fields(f, "牆身工程", "項", "999", "5");
        });
        pressKey(form, Qt::Key_F6);
    }
    QCOMPARE(column(mid, 0), QStringLiteral("牆身工程"));
    QCOMPARE(form.items->entry(mid)->line().unit, QStringLiteral("項"));
    QCOMPARE(amount(mid), QStringLiteral("30.13"));
    QCOMPARE(form.totalAmount->text(), QStringLiteral("80.13"));

    // A main heading: a product's description and unit from the first category.
    select(form, top);
    {
        ModalScript script;
        expectProductList(script, firstCategory, fixture.paint);
        pressKey(form, Qt::Key_F6);
    }
    QCOMPARE(column(top, 0), QStringLiteral("油漆"));
    QCOMPARE(form.items->entry(top)->line().unit, QStringLiteral("罐"));
    QCOMPARE(amount(top), QStringLiteral("30.13"));

    // Cancel in the dialog changes nothing.
    select(form, other);
    {
        ModalScript script;
        expectItem(
            script, [](TQIForm& f) { f.price->setText(QStringLiteral("1")); }, false);
        expectQuestion(script, QStringLiteral("放棄更改?"), true);
        pressKey(form, Qt::Key_F6);
    }
    QCOMPARE(amount(other), QStringLiteral("50.00"));

    // Neither is a quantity of three decimals rounded by opening and saving it.
    const QModelIndex wire = form.items->appendLine(line("鐵線", 0.125, 8));
    select(form, wire);
    {
        ModalScript script;
        expectItem(script, [](TQIForm& f) { QCOMPARE(f.quantity->text(), QStringLiteral("0.125")); });
        pressKey(form, Qt::Key_F6);
    }
    QCOMPARE(form.items->entry(wire)->line().quantity, 0.125);
    QCOMPARE(amount(wire), QStringLiteral("1.00"));
    form.reject();
}

void TestQuotationForm::dragAndDrop() {
    TQuotationForm form;
    const QModelIndex a = form.items->appendLine(line("A", 1, 0));
    const QModelIndex a1 = form.items->appendLine(line("A1", 1, 10), a);
    const QModelIndex a2 = form.items->appendLine(line("A2", 1, 0), a);
    const QModelIndex a21 = form.items->appendLine(line("A21", 2, 5), a2);
    const QModelIndex b = form.items->appendLine(line("B", 1, 0));
    form.items->appendLine(line("B1", 1, 100), b);
    form.itemTree->expandAll();
    const QString before = outline(*form.items);
    auto drag = [&](const QModelIndex& from, const QModelIndex& onto) {
        select(form, from);
        std::unique_ptr<QMimeData> data(startDrag(form));
        return dropOnto(form, data.get(), onto);
    };

    // Onto itself, into its own subtree, onto nothing: nothing moves.
    for (const QModelIndex& onto : {a2, a21, QModelIndex()}) {
        QVERIFY(!drag(a2, onto));
        QCOMPARE(outline(*form.items), before);
        QCOMPARE(amount(a), QStringLiteral("20.00"));
        QCOMPARE(amount(a2), QStringLiteral("10.00"));
        QCOMPARE(form.totalAmount->text(), QStringLiteral("120.00"));
    }
    // No entry selected: no drag.
    form.itemTree->selectionModel()->clearSelection();
    QCOMPARE(startDrag(form), nullptr);
    QVERIFY(!dropOnto(form, nullptr, b));

    // A heading moved with its lines before B1: A loses 10, B gains it; the
    // moved entry is selected.
    QVERIFY(drag(a2, form.items->index(0, 0, b)));
    QCOMPARE(outline(*form.items), QStringLiteral("A[A1],B[A2[A21],B1]"));
    QCOMPARE(column(selected(form), 0), QStringLiteral("A2"));
    QCOMPARE(amount(a), QStringLiteral("10.00"));
    QCOMPARE(amount(b), QStringLiteral("110.00"));
    QCOMPARE(form.totalAmount->text(), QStringLiteral("120.00"));
    // A line out to the top level, before A.
    QVERIFY(drag(a1, a));
    QCOMPARE(outline(*form.items), QStringLiteral("A1,A,B[A2[A21],B1]"));
    QCOMPARE(amount(form.items->index(1, 0)), QStringLiteral("0"));
    QCOMPARE(form.totalAmount->text(), QStringLiteral("120.00"));
}

// The view's own drag events, as the window system delivers them during a
// drag: the entry under the pointer decides, a refused place is shown as
// refused (the move event ignored) and a drop there moves nothing.
void TestQuotationForm::dragAndDropThroughTheView() {
    TQuotationForm form;
    form.resize(1000, 600);
    const QModelIndex a = form.items->appendLine(line("A", 1, 0));
    form.items->appendLine(line("A1", 1, 10), a);
    const QPersistentModelIndex a2 = form.items->appendLine(line("A2", 2, 5), a);
    const QPersistentModelIndex b = form.items->appendLine(line("B", 3, 1));
    form.itemTree->expandAll();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget* viewport = form.itemTree->viewport();
    auto centre = [&](const QModelIndex& i) { return form.itemTree->visualRect(i).center(); };

    // Drags B over itself, below the last line, over A2, and drops it on A2.
    select(form, b);
    std::unique_ptr<QMimeData> data(startDrag(form));
    QVERIFY(data);
    QDragEnterEvent enter(centre(b), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QVERIFY(enter.isAccepted());
    const QPoint nothing(20, viewport->height() - 5);
    auto moveOver = [&](const QPoint& at) {
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        return move.isAccepted();
    };
    QVERIFY(!moveOver(centre(b)));
    QVERIFY(!moveOver(nothing));
    QVERIFY(moveOver(centre(a2)));
    QDropEvent refused(nothing, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &refused);
    QVERIFY(!refused.isAccepted());
    QCOMPARE(outline(*form.items), QStringLiteral("A[A1,A2],B"));

    // Another program's drag is refused.
    QMimeData text;
    text.setText(QStringLiteral("B"));
    QDragEnterEvent foreign(centre(a2), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &foreign);
    QVERIFY(!foreign.isAccepted());

    // A drag ends with its drop: a new one to drop B on A2.
    QDragEnterEvent again(centre(b), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &again);
    QVERIFY(moveOver(centre(a2)));
    QDropEvent drop(centre(a2), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(outline(*form.items), QStringLiteral("A[A1,B,A2]"));
    QCOMPARE(amount(a), QStringLiteral("23.00"));
    QCOMPARE(form.totalAmount->text(), QStringLiteral("23.00"));
    QCOMPARE(column(selected(form), 0), QStringLiteral("B"));
    form.reject();
}

void TestQuotationForm::netAmount() {
    TQuotationForm form;
    showAsModal(form);
    form.discount->setText(QStringLiteral("1234.5"));
    // Reached with the keyboard: Tab from the title, its text selected for
    // typing over; on to the tree, and back.
    form.title->setFocus();
    pressKey(*form.title, Qt::Key_Tab);
    QCOMPARE(form.focusWidget(), form.discount);
    QCOMPARE(form.discount->selectedText(), QStringLiteral("1234.5"));
    pressKey(*form.discount, Qt::Key_Tab);
    QCOMPARE(form.focusWidget(), form.itemTree);
    pressKey(*form.itemTree, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(form.focusWidget(), form.discount);
    form.title->setFocus();
    QTest::mouseClick(form.discount, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(form.discount->selectedText(), QStringLiteral("1234.5"));
    pressKey(*form.discount, Qt::Key_Return);
    QCOMPARE(form.discount->text(), QStringLiteral("1234.50"));
    QCOMPARE(form.focusWidget(), form.title);
    QCOMPARE(form.title->selectedText(), QStringLiteral("請輸入工程主題"));
    QCOMPARE(form.totalAmount->text(), QStringLiteral("0")); // the total is not touched

    form.discount->setText(QStringLiteral("1,000"));
    form.discount->setFocus();
    {
        ModalScript script;
        script.expect<QMessageBox>([](QMessageBox& box) {
            QCOMPARE(box.text(),
                     QStringLiteral("「1,000」不是有效的數字.\n'1,000' is not a valid floating point value."));
            box.accept();
        });
        pressKey(*form.discount, Qt::Key_Return);
    }
    QCOMPARE(form.discount->text(), QStringLiteral("1,000"));

    // Every full-width digit, both ends of the range among them, reads as its
    // digit, on Enter and when the quotation is stored.
    form.discount->setText(QStringLiteral("９８７６５４３２１０．５"));
    form.discount->setFocus();
    pressKey(*form.discount, Qt::Key_Return);
    QCOMPARE(form.discount->text(), QStringLiteral("9876543210.50"));
    form.discount->setText(QStringLiteral("０１２３４５６７８９．２５"));
    Quotation record;
    form.storeQuotation(record);
    QCOMPARE(record.discount, 123456789.25);
    form.reject();
}

void TestQuotationForm::takeOver() {
    Quotation former;
    {
        TQuotationForm source;
        const QModelIndex h = source.items->appendLine(line("舊工程", 1, 0));
        source.items->appendLine(line("油漆", 4, 25), h);
        source.items->insertMarker(EntryKind::NewPage, {});
        source.storeQuotation(former);
    }
    former.id = QStringLiteral("OLD1");
    former.remark = QStringLiteral("舊備註");
    former.title = QStringLiteral("舊主題");
    former.discount = 80;
    const dbReference<Quotation> formerRef = insert(former);

    TQuotationForm form;
    form.id->setText(QStringLiteral("2024030001"));
    form.discount->setText(QStringLiteral("10.00"));
    {
        ModalScript script;
        script.expect<TCustomerListForm>([this](TCustomerListForm& list) {
            for (int row = 1; row < list.grid->rowCount(); ++row)
                if (list.grid->cells(0, row) == QString::number(fixture.chan.getOid()))
                    list.grid->selectRow(row);
            list.accept();
        });
        form.selectButton->click();
    }
    const QDateTime date = form.transDate->dateTime();
    form.items->appendLine(line("現有", 1, 7));
    form.takeOver(former);
    QCOMPARE(outline(*form.items), QStringLiteral("舊工程[油漆],[ *** 新頁 *** ]"));
    QCOMPARE(form.totalAmount->text(), QStringLiteral("100.00"));
    QCOMPARE(form.remark->toPlainText(), QStringLiteral("舊備註"));
    QCOMPARE(form.title->text(), QStringLiteral("舊主題"));
    QCOMPARE(form.id->text(), QStringLiteral("2024030001"));
    QCOMPARE(form.chosenCustomer(), fixture.chan);
    QCOMPARE(form.transDate->dateTime(), date);
    QCOMPARE(form.discount->text(), QStringLiteral("10.00"));
    QCOMPARE(selected(form), form.items->index(0, 0));

    // The lines are copies: storing the new quotation leaves the former one whole.
    Quotation added;
    form.storeQuotation(added);
    insert(added);
    zelvoCursor<Quotation> stored;
    QVERIFY(stored.at(formerRef));
    TQuotationForm reopened;
    reopened.loadQuotation(stored.record);
    QCOMPARE(outline(*reopened.items), QStringLiteral("舊工程[油漆],[ *** 新頁 *** ]"));
    QCOMPARE(countRecords<QuotationItem>(), 4);
}

void TestQuotationForm::keyboard() {
    TQuotationForm form;
    showAsModal(form);
    const QModelIndex h = form.items->appendLine(line("H", 1, 0));
    const QModelIndex child = form.items->appendLine(line("C", 1, 10), h);
    Q_UNUSED(child);
    // Enter on a heading opens it one level and acts as F6.
    select(form, h);
    form.itemTree->setFocus();
    QVERIFY(!form.itemTree->isExpanded(h));
    {
        ModalScript script;
        expectProductList(script, firstCategory, {});
        pressKey(*form.itemTree, Qt::Key_Return);
    }
    QVERIFY(form.itemTree->isExpanded(h));
    // The arrows move in the tree; Delete acts as F5.
    pressKey(*form.itemTree, Qt::Key_Down);
    QCOMPARE(form.itemTree->currentIndex().siblingAtColumn(0), form.items->index(0, 0, h));
    {
        ModalScript script;
        expectItem(
            script, [](TQIForm& f) { QCOMPARE(f.description->toPlainText(), QStringLiteral("C")); }, false);
        pressKey(*form.itemTree, Qt::Key_Enter);
    }
    {
        ModalScript script;
        expectMessage(script, QStringLiteral("刪除 'C' 和所有子工程嗎?"));
        pressKey(*form.itemTree, Qt::Key_Delete);
    }
    QCOMPARE(outline(*form.items), QStringLiteral("H"));
    // Enter in a header field moves on.
    form.id->setFocus();
    pressKey(*form.id, Qt::Key_Return);
    QCOMPARE(form.focusWidget(), form.selectButton);
    // The number is upper case as it is typed.
    form.id->clear();
    QTest::keyClicks(form.id, QStringLiteral("q2024a"));
    QCOMPARE(form.id->text(), QStringLiteral("Q2024A"));
    form.reject();
}

void TestQuotationForm::help() {
    ScopedShell shell;
    TQuotationForm form;
    showAsModal(form);
    pressKey(form, Qt::Key_F1);
    QVERIFY(shell->opened.isEmpty()); // no page there yet
    QDir(fixture.dir->path()).mkdir(QStringLiteral("help"));
    QFile page(fixture.dir->filePath(QStringLiteral("help/quotation.htm")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    pressKey(form, Qt::Key_F1);
    QCOMPARE(shell->opened, QStringList{page.fileName()});
    // The page itself ships with the program.
    QVERIFY(QFile::exists(QStringLiteral(ZQ_SOURCE_DIR "/help/quotation.htm")));
    form.reject();
}

// Figures of millions and units of three characters show whole: their
// columns widen to the widest text as lines are added, changed or loaded,
// and never narrow again.
void TestQuotationForm::figureColumnsShowWholeFigures() {
    const QList<int> designed{470, 80, 50, 80, 80};
    // Each figure column is at least as wide as its text in the cell's font.
    auto showsWhole = [](const TQuotationForm& form, const QModelIndex& index) {
        for (int c = ItemTreeModel::QuantityColumn; c <= ItemTreeModel::AmountColumn; ++c) {
            const QModelIndex cell = index.siblingAtColumn(c);
            QFont font = form.itemTree->font();
            font.setBold(cell.data(Qt::FontRole).value<QFont>().bold());
            const int text = QFontMetrics(font).horizontalAdvance(cell.data().toString());
            if (form.itemTree->header()->sectionSize(c) <= text) {
                qWarning() << "column" << c << "cuts" << cell.data().toString();
                return false;
            }
        }
        return true;
    };
    TQuotationForm form;
    QHeaderView& header = *form.itemTree->header();
    const QModelIndex heading = form.items->appendLine(line("地台工程", 1, 0));
    const QModelIndex small = form.items->appendLine(line("地台", 2, 5), heading);
    QVERIFY(showsWhole(form, small));
    for (int c = 0; c < 5; ++c)
        QCOMPARE(header.sectionSize(c), designed[c]); // nothing had to widen

    // Changed to 1,000 平方呎 at 1,234,567.89: the line and its heading's
    // subtotal (1234567890.00).
    QVERIFY(form.items->changeLine(small, line("地台", 1000, 1234567.89, "平方呎")));
    QVERIFY(showsWhole(form, small));
    QVERIFY(showsWhole(form, heading));
    for (int c : {ItemTreeModel::UnitColumn, ItemTreeModel::PriceColumn, ItemTreeModel::AmountColumn})
        QVERIFY2(header.sectionSize(c) > designed[c], qPrintable(QString::number(c)));

    // A column the user widened, and those widened for figures no longer
    // there, stay as they are.
    header.resizeSection(ItemTreeModel::QuantityColumn, 200);
    const int amountWidth = header.sectionSize(ItemTreeModel::AmountColumn);
    form.items->changeLine(small, line("地台", 1, 1));
    QCOMPARE(header.sectionSize(ItemTreeModel::QuantityColumn), 200);
    QCOMPARE(header.sectionSize(ItemTreeModel::AmountColumn), amountWidth);

    // A stored quotation opened in an editor of the designed widths: a line
    // at the third level, added by a new line of the top level as well.
    Quotation record;
    {
        TQuotationForm source;
        const QModelIndex top = source.items->appendLine(line("A", 1, 0));
        const QModelIndex mid = source.items->appendLine(line("A1", 1, 0), top);
        source.items->appendLine(line("A11", 3, 98765432.1, "平方呎"), mid);
        source.storeQuotation(record);
    }
    {
        dbCursor<TreeColumnWidth> widths(dbCursorForUpdate);
        widths.select();
        widths->col1 = designed[1];
        widths->col2 = designed[2];
        widths->col3 = designed[3];
        widths->col4 = designed[4];
        widths.update();
    }
    TQuotationForm loaded;
    loaded.loadQuotation(record);
    const QModelIndex deep = loaded.items->index(0, 0, loaded.items->index(0, 0, loaded.items->index(0, 0)));
    QCOMPARE(deep.data().toString(), QStringLiteral("A11"));
    QVERIFY(showsWhole(loaded, deep));
    const QModelIndex added = loaded.items->appendLine(line("B", 12345678, 1.5));
    QVERIFY(showsWhole(loaded, added));
}

// Each print option, unticked or ticked again in the editor and saved, is
// what the next editor shows, also after the data file was closed and
// opened again (the program restarted); the other options keep theirs.
void TestQuotationForm::printOptionsKept_data() {
    QTest::addColumn<int>("option");
    QTest::newRow("列印目錄 menu") << 0;
    QTest::newRow("列印簽署 signature") << 1;
    QTest::newRow("列印主價 main") << 2;
    QTest::newRow("列印子價 sub") << 3;
}

void TestQuotationForm::printOptionsKept() {
    QFETCH(int, option);
    auto options = [](TQuotationForm& f) { return QList<QCheckBox*>{f.menu, f.signature, f.main, f.sub}; };
    auto states = [&](TQuotationForm& f) {
        QList<bool> on;
        for (QCheckBox* box : options(f))
            on << box->isChecked();
        return on;
    };
    for (const bool ticked : {false, true}) {
        {
            TQuotationListForm list;
            showAsModal(list);
            ModalScript script;
            script.expect<TQuotationForm>([&](TQuotationForm& editor) {
                QCheckBox* box = options(editor)[option];
                QCOMPARE(box->isChecked(), !ticked);
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
                QCOMPARE(box->isChecked(), ticked);
                pressKey(editor, Qt::Key_F4); // a blank line: enough to save
                pressKey(editor, Qt::Key_F9);
            });
            pressKey(list, Qt::Key_F2);
            QVERIFY(script.verifyDone());
            list.reject();
        }
        QList<bool> expected{true, true, true, true};
        expected[option] = ticked;
        {
            TQuotationForm reopened;
            QCOMPARE(states(reopened), expected);
        }
        mainDatabase.rollback();
        QVERIFY(fixture.dir->reopen());
        TQuotationForm restarted;
        QCOMPARE(states(restarted), expected);
        mainDatabase.rollback();
    }
}

QTEST_MAIN(TestQuotationForm)
#include "tst_quotationform.moc"
