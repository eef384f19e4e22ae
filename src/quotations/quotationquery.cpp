#include "quotations/quotationquery.h"

#include "core/formatting.h"
#include "quotations/itemstore.h"

#include <sqlite3.h>

namespace {

constexpr oid_t firstRecordOid = 2; // 0 and 1 are the markers in item arrays

const QString noCustomer = QStringLiteral("非客戶");

// The amount of one stored line: quantity × price, a heading's being its
// stored subtotal at quantity 1.
double storedLineAmount(zelvoDatabase& db, sqlite3_stmt* lookup, oid_t oid) {
    sqlite3_reset(lookup);
    dbdetail::bindInt(lookup, 1, oid);
    if (!db.step(lookup))
        return 0; // a line that is gone counts nothing, as a marker
    const double amount = dbdetail::columnReal(lookup, 0);
    sqlite3_reset(lookup);
    return amount;
}

double topLevelSum(zelvoDatabase& db, const std::vector<oid_t>& items) {
    static const QString sql = QStringLiteral("select quantity*price from QuotationItem where oid=?");
    sqlite3_stmt* lookup = db.prepareStatic(sql);
    double sum = 0;
    for (oid_t oid : items)
        if (oid >= firstRecordOid)
            sum += storedLineAmount(db, lookup, oid);
    return sum;
}

bool isWholeNumber(const QString& text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString withoutLeadingZeros(const QString& digits) {
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits[i] == QLatin1Char('0'))
        ++i;
    return digits.mid(i);
}

} // namespace

std::vector<GridColumn> quotationListColumns() {
    return {GridColumn::Id,         GridColumn::SharedText, GridColumn::Text,
            GridColumn::SharedText, GridColumn::Text,       GridColumn::PlainAmount};
}

// One statement for the quotations of the range (through the index on
// transDate) with their customers' names; the amounts of those without a net
// amount then come from their top-level lines, each found by its identifier.
void fillQuotationList(const QuotationFilter& filter, GridTable& table, zelvoDatabase& db) {
    QString sql = QStringLiteral("select q.oid, q.transDate, q.id, q.customer, c.name, q.title, q.discount,"
                                 " q.quotationItems from Quotation q left join Customer c on c.oid=q.customer"
                                 " where (q.transDate between ? and ?)");
    dbParams params{filter.from, filter.to};
    switch (filter.field) {
    case QuotationFilter::Field::Id:
        sql += QStringLiteral(" and ") + dbLikeCondition(QStringLiteral("q.id"));
        break;
    case QuotationFilter::Field::CustomerName:
        sql += QStringLiteral(" and q.customer is not null and ") + dbLikeCondition(QStringLiteral("c.name"));
        break;
    case QuotationFilter::Field::Title:
        sql += QStringLiteral(" and ") + dbLikeCondition(QStringLiteral("q.title"));
        break;
    case QuotationFilter::Field::None:
        break;
    }
    if (filter.field != QuotationFilter::Field::None)
        params.emplace_back(dbLikeContains(filter.text));
    sql += QStringLiteral(" order by q.transDate desc, q.oid desc");

    db.beginIfNeeded();
    const QString dateFormat = shortDateFormat();
    // Quotations come in date order, many on one day: each day's text is
    // made once, and the grid keeps it once for all the day's rows, keyed by
    // the day. A customer's name is kept once for all its quotations (no
    // customer is key 0, which no record has). The amount stays a number
    // until shown.
    QDate day;
    QString dayText;
    db.forEachRow(sql, params, [&](const dbRow& row) {
        const QDate rowDay = dbDateTime(row.integer(1)).localDate();
        if (rowDay != day) {
            day = rowDay;
            dayText = day.toString(dateFormat);
        }
        double amount = row.real(6);
        if (!(amount > 0))
            amount = topLevelSum(db, row.oids(7));
        table.appendId(0, row.integer(0));
        table.appendShared(1, day.toJulianDay(), dayText);
        table.appendText(2, row.utf8(2));
        if (!row.isNull(3))
            table.appendShared(3, row.integer(3), row.utf8(4));
        else
            table.appendShared(3, 0, noCustomer);
        table.appendText(4, row.utf8(5));
        table.appendAmount(5, amount);
        table.endRow();
    });
}

double quotationListAmount(const Quotation& record, zelvoDatabase& db) {
    if (record.discount > 0)
        return record.discount;
    std::vector<oid_t> items;
    items.reserve(record.quotationItems.size());
    for (const auto& r : record.quotationItems)
        items.push_back(r.getOid());
    db.beginIfNeeded();
    return topLevelSum(db, items);
}

QString nextWholeNumber(const QString& digits) {
    QString next = withoutLeadingZeros(digits);
    for (qsizetype i = next.size() - 1; i >= 0; --i) {
        if (next[i] != QLatin1Char('9')) {
            next[i] = QChar(next[i].unicode() + 1);
            return next;
        }
        next[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + next;
}

std::optional<QString> proposedQuotationNumber(const QDate& today, zelvoDatabase& db) {
    if (db.queryInt(QStringLiteral("select exists(select 1 from Quotation)")) == 0)
        return QString::number(today.year()).rightJustified(4, QLatin1Char('0')) +
               QString::number(today.month()).rightJustified(2, QLatin1Char('0')) + QStringLiteral("0001");
    // Only numbers that start with a digit can be whole numbers; they are
    // compared by their value, of any length.
    sqlite3_stmt* stmt = db.prepare(QStringLiteral("select id from Quotation where id >= '0' and id < ':'"));
    QString greatest;
    while (db.step(stmt)) {
        const QString id = dbdetail::columnText(stmt, 0);
        if (!isWholeNumber(id))
            continue;
        const QString value = withoutLeadingZeros(id);
        if (greatest.isEmpty() || value.size() > greatest.size() ||
            (value.size() == greatest.size() && value > greatest))
            greatest = value;
    }
    if (greatest.isEmpty())
        return std::nullopt;
    return nextWholeNumber(greatest);
}

bool quotationNumberTaken(const QString& id, zelvoDatabase& db) {
    return db.queryInt(QStringLiteral("select exists(select 1 from Quotation where id=?)"), {id}) != 0;
}

void deleteQuotation(dbReference<Quotation> quotation) {
    zelvoCursor<Quotation> record(dbCursorForUpdate);
    if (!record.at(quotation))
        return;
    deleteStoredLines(record->quotationItems);
    record.remove();
}
