#include "customers/customerquery.h"

namespace {

void addCondition(QString& condition, const QString& part) {
    if (!condition.isEmpty())
        condition += QStringLiteral(" and ");
    condition += part;
}

} // namespace

QString customerCondition(const CustomerFilter& filter, dbParams& params) {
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

// One statement: the customers joined to their category for its name and to
// their quotations (through the index on Quotation.customer) for the count,
// grouped per customer. A search that admits few customers only visits
// their quotations. The counts come from the index alone.
std::vector<QStringList> customerListRows(const CustomerFilter& filter) {
    dbParams params;
    const QString condition = customerCondition(filter, params);
    QString sql = QStringLiteral("select c.oid, g.name, c.name, c.telephone, c.email, count(q.customer)"
                                 " from Customer c"
                                 " left join CustomerCategory g on g.oid=c.category"
                                 " left join Quotation q on q.customer=c.oid");
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    sql += QStringLiteral(" group by c.oid order by c.lastUpdate desc, c.oid desc");

    mainDatabase.beginIfNeeded();
    sqlite3_stmt* stmt = mainDatabase.prepare(sql);
    mainDatabase.bindParams(stmt, params);
    std::vector<QStringList> rows;
    while (mainDatabase.step(stmt)) {
        QStringList row;
        row.reserve(6);
        row << QString::number(dbdetail::columnInt(stmt, 0)) << dbdetail::columnText(stmt, 1)
            << dbdetail::columnText(stmt, 2) << dbdetail::columnText(stmt, 3) << dbdetail::columnText(stmt, 4)
            << QString::number(dbdetail::columnInt(stmt, 5));
        rows.push_back(std::move(row));
    }
    return rows;
}

bool customerEmailExists(const QString& email) {
    return mainDatabase.queryInt(QStringLiteral("select exists(select 1 from Customer where email=?)"), {email}) != 0;
}

bool customerHasQuotations(dbReference<Customer> customer) {
    return mainDatabase.queryInt(QStringLiteral("select exists(select 1 from Quotation where customer=?)"),
                                 {customer}) != 0;
}
