// Choosing a product for a line of a quotation: the product list in
// selection mode. The quotation editor and the item dialog both choose
// through here; the line takes the product's fields from
// QuotationStore::productLine.
#pragma once

#include "core/db/schema.h"

class TProductListForm;

// Readies the list for a choice: its own actions hidden; `firstCategory`
// starts it at the first category, where main lines usually come from,
// otherwise it lists every product.
void prepareProductChoice(TProductListForm& list, bool firstCategory);

// Shows the list; the product chosen, the null reference after Cancel.
dbReference<Product> chooseProduct(TProductListForm& list);
