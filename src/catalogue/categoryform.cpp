/*
 * Runs the ordering dialog: addRow fills a grid whose row 0 is the heading, the move buttons swap
 * whole entry rows, and orderedIds and orderedNames read the rows back in order. The first move
 * sets orderChanged, and saving accepts the dialog only if it is set, so a save without any move
 * ends the same way as Cancel.
 */
#include "catalogue/categoryform.h"

#include "gui/formactions.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Column 0 carries the identifier, hidden by the grid.
constexpr int nameColumn = 1;
} // namespace

TCategoryForm::TCategoryForm(QWidget* owner) : CentredDialog(owner, 400, 420) {
    setWindowTitle(QStringLiteral("位置設定"));

    positionLabel = new QLabel(QStringLiteral("位置:"), this);

    grid = new StringGrid(this);
    grid->setHeading({QStringLiteral("ID"), QStringLiteral("名稱")});
    grid->gridModel()->setColumnKinds({GridColumn::Id, GridColumn::Text});
    // The zero width hides the identifier column, which orderedIds still reads.
    grid->setColumnWidths({0, 350});
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setStretchLastSection(true);

    moveUp = new QPushButton(QStringLiteral("移上"), this);
    moveDown = new QPushButton(QStringLiteral("移下"), this);

    saveAction = addFormAction(this, QStringLiteral("儲存 F8"), Qt::Key_F8, QStringLiteral("儲存資料"));
    cancelAction = addFormAction(this, QStringLiteral("取消 F12"), Qt::Key_F12);
    uSave = actionButton(saveAction, this);
    uCancel = actionButton(cancelAction, this);
    // With autoDefault off, a focused move button does not become the dialog's default button and
    // take the Enter key.
    moveUp->setAutoDefault(false);
    moveDown->setAutoDefault(false);

    connect(saveAction, &QAction::triggered, this, &TCategoryForm::saveActionExecute);
    connect(cancelAction, &QAction::triggered, this, &TCategoryForm::cancelActionExecute);
    connect(moveUp, &QPushButton::clicked, this, &TCategoryForm::moveUpClick);
    connect(moveDown, &QPushButton::clicked, this, &TCategoryForm::moveDownClick);

    auto* moves = new QHBoxLayout;
    moves->addWidget(moveUp);
    moves->addWidget(moveDown);
    moves->addStretch();

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(uSave);
    bottom->addWidget(uCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(positionLabel);
    layout->addWidget(grid, 1);
    layout->addLayout(moves);
    layout->addLayout(bottom);
}

void TCategoryForm::addRow(oid_t id, const QString& name) {
    grid->gridModel()->appendRow({QString::number(id), name});
    // The selection starts on the first entry, as in any grid with a heading.
    if (grid->rowCount() == 2)
        grid->selectRow(1);
}

int TCategoryForm::entryCount() const {
    // The heading row is not an entry: three entries make rowCount 4, so the count is 3.
    return grid->rowCount() - 1;
}

QVector<oid_t> TCategoryForm::orderedIds() const {
    QVector<oid_t> ids;
    ids.reserve(entryCount());
    for (int row = 1; row < grid->rowCount(); ++row)
        ids.append(grid->gridModel()->rowId(row));
    return ids;
}

QStringList TCategoryForm::orderedNames() const {
    QStringList names;
    names.reserve(entryCount());
    for (int row = 1; row < grid->rowCount(); ++row)
        names.append(grid->cells(nameColumn, row));
    return names;
}

void TCategoryForm::moveUpClick() {
    moveSelected(-1);
}

void TCategoryForm::moveDownClick() {
    moveSelected(+1);
}

// Whole rows change places, so every identifier stays with its name; a move
// past either end (or with nothing selected) changes nothing.
void TCategoryForm::moveSelected(int step) {
    const int from = grid->selectedRow();
    const int to = from + step;
    // With three entries in rows 1 to 3, moving up from row 1 gives to = 0 and moving down from
    // row 3 gives to = 4, the row count, so both are refused.
    if (from < 1 || to < 1 || to >= grid->rowCount())
        return;
    grid->gridModel()->swapRows(from, to);
    // The selection follows the moved entry, so pressing the button again keeps moving the same
    // entry.
    grid->selectRow(to);
    orderChanged = true;
}

void TCategoryForm::saveActionExecute() {
    // Without a move the result is Rejected, so reorderLookupTable returns false and renumbers
    // nothing.
    done(orderChanged ? Accepted : Rejected);
}

void TCategoryForm::cancelActionExecute() {
    reject();
}
