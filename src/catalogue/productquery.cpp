#include "catalogue/productquery.h"

#include "core/formatting.h"

#include <sqlite3.h>

namespace {

// One statement fetches each product with its category and unit names, so a
// list of 100,000 products costs one query and no lookup per row. The
// ordering runs along the index on (category, position); the identifier
// breaks ties of older data that repeat a position.
const QString listSelect =
    QStringLiteral("select p.oid, p.category, c.name, p.name, p.unit, u.name, p.price from Product p"
                   " left join ProductCategory c on c.oid = p.category"
                   " left join Unit u on u.oid = p.unit");
const QString listOrder = QStringLiteral(" order by p.category, p.position, p.oid");

// A text column as SQLite keeps it: UTF-8 bytes and their count.
const char* utf8(sqlite3_stmt* stmt, int column) {
    return reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
}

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
    sqlite3_stmt* stmt = db.prepare(sql);
    db.bindParams(stmt, params);
    // Each cell goes into its column's store as it comes: the identifier and
    // the price as numbers, the description into the column's text buffer,
    // the category and unit names once per record they name.
    while (db.step(stmt)) {
        table.appendId(0, dbdetail::columnInt(stmt, 0));
        table.appendShared(1, dbdetail::columnInt(stmt, 1), utf8(stmt, 2), sqlite3_column_bytes(stmt, 2));
        table.appendText(2, utf8(stmt, 3), sqlite3_column_bytes(stmt, 3));
        table.appendShared(3, dbdetail::columnInt(stmt, 4), utf8(stmt, 5), sqlite3_column_bytes(stmt, 5));
        table.appendAmount(4, dbdetail::columnReal(stmt, 6));
        table.endRow();
    }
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
