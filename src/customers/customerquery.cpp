/*
 * Turns a CustomerFilter into an SQL condition with positional parameters, and runs the customer
 * list query and two existence checks on a zelvoDatabase. customerCondition adds one clause per
 * active filter field and appends each field's parameter in the order of its "?". fillCustomerList
 * places that condition in its select and copies each result row into a GridTable.
 */
#include "customers/customerquery.h"

namespace {

void addCondition(QString& condition, const QString& part) {
    // " and " goes only between parts, so a single part has no connector in front of it.
    if (!condition.isEmpty())
        condition += QStringLiteral(" and ");
    condition += part;
}

} // namespace

QString customerCondition(const CustomerFilter& filter, dbParams& params) {
    QString condition;
    if (!filter.category.isNull()) {
        addCondition(condition, QStringLiteral("c.category=?"));
        // Positional binding needs the parameters appended in the same order as their "?" marks:
        // category first, then the texts.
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
    // When nothing filters, the result is empty and params is left unchanged.
    return condition;
}

// One statement: the customers joined to their category for its name and to
// their quotations (through the index on Quotation.customer) for the count,
// grouped per customer. A search that admits few customers only visits
// their quotations. The counts come from the index alone.
std::vector<GridColumn> customerListColumns() {
    return {GridColumn::Id,   GridColumn::SharedText, GridColumn::Text,
            GridColumn::Text, GridColumn::Text,       GridColumn::Integer};
}

void fillCustomerList(const CustomerFilter& filter, GridTable& table, zelvoDatabase& db) {
    dbParams params;
    const QString condition = customerCondition(filter, params);
    // count(q.customer) counts only non-null matches, so a customer without quotations gets 0 from
    // the left join rather than 1.
    QString sql = QStringLiteral("select c.oid, c.category, g.name, c.name, c.telephone, c.email, count(q.customer)"
                                 " from Customer c"
                                 " left join CustomerCategory g on g.oid=c.category"
                                 " left join Quotation q on q.customer=c.oid");
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    // Grouping by c.oid gives one row per customer, and c.oid desc breaks ties in lastUpdate.
    sql += QStringLiteral(" group by c.oid order by c.lastUpdate desc, c.oid desc");

    db.beginIfNeeded();
    db.forEachRow(sql, params, [&](const dbRow& row) {
        table.appendId(0, row.integer(0));
        // appendShared stores result columns 1 and 2 (identifier and category name) in grid column
        // 1. From there on, result columns sit one position to the right: grid columns 2 to 4 read
        // result columns 3 to 5, and grid column 5 reads result column 6.
        table.appendShared(1, row.integer(1), row.utf8(2));
        for (int column = 2; column <= 4; ++column)
            table.appendText(column, row.utf8(column + 1));
        table.appendInteger(5, row.integer(6));
        table.endRow();
    });
}

bool customerEmailExists(const QString& email, zelvoDatabase& db) {
    // The editor lowercases an address before it is saved, so an equality match finds addresses
    // saved through it whatever case was typed.
    return db.queryInt(QStringLiteral("select exists(select 1 from Customer where email=?)"), {email}) != 0;
}

bool customerHasQuotations(dbReference<Customer> customer, zelvoDatabase& db) {
    return db.queryInt(QStringLiteral("select exists(select 1 from Quotation where customer=?)"), {customer}) != 0;
}
