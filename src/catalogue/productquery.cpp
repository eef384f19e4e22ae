#include "catalogue/productquery.h"

#include "core/formatting.h"
#include "gui/lookuptable.h"

namespace {

// One statement fetches the products in list order: along the index on
// (category, position), the identifier breaking ties of older data that
// repeat a position. The category and unit names are few and are read
// once, beforehand, so that no row looks them up in their tables.
const QString listSelect = QStringLiteral("select p.oid, p.category, p.name, p.unit, p.price from Product p");
const QString listOrder = QStringLiteral(" order by p.category, p.position, p.oid");

} // namespace

std::vector<GridColumn> productListColumns() {
    return {GridColumn::Id, GridColumn::SharedText, GridColumn::Text, GridColumn::SharedText, GridColumn::Amount};
}

void fillProductList(const ProductFilter& filter, GridTable& table, zelvoDatabase& db) {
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

    db.beginIfNeeded();
    const QHash<std::int64_t, QString> categories = LookupTable<ProductCategory>::namesById(db);
    const QHash<std::int64_t, QString> units = LookupTable<Unit>::namesById(db);
    // Each cell goes into its column's store as it comes: the identifier and
    // the price as numbers, the description into the column's text buffer,
    // the category and unit names once per record they name.
    db.forEachRow(sql, params, [&](const dbRow& row) {
        const std::int64_t category = row.integer(1);
        const std::int64_t unit = row.integer(3);
        table.appendId(0, row.integer(0));
        table.appendShared(1, category, categories.value(category));
        table.appendText(2, row.utf8(2));
        table.appendShared(3, unit, units.value(unit));
        table.appendAmount(4, row.real(4));
        table.endRow();
    });
}

std::vector<QStringList> productListRows(const ProductFilter& filter, zelvoDatabase& db) {
    GridTable table(productListColumns());
    fillProductList(filter, table, db);
    std::vector<QStringList> rows(std::size_t(table.rowCount()));
    for (int row = 0; row < table.rowCount(); ++row)
        for (int column = 0; column < table.columnCount(); ++column)
            rows[std::size_t(row)] << table.text(column, row);
    return rows;
}

std::int32_t nextProductPosition(zelvoDatabase& db) {
    // No product yet: max() is null, read as 0.
    return static_cast<std::int32_t>(db.queryInt(QStringLiteral("select max(position) from Product"))) + 1;
}

bool anyProduct(zelvoDatabase& db) {
    return db.queryInt(QStringLiteral("select exists(select 1 from Product)")) != 0;
}
