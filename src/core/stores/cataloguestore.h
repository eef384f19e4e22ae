// The catalogue: products, their categories and their units. Lists the
// products for the product list, loads, saves, moves and removes them, and
// keeps the two lookup tables. Nothing here commits: the windows decide.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/gridtable.h"
#include "core/stores/lookupstore.h"

#include <QString>

#include <optional>
#include <vector>

// What the product list is filtered by. The texts are used as given (the
// window trims the name search); a name of the empty text sets no condition.
struct ProductFilter {
    dbReference<ProductCategory> category; // null: every category
    QString name;                          // part of the description, matched literally
};

class CatalogueStore {
public:
    explicit CatalogueStore(zelvoDatabase& db = mainDatabase) : db_(db) {}

    LookupStore<ProductCategory> categories() const { return LookupStore<ProductCategory>(db_); }
    LookupStore<Unit> units() const { return LookupStore<Unit>(db_); }

    // The product; nothing when it is gone (or the reference is null).
    std::optional<Product> load(dbReference<Product> ref) const;

    // The grid columns of the product list: identifier, category name,
    // description, unit name, price (shown as formatAmount shows it).
    static std::vector<GridColumn> listColumns();
    // Appends the products the filter selects to a table of those columns, in
    // list order: grouped by their category reference, then by position. A
    // product whose category or unit is gone shows an empty name there.
    void list(const ProductFilter& filter, GridTable& table) const;
    GridTable list(const ProductFilter& filter) const;

    // With a null reference: inserts the product below every product of
    // every category, so that it is listed last in its own category (its
    // position is the store's to choose). Otherwise updates that product,
    // position included, as it was read (its rowVersion): a product another
    // seat changed or removed since is refused (dbRecordChanged, the
    // transaction rolled back). Returns the product's reference.
    dbReference<Product> save(const Product& product, dbReference<Product> ref = {});
    // Removes the product; false when it is gone. With the version it was
    // read at, one changed since is refused as by save(). Quotations keep their own
    // copy of each line, so no quotation holds a product back.
    bool remove(dbReference<Product> ref, std::optional<std::int32_t> readVersion = std::nullopt);
    // Exchanges the positions of two products; false (nothing changed) when
    // either is gone.
    bool swapPositions(dbReference<Product> a, dbReference<Product> b);

    // Whether the catalogue holds any product at all (a quotation needs one).
    bool anyProduct() const;

private:
    zelvoDatabase& db_;
};
