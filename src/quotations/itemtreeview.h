// The quotation editor's tree of lines: rows of one height under a header
// whose column widths the user drags, figure columns wide enough for their
// figures, and drag and drop of an entry onto another, which the model
// carries out.
#pragma once

#include "core/db/schema.h"

#include <QPersistentModelIndex>
#include <QTreeView>

class ItemTreeModel;

class ItemTreeView : public QTreeView {
    Q_OBJECT
public:
    // Shows `model` with the designed font, columns and widths.
    explicit ItemTreeView(ItemTreeModel* model, QWidget* parent = nullptr);

    // The widths of the five named columns, as the editor keeps them.
    TreeColumnWidth columnWidths() const;
    // A width of 2 or less becomes 3: a column pushed to nothing could no
    // longer be found to pull it out.
    void setColumnWidths(const TreeColumnWidth& widths);

protected:
    // A drag carries the selected entry as the model describes it and drops
    // it before the entry under the pointer; a line along the top of that
    // entry's row shows where it will go. A place the model refuses (no
    // entry, the dragged entry's own subtree) refuses the drop, and so does
    // data of anything but this tree.
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setUpHeader();
    void setUpDragAndDrop();
    // The figure columns (quantity, unit, price, amount) widen to their widest
    // text, as the lists' number columns do, so that no amount is shown cut
    // short; a column is never made narrower than the user or the stored
    // widths left it. Rows are measured as they arrive or change.
    void fitFigureColumns();
    void fitRows(const QModelIndex& parent, int first, int last, bool withChildren = true);
    // A drag of this tree's entries; the model tells its own data from any
    // other program's.
    bool ours(const QDropEvent* event) const;
    bool accepts(const QDropEvent* event, const QModelIndex& target) const;
    void setDropTarget(const QModelIndex& target);

    QPersistentModelIndex dropTarget_;
};
