#include "catalogue/productform.h"

#include "catalogue/categoryform.h"
#include "core/dialogs.h"
#include "core/formactions.h"
#include "core/formatting.h"
#include "core/seams.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Ties in position (older data) still list in one fixed order.
const QString byPosition = QStringLiteral("order by position, oid");

QVariant oidData(oid_t oid) {
    return QVariant(static_cast<qlonglong>(oid));
}

// The record behind the selected entry; 0 when nothing is selected.
oid_t selectedOid(const QComboBox& list) {
    return list.currentIndex() < 0 ? 0 : list.currentData().toLongLong();
}

// Lists the names of a lookup table in position order, each entry carrying
// its record's oid, and selects the entry of `keep` (none when it is gone).
template <class T> void fillList(QComboBox& list, oid_t keep) {
    list.clear();
    zelvoCursor<T> cursor;
    const int n = cursor.select(byPosition);
    for (int i = 0; i < n; ++i) {
        cursor.moveToIndex(i);
        list.addItem(cursor->name, oidData(cursor.currentId().getOid()));
    }
    list.setCurrentIndex(keep == 0 ? -1 : list.findData(oidData(keep)));
}

// Names are compared exactly, blanks, quotes and percent signs included.
template <class T> bool nameTaken(const QString& name) {
    zelvoCursor<T> cursor;
    return cursor.select(QStringLiteral("name=?"), {name}) > 0;
}

// A new entry goes after the highest position in use (1 for the first).
template <class T> std::int32_t nextPosition() {
    zelvoCursor<T> cursor;
    if (cursor.select(QStringLiteral("order by position desc limit 1")) == 0)
        return 1;
    return cursor->position + 1;
}

// Asks for a new name for `record` until the user gives its own name or one
// that no other entry has. False when the user cancels.
template <class T>
bool askNewName(QWidget* owner, const T& record, const QString& prompt, const QString& takenMessage,
                QString& result) {
    QString proposed = record.name;
    for (;;) {
        QString entered = proposed;
        if (!inputString(prompt, entered, owner))
            return false;
        if (entered == record.name || !nameTaken<T>(entered)) {
            result = entered;
            return true;
        }
        showInfo(takenMessage, owner);
        proposed = entered; // prompt again with the rejected text
    }
}

// Lets the user reorder the table with the ordering dialog. After OK the
// records are renumbered 1..n in the new order and `list` shows that order
// with nothing selected; after Cancel nothing changes.
template <class T> void reorder(QWidget* owner, QComboBox& list) {
    zelvoCursor<T> cursor(dbCursorForUpdate);
    const int n = cursor.select(byPosition);
    TCategoryForm form(owner);
    for (int i = 0; i < n; ++i) {
        cursor.moveToIndex(i);
        form.addRow(cursor.currentId().getOid(), cursor->name);
    }
    if (execModal(form) != QDialog::Accepted)
        return;
    const QVector<oid_t> ids = form.orderedIds();
    const QStringList names = form.orderedNames();
    list.clear();
    for (int k = 0; k < ids.size(); ++k) {
        if (!cursor.at(dbReference<T>(ids[k])))
            continue;
        cursor->position = k + 1;
        cursor.update();
        list.addItem(names[k], oidData(ids[k]));
    }
    list.setCurrentIndex(-1);
}

// A price: optional sign, digits with "." as decimal point, optional
// exponent, blanks around it; no thousands separators, not empty, finite and
// below a million million (beyond any price, and still shown with its cents).
bool parsePrice(const QString& text, double& value) {
    static const QRegularExpression number(
        QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    constexpr double priceLimit = 1e12;
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return false;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d) || std::fabs(d) >= priceLimit)
        return false;
    value = d;
    return true;
}

bool productUsesCategory(dbReference<ProductCategory> ref) {
    dbCursor<Product> products;
    return products.select(QStringLiteral("category=? limit 1"), {ref}) > 0;
}

bool productUsesUnit(dbReference<Unit> ref) {
    dbCursor<Product> products;
    return products.select(QStringLiteral("unit=? limit 1"), {ref}) > 0;
}

} // namespace

TProductForm::TProductForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("項目表格"));

    category = new QComboBox(this);
    category->setEditable(false);
    unit = new QComboBox(this);
    unit->setEditable(false);
    price = new QLineEdit(QStringLiteral("0"), this);
    name = new QPlainTextEdit(this);
    name->setTabChangesFocus(true);

    categoryLabel = new QLabel(QStringLiteral("類別:"), this);
    categoryLabel->setBuddy(category);
    unitLabel = new QLabel(QStringLiteral("單位:"), this);
    unitLabel->setBuddy(unit);
    priceLabel = new QLabel(QStringLiteral("單價:"), this);
    priceLabel->setBuddy(price);
    nameLabel = new QLabel(QStringLiteral("項目摘要:"), this);
    nameLabel->setBuddy(name);

    saveAction =
        addFormAction(this, QStringLiteral("儲存 F9"), Qt::Key_F9, QStringLiteral("儲存資料"));
    cancelAction = addFormAction(this, QStringLiteral("取消 F12"), Qt::Key_F12);
    helpAction = addFormAction(this, QStringLiteral("說明 F1"), Qt::Key_F1);
    saveButton = actionButton(saveAction, this);
    uCancel = actionButton(cancelAction, this);
    helpButton = actionButton(helpAction, this);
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

    const QList<QWidget*> tabOrder{category,   unit,     price,     name,    saveButton,
                                   uCancel,    addCat,   deleteCat, editCat, addUnit,
                                   deleteUnit, editUnit, catPos,    unitPos};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    fillCategories(0);
    if (category->count() > 0)
        category->setCurrentIndex(0);
    fillUnits(0);
    if (unit->count() > 0)
        unit->setCurrentIndex(0);
    category->setFocus();
}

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

void TProductForm::fillCategories(oid_t keep) {
    fillList<ProductCategory>(*category, keep);
}

void TProductForm::fillUnits(oid_t keep) {
    fillList<Unit>(*unit, keep);
}

void TProductForm::reloadLists() {
    fillCategories(selectedOid(*category));
    fillUnits(selectedOid(*unit));
}

void TProductForm::loadProduct(const Product& product) {
    // Entries carry their record's oid, so the product's own records are
    // selected (a reference to a removed record leaves the selection).
    if (const int i = category->findData(oidData(product.category.getOid())); i >= 0)
        category->setCurrentIndex(i);
    name->setPlainText(shownLines(product.name));
    if (const int i = unit->findData(oidData(product.unit.getOid())); i >= 0)
        unit->setCurrentIndex(i);
    price->setText(formatFixed(product.price, -1));
}

bool TProductForm::storeProduct(Product& product) const {
    const oid_t categoryOid = selectedOid(*category);
    const oid_t unitOid = selectedOid(*unit);
    double value = 0;
    if (categoryOid == 0 || unitOid == 0 || !parsePrice(price->text(), value))
        return false;
    product.category = dbReference<ProductCategory>(categoryOid);
    product.name = storedLines(name->toPlainText());
    product.unit = dbReference<Unit>(unitOid);
    product.price = value;
    return true;
}

void TProductForm::saveActionExecute() {
    // A description needs at least one character above the blank: blanks,
    // tabs and line breaks alone are no description. It is stored untrimmed.
    if (trimmedOfBlanks(name->toPlainText()).isEmpty()) {
        showInfo(QStringLiteral("請輸入項目"), this);
        name->setFocus();
        return;
    }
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

void TProductForm::cancelActionExecute() {
    reject();
}

void TProductForm::helpActionExecute() {
    openHelpPage(QStringLiteral("item.htm"));
}

// --- categories --------------------------------------------------------------

void TProductForm::addCatClick() {
    QString text;
    if (!inputString(QStringLiteral("請輸入類別名稱:"), text, this))
        return;
    if (nameTaken<ProductCategory>(text)) {
        showInfo(QStringLiteral("類別名稱已存在."), this);
        mainDatabase.rollback();
        reloadLists();
        return;
    }
    ProductCategory record;
    record.name = text;
    record.position = nextPosition<ProductCategory>();
    const dbReference<ProductCategory> ref = insert(record);
    category->addItem(text, oidData(ref.getOid()));
    category->setCurrentIndex(category->count() - 1);
    category->setFocus();
    categoriesChanged = true;
    mainDatabase.commit();
}

void TProductForm::editCatClick() {
    const int index = category->currentIndex();
    zelvoCursor<ProductCategory> cursor(dbCursorForUpdate);
    if (index < 0 || !cursor.at(dbReference<ProductCategory>(selectedOid(*category)))) {
        showInfo(QStringLiteral("請先選擇要更改的類別."), this);
        return;
    }
    QString newName;
    if (!askNewName(this, cursor.record, QStringLiteral("請輸入類別:"),
                    QStringLiteral("這類別已存在."), newName))
        return;
    cursor->name = newName;
    cursor.update();
    category->setItemText(index, newName);
    categoriesChanged = true;
}

void TProductForm::deleteCatClick() {
    const int index = category->currentIndex();
    if (index < 0) {
        showInfo(QStringLiteral("請先選擇要刪除的類別."), this);
        return;
    }
    if (!askYesNo(QStringLiteral("刪除這個類別?"), this))
        return;
    const dbReference<ProductCategory> ref(selectedOid(*category));
    zelvoCursor<ProductCategory> cursor(dbCursorForUpdate);
    if (!cursor.at(ref)) {
        showInfo(QStringLiteral("請先選擇要刪除的類別."), this);
        return;
    }
    if (productUsesCategory(ref)) {
        showInfo(QStringLiteral("還有項目使用這類別, 不能刪除."), this);
        return;
    }
    cursor.remove();
    categoriesChanged = true;
    category->removeItem(index);
    category->setCurrentIndex(category->count() > 0 ? 0 : -1);
}

void TProductForm::catPosClick() {
    if (category->count() < 2)
        return;
    reorder<ProductCategory>(this, *category);
    // Committed whatever the dialog returned, with whatever else is pending.
    categoriesChanged = true;
    mainDatabase.commit();
}

// --- units -------------------------------------------------------------------

void TProductForm::addUnitClick() {
    QString text;
    if (!inputString(QStringLiteral("請輸入新單位:"), text, this))
        return;
    if (nameTaken<Unit>(text)) {
        showInfo(QStringLiteral("單位已存在."), this);
        mainDatabase.rollback();
        reloadLists();
        return;
    }
    Unit record;
    record.name = text;
    record.position = nextPosition<Unit>();
    const dbReference<Unit> ref = insert(record);
    unit->addItem(text, oidData(ref.getOid()));
    unit->setCurrentIndex(unit->count() - 1);
    unit->setFocus();
    // Left pending: the caller commits it with the product or rolls it back.
}

void TProductForm::editUnitClick() {
    const oid_t oid = selectedOid(*unit);
    zelvoCursor<Unit> cursor(dbCursorForUpdate);
    if (oid == 0 || !cursor.at(dbReference<Unit>(oid))) {
        showInfo(QStringLiteral("請先選擇要更改的單位."), this);
        return;
    }
    QString newName;
    if (!askNewName(this, cursor.record, QStringLiteral("請輸入單位:"),
                    QStringLiteral("這單位已存在."), newName))
        return;
    cursor->name = newName;
    cursor.update();
    fillUnits(oid);
}

void TProductForm::deleteUnitClick() {
    const oid_t oid = selectedOid(*unit);
    if (oid == 0) {
        showInfo(QStringLiteral("請先選擇要刪除的單位."), this);
        return;
    }
    if (!askYesNo(QStringLiteral("刪除這個單位?"), this))
        return;
    const dbReference<Unit> ref(oid);
    zelvoCursor<Unit> cursor(dbCursorForUpdate);
    if (!cursor.at(ref)) {
        showInfo(QStringLiteral("請先選擇要刪除的單位."), this);
        return;
    }
    if (productUsesUnit(ref)) {
        mainDatabase.rollback();
        reloadLists();
        showInfo(QStringLiteral("有項目用這個單位, 所以不能刪除."), this);
        return;
    }
    showInfo(QStringLiteral("單位'") + cursor->name + QStringLiteral("'己被刪除."), this);
    cursor.remove();
    fillUnits(0);
    if (unit->count() > 0)
        unit->setCurrentIndex(0);
}

void TProductForm::unitPosClick() {
    if (unit->count() < 2)
        return;
    reorder<Unit>(this, *unit);
    mainDatabase.commit();
}
