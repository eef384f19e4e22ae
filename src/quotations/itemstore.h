// Loading and storing a quotation's item tree as QuotationItem records, with
// the markers 0 (blank line) and 1 (new page) in the reference arrays. These
// run inside the caller's open transaction; committing or rolling back is the
// caller's. A reference whose record is missing raises dbException.
#pragma once

#include "quotations/itemtree.h"

// Appends the stored entry (and its subtree) as the last child of `parent`
// (the top level when nullptr) and returns its amount. Identifier 0 is a blank
// line, 1 a new-page marker. A stored line with children becomes a heading
// whose subtotal is recomputed from them; its stored price and quantity are
// ignored.
double loadItemLine(ItemTree& tree, dbReference<QuotationItem> reference, ItemEntry* parent = nullptr);

// Writes the entry and its subtree as new records (children before their
// parent) and returns the reference to put in the parent's array: the null
// reference for a blank line, identifier 1 for a new-page marker.
dbReference<QuotationItem> storeItemLine(const ItemEntry& entry);

// Removes a stored line and its subtree; nothing for identifiers 0 and 1.
// A line listed again below itself (damaged data) is removed once.
void deleteStoredLine(dbReference<QuotationItem> reference);

// The same for every line of an item array, each record removed once even
// when the array lists it twice.
void deleteStoredLines(const dbArray<dbReference<QuotationItem>>& lines);

// Replaces the tree by the lines of `record`. A stored line is shown once:
// an entry that lists it again (a loop in damaged data, or a second place)
// is passed over.
void loadQuotationItems(ItemTree& tree, const Quotation& record);

// Writes every entry of the tree as new records into record.quotationItems
// and deletes the records the array held before. The tree is left unchanged.
void storeQuotationItems(const ItemTree& tree, Quotation& record);
