#include "catalogue/productquery.h"

#include "core/formatting.h"

namespace {

// One statement fetches each product with its category and unit names, so a
// list of 100,000 products costs one query and no lookup per row. The
// ordering runs along the index on (category, position); the identifier
// breaks ties of older data that repeat a position.
const QString listSelect = QStringLiteral(
    "select p.oid, c.name, p.name, u.name, p.price from Product p"
    " left join ProductCategory c on c.oid = p.category"
    " left join Unit u on u.oid = p.unit");
const QString listOrder = QStringLiteral(" order by p.category, p.position, p.oid");

} // namespace

std::vector<QStringList> productListRows(const ProductFilter& filter) {
    QStringList conditions;
    dbParams params;
    if (filter.categoryName) {
        conditions << QStringLiteral("c.name = ?");
        params.emplace_back(*filter.categoryName);
    }
    if (!filter.name.isEmpty()) {
        conditions << dbLikeCondition(QStringLiteral("p.name"));
        params.emplace_back(dbLikeContains(filter.name));
    }
    QString sql = listSelect;
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    sql += listOrder;

    mainDatabase.beginIfNeeded();
    sqlite3_stmt* stmt = mainDatabase.prepare(sql);
    mainDatabase.bindParams(stmt, params);
    std::vector<QStringList> rows;
    while (mainDatabase.step(stmt)) {
        // The price as the record holds it: narrowed to single precision.
        const auto price = static_cast<float>(dbdetail::columnReal(stmt, 4));
        rows.push_back({QString::number(dbdetail::columnInt(stmt, 0)), dbdetail::columnText(stmt, 1),
                        dbdetail::columnText(stmt, 2), dbdetail::columnText(stmt, 3),
                        formatAmount(static_cast<double>(price))});
    }
    return rows;
}

std::int32_t nextProductPosition() {
    // No product yet: max() is null, read as 0.
    return static_cast<std::int32_t>(mainDatabase.queryInt(QStringLiteral("select max(position) from Product"))) + 1;
}

QStringList productCategoryNames() {
    zelvoCursor<ProductCategory> cursor;
    const int n = cursor.select(QStringLiteral("order by position, oid"));
    QStringList names;
    names.reserve(n);
    for (int i = 0; i < n; ++i) {
        cursor.moveToIndex(i);
        names << cursor->name;
    }
    return names;
}
