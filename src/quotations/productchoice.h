// Choosing a product for a line of a quotation: the product list in
// selection mode, and the fields a line takes from the product chosen. The
// quotation editor and the item dialog both choose through here.
#pragma once

#include "core/db/schema.h"

#include <optional>

class TProductListForm;

// Readies the list for a choice: its own actions hidden; `firstCategory`
// starts it at the first category, where main lines usually come from,
// otherwise it lists every product.
void prepareProductChoice(TProductListForm& list, bool firstCategory);

// Shows the list; the product chosen, nothing after Cancel.
std::optional<Product> chooseProduct(TProductListForm& list);

// The description, unit and price a line takes from a product, quantity 1.
QuotationItem productLine(const Product& product);
