/*
 * Presents an ItemTree to Qt views as a five-column tree model in which each index carries a
 * pointer to its ItemEntry, and the invalid index stands for the top level. Each edit first checks
 * what it can, then wraps the tree operation in the matching begin/end notification. After that it
 * repaints the entries whose subtotals changed and sends totalChanged when the total moved.
 * Loading and saving pass flat lines through QuotationStore. A drag encodes this model's address
 * and the entry's row path, and a drop decodes that path and becomes moveBefore.
 */
#include "quotations/itemtreemodel.h"

#include "core/stores/quotationstore.h"

#include <QDataStream>
#include <QFont>
#include <QIODevice>
#include <QMimeData>

namespace {
// A drop is accepted only with data of this format, which mimeData always produces.
const QString dragFormat = QStringLiteral("application/x-zelquotation-item");
} // namespace

ItemTreeModel::ItemTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

ItemTreeModel::~ItemTreeModel() = default;

// Gives nullptr for the invalid index, and the ItemTree methods read nullptr as the top level.
ItemEntry* ItemTreeModel::entry(const QModelIndex& index) const {
    return index.isValid() ? static_cast<ItemEntry*>(index.internalPointer()) : nullptr;
}

// Relies on row() being current, which the tree's renumbering ensures; a nullptr entry gives the
// invalid index, which is the parent of the top level.
QModelIndex ItemTreeModel::indexOf(const ItemEntry* e, int column) const {
    return e ? createIndex(e->row(), column, const_cast<ItemEntry*>(e)) : QModelIndex();
}

// Starts with `from` itself and walks up through parent(), which is nullptr at the top level, so
// the hidden root never gets an index. A nullptr `from` emits nothing.
void ItemTreeModel::ancestorsChanged(const ItemEntry* from) {
    for (const ItemEntry* p = from; p; p = p->parent())
        emit dataChanged(indexOf(p, 0), indexOf(p, columns - 1), {Qt::DisplayRole});
}

// The comparison is exact, so totalChanged is sent only when the figure actually differs.
void ItemTreeModel::notifyTotal(double before) {
    if (tree_.total() != before)
        emit totalChanged(tree_.total());
}

QModelIndex ItemTreeModel::appendLine(const QuotationItem& fields, const QModelIndex& parent) {
    ItemEntry* p = entry(parent);
    // Rejected before beginInsertRows: the tree would insert nothing, and every begin must be
    // paired with an end.
    if (p && p->isMarker())
        return {};
    const double before = tree_.total();
    // The child count before the append is the row the new line gets.
    const int row = tree_.childCount(p);
    beginInsertRows(parent, row, row);
    ItemEntry* e = tree_.appendLine(fields, p);
    endInsertRows();
    // The parent may have just become a heading, so its own columns change as well as the amounts
    // of its ancestors.
    ancestorsChanged(p);
    notifyTotal(before);
    return indexOf(e);
}

QModelIndex ItemTreeModel::insertMarker(EntryKind kind, const QModelIndex& before) {
    if (kind == EntryKind::Line)
        return {};
    ItemEntry* b = entry(before);
    // The marker takes the row of `before` under the same parent; without `before` it goes to the
    // end of the top level.
    const QModelIndex parentIndex = b ? indexOf(b->parent()) : QModelIndex();
    const int row = b ? b->row() : tree_.topLevelCount();
    beginInsertRows(parentIndex, row, row);
    ItemEntry* e = tree_.insertMarker(kind, b);
    endInsertRows();
    // Markers have no amount, so no subtotal and no total changes.
    return indexOf(e);
}

void ItemTreeModel::removeEntry(const QModelIndex& index) {
    ItemEntry* e = entry(index);
    if (!e)
        return;
    const double before = tree_.total();
    // The parent and row are read before the removal, because tree_.remove deletes the entry and
    // its subtree.
    ItemEntry* p = e->parent();
    beginRemoveRows(indexOf(p), e->row(), e->row());
    tree_.remove(e);
    endRemoveRows();
    ancestorsChanged(p);
    notifyTotal(before);
}

bool ItemTreeModel::changeLine(const QModelIndex& index, const QuotationItem& fields) {
    ItemEntry* e = entry(index);
    if (!e)
        return false;
    const double before = tree_.total();
    if (!tree_.changeLine(e, fields))
        return false;
    // Starts at `e` so that its own quantity, price and amount columns are repainted too.
    ancestorsChanged(e);
    notifyTotal(before);
    return true;
}

bool ItemTreeModel::moveBefore(const QModelIndex& index, const QModelIndex& beforeIndex) {
    ItemEntry* e = entry(index);
    ItemEntry* b = entry(beforeIndex);
    if (!ItemTree::canMove(e, b))
        return false;
    ItemEntry* from = e->parent();
    ItemEntry* to = b->parent();
    // Checked first because beginMoveRows refuses a destination just after the moved row in the
    // same parent, and this call would then return false.
    if (from == to && b->row() == e->row() + 1)
        return true; // already there
    // Qt takes the destination row as it is before the move, which is b->row() now; the tree reads
    // the row of `before` after detaching.
    if (!beginMoveRows(indexOf(from), e->row(), e->row(), indexOf(to), b->row()))
        return false;
    const double total = tree_.total();
    tree_.moveBefore(e, b);
    endMoveRows();
    // The old and the new ancestors both have new subtotals; ancestors shared by both places are
    // signalled twice.
    ancestorsChanged(from);
    ancestorsChanged(to);
    notifyTotal(total); // the same lines, but summed in their new order
    return true;
}

void ItemTreeModel::clear() {
    const double before = tree_.total();
    beginResetModel();
    tree_.clear();
    endResetModel();
    notifyTotal(before);
}

void ItemTreeModel::loadQuotation(const Quotation& record) {
    // A database error ends the load before the tree changes: the views keep
    // the entries they show.
    QuotationLines lines = QuotationStore().lines(record);
    const double before = tree_.total();
    beginResetModel();
    tree_.assign(std::move(lines));
    endResetModel();
    notifyTotal(before);
}

void ItemTreeModel::storeQuotation(Quotation& record) const {
    // The tree is left unchanged; its lines go out in display order, with level 0 for the top
    // level.
    QuotationStore().stageLines(tree_.lines(), record);
}

QModelIndex ItemTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // Only column 0 has children, following the Qt convention for tree models.
    if (column < 0 || column >= columns || parent.column() > 0)
        return {};
    const ItemEntry* p = entry(parent);
    if (row < 0 || row >= tree_.childCount(p))
        return {};
    return createIndex(row, column, tree_.child(p, row));
}

QModelIndex ItemTreeModel::parent(const QModelIndex& child) const {
    const ItemEntry* e = entry(child);
    // indexOf gives column 0 for the parent, and the invalid index for a top-level entry.
    return e ? indexOf(e->parent()) : QModelIndex();
}

int ItemTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return 0;
    return tree_.childCount(entry(parent));
}

int ItemTreeModel::columnCount(const QModelIndex&) const {
    return columns;
}

QVariant ItemTreeModel::data(const QModelIndex& index, int role) const {
    const ItemEntry* e = entry(index);
    if (!e)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // From the fields, not cut from lineText at "^": a description such as
        // "m^2" must not spill into the quantity column.
        return lineColumn(*e, index.column());
    case Qt::TextAlignmentRole:
        switch (index.column()) {
        case QuantityColumn:
        case PriceColumn:
        case AmountColumn:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case UnitColumn:
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    case Qt::FontRole:
        if (index.column() == AmountColumn) {
            // Only the weight: the face and size stay the view's.
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant ItemTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case DescriptionColumn:
        return QStringLiteral("項目");
    case QuantityColumn:
        return QStringLiteral("數量");
    case UnitColumn:
        return QStringLiteral("單位");
    case PriceColumn:
        return QStringLiteral("單價");
    case AmountColumn:
        return QStringLiteral("金額");
    default:
        return QString();
    }
}

Qt::ItemFlags ItemTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags; // nothing is dropped on nothing
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList ItemTreeModel::mimeTypes() const {
    return {dragFormat};
}

Qt::DropActions ItemTreeModel::supportedDragActions() const {
    return Qt::MoveAction;
}

Qt::DropActions ItemTreeModel::supportedDropActions() const {
    return Qt::MoveAction;
}

QMimeData* ItemTreeModel::mimeData(const QModelIndexList& indexes) const {
    // A view passes one index per column of each dragged row; only the first is used, so a single
    // entry is dragged.
    const ItemEntry* e = indexes.isEmpty() ? nullptr : entry(indexes.first());
    if (!e)
        return nullptr;
    // The model and the entry's rows from the top: enough to find it again
    // while the drag lasts, and nothing another model could take for its own.
    QList<int> rows;
    // Example: the second child of the third top-level entry gives the path [2, 1].
    for (const ItemEntry* p = e; p; p = p->parent())
        rows.prepend(p->row());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The address only identifies this model instance: it is compared, never dereferenced.
    out << quint64(quintptr(this)) << rows;
    auto* data = new QMimeData;
    data->setData(dragFormat, bytes);
    return data;
}

ItemEntry* ItemTreeModel::draggedEntry(const QMimeData* data) const {
    if (!data || !data->hasFormat(dragFormat))
        return nullptr;
    QDataStream in(data->data(dragFormat));
    quint64 model = 0;
    QList<int> rows;
    in >> model >> rows;
    // Data from another model or a short stream yields no entry.
    if (in.status() != QDataStream::Ok || model != quint64(quintptr(this)) || rows.isEmpty())
        return nullptr;
    ItemEntry* e = nullptr;
    // The walk starts at nullptr, the top level. Each row is checked against the current count, so
    // a path made stale by an edit during the drag gives nothing instead of an out-of-range child.
    for (int row : rows) {
        if (row < 0 || row >= tree_.childCount(e))
            return nullptr;
        e = tree_.child(e, row);
    }
    return e;
}

ItemEntry* ItemTreeModel::dropTarget(int row, const QModelIndex& parent) const {
    if (parent.isValid() && parent.model() != this)
        return nullptr;
    ItemEntry* p = entry(parent);
    if (row < 0)
        return p; // onto an entry: before it
    // A drop below the last row gives nullptr, as does a drop on no entry at all, and canMove then
    // refuses the drop.
    return row < tree_.childCount(p) ? tree_.child(p, row) : nullptr;
}

bool ItemTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                    const QModelIndex& parent) const {
    // Only moves are offered, and only where moveBefore would succeed, so the view is told it
    // cannot drop anywhere else.
    return action == Qt::MoveAction && ItemTree::canMove(draggedEntry(data), dropTarget(row, parent));
}

bool ItemTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                 const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    ItemEntry* e = draggedEntry(data);
    // Goes through this model's moveBefore, so the views get the move notifications and the
    // subtotals and total are reported.
    return moveBefore(indexOf(e), indexOf(dropTarget(row, parent)));
}
