// The product list's queries: the products with their category and unit
// names in one statement, grouped by category and in position order within
// it; and the position a new product takes.
#pragma once

#include "core/db/database.h"
#include "core/schema.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the list is filtered by. The texts are used as given (the window
// trims the name search); a name of the empty text sets no condition.
struct ProductFilter {
    dbReference<ProductCategory> category; // null: every category
    QString name;                          // part of the description, matched literally
};

// Grid rows in list order: identifier, category name, description, unit
// name, price as formatAmount shows it. Products are grouped by their
// category reference, then listed by position. A product whose category or
// unit is gone shows an empty name there.
std::vector<QStringList> productListRows(const ProductFilter& filter);
// The same rows written over the given ones, which keep their storage for
// the new texts; rows left over are removed. A list that searches again
// passes its old rows: each is freed just as its place is filled.
void fillProductListRows(const ProductFilter& filter, std::vector<QStringList>& rows);

// The position of a new product: above every product of every category, so
// that it is listed last in its own category (1 for the first product).
std::int32_t nextProductPosition();
