/*
 * Model and view of the list grid. In the grid's own calls (cell, setCell, rowId, rowOf, swapRows,
 * removeRow, selectedRow, selectRow) rows count from 1 with row 0 the heading, while the Qt model
 * indexes only the data rows from 0, so each shifts by one. StringGridModel keeps the heading, a
 * right-alignment flag per column and a GridTable of rows; setHeading replaces the table, so it
 * comes before setColumnKinds and any filling. StringGrid is a read-only view selecting single
 * whole rows, widening number columns after each reset, insert or data change.
 */
#include "gui/stringgrid.h"

#include "core/db/memory.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <utility>

int StringGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.rowCount();
}

int StringGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(heading_.size());
}

QVariant StringGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= table_.rowCount())
        return {};
    // The tooltip carries the same text, so a cell cut by its column width can be read in full.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return table_.text(index.column(), index.row());
    if (role == Qt::TextAlignmentRole) {
        // A column without a flag, including one beyond right_, is left aligned.
        const bool right = index.column() < int(right_.size()) && right_[index.column()];
        return QVariant::fromValue(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

QVariant StringGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= heading_.size())
        return {};
    if (role == Qt::DisplayRole)
        return heading_[section];
    if (role == Qt::TextAlignmentRole) {
        const bool right = section < int(right_.size()) && right_[section];
        return QVariant::fromValue(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

void StringGridModel::setHeading(const QStringList& heading) {
    beginResetModel();
    heading_ = heading;
    // resize keeps the flags of columns that remain and sets new ones false.
    right_.resize(heading.size(), false);
    // A fresh all-text table: rows and column kinds set before are gone.
    table_ = GridTable(std::vector<GridColumn>(std::size_t(heading.size()), GridColumn::Text));
    endResetModel();
}

void StringGridModel::setColumnKinds(std::vector<GridColumn> kinds) {
    beginResetModel();
    // Padded with Text or cut to the heading: 5 headings and 3 kinds give 2 text columns at the
    // end.
    kinds.resize(std::size_t(heading_.size()), GridColumn::Text);
    table_ = GridTable(std::move(kinds));
    endResetModel();
}

void StringGridModel::refill(const std::function<void(GridTable&)>& fill) {
    beginResetModel();
    table_.clear();
    fill(table_);
    table_.finishFilling();
    endResetModel();
    // The stores grew by copying as the rows came; the copies they left
    // behind go back to the system rather than staying with the program.
    if (table_.memoryUsage() >= largeListBytes)
        giveBackFreedMemory();
}

void StringGridModel::setRows(const std::vector<QStringList>& rows) {
    refill([&rows](GridTable& table) {
        for (const QStringList& row : rows)
            table.appendTexts(row);
    });
}

void StringGridModel::appendRow(const QStringList& row) {
    const int n = table_.rowCount();
    // n is the row count before appending, the index the new row takes; the view inserts it
    // without a reset.
    beginInsertRows(QModelIndex(), n, n);
    table_.appendTexts(row);
    endInsertRows();
}

void StringGridModel::clearRows() {
    beginResetModel();
    table_.clear();
    endResetModel();
}

void StringGridModel::setRightAligned(int column, bool right) {
    // A column past the current flags grows them, the gap filled with false.
    if (column >= int(right_.size()))
        right_.resize(column + 1, false);
    right_[column] = right;
}

QString StringGridModel::cell(int column, int row) const {
    // Row 0 is the heading; a column outside it gives an empty string.
    if (row == 0)
        return column >= 0 && column < heading_.size() ? heading_[column] : QString();
    return table_.text(column, row - 1);
}

void StringGridModel::setCell(int column, int row, const QString& text) {
    // Setting row 0 renames a heading and tells the view through headerDataChanged.
    if (row == 0) {
        if (column >= 0 && column < heading_.size()) {
            heading_[column] = text;
            emit headerDataChanged(Qt::Horizontal, column, column);
        }
        return;
    }
    if (row < 1 || row > table_.rowCount() || column < 0 || column >= table_.columnCount())
        return;
    table_.setText(column, row - 1, text);
    const QModelIndex i = index(row - 1, column);
    emit dataChanged(i, i);
}

oid_t StringGridModel::rowId(int row) const {
    // Row 0 (the heading) and below give 0, the value for no record.
    return row >= 1 ? table_.id(row - 1) : 0;
}

int StringGridModel::rowOf(oid_t id) const {
    // Linear scan for the first row holding id; model row 2 returns grid row 3, and 0 means not
    // listed.
    for (int row = 0; row < table_.rowCount(); ++row)
        if (table_.id(row) == id)
            return row + 1;
    return 0;
}

void StringGridModel::swapRows(int a, int b) {
    const int n = table_.rowCount();
    if (a < 1 || b < 1 || a > n || b > n || a == b)
        return;
    table_.swapRows(a - 1, b - 1);
    const int lo = std::min(a, b) - 1;
    const int hi = std::max(a, b) - 1;
    // One signal over the span between both rows: swapping grid rows 5 and 2 reports model rows 1
    // to 4.
    emit dataChanged(index(lo, 0), index(hi, columnCount() - 1));
}

void StringGridModel::removeRow(int row) {
    if (row < 1 || row > table_.rowCount())
        return;
    beginRemoveRows(QModelIndex(), row - 1, row - 1);
    table_.removeRow(row - 1);
    endRemoveRows();
}

StringGrid::StringGrid(QWidget* parent) : QTableView(parent), model_(new StringGridModel(this)) {
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // Uniform rows keep a list of 100,000 products smooth.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStretchLastSection(false);
    // The selected rows: highlight colour with white text, also without focus.
    QPalette p = palette();
    // The active highlight is copied to the inactive group, so the selection looks the same when
    // the grid lacks focus.
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::All, QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::All, QPalette::Text, Qt::black);
    setPalette(p);
    connect(model_, &QAbstractItemModel::modelReset, this, &StringGrid::fitNumberColumns);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &StringGrid::fitNumberColumns);
    connect(model_, &QAbstractItemModel::dataChanged, this, &StringGrid::fitNumberColumns);
}

void StringGrid::fitNumberColumns() {
    const GridTable& table = model_->table();
    for (int column = 0; column < table.columnCount(); ++column) {
        // A negative row means the column has no number to measure; hidden columns are skipped
        // too.
        const int row = table.widestNumberRow(column);
        if (row < 0 || isColumnHidden(column))
            continue;
        // Only the widest number's cell is measured, plus one pixel for the grid line; the column
        // only ever widens.
        const int needed = sizeHintForIndex(model_->index(row, column)).width() + (showGrid() ? 1 : 0);
        if (needed > columnWidth(column))
            setColumnWidth(column, needed);
    }
}

void StringGrid::fitColumnToText(int column, const QString& text) {
    // Measured as the view's delegate measures a cell of this text.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = text;
    const QSize size = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
    const int needed = size.width() + (showGrid() ? 1 : 0);
    if (needed > columnWidth(column))
        setColumnWidth(column, needed);
}

void StringGrid::setColumnWidths(const QList<int>& widths) {
    // Widths apply from column 0; column 0 is hidden afterwards whatever width it got.
    for (int c = 0; c < widths.size(); ++c)
        setColumnWidth(c, widths[c]);
    // Column 0 only carries the record identifier.
    setColumnHidden(0, true);
}

int StringGrid::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    int top = -1;
    // With several selected rows the topmost one counts.
    for (const QModelIndex& i : rows)
        if (top < 0 || i.row() < top)
            top = i.row();
    // When no full row is reported, the current cell's row counts if it is selected.
    if (top < 0) {
        const QModelIndex cur = currentIndex();
        if (cur.isValid() && selectionModel()->isRowSelected(cur.row(), QModelIndex()))
            top = cur.row();
    }
    return top < 0 ? 0 : top + 1;
}

void StringGrid::selectRow(int row) {
    // Rows outside 1 to dataRowCount clear the selection, so selecting row 1 of an empty list
    // leaves nothing selected.
    if (row < 1 || row > model_->dataRowCount()) {
        clearSelection();
        return;
    }
    // Column 1 rather than the hidden column 0, so the current index sits on a visible cell.
    const QModelIndex i = model_->index(row - 1, 1);
    setCurrentIndex(i);
    selectionModel()->select(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(i);
}

std::pair<int, int> StringGrid::cellAt(const QPoint& viewportPos) const {
    const QModelIndex i = indexAt(viewportPos);
    if (!i.isValid())
        return {-1, -1};
    // (-1, -1) outside any cell; otherwise the 1-based grid row.
    return {i.column(), i.row() + 1};
}

void StringGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    const auto [column, row] = cellAt(event->position().toPoint());
    // Only data cells past column 0 emit, so a double-click outside the rows does nothing.
    if (row > 0 && column > 0)
        emit cellDoubleClicked(column, row);
}
