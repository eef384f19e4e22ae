// What a price-list import reads and writes besides the lookup tables: the
// products it may find again (by description and category), the products it
// adds or updates, and the choices remembered for the next import. Nothing
// here commits: the import does, once, for the whole list.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"

#include <QString>

#include <optional>
#include <vector>

// A product as the import finds it again: its description and category.
struct ProductKey {
    oid_t id = 0;
    QString name;
    oid_t category = 0;
};

class ImportStore {
public:
    explicit ImportStore(zelvoDatabase& db = mainDatabase) : db_(db) {}

    // Every product's identifier, description and category.
    std::vector<ProductKey> productKeys() const;

    // Adds the product below every product there is, those added before it
    // included, and gives it that position; the positions are read once, at
    // the first.
    void addProduct(Product& product);
    // Gives the product a new price and unit; false when it is gone.
    bool updatePriceAndUnit(dbReference<Product> ref, double price, dbReference<Unit> unit);

    // The choices of the last import; none before the first.
    std::optional<ImportSetup> setup() const;
    // Updates the stored choices, or inserts the first.
    void save(const ImportSetup& setup);

private:
    zelvoDatabase& db_;
    std::optional<std::int32_t> lastPosition_;
};
