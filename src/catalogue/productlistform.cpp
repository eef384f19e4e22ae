#include "catalogue/productlistform.h"

#include "catalogue/productform.h"
#include "catalogue/productquery.h"
#include "core/big5.h"
#include "core/dialogs.h"
#include "core/formactions.h"
#include "core/seams.h"
#include "core/stringgrid.h"
#include "printing/zelexcel.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int idColumn = 0;
constexpr int nameColumn = 2;
constexpr int priceColumn = 4;
// The longest description the delete question shows, in Big5 bytes.
constexpr int questionNameBytes = 60;

const QString noSelection = QStringLiteral("沒有選擇資料.");

// A description of several lines as one line: the line breaks taken out
// without a separator.
QString joinedLines(QString text) {
    text.remove(QStringLiteral("\r\n"));
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// The description for the delete question: one line, cut at 60 Big5 bytes
// and then marked.
QString questionName(const QString& description) {
    QString name = joinedLines(description);
    if (big5Length(name) > questionNameBytes)
        name = big5Left(name, questionNameBytes) + QStringLiteral("......");
    return name;
}

// The description column draws each description on the row's one line, its
// lines joined; the cell keeps the text as stored, line breaks and all.
class JoinedLinesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override { return joinedLines(value.toString()); }
};

bool isEnterKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TProductListForm::TProductListForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("項目列表"));

    insertAction = addFormAction(this, QStringLiteral("加入 F2"), Qt::Key_F2, QStringLiteral("加入資料"));
    updateAction = addFormAction(this, QStringLiteral("更改 F3"), Qt::Key_F3, QStringLiteral("更改資料"));
    deleteAction = addFormAction(this, QStringLiteral("刪除 F4"), Qt::Key_F4, QStringLiteral("刪除資料"));
    exportAction = addFormAction(this, QStringLiteral("輸出 F5"), Qt::Key_F5, QStringLiteral("輸出資料"));
    printAction = addFormAction(this, QStringLiteral("列印 F11"), Qt::Key_F11, QStringLiteral("列印資料"));
    helpAction = addFormAction(this, QStringLiteral("說明 F1"), Qt::Key_F1);
    closeAction = addFormAction(this, QStringLiteral("關閉 F12"), Qt::Key_F12);
    connect(insertAction, &QAction::triggered, this, &TProductListForm::insertActionExecute);
    connect(updateAction, &QAction::triggered, this, &TProductListForm::updateActionExecute);
    connect(deleteAction, &QAction::triggered, this, &TProductListForm::deleteActionExecute);
    connect(exportAction, &QAction::triggered, this, &TProductListForm::exportActionExecute);
    connect(printAction, &QAction::triggered, this, &TProductListForm::printActionExecute);
    connect(helpAction, &QAction::triggered, this, &TProductListForm::helpActionExecute);
    connect(closeAction, &QAction::triggered, this, &TProductListForm::closeActionExecute);

    // The action bar; the opener hides it to use the window for a choice.
    actionPanel = new QWidget(this);
    insertButton = actionButton(insertAction, actionPanel);
    updateButton = actionButton(updateAction, actionPanel);
    deleteButton = actionButton(deleteAction, actionPanel);
    exportButton = actionButton(exportAction, actionPanel);
    printButton = actionButton(printAction, actionPanel);
    helpButton = actionButton(helpAction, actionPanel);
    BitBtn1 = actionButton(closeAction, actionPanel);
    auto* actions = new QHBoxLayout(actionPanel);
    actions->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* b : {insertButton, updateButton, deleteButton, exportButton, printButton, helpButton, BitBtn1})
        actions->addWidget(b);
    actions->addStretch();

    // The search bar.
    Panel2 = new QWidget(this);
    categoryLabel = new QLabel(QStringLiteral("類別:"), Panel2);
    category = new QComboBox(Panel2);
    category->setEditable(false);
    category->setMinimumContentsLength(10);
    categoryLabel->setBuddy(category);
    nameLabel = new QLabel(QStringLiteral("項目:"), Panel2);
    name = new QLineEdit(Panel2);
    name->setMinimumWidth(200);
    nameLabel->setBuddy(name);
    searchButton = new QPushButton(QStringLiteral("尋找"), Panel2);
    moveUp = new QPushButton(QStringLiteral("移上"), Panel2);
    moveDown = new QPushButton(QStringLiteral("移下"), Panel2);
    moveUp->setEnabled(false);
    moveDown->setEnabled(false);
    closeButton = actionButton(closeAction, Panel2);
    closeButton->hide();
    for (QPushButton* b : {searchButton, moveUp, moveDown})
        b->setAutoDefault(false);
    auto* search = new QHBoxLayout(Panel2);
    search->setContentsMargins(0, 0, 0, 0);
    search->addWidget(categoryLabel);
    search->addWidget(category);
    search->addSpacing(12);
    search->addWidget(nameLabel);
    search->addWidget(name, 1);
    search->addWidget(searchButton);
    search->addSpacing(12);
    search->addWidget(moveUp);
    search->addWidget(moveDown);
    search->addStretch();
    search->addWidget(closeButton);

    grid = new StringGrid(this);
    grid->setHeading({QStringLiteral("ID"), QStringLiteral("類別"), QStringLiteral("項目"), QStringLiteral("單位"),
                      QStringLiteral("價格")});
    grid->setRightAligned(priceColumn);
    grid->setColumnWidths({1, 100, 420, 80, 80});
    grid->setItemDelegateForColumn(nameColumn, new JoinedLinesDelegate(grid));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(actionPanel);
    layout->addWidget(Panel2);
    layout->addWidget(grid, 1);
    resize(760, 560);

    connect(category, &QComboBox::activated, this, &TProductListForm::searchProducts);
    connect(searchButton, &QPushButton::clicked, this, &TProductListForm::searchProducts);
    connect(moveUp, &QPushButton::clicked, this, &TProductListForm::moveUpClick);
    connect(moveDown, &QPushButton::clicked, this, &TProductListForm::moveDownClick);
    connect(grid, &StringGrid::cellDoubleClicked, this, &TProductListForm::gridDoubleClick);
    name->installEventFilter(this);
    grid->installEventFilter(this);
    grid->setFocus();

    rebuildCategoryFilter();
    searchProducts();
}

bool TProductListForm::selectionMode() const {
    return actionPanel->isHidden();
}

dbReference<Product> TProductListForm::selectedProduct() const {
    const int row = grid->selectedRow();
    if (row <= 0)
        return {};
    return dbReference<Product>(grid->cells(idColumn, row).toLongLong());
}

void TProductListForm::rebuildCategoryFilter() {
    const int previous = category->currentIndex();
    category->clear();
    category->addItem(QStringLiteral("所有"));
    category->addItems(productCategoryNames());
    category->setCurrentIndex(previous > 0 && previous < category->count() ? previous : 0);
}

void TProductListForm::searchProducts() {
    ProductFilter filter;
    if (category->currentIndex() > 0)
        filter.categoryName = category->currentText();
    filter.name = trimmedOfBlanks(name->text());

    // The heading alone first; the old rows are filled with the new texts,
    // each freed as its place is taken. With no data row the heading is an
    // ordinary row, not fixed.
    std::vector<QStringList> rows = grid->gridModel()->takeRows();
    grid->setHeadingFixed(false);
    fillProductListRows(filter, rows);
    const bool found = !rows.empty();
    grid->gridModel()->setRows(std::move(rows));
    if (found) {
        grid->setHeadingFixed(true);
        grid->selectRow(1);
        mainDatabase.commit();
    }
    updateMoveButtons();
}

// Positions only mean something within one category, so products are moved
// only while one category is listed; never while the window serves a choice.
void TProductListForm::updateMoveButtons() {
    const bool movable = category->currentIndex() > 0 && !selectionMode();
    moveUp->setEnabled(movable);
    moveDown->setEnabled(movable);
}

void TProductListForm::selectProductRow(oid_t product) {
    const QString id = QString::number(product);
    StringGridModel& rows = *grid->gridModel();
    for (int row = 1; row <= rows.dataRowCount(); ++row) {
        if (rows.cell(idColumn, row) == id) {
            grid->selectRow(row);
            return;
        }
    }
}

void TProductListForm::insertActionExecute() {
    if (selectionMode())
        return;
    TProductForm editor(this);
    if (execModal(editor) == QDialog::Accepted) {
        Product product;
        if (editor.storeProduct(product)) {
            // Above every product of every category: last in its own category.
            product.position = nextProductPosition();
            const dbReference<Product> added = insert(product);
            if (editor.categoriesChanged)
                rebuildCategoryFilter();
            searchProducts();
            selectProductRow(added.getOid());
            mainDatabase.commit();
        }
        // Whatever the editor left pending and the list did not write.
        mainDatabase.rollback();
        return;
    }
    editorCancelled(editor.categoriesChanged);
}

void TProductListForm::updateActionExecute() {
    if (selectionMode())
        return;
    const dbReference<Product> selected = selectedProduct();
    zelvoCursor<Product> current;
    if (selected.isNull() || !current.at(selected)) {
        showInfo(noSelection, this);
        return;
    }
    TProductForm editor(this);
    editor.loadProduct(current.record);
    if (execModal(editor) == QDialog::Accepted) {
        zelvoCursor<Product> product(dbCursorForUpdate);
        // The editor leaves the position alone: the product keeps its place.
        if (product.at(selected) && editor.storeProduct(product.record))
            product.update();
        if (editor.categoriesChanged)
            rebuildCategoryFilter();
        searchProducts();
        selectProductRow(selected.getOid());
        mainDatabase.commit();
        mainDatabase.rollback();
        return;
    }
    editorCancelled(editor.categoriesChanged);
}

void TProductListForm::editorCancelled(bool categoriesChanged) {
    // The editor's pending category and unit changes are discarded.
    mainDatabase.rollback();
    if (!categoriesChanged)
        return;
    // Some of its category changes may have been committed in the editor (an
    // added category, a reorder), others were just rolled back: the filter
    // lists what the table now holds, and the grid follows a changed entry.
    const QString shown = category->currentText();
    rebuildCategoryFilter();
    if (category->currentText() != shown)
        searchProducts();
}

void TProductListForm::deleteActionExecute() {
    if (selectionMode())
        return;
    const int row = grid->selectedRow();
    const dbReference<Product> selected = selectedProduct();
    zelvoCursor<Product> product(dbCursorForUpdate);
    if (selected.isNull() || !product.at(selected)) {
        showInfo(noSelection, this);
        return;
    }
    // Quotations keep their own copy of each line, so they do not hold a
    // product back.
    if (askYesNo(QStringLiteral("刪除項目 '") + questionName(product->name) + QStringLiteral("' 嗎?"), this)) {
        product.remove();
        searchProducts();
        // The selection stays where the deleted row was.
        grid->selectRow(std::min(row, grid->rowCount() - 1));
    }
    mainDatabase.commit();
}

void TProductListForm::exportActionExecute() {
    if (selectionMode())
        return;
    exportListToWorkbook(this, *grid, HeadingRow::exported);
}

void TProductListForm::printActionExecute() {
    if (selectionMode())
        return;
    // The list is printed through the print preview once it exists.
}

void TProductListForm::helpActionExecute() {
    openHelpPage(QStringLiteral("listing.htm"));
}

void TProductListForm::closeActionExecute() {
    reject();
}

void TProductListForm::moveUpClick() {
    moveRow(-1);
}

void TProductListForm::moveDownClick() {
    moveRow(+1);
}

void TProductListForm::moveRow(int step) {
    if (category->currentIndex() <= 0 || selectionMode())
        return;
    const int row = grid->selectedRow();
    const int other = row + step;
    // Not above the first product nor below the last.
    if (row < 1 || other < 1 || other > grid->rowCount() - 1)
        return;
    zelvoCursor<Product> first(dbCursorForUpdate);
    zelvoCursor<Product> second(dbCursorForUpdate);
    if (!first.at(dbReference<Product>(grid->cells(idColumn, row).toLongLong())) ||
        !second.at(dbReference<Product>(grid->cells(idColumn, other).toLongLong())))
        return;
    std::swap(first->position, second->position);
    first.update();
    second.update();
    // The rows change places as they are; the search is not run again.
    grid->gridModel()->swapRows(row, other);
    grid->selectRow(other);
    mainDatabase.commit();
}

void TProductListForm::gridDoubleClick(int column, int row) {
    if (row <= 0 || column <= 0)
        return;
    if (selectionMode()) {
        if (grid->selectedRow() > 0)
            accept();
        return;
    }
    updateActionExecute();
}

void TProductListForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    closeButton->setVisible(actionPanel->isHidden());
    updateMoveButtons();
}

bool TProductListForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == name && isEnterKey(event)) {
        searchProducts();
        return true;
    }
    // Enter on a row does what a double-click on it does, for the keyboard.
    if (watched == grid && isEnterKey(event)) {
        gridDoubleClick(1, grid->selectedRow());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
