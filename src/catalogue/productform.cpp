/*
 * A dialog for one product's category, unit, price and description; category and unit lists are
 * filled through LookupTable and hold references to stored records. loadProduct fills the fields,
 * saveActionExecute only checks them and accepts, and storeProduct then copies them into a
 * Product. The category and unit buttons change their lookup tables in mainDatabase: new
 * categories and both reorders are committed at once, while renames, deletions and new units stay
 * pending, and rollbacks discard whatever else is pending. categoriesChanged records any category
 * change; units have no such flag.
 */
#include "catalogue/productform.h"

#include "catalogue/categoryform.h"
#include "core/formatting.h"
#include "core/stores/cataloguestore.h"
#include "gui/closequestion.h"
#include "gui/dialogs.h"
#include "gui/formactions.h"
#include "gui/lookuptable.h"
#include "gui/seams.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Categories = LookupTable<ProductCategory>;
using Units = LookupTable<Unit>;

// A price as every number field reads it: no thousands separators, not
// empty, finite and below a million million (beyond any price, and still
// shown with its cents).
bool parsePrice(const QString& text, double& value) {
    // Kept as the one rule that both saveActionExecute and storeProduct apply, so a price accepted
    // on save is also accepted when stored.
    return readNumber(text, value);
}

} // namespace

// Builds the fields, buttons and layout, then fills both lists; CloseQuestion is made last because
// it needs cancelAction to exist.
TProductForm::TProductForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("項目表格"));

    category = new QComboBox(this);
    category->setEditable(false);
    unit = new QComboBox(this);
    unit->setEditable(false);
    keepListNarrow(*category);
    keepListNarrow(*unit);
    price = new QLineEdit(QStringLiteral("0"), this);
    name = new QPlainTextEdit(this);
    // Without this, Tab would type a tab character into the description instead of leaving it.
    name->setTabChangesFocus(true);

    categoryLabel = new QLabel(QStringLiteral("類別:"), this);
    categoryLabel->setBuddy(category);
    unitLabel = new QLabel(QStringLiteral("單位:"), this);
    unitLabel->setBuddy(unit);
    priceLabel = new QLabel(QStringLiteral("單價:"), this);
    priceLabel->setBuddy(price);
    nameLabel = new QLabel(QStringLiteral("項目摘要:"), this);
    nameLabel->setBuddy(name);

    saveAction = addFormAction(this, QStringLiteral("儲存 F9"), Qt::Key_F9, QStringLiteral("儲存資料"));
    cancelAction = addFormAction(this, QStringLiteral("取消 F12"), Qt::Key_F12);
    helpAction = addFormAction(this, QStringLiteral("說明 F1"), Qt::Key_F1);
    saveButton = actionButton(saveAction, this);
    uCancel = actionButton(cancelAction, this);
    helpButton = actionButton(helpAction, this);
    // The help button is also left out of the tab chain below, so it is reached only with F1 or
    // the mouse.
    helpButton->setFocusPolicy(Qt::NoFocus);

    addCat = new QPushButton(QStringLiteral("加入類別"), this);
    deleteCat = new QPushButton(QStringLiteral("刪除類別"), this);
    editCat = new QPushButton(QStringLiteral("更改類別"), this);
    editCat->setToolTip(QStringLiteral("更改此貨品"));
    catPos = new QPushButton(QStringLiteral("類別位置"), this);
    addUnit = new QPushButton(QStringLiteral("加入單位"), this);
    deleteUnit = new QPushButton(QStringLiteral("刪除單位"), this);
    editUnit = new QPushButton(QStringLiteral("更改單位"), this);
    editUnit->setToolTip(QStringLiteral("更改此貨品"));
    unitPos = new QPushButton(QStringLiteral("單位位置"), this);
    // No button is the dialog's default, as with the shared action buttons:
    // Enter presses none of them (Space presses the focused one).
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    connect(saveAction, &QAction::triggered, this, &TProductForm::saveActionExecute);
    connect(cancelAction, &QAction::triggered, this, &TProductForm::cancelActionExecute);
    connect(helpAction, &QAction::triggered, this, &TProductForm::helpActionExecute);
    connect(addCat, &QPushButton::clicked, this, &TProductForm::addCatClick);
    connect(deleteCat, &QPushButton::clicked, this, &TProductForm::deleteCatClick);
    connect(editCat, &QPushButton::clicked, this, &TProductForm::editCatClick);
    connect(catPos, &QPushButton::clicked, this, &TProductForm::catPosClick);
    connect(addUnit, &QPushButton::clicked, this, &TProductForm::addUnitClick);
    connect(deleteUnit, &QPushButton::clicked, this, &TProductForm::deleteUnitClick);
    connect(editUnit, &QPushButton::clicked, this, &TProductForm::editUnitClick);
    connect(unitPos, &QPushButton::clicked, this, &TProductForm::unitPosClick);

    // Enter in the single-line fields moves on instead of closing the window.
    category->installEventFilter(this);
    unit->installEventFilter(this);
    price->installEventFilter(this);

    auto* fields = new QGridLayout;
    fields->addWidget(categoryLabel, 0, 0);
    fields->addWidget(category, 0, 1);
    fields->addWidget(addCat, 0, 2);
    fields->addWidget(deleteCat, 0, 3);
    fields->addWidget(editCat, 0, 4);
    fields->addWidget(catPos, 0, 5);
    fields->addWidget(unitLabel, 1, 0);
    fields->addWidget(unit, 1, 1);
    fields->addWidget(addUnit, 1, 2);
    fields->addWidget(deleteUnit, 1, 3);
    fields->addWidget(editUnit, 1, 4);
    fields->addWidget(unitPos, 1, 5);
    fields->addWidget(priceLabel, 2, 0);
    fields->addWidget(price, 2, 1);
    fields->addWidget(nameLabel, 3, 0, Qt::AlignTop);
    fields->addWidget(name, 3, 1, 1, 5);
    fields->setColumnStretch(1, 1);
    fields->setRowStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(helpButton);
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(uCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
    resize(680, 400);

    const QList<QWidget*> tabOrder{category,  unit,    price,   name,       saveButton, uCancel, addCat,
                                   deleteCat, editCat, addUnit, deleteUnit, editUnit,   catPos,  unitPos};
    // Links each widget to the next in the list, so Tab runs through the four fields, then save
    // and cancel, then the list buttons.
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // An empty table leaves the index at -1, which saveActionExecute refuses with a pointer to the
    // add button.
    Categories::fill(*category);
    if (category->count() > 0)
        category->setCurrentIndex(0);
    Units::fill(*unit);
    if (unit->count() > 0)
        unit->setCurrentIndex(0);
    category->setFocus();
    closeQuestion_ = new CloseQuestion(this, cancelAction);
}

// Returning true keeps Return and Enter from reaching the dialog, where they could close it; every
// other key and widget goes on to QDialog.
bool TProductForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            (watched == category || watched == unit || watched == price)) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Refills both lists while keeping each current selection if its record still exists; used after a
// rollback so the lists match the database.
void TProductForm::reloadLists() {
    Categories::fill(*category, Categories::selected(*category));
    Units::fill(*unit, Units::selected(*unit));
}

// The price text is recorded after setText, so it is the exact text the user sees; storeProduct
// compares against it.
void TProductForm::loadProduct(const Product& product) {
    // Entries carry their record's oid, so the product's own records are
    // selected (a reference to a removed record leaves the selection).
    Categories::select(*category, product.category);
    name->setPlainText(shownLines(product.name));
    Units::select(*unit, product.unit);
    price->setText(formatEditText(product.price));
    loadedPrice_ = product.price;
    loadedPriceText_ = price->text();
}

// Returns false and leaves the product untouched when either list has no selection or the price
// does not parse, so a Product is never half written.
bool TProductForm::storeProduct(Product& product) const {
    const dbReference<ProductCategory> categoryRef = Categories::selected(*category);
    const dbReference<Unit> unitRef = Units::selected(*unit);
    double value = 0;
    if (categoryRef.isNull() || unitRef.isNull() || !parsePrice(price->text(), value))
        return false;
    product.category = categoryRef;
    product.name = storedLines(name->toPlainText());
    product.unit = unitRef;
    // A price the user did not touch keeps its stored value to the last bit.
    product.price = price->text() == loadedPriceText_ ? loadedPrice_ : value;
    return true;
}

// Checks run in this order and stop at the first failure, which moves focus to where it can be put
// right. Accepting does not fill a Product; storeProduct does that.
void TProductForm::saveActionExecute() {
    // A description needs at least one character above the blank: blanks,
    // tabs and line breaks alone are no description. It is stored untrimmed.
    if (trimmedOfBlanks(name->toPlainText()).isEmpty()) {
        showInfo(QStringLiteral("請輸入項目"), this);
        name->setFocus();
        return;
    }
    // An index of -1 means the list is empty, so focus goes to the add button rather than the
    // empty list.
    if (category->currentIndex() < 0) {
        showInfo(QStringLiteral("請選擇類別"), this);
        addCat->setFocus();
        return;
    }
    if (unit->currentIndex() < 0) {
        showInfo(QStringLiteral("單位錯誤."), this);
        addUnit->setFocus();
        return;
    }
    double value = 0;
    if (!parsePrice(price->text(), value)) {
        showInfo(QStringLiteral("價格錯誤."), this);
        price->setFocus();
        return;
    }
    accept();
}

// Closing and asking whether to discard are left to CloseQuestion.
void TProductForm::cancelActionExecute() {
    closeQuestion_->cancel();
}

void TProductForm::helpActionExecute() {
    openHelpPage(QStringLiteral("item.htm"));
}

// --- categories --------------------------------------------------------------

void TProductForm::addCatClick() {
    // The category name is asked for and written by Categories::add; only the transaction handling
    // differs per outcome.
    switch (Categories::add(this, *category, QStringLiteral("請輸入類別名稱:"), QStringLiteral("類別名稱已存在."))) {
    case LookupAdd::Cancelled:
        return;
    case LookupAdd::Taken:
        // The rollback drops every pending change, not only the failed addition, and the lists are
        // refilled to match.
        mainDatabase.rollback();
        reloadLists();
        return;
    case LookupAdd::Added:
        category->setFocus();
        categoriesChanged = true;
        // Unlike a new unit, a new category is committed at once, together with anything else
        // pending.
        mainDatabase.commit();
        return;
    }
}

void TProductForm::editCatClick() {
    // The load fails when nothing is selected or the selected record no longer exists.
    if (!CatalogueStore().categories().load(Categories::selected(*category))) {
        showInfo(QStringLiteral("請先選擇要更改的類別."), this);
        return;
    }
    // The rename is left pending; only the flag records it.
    if (Categories::rename(this, *category, QStringLiteral("請輸入類別:"), QStringLiteral("這類別已存在.")))
        categoriesChanged = true;
}

void TProductForm::deleteCatClick() {
    if (category->currentIndex() < 0) {
        showInfo(QStringLiteral("請先選擇要刪除的類別."), this);
        return;
    }
    // The record is loaded again after the question because it may be gone by the time the user
    // answers.
    if (!askYesNo(QStringLiteral("刪除這個類別?"), this))
        return;
    const dbReference<ProductCategory> ref = Categories::selected(*category);
    const LookupStore<ProductCategory> categories = CatalogueStore().categories();
    if (!categories.load(ref)) {
        showInfo(QStringLiteral("請先選擇要刪除的類別."), this);
        return;
    }
    // The category is refused while any product refers to it; nothing is rolled back here.
    if (categories.inUse(ref)) {
        showInfo(QStringLiteral("還有項目使用這類別, 不能刪除."), this);
        return;
    }
    // The removal stays pending until the caller commits or rolls it back.
    Categories::removeSelected(*category);
    categoriesChanged = true;
}

void TProductForm::catPosClick() {
    // With fewer than two entries there is no order to change.
    if (category->count() < 2)
        return;
    reorderLookupTable<ProductCategory>(this, *category);
    // Committed whatever the dialog returned, with whatever else is pending.
    categoriesChanged = true;
    mainDatabase.commit();
}

// --- units -------------------------------------------------------------------

void TProductForm::addUnitClick() {
    switch (Units::add(this, *unit, QStringLiteral("請輸入新單位:"), QStringLiteral("單位已存在."))) {
    case LookupAdd::Cancelled:
        return;
    case LookupAdd::Taken:
        mainDatabase.rollback();
        reloadLists();
        return;
    case LookupAdd::Added:
        // Left pending: the caller commits it with the product or rolls it back.
        unit->setFocus();
        return;
    }
}

// Like the category version, but the rename result is not kept, since units have no changed flag.
void TProductForm::editUnitClick() {
    if (!CatalogueStore().units().load(Units::selected(*unit))) {
        showInfo(QStringLiteral("請先選擇要更改的單位."), this);
        return;
    }
    Units::rename(this, *unit, QStringLiteral("請輸入單位:"), QStringLiteral("這單位已存在."));
}

void TProductForm::deleteUnitClick() {
    // The selection is checked through its reference rather than the list index.
    const dbReference<Unit> ref = Units::selected(*unit);
    if (ref.isNull()) {
        showInfo(QStringLiteral("請先選擇要刪除的單位."), this);
        return;
    }
    if (!askYesNo(QStringLiteral("刪除這個單位?"), this))
        return;
    const LookupStore<Unit> units = CatalogueStore().units();
    const std::optional<Unit> stored = units.load(ref);
    if (!stored) {
        showInfo(QStringLiteral("請先選擇要刪除的單位."), this);
        return;
    }
    // Unlike the category case, the in-use refusal also rolls back all pending changes and refills
    // the lists.
    if (units.inUse(ref)) {
        mainDatabase.rollback();
        reloadLists();
        showInfo(QStringLiteral("有項目用這個單位, 所以不能刪除."), this);
        return;
    }
    // The name comes from the stored record loaded above, so the message still has it after
    // removeSelected.
    showInfo(QStringLiteral("單位'") + stored->name + QStringLiteral("'己被刪除."), this);
    Units::removeSelected(*unit);
}

void TProductForm::unitPosClick() {
    // With fewer than two entries there is no order to change.
    if (unit->count() < 2)
        return;
    reorderLookupTable<Unit>(this, *unit);
    // Committed whatever the dialog returned, with anything else pending, and no flag is set.
    mainDatabase.commit();
}
