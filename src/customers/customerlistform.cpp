/*
 * Builds the customer list window on the shared list form: a search bar of category, name, e-mail
 * and remark above a grid that the customer store fills. Each search reads the filter controls
 * into a CustomerFilter and refills the grid through fillGrid. Insert and update run the customer
 * editor in a loop, so that declining a duplicate e-mail returns to the editor, and then pass the
 * saved record's identifier to editorClosed. Delete loads the customer again, refuses one that
 * quotations use, and commits itself.
 */
#include "customers/customerlistform.h"

#include "core/stores/customerstore.h"
#include "customers/customerform.h"
#include "gui/dialogs.h"
#include "gui/formactions.h"
#include "gui/seams.h"
#include "gui/stringgrid.h"
#include "printing/gridprint.h"
#include "printing/zelexcel.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The search text without the blanks and control characters around it.
QString searchText(const QLineEdit* edit) {
    return trimmedOfBlanks(edit->text());
}

// Shown by update and delete when no data row is selected.
const QString noSelection = QStringLiteral("沒有選擇資料.");

} // namespace

TCustomerListForm::TCustomerListForm(QWidget* owner)
    : TListForm(owner, QStringLiteral("客戶列表"), QStringLiteral("listing.htm")) {
    closeButton = actionCloseButton;

    auto* searchBar = new QHBoxLayout(Panel2);
    // Zero margins keep the search controls flush with the edges of Panel2.
    searchBar->setContentsMargins(0, 0, 0, 0);
    category = new QComboBox(Panel2);
    category->setMinimumWidth(120);
    useCategoryFilter(category);
    name = new QLineEdit(Panel2);
    email = new QLineEdit(Panel2);
    remark = new QLineEdit(Panel2);
    searchButton = new QPushButton(QStringLiteral("尋找"), Panel2);
    clearButton = new QPushButton(QStringLiteral("清除"), Panel2);
    const std::pair<const char*, QWidget*> fields[] = {
        {"類別:", category}, {"名稱:", name}, {"電郵:", email}, {"備註:", remark}};
    for (const auto& [label, field] : fields) {
        searchBar->addWidget(new QLabel(QString::fromUtf8(label), Panel2));
        // The category box keeps its minimum width, while the three text fields share the
        // remaining width equally with stretch 1 each.
        searchBar->addWidget(field, field == category ? 0 : 1);
    }
    searchBar->addWidget(searchButton);
    searchBar->addWidget(clearButton);

    grid->setHeading({QStringLiteral("ID"), QStringLiteral("類別"), QStringLiteral("名稱"), QStringLiteral("電話"),
                      QStringLiteral("電郵"), QStringLiteral("報價")});
    grid->gridModel()->setColumnKinds(CustomerStore::listColumns());
    // A width of 1 all but hides the ID column, yet its value still identifies each row for
    // selectedOid.
    grid->setColumnWidths({1, 100, 250, 80, 200, 60});
    // Column 5 holds the quotation count, so it aligns like a number.
    grid->setRightAligned(5);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // No button is the dialog's default: Enter belongs to the fields and the grid.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Tab visits remark before e-mail, which is not the order the bar shows them in.
    const QList<QWidget*> tabOrder{category, name, remark, email, searchButton, clearButton, grid};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // activated fires only on a choice the user makes, so picking a category searches at once,
    // while setCurrentIndex in clearButtonClick does not trigger it.
    connect(category, &QComboBox::activated, this, &TCustomerListForm::searchCustomers);
    connect(searchButton, &QPushButton::clicked, this, &TCustomerListForm::searchCustomers);
    connect(clearButton, &QPushButton::clicked, this, &TCustomerListForm::clearButtonClick);
    searchOnEnter({name, remark, email});
    resize(780, 540);

    // The filter must hold its entries before the first search reads filterCategory from it.
    refillCategoryFilter();
    searchCustomers();
    grid->setFocus();
}

NamedRecords TCustomerListForm::storedCategories() const {
    return CustomerStore().categories().records();
}

void TCustomerListForm::searchCustomers() {
    CustomerFilter filter;
    // A zero identifier, as for the entry that shows every category, makes a null reference, and a
    // null reference sets no category condition.
    filter.category = dbReference<CustomerCategory>(filterCategory());
    filter.name = searchText(name);
    filter.remark = searchText(remark);
    filter.email = searchText(email);
    fillGrid([&filter](GridTable& table) { CustomerStore().list(filter, table); });
}

void TCustomerListForm::clearButtonClick() {
    // Index 0 is the all-categories entry. Setting it in code emits no activated signal, which is
    // why the search is called directly below.
    category->setCurrentIndex(0);
    name->clear();
    remark->clear();
    email->clear();
    searchCustomers();
}

// The editor holds the values; this window writes the customer, and rolls
// back at the end, which discards whatever a cancelled editor left pending.
// Saying No to the duplicate e-mail question goes back to the editor with
// everything still entered.
void TCustomerListForm::insertActionExecute() {
    TCustomerForm editor(this);
    // A new customer starts in the category the list is filtered by, if there is one.
    if (const oid_t shown = filterCategory())
        editor.selectCategory(dbReference<CustomerCategory>(shown));
    CustomerStore store;
    dbReference<Customer> added;
    // The editor keeps its values between passes. continue happens only when the user declines a
    // duplicate address; break ends the loop after a save, or without saving when no category is
    // selected.
    while (execModal(editor) == QDialog::Accepted) {
        const QString address = editor.emailAddress();
        if (!address.isEmpty() && store.emailExists(address) &&
            !askYesNo(QStringLiteral("客戶電郵已存在, 加入嗎?"), this))
            continue;
        Customer record;
        if (!editor.storeCustomer(record))
            break;
        added = store.save(record);
        break;
    }
    // added stays null when the editor was cancelled or nothing was stored.
    editorClosed(added.getOid());
}

void TCustomerListForm::updateActionExecute() {
    const dbReference<Customer> chosen = selectedCustomer();
    if (chosen.isNull()) {
        showInfo(noSelection, this);
        return;
    }
    CustomerStore store;
    const std::optional<Customer> stored = store.load(chosen);
    if (!stored) { // no longer there: show what the table holds
        searchCustomers();
        return;
    }
    TCustomerForm editor(this);
    editor.loadCustomer(*stored);
    bool written = false;
    while (execModal(editor) == QDialog::Accepted) {
        // The customer as it was read: one that another seat changed or
        // removed since is refused as it is saved.
        std::optional<Customer> customer = stored;
        // Only a changed address is looked for among the other customers.
        const QString address = editor.emailAddress();
        if (address != customer->email && !address.isEmpty() && store.emailExists(address) &&
            !askYesNo(QStringLiteral("客戶電郵已存在, 更改嗎?"), this))
            continue;
        if (!editor.storeCustomer(*customer))
            break;
        // Passing chosen makes save write over the existing customer. A null result means the save
        // was refused, and editorClosed then receives 0.
        written = !store.save(*customer, chosen).isNull();
        break;
    }
    editorClosed(written ? chosen.getOid() : 0);
}

// A customer that quotations refer to stays: the quotations need it.
void TCustomerListForm::deleteActionExecute() {
    // The position is taken before the removal so that searchAfterRemoval gets the row where the
    // deleted customer stood.
    const int row = grid->selectedRow();
    const dbReference<Customer> chosen = selectedCustomer();
    if (chosen.isNull()) {
        showInfo(noSelection, this);
        return;
    }
    CustomerStore store;
    const std::optional<Customer> customer = store.load(chosen);
    if (!customer) {
        searchCustomers();
        return;
    }
    if (!askYesNo(QStringLiteral("刪除客戶 '") + customer->name + QStringLiteral("' 嗎?"), this))
        return;
    // The quotation check runs only after the user has confirmed the deletion.
    if (store.inUse(chosen)) {
        showInfo(QStringLiteral("客戶有報價記錄, 不能刪除."), this);
        return;
    }
    store.remove(chosen, customer->rowVersion);
    searchAfterRemoval(row);
    // Unlike insert and update, deletion commits here, after the grid has been refilled.
    mainDatabase.commit();
}

void TCustomerListForm::exportActionExecute() {
    exportListToFile(this, *grid, HeadingRow::exported);
}

void TCustomerListForm::printActionExecute() {
    printList(this, *grid, windowTitle(), QString(), 130, 4);
}
