// The product list's queries: the products with their category and unit
// names in one statement, grouped by category and in position order within
// it; the position a new product takes; and whether there is any product.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/gridtable.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the list is filtered by. The texts are used as given (the window
// trims the name search); a name of the empty text sets no condition.
struct ProductFilter {
    dbReference<ProductCategory> category; // null: every category
    QString name;                          // part of the description, matched literally
};

// The grid columns of the product list: identifier, category name,
// description, unit name, price (shown as formatAmount shows it).
std::vector<GridColumn> productListColumns();
// Appends the products the filter selects to a table of those columns, in
// list order: grouped by their category reference, then by position. A
// product whose category or unit is gone shows an empty name there.
void fillProductList(const ProductFilter& filter, GridTable& table, zelvoDatabase& db = mainDatabase);
// The same rows as the texts the grid shows.
std::vector<QStringList> productListRows(const ProductFilter& filter, zelvoDatabase& db = mainDatabase);

// The position of a new product: above every product of every category, so
// that it is listed last in its own category (1 for the first product).
std::int32_t nextProductPosition(zelvoDatabase& db = mainDatabase);

// Whether the catalogue holds any product at all (a quotation needs one).
bool anyProduct(zelvoDatabase& db = mainDatabase);
