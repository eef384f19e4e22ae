/*
 * Keeps a quotation's body as a tree of owned entries under a hidden root entry: the root's
 * children are the top level and its sum_ is the total. Insertions, removals and moves go through
 * attach or detach, which renumber the siblings after the touched place and then call resum to
 * recompute every subtotal from there up to the root. A line is marked a heading when it first
 * receives a child, and its price then mirrors its subtotal with quantity 1. lines flattens the
 * tree in display order with levels, and build turns such a flat list back into subtrees.
 */
#include "quotations/itemtree.h"

#include "core/formatting.h"

QString blankLineText() {
    return QStringLiteral("[ --- 空白行 --- ]");
}

QString newPageText() {
    return QStringLiteral("[ *** 新頁 *** ]");
}

ItemEntry::~ItemEntry() = default;

// Counts the steps up to the root, which has no parent: a top-level entry counts 1, because its
// parent_ is the root, and a child of it counts 2.
int ItemEntry::level() const {
    int n = 0;
    for (const ItemEntry* p = this; p->parent_; p = p->parent_)
        ++n;
    return n;
}

// Starts at this entry, so an entry is within itself; the walk reaches the root too, but a nullptr
// `other` never matches.
bool ItemEntry::isWithin(const ItemEntry* other) const {
    for (const ItemEntry* p = this; p; p = p->parent_)
        if (p == other)
            return true;
    return false;
}

// A heading's amount is sum_, not quantity × price; resum keeps its price equal to sum_ and its
// quantity 1, so both give the same figure. Example: an ordinary line of 2.5 × 4 gives 10.
double lineAmount(const ItemEntry& entry) {
    if (entry.isMarker())
        return 0;
    if (entry.isHeading())
        return entry.sum_;
    return entry.line().quantity * entry.line().price;
}

QString lineColumn(const ItemEntry& entry, int column) {
    if (entry.isMarker())
        return column == 0 ? (entry.kind() == EntryKind::BlankLine ? blankLineText() : newPageText()) : QString();
    const QuotationItem& l = entry.line();
    if (entry.isHeading()) {
        // Quantity, unit and price stay empty; the subtotal is the amount.
        switch (column) {
        case 0:
            return l.description;
        case 4:
            // A heading's price holds its subtotal, so column 4 shows the subtotal.
            return formatFixed(l.price, -1);
        default:
            return QString();
        }
    }
    switch (column) {
    case 0:
        return l.description;
    case 1:
        return formatCompact(l.quantity);
    case 2:
        return l.unit;
    case 3:
        return formatFixed(l.price, -1);
    case 4:
        return formatFixed(lineAmount(entry), -1);
    default:
        return QString();
    }
}

QString lineText(const ItemEntry& entry) {
    // Without this branch a marker would show its text followed by four separators and empty
    // columns.
    if (entry.isMarker())
        return lineColumn(entry, 0);
    const QChar sep = QLatin1Char('^');
    return lineColumn(entry, 0) + sep + lineColumn(entry, 1) + sep + lineColumn(entry, 2) + sep + lineColumn(entry, 3) +
           sep + lineColumn(entry, 4);
}

// ---------------------------------------------------------------------------

ItemTree::ItemTree() : root_(EntryKind::Line) {}

ItemTree::~ItemTree() = default;

int ItemTree::childCount(const ItemEntry* parent) const {
    return parent ? parent->childCount() : root_.childCount();
}

ItemEntry* ItemTree::child(const ItemEntry* parent, int i) const {
    return parent ? parent->child(i) : root_.child(i);
}

// Dropping the owners deletes every entry, so any pointer into the tree becomes invalid; sum_ is
// reset here because resum is not called.
void ItemTree::clear() {
    root_.children_.clear();
    root_.sum_ = 0;
}

// Rows before `from` are unaffected by an insert or erase at `from`, so only the rest is
// rewritten; row_ must match the index in children_, because detach uses it to find the owning
// slot.
void ItemTree::renumber(ItemEntry& parent, std::size_t from) {
    for (std::size_t i = from; i < parent.children_.size(); ++i)
        parent.children_[i]->row_ = int(i);
}

void ItemTree::resum(ItemEntry* from) {
    // Each sum is taken afresh from the amounts the entry holds, in display
    // order as loading a stored tree takes it: a subtotal adjusted by
    // differences would keep the rounding of every edit (a quantity of
    // 999999999999 put back to 1 leaves whole units behind).
    for (ItemEntry* p = from; p; p = p->parent_) {
        // Example: a heading with children 2 × 3 and 1 × 4 gets sum 10, price 10 and quantity 1,
        // and its parent then counts 10 for it.
        double sum = 0;
        for (const auto& c : p->children_)
            sum += lineAmount(*c);
        p->sum_ = sum;
        if (p->parent_) { // a heading; the root only keeps the total
            p->line_.price = sum;
            p->line_.quantity = 1;
        }
    }
}

// `pos` must be at most the number of children; the entries from `pos` on move down one row.
ItemEntry* ItemTree::attach(std::unique_ptr<ItemEntry> entry, ItemEntry& parent, std::size_t pos) {
    ItemEntry* e = entry.get();
    e->parent_ = &parent;
    parent.children_.insert(parent.children_.begin() + std::ptrdiff_t(pos), std::move(entry));
    renumber(parent, pos);
    // A line becomes a heading on its first child: its own quantity × price
    // stops counting and the sum of its children takes its place.
    if (parent.parent_)
        parent.heading_ = true;
    // heading_ is set before resum, so the grandparent's sum counts the parent through sum_ and
    // not through its old quantity × price.
    resum(&parent);
    return e;
}

// Precondition: the entry is in the tree, so its parent_ is an entry or the root.
std::unique_ptr<ItemEntry> ItemTree::detach(ItemEntry* entry) {
    ItemEntry& parent = *entry->parent_;
    const std::size_t pos = std::size_t(entry->row_);
    std::unique_ptr<ItemEntry> owned = std::move(parent.children_[pos]);
    parent.children_.erase(parent.children_.begin() + std::ptrdiff_t(pos));
    renumber(parent, pos);
    // The detached subtree no longer points into the tree, and a later attach sets parent_ and
    // row_ again.
    owned->parent_ = nullptr;
    owned->row_ = 0;
    // A heading left without children stays a heading of exactly 0.
    resum(&parent);
    return owned;
}

// Only these four fields are copied, so line_'s product stays null and childs stays empty,
// whatever `fields` holds.
ItemEntry* ItemTree::appendLine(const QuotationItem& fields, ItemEntry* parent) {
    if (parent && parent->isMarker())
        return nullptr;
    std::unique_ptr<ItemEntry> e(new ItemEntry(EntryKind::Line));
    e->line_.price = fields.price;
    e->line_.quantity = fields.quantity;
    e->line_.description = fields.description;
    e->line_.unit = fields.unit;
    ItemEntry& p = node(parent);
    return attach(std::move(e), p, p.children_.size());
}

ItemEntry* ItemTree::insertMarker(EntryKind kind, ItemEntry* before) {
    if (kind == EntryKind::Line)
        return nullptr;
    std::unique_ptr<ItemEntry> e(new ItemEntry(kind));
    // With `before`, the marker takes its row, and `before` and the siblings after it move down
    // one row.
    if (!before)
        return attach(std::move(e), root_, root_.children_.size());
    return attach(std::move(e), *before->parent_, std::size_t(before->row_));
}

// The returned owner is dropped at once, which deletes the entry and its whole subtree.
void ItemTree::remove(ItemEntry* entry) {
    detach(entry);
}

bool ItemTree::changeLine(ItemEntry* entry, const QuotationItem& fields) {
    if (entry->isMarker())
        return false;
    entry->line_.description = fields.description;
    entry->line_.unit = fields.unit;
    // A heading's price and quantity are its subtotal, so only the texts change and no sum needs
    // redoing.
    if (entry->hasChildren())
        return true;
    // Also reached by a heading whose children were all removed: it turns back into an ordinary
    // line with the given price and quantity.
    entry->heading_ = false;
    entry->sum_ = 0;
    entry->line_.price = fields.price;
    entry->line_.quantity = fields.quantity;
    // For a top-level entry parent_ is the root, so the total is recomputed too.
    resum(entry->parent_);
    return true;
}

// isWithin is also true when `before` is `entry` itself, so moving an entry before itself is
// refused.
bool ItemTree::canMove(const ItemEntry* entry, const ItemEntry* before) {
    return entry && before && !before->isWithin(entry);
}

bool ItemTree::moveBefore(ItemEntry* entry, ItemEntry* before) {
    if (!canMove(entry, before))
        return false;
    ItemEntry* from = entry->parent_;
    ItemEntry* to = before->parent_;
    // Within the same parent, `before` is then the next sibling, so the entry is already in place.
    if (from == to && (before->row_ == entry->row_ + 1))
        return true; // already there
    // Detaching sums the old place's ancestors, attaching the new place's;
    // those they share end with the entry counted once, at its new place.
    std::unique_ptr<ItemEntry> owned = detach(entry);
    // before->row_ is read after detach has renumbered the siblings: with the entry at row 1 and
    // `before` at row 3 of the same parent, `before` is at row 2 once the entry is out, and the
    // entry is inserted there.
    attach(std::move(owned), *to, std::size_t(before->row_));
    return true;
}

// ---------------------------------------------------------------------------

namespace {
// Maps the store's line kinds to entry kinds one to one; lineKind does the reverse.
EntryKind entryKind(QuotationLine::Kind kind) {
    switch (kind) {
    case QuotationLine::Kind::BlankLine:
        return EntryKind::BlankLine;
    case QuotationLine::Kind::NewPage:
        return EntryKind::NewPage;
    case QuotationLine::Kind::Line:
        break;
    }
    return EntryKind::Line;
}

QuotationLine::Kind lineKind(EntryKind kind) {
    switch (kind) {
    case EntryKind::BlankLine:
        return QuotationLine::Kind::BlankLine;
    case EntryKind::NewPage:
        return QuotationLine::Kind::NewPage;
    case EntryKind::Line:
        break;
    }
    return QuotationLine::Kind::Line;
}

// Writes the entry and then its subtree, one level deeper per step. Here the top level is 0, not
// the 1 that ItemEntry::level gives.
void appendLines(const ItemEntry& entry, int level, QuotationLines& out) {
    QuotationLine& l = out.emplace_back();
    l.kind = lineKind(entry.kind());
    l.level = level;
    if (entry.holdsLine()) {
        // Taken from hasChildren, so a heading left without children is written as an ordinary
        // line with price 0 and quantity 1.
        l.heading = entry.hasChildren();
        l.price = entry.line().price;
        l.quantity = entry.line().quantity;
        l.description = entry.line().description;
        l.unit = entry.line().unit;
    }
    for (int i = 0; i < entry.childCount(); ++i)
        appendLines(*entry.child(i), level + 1, out);
}
} // namespace

std::unique_ptr<ItemEntry> ItemTree::build(QuotationLines& lines, std::size_t& i, double& amount) {
    // Consumes lines[i] and moves its strings out, which is why `lines` is taken by non-const
    // reference.
    QuotationLine& l = lines[i++];
    std::unique_ptr<ItemEntry> e(new ItemEntry(entryKind(l.kind)));
    amount = 0;
    if (e->isMarker() || !l.heading) {
        if (e->holdsLine()) {
            e->line_.price = l.price;
            e->line_.quantity = l.quantity;
            e->line_.description = std::move(l.description);
            e->line_.unit = std::move(l.unit);
            amount = lineAmount(*e);
        }
        // Only a heading has lines under it; the store gives no others.
        while (i < lines.size() && lines[i].level > l.level)
            ++i;
        // Deeper lines after a non-heading have been skipped, so i always ends past this entry's
        // span.
        return e;
    }
    e->line_.description = std::move(l.description);
    e->line_.unit = std::move(l.unit);
    // A heading: its stored price and quantity play no part.
    double sum = 0;
    // Example: the levels 0 (heading), 1, 1, 0 give a heading with two children and leave i at 3,
    // the next top-level line. A heading with no deeper lines after it gets sum 0.
    while (i < lines.size() && lines[i].level > l.level) {
        double a = 0;
        std::unique_ptr<ItemEntry> child = build(lines, i, a);
        // Children are linked directly instead of through attach, so the subtotal is summed once,
        // after all of them are in.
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

QuotationLines ItemTree::lines() const {
    QuotationLines out;
    // Only a lower bound: each subtree adds further lines.
    out.reserve(std::size_t(topLevelCount()));
    for (const auto& c : root_.children_)
        appendLines(*c, 0, out);
    return out;
}

void ItemTree::assign(QuotationLines lines) {
    clear();
    // Each build advances i by at least one line, so the loop ends; each attach re-sums the root,
    // which sets the total.
    for (std::size_t i = 0; i < lines.size();) {
        double amount = 0;
        attach(build(lines, i, amount), root_, root_.children_.size());
    }
}

double ItemTree::appendStored(QuotationLines lines, ItemEntry* parent) {
    if (lines.empty() || (parent && parent->isMarker()))
        return 0;
    // Only lines[0] and the deeper lines that follow it are built; any later top-level line in
    // `lines` is not appended.
    std::size_t i = 0;
    double amount = 0;
    ItemEntry& p = node(parent);
    attach(build(lines, i, amount), p, p.children_.size());
    return amount;
}
