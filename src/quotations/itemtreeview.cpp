/*
 * Sets up the quotation editor's tree: fixed-height rows drawn by its delegate, a header with
 * designed widths, figure columns that only ever widen to fit their text, and drag and drop of one
 * entry. A drag starts here from the selected row. Each move over a row asks the model whether
 * that row can take it, and the accepted row is kept in dropTarget_ and painted as a line along
 * its top. The drop itself is handed to the model's dropMimeData.
 */
#include "quotations/itemtreeview.h"

#include "gui/appstyle.h"
#include "gui/formactions.h"
#include "gui/joinedlinesdelegate.h"
#include "quotations/itemtreemodel.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QToolTip>

namespace {

// Column widths as designed: 項目, 數量, 單位, 單價, 金額; then a narrow spare.
constexpr int designedWidths[] = {470, 80, 50, 80, 80};
constexpr int spareWidth = 10;
constexpr int rowHeight = 18;

// Rows of one fixed height; a description of several lines is drawn on its
// one row with its lines joined, and shown whole in the row's tooltip.
class ItemLineDelegate : public JoinedLinesDelegate {
public:
    using JoinedLinesDelegate::JoinedLinesDelegate;
    // Keeps the base delegate's width but always gives rowHeight (18) as the height, so every row
    // matches the uniform row height set on the view.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {JoinedLinesDelegate::sizeHint(option, index).width(), rowHeight};
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        // Whatever column the pointer is over, the tooltip shows the row's description from column
        // 0 with its line breaks; an empty description leaves the tooltip to the base delegate.
        if (event->type() == QEvent::ToolTip && index.isValid()) {
            const QString text = index.sibling(index.row(), 0).data().toString();
            if (!text.isEmpty()) {
                QToolTip::showText(event->globalPos(), shownLines(text), view);
                return true;
            }
        }
        return JoinedLinesDelegate::helpEvent(event, view, option, index);
    }
};

} // namespace

ItemTreeView::ItemTreeView(ItemTreeModel* model, QWidget* parent) : QTreeView(parent) {
    setModel(model);
    QFont treeFont(chineseFontFamily);
    treeFont.setPixelSize(16);
    setFont(treeFont);
    setItemDelegate(new ItemLineDelegate(this));
    setIndentation(19);
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false); // the double-click expands one level and changes the line
    setUpHeader();
    setUpDragAndDrop();
    fitFigureColumns();
}

// The header names the columns and lets the user drag their widths, which
// the editor keeps on close.
void ItemTreeView::setUpHeader() {
    setHeaderHidden(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(1);
    // The five named columns take designedWidths by position; the spare column is set on its own,
    // since the array has no entry for it.
    for (int c = 0; c < 5; ++c)
        header()->resizeSection(c, designedWidths[c]);
    header()->resizeSection(ItemTreeModel::SpareColumn, spareWidth);
}

TreeColumnWidth ItemTreeView::columnWidths() const {
    // Header sizes are ints but the kept widths are 16-bit, so a section wider than 32767 is kept
    // as 32767.
    auto width = [this](int c) { return std::int16_t(std::min(header()->sectionSize(c), 32767)); };
    return TreeColumnWidth{width(0), width(1), width(2), width(3), width(4)};
}

void ItemTreeView::setColumnWidths(const TreeColumnWidth& widths) {
    const std::int16_t stored[] = {widths.col0, widths.col1, widths.col2, widths.col3, widths.col4};
    for (int c = 0; c < 5; ++c)
        header()->resizeSection(c, stored[c] <= 2 ? 3 : stored[c]);
}

void ItemTreeView::setUpDragAndDrop() {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false); // the view draws where the entry goes
    setDragDropMode(QAbstractItemView::InternalMove);
}

void ItemTreeView::fitFigureColumns() {
    // After a reset the top-level rows 0..rowCount-1 are measured with their subtrees; an empty
    // model gives last = -1 and nothing is measured. Inserted rows are measured with their
    // subtrees, changed rows only themselves.
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { fitRows({}, 0, model()->rowCount() - 1); });
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) { fitRows(parent, first, last); });
    connect(model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                fitRows(topLeft.parent(), topLeft.row(), bottomRight.row(), false);
            });
}

void ItemTreeView::fitRows(const QModelIndex& parent, int first, int last, bool withChildren) {
    // A column only grows: with the amount column 80 wide, a cell needing 95 sets it to 95, while
    // one needing 60 leaves it at 80. Empty cells are skipped.
    for (int row = first; row <= last; ++row) {
        for (int column : {ItemTreeModel::QuantityColumn, ItemTreeModel::UnitColumn, ItemTreeModel::PriceColumn,
                           ItemTreeModel::AmountColumn}) {
            const QModelIndex cell = model()->index(row, column, parent);
            if (cell.data().toString().isEmpty())
                continue;
            const int needed = sizeHintForIndex(cell).width();
            if (needed > header()->sectionSize(column))
                header()->resizeSection(column, needed);
        }
        const QModelIndex entry = model()->index(row, 0, parent);
        // The recursion uses the default withChildren, so a whole inserted subtree is measured.
        if (withChildren && model()->hasChildren(entry))
            fitRows(entry, 0, model()->rowCount(entry) - 1);
    }
}

void ItemTreeView::startDrag(Qt::DropActions) {
    // Single selection makes this at most one row; a null result from the model means there is
    // nothing to drag.
    QMimeData* data = model()->mimeData(selectionModel()->selectedRows());
    if (!data)
        return;
    QDrag drag(this);
    drag.setMimeData(data);
    // The model has moved the entry on the drop: nothing is removed here.
    drag.exec(Qt::MoveAction);
    // exec returns once the drag ends, dropped or not, so the target line is cleared here as well.
    setDropTarget({});
}

void ItemTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (ours(event)) {
        // The view stays in the dragging state until dropEvent sets NoState.
        setState(DraggingState);
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ItemTreeView::dragMoveEvent(QDragMoveEvent* event) {
    QTreeView::dragMoveEvent(event); // scrolls near the edges
    // The target is the row under the pointer, and accepts alone decides whether the event is
    // accepted.
    const QModelIndex target = indexAt(event->position().toPoint());
    if (accepts(event, target)) {
        setDropTarget(target);
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        setDropTarget({});
        event->ignore();
    }
}

void ItemTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTarget({});
    QTreeView::dragLeaveEvent(event);
}

void ItemTreeView::dropEvent(QDropEvent* event) {
    const QModelIndex target = indexAt(event->position().toPoint());
    // The target line, auto-scroll and dragging state are reset before the model is asked, so they
    // end whether or not the drop succeeds.
    setDropTarget({});
    stopAutoScroll();
    setState(NoState);
    // The model gets the target's row under the target's parent, the same place canDropMimeData
    // approved during the move.
    if (accepts(event, target) &&
        model()->dropMimeData(event->mimeData(), Qt::MoveAction, target.row(), 0, target.parent())) {
        // The selection went along with the moved entry.
        scrollTo(currentIndex());
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    viewport()->update();
}

void ItemTreeView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (!dropTarget_.isValid())
        return;
    // Column 0's rect starts at the row's indented left, so the 2-pixel line runs from there to
    // the viewport's right edge, one pixel below the row's top.
    const QRect row = visualRect(dropTarget_.sibling(dropTarget_.row(), 0));
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(row.left(), row.top() + 1, viewport()->width(), row.top() + 1);
}

bool ItemTreeView::ours(const QDropEvent* event) const {
    const QStringList formats = model()->mimeTypes();
    // Only the model's first MIME type is checked; a model that lists none matches no drag.
    return !formats.isEmpty() && event->mimeData()->hasFormat(formats.first());
}

bool ItemTreeView::accepts(const QDropEvent* event, const QModelIndex& target) const {
    return ours(event) && target.isValid() &&
           model()->canDropMimeData(event->mimeData(), Qt::MoveAction, target.row(), 0, target.parent());
}

void ItemTreeView::setDropTarget(const QModelIndex& target) {
    // Repaints only when the target changes, since dragMoveEvent calls this on every pointer move.
    if (QModelIndex(dropTarget_) == target)
        return;
    dropTarget_ = target;
    viewport()->update();
}
