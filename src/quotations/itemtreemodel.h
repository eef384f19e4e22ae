// The quotation editor's view of an item tree: five columns taken from each
// entry's fields as lineColumn gives them (項目, 數量, 單位, 單價, 金額) and a
// sixth, empty one.
// Changes go through this model so that the views follow them.
#pragma once

#include "quotations/itemtree.h"

#include <QAbstractItemModel>

class ItemTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { DescriptionColumn, QuantityColumn, UnitColumn, PriceColumn, AmountColumn, SpareColumn };
    static constexpr int columns = 6;

    explicit ItemTreeModel(QObject* parent = nullptr);
    ~ItemTreeModel() override;

    // The tree, to read and walk; change it through the operations below.
    const ItemTree& tree() const { return tree_; }
    double total() const { return tree_.total(); }

    ItemEntry* entry(const QModelIndex& index) const;
    QModelIndex indexOf(const ItemEntry* entry, int column = 0) const;

    // The operations of ItemTree, with the view notified. The index returned
    // is that of the new entry; invalid when the operation was refused.
    QModelIndex appendLine(const QuotationItem& fields, const QModelIndex& parent = {});
    QModelIndex insertMarker(EntryKind kind, const QModelIndex& before);
    void removeEntry(const QModelIndex& index);
    bool changeLine(const QModelIndex& index, const QuotationItem& fields);
    bool moveBefore(const QModelIndex& entry, const QModelIndex& before);
    void clear();

    // Replaces the tree by the stored lines of `record`; a database error
    // leaves it as it was.
    void loadQuotation(const Quotation& record);
    // Writes the tree into record.quotationItems as new records, deleting the old.
    void storeQuotation(Quotation& record) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Drag and drop moves one entry with its subtree to just before the entry
    // it is dropped on, under that entry's parent (rows: dropping between
    // rows goes before the lower one). Dropped on nothing, after the last
    // row, or into its own subtree, nothing moves; the headings above both
    // places are summed anew. The data names the entry by its place in this
    // model and means nothing to another.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    // The entry a drag of this model carries; nullptr for any other data.
    ItemEntry* draggedEntry(const QMimeData* data) const;

signals:
    void totalChanged(double total);

private:
    // The entry a drop at (row, parent) goes before; nullptr when there is none.
    ItemEntry* dropTarget(int row, const QModelIndex& parent) const;
    // Tells the views that the texts of `from` and all its ancestors changed.
    void ancestorsChanged(const ItemEntry* from);
    void notifyTotal(double before);

    ItemTree tree_;
};
