#include "customers/customerlistform.h"

#include "core/dialogs.h"
#include "core/formactions.h"
#include "core/seams.h"
#include "core/stringgrid.h"
#include "customers/customerform.h"
#include "customers/customerquery.h"
#include "printing/zelexcel.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The search text without the blanks and control characters around it.
QString searchText(const QLineEdit* edit) {
    return trimmedOfBlanks(edit->text());
}

bool isEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

const QString allCategories = QStringLiteral("所有");

} // namespace

TCustomerListForm::TCustomerListForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("客戶列表"));

    insertAction = addFormAction(this, QStringLiteral("加入 F2"), Qt::Key_F2, QStringLiteral("加入資料"));
    updateAction = addFormAction(this, QStringLiteral("更改 F3"), Qt::Key_F3, QStringLiteral("更改資料"));
    deleteAction = addFormAction(this, QStringLiteral("刪除 F4"), Qt::Key_F4, QStringLiteral("刪除資料"));
    exportAction = addFormAction(this, QStringLiteral("輸出 F5"), Qt::Key_F5, QStringLiteral("輸出資料"));
    printAction = addFormAction(this, QStringLiteral("列印 F11"), Qt::Key_F11, QStringLiteral("列印資料"));
    helpAction = addFormAction(this, QStringLiteral("說明 F1"), Qt::Key_F1);
    closeAction = addFormAction(this, QStringLiteral("關閉 F12"), Qt::Key_F12);
    connect(insertAction, &QAction::triggered, this, &TCustomerListForm::insertActionExecute);
    connect(updateAction, &QAction::triggered, this, &TCustomerListForm::updateActionExecute);
    connect(deleteAction, &QAction::triggered, this, &TCustomerListForm::deleteActionExecute);
    connect(exportAction, &QAction::triggered, this, &TCustomerListForm::exportActionExecute);
    connect(printAction, &QAction::triggered, this, &TCustomerListForm::printActionExecute);
    connect(helpAction, &QAction::triggered, this, &TCustomerListForm::helpActionExecute);
    connect(closeAction, &QAction::triggered, this, &TCustomerListForm::closeActionExecute);

    actionPanel = new QWidget(this);
    auto* actionBar = new QHBoxLayout(actionPanel);
    actionBar->setContentsMargins(0, 0, 0, 0);
    insertButton = actionButton(insertAction, actionPanel);
    updateButton = actionButton(updateAction, actionPanel);
    deleteButton = actionButton(deleteAction, actionPanel);
    exportButton = actionButton(exportAction, actionPanel);
    printButton = actionButton(printAction, actionPanel);
    helpButton = actionButton(helpAction, actionPanel);
    closeButton = actionButton(closeAction, actionPanel);
    for (QPushButton* b :
         {insertButton, updateButton, deleteButton, exportButton, printButton, helpButton, closeButton}) {
        b->setMinimumHeight(36);
        actionBar->addWidget(b);
    }
    actionBar->addStretch(1);

    Panel2 = new QWidget(this);
    auto* searchBar = new QHBoxLayout(Panel2);
    searchBar->setContentsMargins(0, 0, 0, 0);
    category = new QComboBox(Panel2);
    category->setEditable(false);
    category->setMinimumWidth(120);
    name = new QLineEdit(Panel2);
    email = new QLineEdit(Panel2);
    remark = new QLineEdit(Panel2);
    searchButton = new QPushButton(QStringLiteral("尋找"), Panel2);
    clearButton = new QPushButton(QStringLiteral("清除"), Panel2);
    const std::pair<const char*, QWidget*> fields[] = {
        {"類別:", category}, {"名稱:", name}, {"電郵:", email}, {"備註:", remark}};
    for (const auto& [label, field] : fields) {
        searchBar->addWidget(new QLabel(QString::fromUtf8(label), Panel2));
        searchBar->addWidget(field, field == category ? 0 : 1);
    }
    searchBar->addWidget(searchButton);
    searchBar->addWidget(clearButton);

    grid = new StringGrid(this);
    grid->setHeading({QStringLiteral("ID"), QStringLiteral("類別"), QStringLiteral("名稱"), QStringLiteral("電話"),
                      QStringLiteral("電郵"), QStringLiteral("報價")});
    grid->setColumnWidths({1, 100, 250, 80, 200, 60});
    grid->setRightAligned(5);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(actionPanel);
    layout->addWidget(Panel2);
    layout->addWidget(grid, 1);

    // No button is the dialog's default: Enter belongs to the fields and the grid.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    const QList<QWidget*> tabOrder{category, name, remark, email, searchButton, clearButton, grid};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(category, &QComboBox::activated, this, &TCustomerListForm::searchCustomers);
    connect(searchButton, &QPushButton::clicked, this, &TCustomerListForm::searchCustomers);
    connect(clearButton, &QPushButton::clicked, this, &TCustomerListForm::clearButtonClick);
    connect(grid, &StringGrid::cellDoubleClicked, this, &TCustomerListForm::gridRowChosen);
    for (QWidget* w : std::initializer_list<QWidget*>{name, remark, email, grid})
        w->installEventFilter(this);

    resize(780, 540);

    fillCategories();
    category->setCurrentIndex(0);
    searchCustomers();
    grid->setFocus();
}

bool TCustomerListForm::selectionMode() const {
    return actionPanel->isHidden();
}

dbReference<Customer> TCustomerListForm::selectedCustomer() const {
    const int row = grid->selectedRow();
    if (row <= 0)
        return {};
    return dbReference<Customer>(grid->cells(0, row).toLongLong());
}

bool TCustomerListForm::eventFilter(QObject* watched, QEvent* event) {
    if (isEnter(event) && watched == grid) {
        gridRowChosen();
        return true;
    }
    if (isEnter(event) && (watched == name || watched == remark || watched == email)) {
        searchCustomers();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TCustomerListForm::fillCategories() {
    const int noted = category->currentIndex();
    category->clear();
    category->addItem(allCategories, QVariant::fromValue<qlonglong>(0));
    dbCursor<CustomerCategory> cursor;
    if (cursor.select(QStringLiteral("order by position, oid")) > 0) {
        do {
            category->addItem(cursor->name, QVariant::fromValue<qlonglong>(cursor.currentId().getOid()));
        } while (cursor.next());
    }
    category->setCurrentIndex(noted >= 0 && noted < category->count() ? noted : 0);
}

void TCustomerListForm::searchCustomers() {
    CustomerFilter filter;
    if (category->currentIndex() > 0)
        filter.category = dbReference<CustomerCategory>(category->currentData().toLongLong());
    filter.name = searchText(name);
    filter.remark = searchText(remark);
    filter.email = searchText(email);

    // The heading alone first: the old rows are freed before the new ones
    // are read. With no data row the heading is an ordinary row, not fixed.
    grid->gridModel()->clearRows();
    grid->setHeadingFixed(false);
    std::vector<QStringList> rows = customerListRows(filter);
    const bool found = !rows.empty();
    grid->gridModel()->setRows(std::move(rows));
    grid->setHeadingFixed(found);
    grid->selectRow(1);
}

// A cancelled editor may still have changed the categories for good (an
// added category, a reorder commit at once) while its other changes were
// just rolled back: the filter lists what the table now holds and stays on
// the category it showed; only if that one is gone does the list change.
void TCustomerListForm::refreshCategoriesAfterCancel() {
    const QVariant shown = category->currentData();
    fillCategories();
    const int entry = category->findData(shown);
    category->setCurrentIndex(entry >= 0 ? entry : 0);
    if (category->currentData() != shown)
        searchCustomers();
}

void TCustomerListForm::selectCustomerRow(dbReference<Customer> customer) {
    const QString id = QString::number(customer.getOid());
    for (int row = 1; row < grid->rowCount(); ++row) {
        if (grid->cells(0, row) == id) {
            grid->selectRow(row);
            return;
        }
    }
    grid->selectRow(1);
}

void TCustomerListForm::clearButtonClick() {
    category->setCurrentIndex(0);
    name->clear();
    remark->clear();
    email->clear();
    searchCustomers();
}

void TCustomerListForm::gridRowChosen() {
    if (!selectionMode()) {
        updateActionExecute();
        return;
    }
    if (grid->selectedRow() > 0)
        accept();
}

// The editor holds the values; this window writes the customer, and rolls
// back at the end, which discards whatever a cancelled editor left pending.
// Saying No to the duplicate e-mail question goes back to the editor with
// everything still entered.
void TCustomerListForm::insertActionExecute() {
    if (selectionMode())
        return;
    TCustomerForm editor(this);
    if (category->currentIndex() > 0) {
        const int entry = editor.category->findData(category->currentData());
        if (entry >= 0)
            editor.category->setCurrentIndex(entry);
    }
    bool stored = false;
    while (execModal(editor) == QDialog::Accepted) {
        const QString address = editor.email->text();
        if (!address.isEmpty() && customerEmailExists(address) &&
            !askYesNo(QStringLiteral("客戶電郵已存在, 加入嗎?"), this))
            continue;
        Customer record;
        if (!editor.storeCustomer(record))
            break;
        const dbReference<Customer> added = insert(record);
        if (editor.categoriesChanged)
            fillCategories();
        searchCustomers();
        selectCustomerRow(added);
        mainDatabase.commit();
        stored = true;
        break;
    }
    mainDatabase.rollback();
    if (!stored && editor.categoriesChanged)
        refreshCategoriesAfterCancel();
}

void TCustomerListForm::updateActionExecute() {
    if (selectionMode())
        return;
    const dbReference<Customer> chosen = selectedCustomer();
    if (chosen.isNull()) {
        showInfo(QStringLiteral("沒有選擇資料."), this);
        return;
    }
    zelvoCursor<Customer> stored;
    if (!stored.at(chosen)) { // no longer there: show what the table holds
        searchCustomers();
        return;
    }
    TCustomerForm editor(this);
    editor.loadCustomer(stored.record);
    bool written = false;
    while (execModal(editor) == QDialog::Accepted) {
        zelvoCursor<Customer> cursor(dbCursorForUpdate);
        if (!cursor.at(chosen))
            break;
        // Only a changed address is looked for among the other customers.
        const QString address = editor.email->text();
        if (address != cursor->email && !address.isEmpty() && customerEmailExists(address) &&
            !askYesNo(QStringLiteral("客戶電郵已存在, 更改嗎?"), this))
            continue;
        if (!editor.storeCustomer(cursor.record))
            break;
        cursor.update();
        if (editor.categoriesChanged)
            fillCategories();
        searchCustomers();
        selectCustomerRow(chosen);
        mainDatabase.commit();
        written = true;
        break;
    }
    mainDatabase.rollback();
    if (!written && editor.categoriesChanged)
        refreshCategoriesAfterCancel();
}

// A customer that quotations refer to stays: the quotations need it.
void TCustomerListForm::deleteActionExecute() {
    if (selectionMode())
        return;
    const int row = grid->selectedRow();
    const dbReference<Customer> chosen = selectedCustomer();
    if (chosen.isNull()) {
        showInfo(QStringLiteral("沒有選擇資料."), this);
        return;
    }
    zelvoCursor<Customer> cursor(dbCursorForUpdate);
    if (!cursor.at(chosen)) {
        searchCustomers();
        return;
    }
    if (!askYesNo(QStringLiteral("刪除客戶 '") + cursor->name + QStringLiteral("' 嗎?"), this))
        return;
    if (customerHasQuotations(chosen)) {
        showInfo(QStringLiteral("客戶有報價記錄, 不能刪除."), this);
        return;
    }
    cursor.remove();
    searchCustomers();
    grid->selectRow(std::min(row, grid->rowCount() - 1));
    mainDatabase.commit();
}

void TCustomerListForm::exportActionExecute() {
    if (selectionMode())
        return;
    exportListToWorkbook(this, *grid, HeadingRow::exported);
}

// Printing the list comes with the print preview.
void TCustomerListForm::printActionExecute() {
    if (selectionMode())
        return;
}

void TCustomerListForm::helpActionExecute() {
    openHelpPage(QStringLiteral("listing.htm"));
}

void TCustomerListForm::closeActionExecute() {
    reject();
}
