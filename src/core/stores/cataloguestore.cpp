#include "core/stores/cataloguestore.h"

#include <QStringList>

#include <utility>

namespace {

// One statement fetches the products in list order: along the index on
// (category, position), the identifier breaking ties of older data that
// repeat a position. The category and unit names are few and are read
// once, beforehand, so that no row looks them up in their tables.
const QString listSelect = QStringLiteral("select p.oid, p.category, p.name, p.unit, p.price from Product p");
const QString listOrder = QStringLiteral(" order by p.category, p.position, p.oid");

} // namespace

std::optional<Product> CatalogueStore::load(dbReference<Product> ref) const {
    zelvoCursor<Product> cursor(dbCursorViewOnly, db_);
    if (!cursor.at(ref))
        return std::nullopt;
    return cursor.record;
}

std::vector<GridColumn> CatalogueStore::listColumns() {
    return {GridColumn::Id, GridColumn::SharedText, GridColumn::Text, GridColumn::SharedText, GridColumn::Amount};
}

void CatalogueStore::list(const ProductFilter& filter, GridTable& table) const {
    QStringList conditions;
    dbParams params;
    if (!filter.category.isNull()) {
        // The index on (category, position) finds its products without
        // reading the others.
        conditions << QStringLiteral("p.category = ?");
        params.emplace_back(filter.category);
    }
    if (!filter.name.isEmpty()) {
        conditions << dbLikeCondition(QStringLiteral("p.name"));
        params.emplace_back(dbLikeContains(filter.name));
    }
    QString sql = listSelect;
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    sql += listOrder;

    db_.beginIfNeeded();
    const QHash<std::int64_t, QString> categoryNames = categories().namesById();
    const QHash<std::int64_t, QString> unitNames = units().namesById();
    // Each cell goes into its column's store as it comes: the identifier and
    // the price as numbers, the description into the column's text buffer,
    // the category and unit names once per record they name.
    db_.forEachRow(sql, params, [&](const dbRow& row) {
        const std::int64_t category = row.integer(1);
        const std::int64_t unit = row.integer(3);
        table.appendId(0, row.integer(0));
        table.appendShared(1, category, categoryNames.value(category));
        table.appendText(2, row.utf8(2));
        table.appendShared(3, unit, unitNames.value(unit));
        table.appendAmount(4, row.real(4));
        table.endRow();
    });
}

GridTable CatalogueStore::list(const ProductFilter& filter) const {
    GridTable table(listColumns());
    list(filter, table);
    return table;
}

dbReference<Product> CatalogueStore::save(const Product& product, dbReference<Product> ref) {
    if (ref.isNull()) {
        Product added = product;
        // No product yet: max() is null, read as 0.
        added.position = std::int32_t(db_.queryInt(QStringLiteral("select max(position) from Product"))) + 1;
        return insert(added, db_);
    }
    zelvoCursor<Product> cursor(dbCursorForUpdate, db_);
    if (!cursor.at(ref))
        db_.raiseRecordChanged();
    cursor.record = product;
    cursor.update();
    return ref;
}

bool CatalogueStore::remove(dbReference<Product> ref, std::optional<std::int32_t> readVersion) {
    zelvoCursor<Product> cursor(dbCursorForUpdate, db_);
    if (!cursor.at(ref))
        return false;
    if (readVersion)
        cursor.record.rowVersion = *readVersion;
    cursor.remove();
    return true;
}

bool CatalogueStore::swapPositions(dbReference<Product> a, dbReference<Product> b) {
    zelvoCursor<Product> first(dbCursorForUpdate, db_);
    zelvoCursor<Product> second(dbCursorForUpdate, db_);
    if (!first.at(a) || !second.at(b))
        return false;
    std::swap(first->position, second->position);
    first.update();
    second.update();
    return true;
}

bool CatalogueStore::anyProduct() const {
    return db_.queryInt(QStringLiteral("select exists(select 1 from Product)")) != 0;
}
