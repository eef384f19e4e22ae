#include "catalogue/productlistform.h"

#include "catalogue/catalogueimportform.h"
#include "catalogue/productform.h"
#include "core/linebreaks.h"
#include "core/startfolder.h"
#include "core/stores/cataloguestore.h"
#include "gui/dialogs.h"
#include "gui/errorreport.h"
#include "gui/formactions.h"
#include "gui/joinedlinesdelegate.h"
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

#include <initializer_list>
#include <memory>
#include <optional>

namespace {

constexpr int nameColumn = 2;
constexpr int priceColumn = 4;

const QString noSelection = QStringLiteral("沒有選擇資料.");

} // namespace

TProductListForm::TProductListForm(QWidget* owner)
    : TListForm(owner, QStringLiteral("項目列表"), QStringLiteral("listing.htm")) {
    BitBtn1 = actionCloseButton;
    // After "輸出 F5" on the action bar; like the other actions that write,
    // it does nothing while the window serves a choice or the data file can
    // only be read.
    importAction = addFormAction(this, QStringLiteral("匯入 F6"), Qt::Key_F6, QStringLiteral("由試算表匯入項目"));
    connect(importAction, &QAction::triggered, this, [this] {
        if (!selectionMode() && !refusedAsReadOnly(this))
            importActionExecute();
    });
    importButton = actionButton(importAction, actionPanel);
    importButton->setMinimumHeight(exportButton->minimumHeight());
    if (auto* bar = qobject_cast<QHBoxLayout*>(actionPanel->layout()))
        bar->insertWidget(bar->indexOf(exportButton) + 1, importButton);

    categoryLabel = new QLabel(QStringLiteral("類別:"), Panel2);
    category = new QComboBox(Panel2);
    category->setMinimumContentsLength(10);
    useCategoryFilter(category);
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
    auto* bar = new QHBoxLayout(Panel2);
    bar->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{categoryLabel, category, nullptr, nameLabel, name, searchButton,
                                                      nullptr, moveUp, moveDown}) {
        if (w)
            bar->addWidget(w, w == name ? 1 : 0);
        else
            bar->addSpacing(12);
    }
    bar->addStretch();
    bar->addWidget(closeButton);

    grid->setHeading({QStringLiteral("ID"), QStringLiteral("類別"), QStringLiteral("項目"), QStringLiteral("單位"),
                      QStringLiteral("價格")});
    grid->gridModel()->setColumnKinds(CatalogueStore::listColumns());
    grid->setRightAligned(priceColumn);
    grid->setColumnWidths({1, 100, 420, 80, 80});
    grid->setItemDelegateForColumn(nameColumn, new JoinedLinesDelegate(grid));
    resize(760, 560);

    connect(category, &QComboBox::activated, this, &TProductListForm::searchProducts);
    connect(searchButton, &QPushButton::clicked, this, &TProductListForm::searchProducts);
    connect(moveUp, &QPushButton::clicked, this, &TProductListForm::moveUpClick);
    connect(moveDown, &QPushButton::clicked, this, &TProductListForm::moveDownClick);
    searchOnEnter({name});
    grid->setFocus();

    refillCategoryFilter();
    searchProducts();
}

NamedRecords TProductListForm::storedCategories() const {
    return CatalogueStore().categories().records();
}

void TProductListForm::searchProducts() {
    ProductFilter filter;
    filter.category = dbReference<ProductCategory>(filterCategory());
    filter.name = trimmedOfBlanks(name->text());
    if (fillGrid([&filter](GridTable& table) { CatalogueStore().list(filter, table); }))
        mainDatabase.commit();
    updateMoveButtons();
}

// Positions only mean something within one category, so products are moved
// only while one category is listed; never while the window serves a choice.
void TProductListForm::updateMoveButtons() {
    const bool movable = category->currentIndex() > 0 && !selectionMode();
    moveUp->setEnabled(movable);
    moveDown->setEnabled(movable);
}

void TProductListForm::insertActionExecute() {
    TProductForm editor(this);
    dbReference<Product> added;
    if (execModal(editor) == QDialog::Accepted) {
        Product product;
        // The store puts it below every product: last in its own category.
        if (editor.storeProduct(product))
            added = CatalogueStore().save(product);
    }
    editorClosed(added.getOid());
}

void TProductListForm::updateActionExecute() {
    const dbReference<Product> selected = selectedProduct();
    CatalogueStore store;
    const std::optional<Product> current = store.load(selected);
    if (!current) {
        showInfo(noSelection, this);
        return;
    }
    TProductForm editor(this);
    editor.loadProduct(*current);
    if (execModal(editor) != QDialog::Accepted) {
        editorClosed(0);
        return;
    }
    // The editor leaves the position alone: the product keeps its place. The
    // product is the one read: one that another seat changed or removed
    // since is refused as it is saved.
    Product product = *current;
    if (editor.storeProduct(product))
        store.save(product, selected);
    editorClosed(selected.getOid());
}

void TProductListForm::deleteActionExecute() {
    const int row = grid->selectedRow();
    const dbReference<Product> selected = selectedProduct();
    CatalogueStore store;
    const std::optional<Product> product = store.load(selected);
    if (!product) {
        showInfo(noSelection, this);
        return;
    }
    // Quotations keep their own copy of each line, so they do not hold a
    // product back.
    if (askYesNo(QStringLiteral("刪除項目 '") + questionName(product->name) + QStringLiteral("' 嗎?"), this)) {
        store.remove(selected);
        searchAfterRemoval(row);
    }
    mainDatabase.commit();
}

void TProductListForm::exportActionExecute() {
    exportListToFile(this, *grid, HeadingRow::exported);
}

void TProductListForm::importActionExecute() {
    const QString file = fileChooser().openFileName(
        this, QStringLiteral("匯入項目"), startFolder(),
        QStringLiteral("試算表 (*.xlsx *.csv);;Excel 活頁簿 (*.xlsx);;逗號分隔檔案 (*.csv);;所有檔案 (*)"));
    if (file.isEmpty())
        return;
    std::unique_ptr<TCatalogueImportForm> form;
    try {
        form = std::make_unique<TCatalogueImportForm>(file, this);
    } catch (const PriceListError& e) {
        showInfo(e.message(), this);
        mainDatabase.rollback();
        return;
    }
    const bool imported = execModal(*form) == QDialog::Accepted;
    // The import committed; after Cancel nothing was written.
    mainDatabase.rollback();
    if (!imported)
        return;
    // Every product, the imported ones among them, and the new categories
    // in the filter.
    category->setCurrentIndex(0);
    name->clear();
    refillCategoryFilter();
    searchProducts();
}

void TProductListForm::printActionExecute() {
    printList(this, *grid, windowTitle(), QString(), 130, 3);
}

void TProductListForm::moveUpClick() {
    moveRow(-1);
}

void TProductListForm::moveDownClick() {
    moveRow(+1);
}

void TProductListForm::moveRow(int step) {
    if (category->currentIndex() <= 0 || selectionMode() || refusedAsReadOnly(this))
        return;
    const int row = grid->selectedRow();
    const int other = row + step;
    // Not above the first product nor below the last.
    if (row < 1 || other < 1 || other > grid->rowCount() - 1)
        return;
    const StringGridModel& rows = *grid->gridModel();
    if (!CatalogueStore().swapPositions(dbReference<Product>(rows.rowId(row)), dbReference<Product>(rows.rowId(other))))
        return;
    // The rows change places as they are; the search is not run again.
    grid->gridModel()->swapRows(row, other);
    grid->selectRow(other);
    mainDatabase.commit();
}

void TProductListForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    closeButton->setVisible(actionPanel->isHidden());
    updateMoveButtons();
}
