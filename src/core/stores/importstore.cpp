/*
 * Holds the price-list import's own reads and writes on Product and ImportSetup. productKeys lists
 * every product by identifier for matching, addProduct and updatePriceAndUnit change products, and
 * setup and save keep the import's choices. One ImportStore keeps lastPosition_ across calls, so
 * adding many products costs a single max() query.
 */
#include "core/stores/importstore.h"

std::vector<ProductKey> ImportStore::productKeys() const {
    std::vector<ProductKey> keys;
    db_.beginIfNeeded();
    db_.forEachRow(QStringLiteral("select oid, name, category from Product order by oid"), {},
                   [&keys](const dbRow& row) {
                       keys.push_back(ProductKey{row.integer(0), row.text(1), row.integer(2)});
                   });
    return keys;
}

void ImportStore::addProduct(Product& product) {
    // No product yet: max() is null, read as 0.
    if (!lastPosition_)
        lastPosition_ = std::int32_t(db_.queryInt(QStringLiteral("select max(position) from Product")));
    // Pre-increments the cached maximum: with max 7, the first added product gets 8 and the next
    // 9, without reading the table again.
    product.position = ++*lastPosition_;
    insert(product, db_);
}

bool ImportStore::updatePriceAndUnit(dbReference<Product> ref, double price, dbReference<Unit> unit) {
    zelvoCursor<Product> cursor(dbCursorForUpdate, db_);
    if (!cursor.at(ref))
        return false;
    cursor->price = price;
    cursor->unit = unit;
    cursor.update();
    return true;
}

std::optional<ImportSetup> ImportStore::setup() const {
    dbCursor<ImportSetup> cursor(dbCursorViewOnly, db_);
    if (cursor.select() > 0)
        return cursor.record;
    return std::nullopt;
}

void ImportStore::save(const ImportSetup& setup) {
    dbCursor<ImportSetup> cursor(dbCursorForUpdate, db_);
    if (cursor.select() > 0) {
        cursor.record = setup;
        cursor.update();
    } else {
        insert(setup, db_);
    }
}
