#include "core/stores/quotationstore.h"

#include "core/formatting.h"

#include <sqlite3.h> // the result codes of dbException

#include <unordered_set>

namespace {

constexpr oid_t blankLineOid = 0;
constexpr oid_t newPageOid = 1;
constexpr oid_t firstRecordOid = 2; // 0 and 1 are the markers in item arrays

const QString noCustomer = QStringLiteral("非客戶");

// The stored lines already followed in one load or removal. A line is
// followed once only: damaged data may list a line among its own sub-lines
// (a loop) or in two places, and the repeated entry is passed over, so that
// loading and removing always end and each record is read or removed once.
using FollowedLines = std::unordered_set<oid_t>;

// Lines are kept at most a few levels deep. Distinct stored lines nested far
// deeper can only be damaged data; rather than follow them until the stack
// runs out, the action stops with an error.
constexpr int maxStoredDepth = 64;
void checkDepth(int depth) {
    if (depth > maxStoredDepth)
        throw dbException(SQLITE_CORRUPT, QStringLiteral("報價項目資料損壞 (項目層次過深)"));
}

QuotationLine marker(QuotationLine::Kind kind, int level) {
    QuotationLine l;
    l.kind = kind;
    l.level = level;
    return l;
}

// Appends the referenced line and the lines under it, in display order.
void readLine(dbCursor<QuotationItem>& cursor, dbReference<QuotationItem> reference, int level, FollowedLines& followed,
              QuotationLines& out) {
    checkDepth(level);
    const oid_t oid = reference.getOid();
    if (oid == blankLineOid) {
        out.push_back(marker(QuotationLine::Kind::BlankLine, level));
        return;
    }
    if (oid == newPageOid) {
        out.push_back(marker(QuotationLine::Kind::NewPage, level));
        return;
    }
    if (!followed.insert(oid).second)
        return;
    QuotationItem stored = std::move(*cursor.at(reference));
    QuotationLine& l = out.emplace_back();
    l.level = level;
    l.heading = !stored.childs.empty();
    l.price = stored.price;
    l.quantity = stored.quantity;
    l.description = std::move(stored.description);
    l.unit = std::move(stored.unit);
    for (const auto& c : stored.childs)
        readLine(cursor, c, level + 1, followed, out);
}

// The children of a stored line, read without its texts: deleting a tree
// needs nothing else. A missing record raises dbException, as a cursor would.
std::vector<oid_t> storedChilds(zelvoDatabase& db, oid_t oid) {
    static const QString sql = QStringLiteral("select childs from QuotationItem where oid=?");
    db.beginIfNeeded();
    dbStatement* stmt = db.prepareStatic(sql);
    stmt->bindInt(1, oid);
    if (!db.step(stmt))
        throw dbException(dbCursorMisuse);
    std::vector<oid_t> childs = stmt->columnOids(0);
    stmt->reset(); // no read left open on the table that is being deleted from
    return childs;
}

void removeStoredItem(zelvoDatabase& db, oid_t oid) {
    static const QString sql = QStringLiteral("delete from QuotationItem where oid=?");
    dbStatement* stmt = db.prepareStatic(sql);
    stmt->bindInt(1, oid);
    db.step(stmt);
}

void removeLine(zelvoDatabase& db, oid_t oid, FollowedLines& followed, int depth) {
    if (oid == blankLineOid || oid == newPageOid)
        return;
    checkDepth(depth);
    if (!followed.insert(oid).second)
        return;
    for (oid_t c : storedChilds(db, oid))
        removeLine(db, c, followed, depth + 1);
    removeStoredItem(db, oid);
}

// Writes lines[i] and the lines under it, children first (their references
// go into the parent); i ends past them.
dbReference<QuotationItem> writeLine(zelvoDatabase& db, const QuotationLines& lines, std::size_t& i,
                                     QuotationItem& scratch) {
    const QuotationLine& l = lines[i++];
    if (l.kind == QuotationLine::Kind::BlankLine)
        return dbReference<QuotationItem>(blankLineOid);
    if (l.kind == QuotationLine::Kind::NewPage)
        return dbReference<QuotationItem>(newPageOid);
    dbArray<dbReference<QuotationItem>> childs;
    while (i < lines.size() && lines[i].level > l.level)
        childs.push_back(writeLine(db, lines, i, scratch));
    scratch.price = l.price;
    scratch.quantity = l.quantity;
    scratch.product = {};
    scratch.childs = std::move(childs);
    scratch.description = l.description;
    scratch.unit = l.unit;
    return insert(scratch, db);
}

// The amount of one stored line: quantity × price, a heading's being its
// stored subtotal at quantity 1.
double storedLineAmount(zelvoDatabase& db, dbStatement* lookup, oid_t oid) {
    lookup->reset();
    lookup->bindInt(1, oid);
    if (!db.step(lookup))
        return 0; // a line that is gone counts nothing, as a marker
    const double amount = lookup->columnReal(0);
    lookup->reset();
    return amount;
}

double topLevelSum(zelvoDatabase& db, const std::vector<oid_t>& items) {
    static const QString sql = QStringLiteral("select quantity*price from QuotationItem where oid=?");
    dbStatement* lookup = db.prepareStatic(sql);
    double sum = 0;
    for (oid_t oid : items)
        if (oid >= firstRecordOid)
            sum += storedLineAmount(db, lookup, oid);
    return sum;
}

// The column of a list's statement from which the amount of a quotation
// without a net amount comes (the quotation is "q"). On a data file it is
// the body, and each top-level line is looked up: a lookup costs next to
// nothing there. On a server every statement is a round trip, so the
// server sums the top-level lines in the list's own statement, line by
// line in the order of the body as topLevelSum adds them (a line listed
// twice counts twice, a missing one and the markers nothing): both give the
// same number.
QString bodyAmountColumn(const zelvoDatabase& db) {
    if (!db.isServer())
        return QStringLiteral("q.quotationItems");
    return QStringLiteral("case when q.discount > 0 then 0 else coalesce((select sum(i.quantity*i.price order by t.n)"
                          " from unnest(q.quotationItems) with ordinality t(item, n)"
                          " join QuotationItem i on i.oid=t.item), 0) end");
}

// The amount a list shows of a row: the net amount when above 0, else the
// sum of the top-level lines, from the column bodyAmountColumn gives.
double rowAmount(zelvoDatabase& db, const dbRow& row, int net, int body) {
    const double amount = row.real(net);
    if (amount > 0)
        return amount;
    return db.isServer() ? row.real(body) : topLevelSum(db, row.oids(body));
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

std::optional<Quotation> QuotationStore::load(dbReference<Quotation> quotation) const {
    zelvoCursor<Quotation> cursor(dbCursorViewOnly, db_);
    if (!cursor.at(quotation))
        return std::nullopt;
    return std::move(cursor.record);
}

QuotationLines QuotationStore::lines(const Quotation& record) const {
    QuotationLines out;
    out.reserve(record.quotationItems.size());
    dbCursor<QuotationItem> cursor(dbCursorViewOnly, db_);
    FollowedLines followed;
    for (const auto& r : record.quotationItems)
        readLine(cursor, r, 0, followed, out);
    return out;
}

QuotationLines QuotationStore::line(dbReference<QuotationItem> reference) const {
    QuotationLines out;
    dbCursor<QuotationItem> cursor(dbCursorViewOnly, db_);
    FollowedLines followed;
    readLine(cursor, reference, 0, followed, out);
    return out;
}

std::vector<GridColumn> QuotationStore::listColumns() {
    return {GridColumn::Id,   GridColumn::SharedText, GridColumn::Text,       GridColumn::SharedText,
            GridColumn::Text, GridColumn::SharedText, GridColumn::PlainAmount};
}

// One statement for the quotations of the range (through the index on
// transDate) with their customers' names; the amounts of those without a net
// amount come from their top-level lines (see bodyAmountColumn).
void QuotationStore::list(const QuotationFilter& filter, GridTable& table) const {
    QString sql = QStringLiteral("select q.oid, q.transDate, q.id, q.customer, c.name, q.title, q.discount, %1,"
                                 " q.status from Quotation q left join Customer c on c.oid=q.customer"
                                 " where (q.transDate between ? and ?)")
                      .arg(bodyAmountColumn(db_));
    dbParams params{filter.from, filter.to};
    if (filter.status) {
        sql += QStringLiteral(" and q.status=?");
        params.emplace_back(int(*filter.status));
    }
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
    // The four status texts, made once.
    const QStringList statusTexts = quotationStatusTexts();
    sql += QStringLiteral(" order by q.transDate desc, q.oid desc");

    db_.beginIfNeeded();
    const QString dateFormat = shortDateFormat();
    // Quotations come in date order, many on one day: each day's text is
    // made once, and the grid keeps it once for all the day's rows, keyed by
    // the day. A customer's name is kept once for all its quotations (no
    // customer is key 0, which no record has). The amount stays a number
    // until shown.
    QDate day;
    QString dayText;
    db_.forEachRow(sql, params, [&](const dbRow& row) {
        const QDate rowDay = dbDateTime(row.integer(1)).localDate();
        if (rowDay != day) {
            day = rowDay;
            dayText = day.toString(dateFormat);
        }
        const double amount = rowAmount(db_, row, 6, 7);
        table.appendId(0, row.integer(0));
        table.appendShared(1, day.toJulianDay(), dayText);
        table.appendText(2, row.utf8(2));
        if (!row.isNull(3))
            table.appendShared(3, row.integer(3), row.utf8(4));
        else
            table.appendShared(3, 0, noCustomer);
        table.appendText(4, row.utf8(5));
        const QuotationStatus status = quotationStatusOf(row.integer(8));
        table.appendShared(5, int(status), statusTexts[int(status)]);
        table.appendAmount(6, amount);
        table.endRow();
    });
}

double QuotationStore::listAmount(const Quotation& record) const {
    if (record.discount > 0)
        return record.discount;
    std::vector<oid_t> items;
    items.reserve(record.quotationItems.size());
    for (const auto& r : record.quotationItems)
        items.push_back(r.getOid());
    db_.beginIfNeeded();
    return topLevelSum(db_, items);
}

bool QuotationStore::setStatus(dbReference<Quotation> quotation, QuotationStatus status, dbDateTime changed) {
    if (db_.queryInt(QStringLiteral("select exists(select 1 from Quotation where oid=?)"), {quotation}) == 0)
        return false;
    db_.execute(QStringLiteral("update Quotation set status=?, statusDate=? where oid=?"),
                {int(status), changed, quotation});
    return true;
}

std::optional<QuotationStatus> QuotationStore::markSent(dbReference<Quotation> quotation, dbDateTime sent) {
    std::optional<QuotationStatus> stored;
    db_.beginIfNeeded();
    db_.forEachRow(QStringLiteral("select status from Quotation where oid=?"), {quotation},
                   [&stored](const dbRow& row) { stored = quotationStatusOf(row.integer(0)); });
    if (!stored)
        return stored;
    const QuotationStatus next = statusAfterSending(*stored);
    if (next == QuotationStatus::Sent)
        setStatus(quotation, next, sent);
    return next;
}

// One statement for the quotations of the range, through the index on
// transDate; the amounts of those without a net amount come from their
// top-level lines, as the list finds them. A customer's name is read once.
QuotationFacts QuotationStore::facts(dbDateTime from, dbDateTime to, oid_t category) const {
    QString sql = QStringLiteral("select q.transDate, q.status, q.discount, %1, c.oid, c.name, c.removed"
                                 " from Quotation q left join Customer c on c.oid=q.customer"
                                 " where (q.transDate between ? and ?)")
                      .arg(bodyAmountColumn(db_));
    dbParams params{from, to};
    if (category != 0) {
        sql += QStringLiteral(" and c.category=?");
        params.emplace_back(std::int64_t(category));
    }
    sql += QStringLiteral(" order by q.transDate, q.oid");
    QuotationFacts out;
    db_.beginIfNeeded();
    db_.forEachRow(sql, params, [&](const dbRow& row) {
        QuotationFact& f = out.quotations.emplace_back();
        f.transDate = dbDateTime(row.integer(0));
        f.status = quotationStatusOf(row.integer(1));
        f.amount = rowAmount(db_, row, 2, 3);
        if (!row.isNull(4)) {
            f.customer = row.integer(4);
            if (!out.customers.contains(f.customer))
                out.customers.emplace(f.customer, QuotationCustomer{row.text(5), QString(), row.integer(6) != 0});
        }
    });
    return out;
}

void QuotationStore::stageLines(const QuotationLines& lines, Quotation& record) {
    dbArray<dbReference<QuotationItem>> items;
    QuotationItem scratch;
    for (std::size_t i = 0; i < lines.size();)
        items.push_back(writeLine(db_, lines, i, scratch));
    removeLines(record.quotationItems);
    record.quotationItems = std::move(items);
}

dbReference<Quotation> QuotationStore::save(const Quotation& record, dbReference<Quotation> quotation) {
    holdCustomer(record.customer);
    if (quotation.isNull())
        return insert(record, db_);
    zelvoCursor<Quotation> stored(dbCursorForUpdate, db_);
    if (!stored.at(quotation))
        db_.raiseRecordChanged();
    stored.record = record;
    stored.update();
    return quotation;
}

// A customer that another seat removes at the same moment would leave the
// quotation naming no one: the customer's record is held until the commit
// (a removal waits for it, then finds the customer in use), and one removed
// already refuses the save.
void QuotationStore::holdCustomer(dbReference<Customer> customer) {
    if (customer.isNull())
        return;
    bool held = false;
    db_.beginIfNeeded();
    db_.forEachRow(QStringLiteral("select oid from Customer where oid=?") + db_.backend().sharedRowLock(), {customer},
                   [&held](const dbRow&) { held = true; });
    if (!held)
        db_.raiseRecordChanged();
}

void QuotationStore::remove(dbReference<Quotation> quotation, std::optional<std::int32_t> readVersion) {
    zelvoCursor<Quotation> record(dbCursorForUpdate, db_);
    if (!record.at(quotation))
        return;
    if (readVersion)
        record->rowVersion = *readVersion;
    // The record first: a quotation changed since is refused before any of
    // its lines goes.
    const dbArray<dbReference<QuotationItem>> lines = record->quotationItems;
    record.remove();
    removeLines(lines);
}

dbReference<QuotationItem> QuotationStore::storeLine(const QuotationLines& lines, std::size_t first) {
    QuotationItem scratch;
    return writeLine(db_, lines, first, scratch);
}

void QuotationStore::removeLines(const dbArray<dbReference<QuotationItem>>& lines) {
    FollowedLines followed;
    for (const auto& r : lines)
        removeLine(db_, r.getOid(), followed, 0);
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

std::optional<QString> QuotationStore::nextNumber(const QDate& today) const {
    if (db_.queryInt(QStringLiteral("select exists(select 1 from Quotation)")) == 0)
        return QString::number(today.year()).rightJustified(4, QLatin1Char('0')) +
               QString::number(today.month()).rightJustified(2, QLatin1Char('0')) + QStringLiteral("0001");
    // Only numbers that start with a digit can be whole numbers; they are
    // compared by their value, of any length.
    QString greatest;
    db_.forEachRow(QStringLiteral("select id from Quotation where id >= '0' and id < ':'"), {},
                   [&greatest](const dbRow& row) {
                       const QString id = row.text(0);
                       if (!isWholeNumber(id))
                           return;
                       const QString value = withoutLeadingZeros(id);
                       if (greatest.isEmpty() || value.size() > greatest.size() ||
                           (value.size() == greatest.size() && value > greatest))
                           greatest = value;
                   });
    if (greatest.isEmpty())
        return std::nullopt;
    return nextWholeNumber(greatest);
}

bool QuotationStore::numberTaken(const QString& id) const {
    return db_.queryInt(QStringLiteral("select exists(select 1 from Quotation where id=?)"), {id}) != 0;
}

void QuotationStore::lockNumbers() {
    db_.lockAmongSeats(dbSeatLock::QuotationNumbers);
}

std::optional<QString> QuotationStore::claimNumber(const QString& wanted, const QString& proposal, const QDate& today) {
    lockNumbers();
    if (!numberTaken(wanted))
        return wanted;
    if (proposal.isEmpty() || wanted != proposal)
        return std::nullopt;
    return nextNumber(today);
}

bool QuotationStore::customerInUse(dbReference<Customer> customer) const {
    return db_.queryInt(QStringLiteral("select exists(select 1 from Quotation where customer=?)"), {customer}) != 0;
}

std::optional<QuotationCustomer> QuotationStore::customer(dbReference<Customer> customer) const {
    std::optional<QuotationCustomer> out;
    if (customer.isNull())
        return out;
    db_.beginIfNeeded();
    db_.forEachRow(QStringLiteral("select name, email, removed from Customer where oid=?"), {customer},
                   [&out](const dbRow& row) {
                       out = QuotationCustomer{row.text(0), row.text(1), row.integer(2) != 0};
                   });
    return out;
}

std::optional<QuotationItem> QuotationStore::productLine(dbReference<Product> product) const {
    std::optional<QuotationItem> out;
    if (product.isNull())
        return out;
    db_.beginIfNeeded();
    db_.forEachRow(QStringLiteral("select p.name, u.name, p.price from Product p left join Unit u on u.oid=p.unit"
                                  " where p.oid=?"),
                   {product}, [&out](const dbRow& row) {
                       QuotationItem line;
                       line.description = row.text(0);
                       line.unit = row.isNull(1) ? QString() : row.text(1);
                       line.price = row.real(2);
                       line.quantity = 1;
                       out = std::move(line);
                   });
    return out;
}
