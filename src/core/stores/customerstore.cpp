#include "core/stores/customerstore.h"

namespace {

void addCondition(QString& condition, const QString& part) {
    if (!condition.isEmpty())
        condition += QStringLiteral(" and ");
    condition += part;
}

// The condition of a filter, without "where", with its "?" parameters
// appended to params: category, then name, remark and e-mail as LIKE
// searches that take the user's text literally. Empty when nothing filters.
QString filterCondition(const CustomerFilter& filter, dbParams& params) {
    QString condition;
    if (!filter.category.isNull()) {
        addCondition(condition, QStringLiteral("c.category=?"));
        params.emplace_back(filter.category);
    }
    const std::pair<const QString*, const char*> texts[] = {
        {&filter.name, "c.name"}, {&filter.remark, "c.remark"}, {&filter.email, "c.email"}};
    for (const auto& [text, column] : texts) {
        if (text->isEmpty())
            continue;
        addCondition(condition, dbLikeCondition(QString::fromLatin1(column)));
        params.emplace_back(dbLikeContains(*text));
    }
    return condition;
}

} // namespace

std::optional<Customer> CustomerStore::load(dbReference<Customer> ref) const {
    zelvoCursor<Customer> cursor(dbCursorViewOnly, db_);
    if (!cursor.at(ref))
        return std::nullopt;
    return cursor.record;
}

std::vector<GridColumn> CustomerStore::listColumns() {
    return {GridColumn::Id,   GridColumn::SharedText, GridColumn::Text,
            GridColumn::Text, GridColumn::Text,       GridColumn::Integer};
}

// One statement: the customers joined to their category for its name, each
// with the count of its quotations, taken from the index on
// Quotation.customer alone. A search that admits few customers only counts
// theirs. Counted per customer instead of grouping the customers joined to
// every quotation: no grouping to sort, and the same statement on a server.
void CustomerStore::list(const CustomerFilter& filter, GridTable& table) const {
    dbParams params;
    const QString condition = filterCondition(filter, params);
    QString sql = QStringLiteral("select c.oid, c.category, g.name, c.name, c.telephone, c.email,"
                                 " (select count(*) from Quotation q where q.customer=c.oid)"
                                 " from Customer c"
                                 " left join CustomerCategory g on g.oid=c.category");
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    sql += QStringLiteral(" order by c.lastUpdate desc, c.oid desc");

    db_.beginIfNeeded();
    db_.forEachRow(sql, params, [&](const dbRow& row) {
        table.appendId(0, row.integer(0));
        table.appendShared(1, row.integer(1), row.utf8(2));
        for (int column = 2; column <= 4; ++column)
            table.appendText(column, row.utf8(column + 1));
        table.appendInteger(5, row.integer(6));
        table.endRow();
    });
}

GridTable CustomerStore::list(const CustomerFilter& filter) const {
    GridTable table(listColumns());
    list(filter, table);
    return table;
}

dbReference<Customer> CustomerStore::save(const Customer& customer, dbReference<Customer> ref) {
    if (ref.isNull())
        return insert(customer, db_);
    zelvoCursor<Customer> cursor(dbCursorForUpdate, db_);
    if (!cursor.at(ref))
        db_.raiseRecordChanged();
    cursor.record = customer;
    cursor.update();
    return ref;
}

bool CustomerStore::inUse(dbReference<Customer> ref) const {
    return db_.queryInt(QStringLiteral("select exists(select 1 from Quotation where customer=?)"), {ref}) != 0;
}

bool CustomerStore::remove(dbReference<Customer> ref, std::optional<std::int32_t> readVersion) {
    zelvoCursor<Customer> cursor(dbCursorForUpdate, db_);
    if (!cursor.at(ref) || inUse(ref))
        return false;
    if (readVersion)
        cursor.record.rowVersion = *readVersion;
    cursor.remove();
    // Another seat may have stored a quotation for the customer meanwhile:
    // its save held the customer, so the removal waited for its commit and
    // now sees it. The removal is then undone with the transaction.
    if (inUse(ref)) {
        db_.rollback();
        return false;
    }
    return true;
}

bool CustomerStore::emailExists(const QString& email) const {
    return db_.queryInt(QStringLiteral("select exists(select 1 from Customer where email=?)"), {email}) != 0;
}
