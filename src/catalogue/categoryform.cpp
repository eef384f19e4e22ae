#include "catalogue/categoryform.h"

#include "core/formactions.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int idColumn = 0;
constexpr int nameColumn = 1;
} // namespace

TCategoryForm::TCategoryForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("位置設定"));

    positionLabel = new QLabel(QStringLiteral("位置:"), this);

    grid = new QTableWidget(0, 2, this);
    grid->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("名稱")});
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(20);
    // The identifier travels with its row but is not for reading.
    grid->setColumnHidden(idColumn, true);
    grid->setColumnWidth(nameColumn, 350);
    grid->horizontalHeader()->setStretchLastSection(true);

    moveUp = new QPushButton(QStringLiteral("移上"), this);
    moveDown = new QPushButton(QStringLiteral("移下"), this);

    saveAction = addFormAction(this, QStringLiteral("儲存 F8"), Qt::Key_F8, QStringLiteral("儲存資料"));
    cancelAction = addFormAction(this, QStringLiteral("取消 F12"), Qt::Key_F12);
    uSave = actionButton(saveAction, this);
    uCancel = actionButton(cancelAction, this);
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
    resize(400, 420);
}

void TCategoryForm::addRow(oid_t id, const QString& name) {
    const int row = grid->rowCount();
    grid->insertRow(row);
    grid->setItem(row, idColumn, new QTableWidgetItem(QString::number(id)));
    grid->setItem(row, nameColumn, new QTableWidgetItem(name));
    // The selection starts on the first entry, as in any grid with a heading.
    if (row == 0)
        grid->selectRow(0);
}

int TCategoryForm::entryCount() const {
    return grid->rowCount();
}

QVector<oid_t> TCategoryForm::orderedIds() const {
    QVector<oid_t> ids;
    ids.reserve(grid->rowCount());
    for (int row = 0; row < grid->rowCount(); ++row)
        ids.append(grid->item(row, idColumn)->text().toLongLong());
    return ids;
}

QStringList TCategoryForm::orderedNames() const {
    QStringList names;
    names.reserve(grid->rowCount());
    for (int row = 0; row < grid->rowCount(); ++row)
        names.append(grid->item(row, nameColumn)->text());
    return names;
}

namespace {
// The top row of the grid's selection, -1 when nothing is selected.
int topSelectedRow(const QTableWidget& grid) {
    int top = -1;
    for (const QTableWidgetSelectionRange& range : grid.selectedRanges())
        if (top < 0 || range.topRow() < top)
            top = range.topRow();
    return top;
}
} // namespace

void TCategoryForm::moveUpClick() {
    const int r = topSelectedRow(*grid);
    if (r < 1) // the first entry (or nothing selected)
        return;
    swapRows(r, r - 1);
    grid->selectRow(r - 1);
    orderChanged = true;
}

void TCategoryForm::moveDownClick() {
    const int r = topSelectedRow(*grid);
    if (r < 0 || r > grid->rowCount() - 2) // the last entry (or nothing selected)
        return;
    swapRows(r, r + 1);
    grid->selectRow(r + 1);
    orderChanged = true;
}

// Whole rows change places, so every identifier stays with its name.
void TCategoryForm::swapRows(int a, int b) {
    for (int column = 0; column < grid->columnCount(); ++column) {
        QTableWidgetItem* itemA = grid->takeItem(a, column);
        QTableWidgetItem* itemB = grid->takeItem(b, column);
        grid->setItem(a, column, itemB);
        grid->setItem(b, column, itemA);
    }
}

void TCategoryForm::saveActionExecute() {
    done(orderChanged ? Accepted : Rejected);
}

void TCategoryForm::cancelActionExecute() {
    reject();
}

void TCategoryForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the desktop rather than over the window that opened it.
    if (const QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}
