// The body of a quotation as plain data: an ordered tree of item lines,
// headings, blank lines and new-page markers, with the amounts kept
// consistent after every change; built from the lines the quotation store
// reads and turned back into them for saving.
#pragma once

#include "core/db/schema.h"
#include "core/stores/quotationstore.h"

#include <QString>

#include <memory>
#include <vector>

enum class EntryKind {
    Line,      // holds a working QuotationItem; a heading once it has received children
    BlankLine, // marker, stored as the null reference
    NewPage,   // marker, stored as the reference with object identifier 1
};

// Display texts of the two markers.
QString blankLineText(); // "[ --- 空白行 --- ]"
QString newPageText();   // "[ *** 新頁 *** ]"

class ItemTree;

// One entry of the tree. Entries are owned by their parent (or the tree for
// the top level); pointers to an entry stay valid until it is removed.
class ItemEntry {
public:
    ItemEntry(const ItemEntry&) = delete;
    ItemEntry& operator=(const ItemEntry&) = delete;
    ~ItemEntry();

    EntryKind kind() const { return kind_; }
    bool holdsLine() const { return kind_ == EntryKind::Line; }
    bool isMarker() const { return kind_ != EntryKind::Line; }
    // Shown in the heading form: the line received children at some point.
    // A heading whose last child was removed stays a heading of 0 until it is
    // changed or stored and loaded again.
    bool isHeading() const { return heading_; }

    // The working line: description, unit, price, quantity; `product` is
    // always null and `childs` always empty (the children are entries). For a
    // heading `price` is its subtotal and `quantity` 1. Empty for a marker.
    const QuotationItem& line() const { return line_; }

    // nullptr for a top-level entry.
    ItemEntry* parent() const { return parent_ && parent_->parent_ ? parent_ : nullptr; }
    int childCount() const { return int(children_.size()); }
    ItemEntry* child(int i) const { return children_[std::size_t(i)].get(); }
    bool hasChildren() const { return !children_.empty(); }
    // Position among the siblings (the top-level entries for a top-level entry).
    int row() const { return row_; }
    // 1 at the top level, 2 for its children, and so on.
    int level() const;
    // True when this entry is `other` or one of its descendants.
    bool isWithin(const ItemEntry* other) const;

private:
    friend class ItemTree;
    friend double lineAmount(const ItemEntry& entry);
    explicit ItemEntry(EntryKind kind) : kind_(kind) {}

    EntryKind kind_;
    bool heading_ = false;
    QuotationItem line_;
    // Subtotal of a heading (the total for the tree's root); line_.price of a
    // heading holds the same value.
    double sum_ = 0;
    ItemEntry* parent_ = nullptr; // the tree's root for a top-level entry
    int row_ = 0;
    std::vector<std::unique_ptr<ItemEntry>> children_;
};

// quantity × price of the entry's line; for a heading its subtotal (the sum
// of its children's amounts); 0 for a marker.
double lineAmount(const ItemEntry& entry);

// The entry's text in the tree list: five columns separated by "^".
//  ordinary line: description^quantity^unit^price^amount
//  heading:       description^^^^subtotal
//  marker:        the marker text alone
QString lineText(const ItemEntry& entry);

// One of the five columns of lineText (0 description .. 4 amount), taken from
// the entry's fields rather than cut from the joined text, so that a
// description or unit containing "^" stays in its own column. Empty for any
// other column.
QString lineColumn(const ItemEntry& entry, int column);

// The tree of one quotation and its total. Every operation keeps
//  - each heading's price equal to the sum of its children's amounts and its
//    quantity 1;
//  - the total equal to the sum of the top-level amounts;
// each sum taken afresh, in display order, from the entries it holds (as
// loading the stored tree does), never adjusted by differences: the same
// lines give the same figures whatever edits led to them. An operation costs
// the children of the entries above the place it touches.
class ItemTree {
public:
    ItemTree();
    ~ItemTree();
    ItemTree(const ItemTree&) = delete;
    ItemTree& operator=(const ItemTree&) = delete;

    bool isEmpty() const { return root_.children_.empty(); }
    int topLevelCount() const { return root_.childCount(); }
    ItemEntry* topLevel(int i) const { return root_.child(i); }
    // Children of `parent`, or the top level when it is nullptr.
    int childCount(const ItemEntry* parent) const;
    ItemEntry* child(const ItemEntry* parent, int i) const;

    // The sum of the top-level amounts; format it only for display.
    double total() const { return root_.sum_; }

    // Removes every entry; the total becomes 0.
    void clear();

    // Appends a line with the price, quantity, description and unit of
    // `fields` as the last entry of the top level (parent nullptr) or the last
    // child of `parent`, which turns into a heading on its first child.
    // Returns nullptr, changing nothing, when `parent` is a marker.
    ItemEntry* appendLine(const QuotationItem& fields, ItemEntry* parent = nullptr);

    // Inserts a marker immediately before `before`, under the same parent; at
    // the end of the top level when `before` is nullptr. Amounts do not change.
    ItemEntry* insertMarker(EntryKind kind, ItemEntry* before);

    // Removes the entry with its subtree; its ancestors and the total lose its
    // amount. A heading left without children keeps the heading form with 0.
    void remove(ItemEntry* entry);

    // Takes the description and unit of `fields`; for an entry without
    // children also its price and quantity, after which it is an ordinary line
    // (a heading keeps the sum of its children). Ancestors and the total follow
    // the change of amount. Returns false, changing nothing, for a marker.
    bool changeLine(ItemEntry* entry, const QuotationItem& fields);

    // Whether moveBefore(entry, before) would move anything: false when either
    // is nullptr or `before` lies in the subtree of `entry`.
    static bool canMove(const ItemEntry* entry, const ItemEntry* before);
    // Moves the entry with its subtree to immediately before `before`, under
    // the parent of `before`. The old ancestors lose its amount, the new ones
    // gain it; the total does not change. Returns false, changing nothing, when
    // canMove is false.
    bool moveBefore(ItemEntry* entry, ItemEntry* before);

    // Visits every entry in display order (each entry before its children).
    template <class F> void forEach(F&& visit) const { forEachIn(root_, visit); }

    // The entries in display order, as the quotation store writes them.
    QuotationLines lines() const;
    // Replaces the entries by stored lines (in display order, as the store
    // reads them). A line read as a heading is one, whose subtotal is the sum
    // of the lines under it and whose stored price and quantity play no part.
    void assign(QuotationLines lines);
    // Appends one stored line with the lines under it as the last child of
    // `parent` (the top level when nullptr) and returns its amount; nothing,
    // 0, under a marker.
    double appendStored(QuotationLines lines, ItemEntry* parent = nullptr);

private:
    template <class F> static void forEachIn(const ItemEntry& node, F& visit) {
        for (const auto& c : node.children_) {
            visit(*c);
            forEachIn(*c, visit);
        }
    }
    ItemEntry& node(ItemEntry* parent) { return parent ? *parent : root_; }
    // Puts `entry` at `pos` among the children of `parent` (a node: an entry or
    // the root) and sums the amounts above it anew.
    ItemEntry* attach(std::unique_ptr<ItemEntry> entry, ItemEntry& parent, std::size_t pos);
    // Takes the entry out of its parent and sums the amounts above it anew.
    std::unique_ptr<ItemEntry> detach(ItemEntry* entry);
    static void renumber(ItemEntry& parent, std::size_t from);
    // Sets the subtotal of `from` and of each of its ancestors (the total at
    // the root) to the sum of its children's amounts in display order.
    static void resum(ItemEntry* from);
    // Builds lines[i] and the lines under it apart from the tree, so that a
    // heading's subtotal is the plain sum of its children in display order,
    // computed once; i ends past them.
    static std::unique_ptr<ItemEntry> build(QuotationLines& lines, std::size_t& i, double& amount);

    ItemEntry root_; // not an entry: its children are the top level, its sum the total
};
