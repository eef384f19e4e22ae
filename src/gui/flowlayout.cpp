/*
 * Keeps its items in a list it owns and lays them out through arrange, which can both measure and
 * place. setGeometry places the items in the given rectangle, and heightForWidth runs the same
 * pass without placing them, to tell the parent how tall a given width makes the layout. Empty
 * items, such as hidden widgets, are skipped in both passes and in sizeHint.
 */
#include "gui/flowlayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), spacing_(spacing) {}

FlowLayout::~FlowLayout() {
    // The layout owns its items, so each one that takeAt hands back is deleted until the list is
    // empty.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

// At least as wide as its widest item: any narrower and that item would be cut.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// One row of every item.
QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Spacing goes only between items: hints 50 and 30 wide with spacing 6 give 86.
        width += (width > 0 ? spacing_ : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    // The items of the current row, so that each row can be centred vertically.
    QList<std::pair<QLayoutItem*, QPoint>> row;
    const auto finishRow = [&] {
        if (place)
            for (const auto& [item, at] : row) {
                const QSize hint = item->sizeHint();
                // Example: in a row 30 high, an item 20 high is placed 5 pixels down.
                item->setGeometry(QRect(QPoint(at.x(), at.y() + (rowHeight - hint.height()) / 2), hint));
            }
        row.clear();
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // right() is the last pixel inside the area. Example: in an area 100 wide starting at x 0,
        // an item 40 wide at x 60 ends at 100 and still fits. A row's first item always goes in,
        // even one wider than the area.
        if (!row.isEmpty() && x + hint.width() > area.right() + 1) {
            finishRow();
            x = area.x();
            y += rowHeight + spacing_;
            rowHeight = 0;
        }
        row.append({item, QPoint(x, y)});
        x += hint.width() + spacing_;
        rowHeight = std::max(rowHeight, hint.height());
    }
    finishRow();
    const QMargins m = contentsMargins();
    // y is the top of the last row, so adding its height and the bottom margin, less rect.y(),
    // gives the whole height. Example: margins of 9 and one row 30 high give 9+30+9 = 48. With no
    // items the result is the two margins alone.
    return y + rowHeight - rect.y() + m.bottom();
}
