#include "quotations/itemstore.h"

#include <sqlite3.h>

#include <unordered_set>

namespace {
constexpr oid_t blankLineOid = 0;
constexpr oid_t newPageOid = 1;

// The children of a stored line, read without its texts: deleting a tree
// needs nothing else. A missing record raises dbException, as a cursor would.
std::vector<oid_t> storedChilds(oid_t oid) {
    static const QString sql = QStringLiteral("select childs from QuotationItem where oid=?");
    mainDatabase.beginIfNeeded();
    sqlite3_stmt* stmt = mainDatabase.prepareStatic(sql);
    dbdetail::bindInt(stmt, 1, oid);
    if (!mainDatabase.step(stmt))
        throw dbException(dbCursorMisuse);
    std::vector<oid_t> childs = dbdetail::columnOidArray(stmt, 0);
    sqlite3_reset(stmt); // no read left open on the table that is being deleted from
    return childs;
}

void removeStoredItem(oid_t oid) {
    static const QString sql = QStringLiteral("delete from QuotationItem where oid=?");
    sqlite3_stmt* stmt = mainDatabase.prepareStatic(sql);
    dbdetail::bindInt(stmt, 1, oid);
    mainDatabase.step(stmt);
}
// The stored lines already followed in one load or removal. A line is
// followed once only: damaged data may list a line among its own sub-lines
// (a loop) or in two places, and the repeated entry is passed over, so that
// loading and removing always end and each record is read or removed once.
using FollowedLines = std::unordered_set<oid_t>;

// Lines are kept at most a few levels deep. Distinct stored lines nested far
// deeper can only be damaged data; rather than follow them until the stack
// runs out, the action stops with an error.
constexpr int maxStoredDepth = 64;
void checkDepth(int depth) {
    if (depth > maxStoredDepth)
        throw dbException(SQLITE_CORRUPT, QStringLiteral("報價項目資料損壞 (項目層次過深)"));
}
} // namespace

// Builds loaded subtrees apart from the tree, so that a heading's subtotal is
// the plain sum of its children in display order, computed once.
class ItemTreeStore {
public:
    // Reads the referenced entry and its subtree; `amount` receives its
    // amount. Nothing (nullptr) for a line already followed.
    static std::unique_ptr<ItemEntry> read(dbCursor<QuotationItem>& cursor, dbReference<QuotationItem> reference,
                                           double& amount, FollowedLines& followed, int depth = 0) {
        amount = 0;
        checkDepth(depth);
        if (reference.getOid() == blankLineOid)
            return std::unique_ptr<ItemEntry>(new ItemEntry(EntryKind::BlankLine));
        if (reference.getOid() == newPageOid)
            return std::unique_ptr<ItemEntry>(new ItemEntry(EntryKind::NewPage));
        if (!followed.insert(reference.getOid()).second)
            return nullptr;
        QuotationItem stored = std::move(*cursor.at(reference));
        std::unique_ptr<ItemEntry> e(new ItemEntry(EntryKind::Line));
        e->line_.price = stored.price;
        e->line_.quantity = stored.quantity;
        e->line_.description = std::move(stored.description);
        e->line_.unit = std::move(stored.unit);
        if (stored.childs.empty()) {
            amount = lineAmount(*e);
            return e;
        }
        // A heading: its stored price and quantity play no part.
        double sum = 0;
        e->children_.reserve(stored.childs.size());
        for (const auto& c : stored.childs) {
            double a = 0;
            std::unique_ptr<ItemEntry> child = read(cursor, c, a, followed, depth + 1);
            if (!child)
                continue;
            child->parent_ = e.get();
            child->row_ = int(e->children_.size());
            e->children_.push_back(std::move(child));
            sum += a;
        }
        e->heading_ = true;
        e->sum_ = sum;
        e->line_.price = sum;
        e->line_.quantity = 1;
        amount = sum;
        return e;
    }

    static double load(ItemTree& tree, dbReference<QuotationItem> reference, ItemEntry* parent,
                       FollowedLines& followed) {
        dbCursor<QuotationItem> cursor;
        double amount = 0;
        std::unique_ptr<ItemEntry> e = read(cursor, reference, amount, followed);
        if (!e)
            return 0;
        ItemEntry& p = tree.node(parent);
        tree.attach(std::move(e), p, p.children_.size());
        return amount;
    }

    static dbReference<QuotationItem> store(const ItemEntry& entry, QuotationItem& scratch) {
        if (entry.kind_ == EntryKind::BlankLine)
            return dbReference<QuotationItem>(blankLineOid);
        if (entry.kind_ == EntryKind::NewPage)
            return dbReference<QuotationItem>(newPageOid);
        dbArray<dbReference<QuotationItem>> childs;
        childs.reserve(entry.children_.size());
        for (const auto& c : entry.children_)
            childs.push_back(store(*c, scratch));
        // Children are written first: their references go into the parent.
        scratch.price = entry.line_.price;
        scratch.quantity = entry.line_.quantity;
        scratch.product = {};
        scratch.childs = std::move(childs);
        scratch.description = entry.line_.description;
        scratch.unit = entry.line_.unit;
        return insert(scratch);
    }
};

double loadItemLine(ItemTree& tree, dbReference<QuotationItem> reference, ItemEntry* parent) {
    if (parent && parent->isMarker())
        return 0;
    FollowedLines followed;
    return ItemTreeStore::load(tree, reference, parent, followed);
}

dbReference<QuotationItem> storeItemLine(const ItemEntry& entry) {
    QuotationItem scratch;
    return ItemTreeStore::store(entry, scratch);
}

namespace {
void deleteStoredLine(dbReference<QuotationItem> reference, FollowedLines& followed, int depth) {
    if (reference.getOid() == blankLineOid || reference.getOid() == newPageOid)
        return;
    checkDepth(depth);
    const oid_t oid = reference.getOid();
    if (!followed.insert(oid).second)
        return;
    for (oid_t c : storedChilds(oid))
        deleteStoredLine(dbReference<QuotationItem>(c), followed, depth + 1);
    removeStoredItem(oid);
}
} // namespace

void deleteStoredLine(dbReference<QuotationItem> reference) {
    FollowedLines followed;
    deleteStoredLine(reference, followed, 0);
}

void deleteStoredLines(const dbArray<dbReference<QuotationItem>>& lines) {
    FollowedLines followed;
    for (const auto& r : lines)
        deleteStoredLine(r, followed, 0);
}

void loadQuotationItems(ItemTree& tree, const Quotation& record) {
    tree.clear();
    FollowedLines followed;
    for (const auto& r : record.quotationItems)
        ItemTreeStore::load(tree, r, nullptr, followed);
}

void storeQuotationItems(const ItemTree& tree, Quotation& record) {
    // The new records are written before the old ones are deleted, so that
    // their identifiers can never be those of the records they replace.
    dbArray<dbReference<QuotationItem>> items;
    items.reserve(std::size_t(tree.topLevelCount()));
    QuotationItem scratch;
    for (int i = 0; i < tree.topLevelCount(); ++i)
        items.push_back(ItemTreeStore::store(*tree.topLevel(i), scratch));
    deleteStoredLines(record.quotationItems);
    record.quotationItems = std::move(items);
}
