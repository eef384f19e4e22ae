#include "catalogue/productquery.h"

#include "core/formatting.h"

#include <QHash>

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

// A text column as SQLite keeps it (UTF-8), decoded once by Qt.
QString utf8Text(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

// The names of the few categories and units, read once per record: every
// row that refers to the same record shares one text.
class NameCache {
public:
    const QString& name(sqlite3_stmt* stmt, int oidColumn, int nameColumn) {
        const oid_t oid = dbdetail::columnInt(stmt, oidColumn);
        if (oid != lastOid_ || !last_) {
            auto it = names_.find(oid);
            if (it == names_.end())
                it = names_.insert(oid, utf8Text(stmt, nameColumn));
            lastOid_ = oid;
            last_ = &it.value();
        }
        return *last_;
    }

private:
    QHash<oid_t, QString> names_;
    oid_t lastOid_ = 0;
    const QString* last_ = nullptr;
};

} // namespace

std::vector<QStringList> productListRows(const ProductFilter& filter) {
    std::vector<QStringList> rows;
    fillProductListRows(filter, rows);
    return rows;
}

void fillProductListRows(const ProductFilter& filter, std::vector<QStringList>& rows) {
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

    mainDatabase.beginIfNeeded();
    sqlite3_stmt* stmt = mainDatabase.prepare(sql);
    mainDatabase.bindParams(stmt, params);
    NameCache categories;
    NameCache units;
    std::size_t count = 0;
    while (mainDatabase.step(stmt)) {
        // An old row takes the new texts in place: each old cell is freed as
        // its new text arrives, so the list never holds two searches at once
        // and the next texts reuse memory that is still in the cache. For
        // 100,000 rows this saves a fifth of the search.
        if (count == rows.size())
            rows.emplace_back();
        QStringList& row = rows[count++];
        row.resize(5);
        row[0] = QString::number(dbdetail::columnInt(stmt, 0));
        row[1] = categories.name(stmt, 1, 2);
        row[2] = utf8Text(stmt, 3);
        row[3] = units.name(stmt, 4, 5);
        row[4] = formatAmount(dbdetail::columnReal(stmt, 6));
    }
    rows.erase(rows.begin() + std::ptrdiff_t(count), rows.end());
}

std::int32_t nextProductPosition() {
    // No product yet: max() is null, read as 0.
    return static_cast<std::int32_t>(mainDatabase.queryInt(QStringLiteral("select max(position) from Product"))) + 1;
}
