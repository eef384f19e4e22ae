/*
 * Builds a list window's seven actions, their button bar, an empty search bar and the grid, and
 * runs the five maintenance actions through one guard. The guard drops them in selection mode and,
 * for the three that write, when refusedAsReadOnly declines. Selection mode is nothing but a
 * hidden actionPanel, so the opener sets it by hiding the panel before the window shows. Enter on
 * the grid and in the registered search fields is caught by eventFilter and turned into
 * gridRowChosen or search. editorClosed ends each editor: it searches, selects and commits a
 * stored record, always rolls back, and lists the category filter again.
 */
#include "gui/listform.h"

#include "core/db/memory.h"
#include "gui/errorreport.h"
#include "gui/formactions.h"
#include "gui/seams.h"
#include "gui/stringgrid.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// First entry of the category filter; it carries identifier 0, the same value filterCategory gives
// when nothing is filtered.
const QString allCategories = QStringLiteral("所有");
} // namespace

TListForm::TListForm(QWidget* owner, const QString& caption, const QString& helpPage, const QString& printHint)
    : QDialog(owner), helpPage_(helpPage) {
    setWindowTitle(caption);

    // Created first, so this is the action that, per addFormAction, also makes Enter press the
    // window's focused button.
    insertAction = addFormAction(this, QStringLiteral("加入 F2"), Qt::Key_F2, QStringLiteral("加入資料"));
    updateAction = addFormAction(this, QStringLiteral("更改 F3"), Qt::Key_F3, QStringLiteral("更改資料"));
    deleteAction = addFormAction(this, QStringLiteral("刪除 F4"), Qt::Key_F4, QStringLiteral("刪除資料"));
    exportAction = addFormAction(this, QStringLiteral("輸出 F5"), Qt::Key_F5, QStringLiteral("輸出資料"));
    printAction = addFormAction(this, QStringLiteral("列印 F11"), Qt::Key_F11, printHint);
    helpAction = addFormAction(this, QStringLiteral("說明 F1"), Qt::Key_F1);
    closeAction = addFormAction(this, QStringLiteral("關閉 F12"), Qt::Key_F12);
    // The actions that write or hand the list on do nothing while the window
    // serves a choice.
    // On a data file that can only be read, the three that write say so
    // before an editor opens, instead of losing what the user typed.
    struct Maintenance {
        QAction* action;
        void (TListForm::*execute)();
        bool writes;
    };
    // A call through the member pointer dispatches virtually, so the derived window's override
    // runs, not the empty base body.
    const Maintenance maintenance[] = {{insertAction, &TListForm::insertActionExecute, true},
                                       {updateAction, &TListForm::updateActionExecute, true},
                                       {deleteAction, &TListForm::deleteActionExecute, true},
                                       {exportAction, &TListForm::exportActionExecute, false},
                                       {printAction, &TListForm::printActionExecute, false}};
    for (const auto& [action, execute, writes] : maintenance)
        connect(action, &QAction::triggered, this, [this, execute, writes] {
            // selectionMode is tested first, so in selection mode the read-only check, and any
            // message it shows, is skipped; export and print never reach it.
            if (selectionMode() || (writes && refusedAsReadOnly(this)))
                return;
            (this->*execute)();
        });
    connect(helpAction, &QAction::triggered, this, [this] { helpActionExecute(); });
    connect(closeAction, &QAction::triggered, this, [this] { closeActionExecute(); });

    // The action bar; the opener hides it to use the window for a choice.
    actionPanel = new QWidget(this);
    auto* actions = new QHBoxLayout(actionPanel);
    actions->setContentsMargins(0, 0, 0, 0);
    insertButton = actionButton(insertAction, actionPanel);
    updateButton = actionButton(updateAction, actionPanel);
    deleteButton = actionButton(deleteAction, actionPanel);
    exportButton = actionButton(exportAction, actionPanel);
    printButton = actionButton(printAction, actionPanel);
    helpButton = actionButton(helpAction, actionPanel);
    actionCloseButton = actionButton(closeAction, actionPanel);
    for (QPushButton* b :
         {insertButton, updateButton, deleteButton, exportButton, printButton, helpButton, actionCloseButton}) {
        b->setMinimumHeight(36);
        actions->addWidget(b);
    }
    actions->addStretch(1);

    Panel2 = new QWidget(this);

    grid = new StringGrid(this);
    // StringGrid emits this only for a data row and a column past 0, so a double-click on the
    // heading does nothing.
    connect(grid, &StringGrid::cellDoubleClicked, this, [this] { gridRowChosen(); });
    grid->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(actionPanel);
    layout->addWidget(Panel2);
    layout->addWidget(grid, 1);
}

bool TListForm::selectionMode() const {
    // isHidden is true after an explicit hide even before the dialog itself is shown, which lets
    // the opener set the mode in advance.
    return actionPanel->isHidden();
}

oid_t TListForm::selectedOid() const {
    const int row = grid->selectedRow();
    // selectedRow gives 0 when nothing is selected; grid rows count from 1, row 0 being the
    // heading.
    return row > 0 ? grid->gridModel()->rowId(row) : 0;
}

void TListForm::helpActionExecute() {
    openHelpPage(helpPage_);
}

void TListForm::closeActionExecute() {
    reject();
}

void TListForm::searchOnEnter(std::initializer_list<QWidget*> fields) {
    for (QWidget* field : fields) {
        field->installEventFilter(this);
        searchFields_.push_back(field);
    }
}

void TListForm::gridRowChosen() {
    if (!selectionMode()) {
        // trigger goes through the guarded connection, so the read-only refusal also applies to a
        // double-click and to Enter.
        updateAction->trigger();
        return;
    }
    // In selection mode a choice with no data row selected leaves the window open.
    if (grid->selectedRow() > 0)
        accept();
}

bool TListForm::selectRecordRow(oid_t id) {
    const int row = grid->gridModel()->rowOf(id);
    if (row > 0)
        grid->selectRow(row);
    return row > 0;
}

TListForm::~TListForm() {
    // A table below largeListBytes is left to ordinary destruction; a large one drops its rows
    // first and then releases the database's cached pages.
    if (grid->gridModel()->table().memoryUsage() < largeListBytes)
        return;
    grid->gridModel()->clearRows();
    releaseCachedPages(mainDatabase);
}

bool TListForm::fillGrid(const std::function<void(GridTable&)>& fill) {
    grid->setHeadingFixed(false);
    grid->gridModel()->refill(fill);
    // Row 0 is the heading, so more than one row means at least one record.
    const bool found = grid->rowCount() > 1;
    grid->setHeadingFixed(found);
    // On an empty result row 1 is out of range and selectRow clears the selection.
    grid->selectRow(1);
    return found;
}

void TListForm::searchAfterRemoval(int removedRow) {
    search();
    // Example: removing row 5 of 5 leaves rowCount 5 (heading plus 4), so row 4, the new last, is
    // selected; removing row 2 selects row 2, the record that moved up.
    grid->selectRow(std::min(removedRow, grid->rowCount() - 1));
}

void TListForm::useCategoryFilter(QComboBox* filter) {
    categoryFilter_ = filter;
    filter->setEditable(false);
}

oid_t TListForm::filterCategory() const {
    if (!categoryFilter_ || categoryFilter_->currentIndex() <= 0)
        return 0;
    return categoryFilter_->currentData().toLongLong();
}

bool TListForm::refillCategoryFilter() {
    if (!categoryFilter_)
        return false;
    // Read before clear, which empties the list and loses the current entry.
    const oid_t shown = filterCategory();
    categoryFilter_->clear();
    categoryFilter_->addItem(allCategories, QVariant::fromValue<qlonglong>(0));
    // Stays 0 ("所有") when the shown record is no longer stored or nothing was filtered.
    int entry = 0;
    for (const auto& [id, name] : storedCategories()) {
        categoryFilter_->addItem(name, QVariant::fromValue<qlonglong>(id));
        if (id == shown)
            entry = categoryFilter_->count() - 1;
    }
    categoryFilter_->setCurrentIndex(entry);
    // Example: the filter showed record 7 and it was deleted; the entry falls to "所有",
    // filterCategory gives 0 and the result is true.
    return filterCategory() != shown;
}

void TListForm::editorClosed(oid_t stored) {
    if (stored != 0) {
        refillCategoryFilter();
        search();
        selectRecordRow(stored);
        // Committed only after the grid shows and selects the record.
        mainDatabase.commit();
    }
    // Runs on both paths; after Cancel it discards what the editor left pending before the filter
    // is refilled from the table.
    mainDatabase.rollback();
    // After Cancel the grid is searched again only when the filter had to move because its record
    // is gone.
    if (stored == 0 && refillCategoryFilter())
        search();
}

bool TListForm::eventFilter(QObject* watched, QEvent* event) {
    if (isEnterKey(event)) {
        if (watched == grid) {
            gridRowChosen();
            return true;
        }
        // Enter in a registered field runs the search; returning true keeps the key from the field
        // and from the window's own Enter handling.
        if (std::find(searchFields_.begin(), searchFields_.end(), watched) != searchFields_.end()) {
            search();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
