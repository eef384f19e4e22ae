// The quotation store on a real data file, read back only through the store:
// a quotation and its body survive saving and loading (texts with quotes and
// line breaks, markers at every level, headings), saving again and removing
// leave no line behind, the list's filters and amounts, the proposed number,
// and the customer and product details a quotation takes.
#include "core/stores/quotationstore.h"

#include "core/db/schema.h"
#include "support/testdatafile.h"

#include <QTest>

namespace {

QuotationLine line(int level, const QString& description, double quantity = 0, double price = 0,
                   const QString& unit = QString()) {
    QuotationLine l;
    l.level = level;
    l.description = description;
    l.quantity = quantity;
    l.price = price;
    l.unit = unit;
    return l;
}

QuotationLine heading(int level, const QString& description) {
    QuotationLine l = line(level, description, 1, 0);
    l.heading = true;
    return l;
}

QuotationLine marker(int level, QuotationLine::Kind kind) {
    QuotationLine l;
    l.level = level;
    l.kind = kind;
    return l;
}

// A body as text: level, kind or heading, fields; one entry a line.
QStringList outline(const QuotationLines& lines) {
    QStringList out;
    for (const QuotationLine& l : lines) {
        QString kind = l.kind == QuotationLine::Kind::BlankLine ? QStringLiteral("blank")
                       : l.kind == QuotationLine::Kind::NewPage ? QStringLiteral("page")
                       : l.heading                              ? QStringLiteral("heading")
                                                                : QStringLiteral("line");
        out << QStringLiteral("%1 %2 %3|%4|%5|%6")
                   .arg(l.level)
                   .arg(kind, l.description)
                   .arg(l.quantity)
                   .arg(l.unit)
                   .arg(l.price, 0, 'f', 2);
    }
    return out;
}

// Blank line and new page at the top, a heading with a line, a sub-heading
// holding both markers and a line, a texts with a quote, a line break and
// a "%".
QuotationLines sampleBody() {
    return {marker(0, QuotationLine::Kind::BlankLine),
            marker(0, QuotationLine::Kind::NewPage),
            heading(0, QStringLiteral("水電工程")),
            line(1, QStringLiteral("更換電線 'A' \"B\""), 2, 200, QStringLiteral("套")),
            heading(1, QStringLiteral("燈具\r\n第二行")),
            marker(2, QuotationLine::Kind::BlankLine),
            marker(2, QuotationLine::Kind::NewPage),
            line(2, QStringLiteral("安裝 100% 燈"), 4, 150.25, QStringLiteral("個")),
            line(0, QStringLiteral("拆除'舊'地台"), 5, 70, QStringLiteral("平方呎"))};
}

dbDateTime at(int year, int month, int day, int hour = 9) {
    return dbDateTime::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, 0)));
}

Quotation quotation(const QString& id, dbDateTime date, dbReference<Customer> customer, const QString& title,
                    double net = 0) {
    Quotation q;
    q.id = id;
    q.transDate = date;
    q.customer = customer;
    q.title = title;
    q.discount = net;
    return q;
}

// The rows of a list: number, customer, title and amount as shown.
QStringList listed(QuotationStore& store, const QuotationFilter& filter) {
    GridTable table(QuotationStore::listColumns());
    store.list(filter, table);
    table.finishFilling();
    QStringList out;
    for (int row = 0; row < table.rowCount(); ++row)
        out << table.text(2, row) + QLatin1Char('|') + table.text(3, row) + QLatin1Char('|') + table.text(4, row) +
                   QLatin1Char('|') + table.text(6, row); // the amount, after the status
    return out;
}

} // namespace

class TestQuotationStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void savedQuotationComesBackWithItsBody();
    void savingAgainAndRemovingLeaveNoLineBehind();
    void damagedBodyIsReadOnceOrRefused();
    void listFilters_data();
    void listFilters();
    void nextNumber_data();
    void nextNumber();
    void customerAndProductAsAQuotationTakesThem();

private:
    std::unique_ptr<TestDataFile> file_;
    dbReference<Customer> chan_;
    dbReference<Customer> gone_;
};

void TestQuotationStore::init() {
    file_ = std::make_unique<TestDataFile>();
    QVERIFY(file_->isOpen());
    Customer c;
    c.name = QStringLiteral("陳記 'Chan' 工程");
    c.email = QStringLiteral("chan@example.com");
    chan_ = insert(c);
    c.name = QStringLiteral("已刪除公司");
    c.email.clear();
    c.removed = true;
    gone_ = insert(c);
}

void TestQuotationStore::cleanup() {
    file_.reset();
}

void TestQuotationStore::savedQuotationComesBackWithItsBody() {
    QuotationStore store;
    Quotation q = quotation(QStringLiteral("Q'1"), at(2024, 3, 15), chan_, QStringLiteral("觀塘 \"寫字樓\""), 1000.5);
    q.remark = QStringLiteral("第一行\r\n'第二行'");
    store.stageLines(sampleBody(), q);
    const dbReference<Quotation> ref = store.save(q);
    QVERIFY(!ref.isNull());
    QVERIFY(store.customerInUse(chan_));
    QVERIFY(!store.customerInUse(gone_));
    mainDatabase.commit();
    file_->close();
    QVERIFY(file_->reopen());

    const std::optional<Quotation> loaded = store.load(ref);
    QVERIFY(loaded);
    QCOMPARE(loaded->id, q.id);
    QCOMPARE(loaded->title, q.title);
    QCOMPARE(loaded->remark, q.remark);
    QCOMPARE(loaded->transDate.stamp, q.transDate.stamp);
    QCOMPARE(loaded->customer, chan_);
    QCOMPARE(loaded->discount, 1000.5);
    // Written as the lines say; a heading's stored price plays no part
    // here, the tree sums it.
    QCOMPARE(outline(store.lines(*loaded)), outline(sampleBody()));
    QCOMPARE(store.listAmount(*loaded), 1000.5);
    Quotation withoutNet = *loaded;
    withoutNet.discount = 0;
    // The stored top-level lines: the heading counts its stored 0 × 1, the
    // last line 5 × 70; markers nothing.
    QCOMPARE(store.listAmount(withoutNet), 350.0);
    QVERIFY(store.numberTaken(QStringLiteral("Q'1")));
    QVERIFY(!store.numberTaken(QStringLiteral("q'1")));
    QVERIFY(!store.numberTaken(QStringLiteral("Q%")));
}

void TestQuotationStore::savingAgainAndRemovingLeaveNoLineBehind() {
    QuotationStore store;
    Quotation q = quotation(QStringLiteral("Q2"), at(2024, 3, 15), chan_, QStringLiteral("工程"));
    store.stageLines(sampleBody(), q);
    const dbReference<Quotation> ref = store.save(q);
    const Quotation first = *store.load(ref);

    // Changed as the editor does it: the new body staged into the stored
    // record, which is then saved over the old.
    Quotation changed = first;
    changed.title = QStringLiteral("新工程");
    const QuotationLines body{line(0, QStringLiteral("只一行"), 1, 9.99)};
    store.stageLines(body, changed);
    QCOMPARE(store.save(changed, ref), ref);
    const Quotation second = *store.load(ref);
    QCOMPARE(second.title, QStringLiteral("新工程"));
    QCOMPARE(outline(store.lines(second)), outline(body));
    // The old lines are gone, and none of the new took an old identifier.
    QVERIFY_THROWS_EXCEPTION(dbException, store.lines(first));
    for (const auto& r : second.quotationItems)
        for (const auto& old : first.quotationItems)
            QVERIFY(r != old);

    store.remove(ref);
    QVERIFY(!store.load(ref));
    QVERIFY_THROWS_EXCEPTION(dbException, store.lines(second));
    QVERIFY(!store.customerInUse(chan_));
    store.remove(ref); // gone already: nothing happens
    // Saving a quotation that is gone is refused, its staged lines undone.
    const std::int64_t lines = mainDatabase.queryInt(QStringLiteral("select count(*) from QuotationItem"));
    Quotation again = changed;
    again.quotationItems.clear();
    store.stageLines(body, again);
    QVERIFY(mainDatabase.queryInt(QStringLiteral("select count(*) from QuotationItem")) > lines);
    try {
        store.save(again, ref);
        QFAIL("a quotation that is gone was saved");
    } catch (const dbException& e) {
        QCOMPARE(e.getErrCode(), dbRecordChanged);
    }
    QCOMPARE(mainDatabase.queryInt(QStringLiteral("select count(*) from QuotationItem")), lines);
}

// Damaged data may list a line twice or under itself: it is read once, and
// a missing record stops the load; the amount counts what is stored.
void TestQuotationStore::damagedBodyIsReadOnceOrRefused() {
    QuotationStore store;
    Quotation q;
    store.stageLines({line(0, QStringLiteral("a"), 1, 2)}, q);
    const dbReference<QuotationItem> a = q.quotationItems.front();
    Quotation twice;
    twice.quotationItems = {a, dbReference<QuotationItem>(0), a};
    QCOMPARE(outline(store.lines(twice)),
             (QStringList{QStringLiteral("0 line a|1||2.00"), QStringLiteral("0 blank |0||0.00")}));
    Quotation missing;
    missing.quotationItems = {dbReference<QuotationItem>(4711)};
    QVERIFY_THROWS_EXCEPTION(dbException, store.lines(missing));
    QCOMPARE(store.line(dbReference<QuotationItem>(1)).size(), std::size_t(1));
    QVERIFY_THROWS_EXCEPTION(dbException, store.removeLines({dbReference<QuotationItem>(4711)}));

    // Its amount counts each top-level entry as stored, in the list, the
    // statistics and for the record alike: the line twice, a missing line
    // and the markers nothing.
    Quotation damaged = quotation(QStringLiteral("D1"), at(2024, 3, 1), {}, QStringLiteral("損壞"));
    damaged.quotationItems = {a, dbReference<QuotationItem>(0), a, dbReference<QuotationItem>(1),
                              dbReference<QuotationItem>(4711)};
    store.save(damaged);
    QuotationFilter march;
    march.from = at(2024, 3, 1, 0);
    march.to = at(2024, 3, 31, 0);
    QCOMPARE(listed(store, march), QStringList{QStringLiteral("D1|非客戶|損壞|4.00")});
    const QuotationFacts facts = store.facts(march.from, march.to);
    QCOMPARE(facts.quotations.size(), std::size_t(1));
    QCOMPARE(facts.quotations.front().amount, 4.0);
    QCOMPARE(store.listAmount(damaged), 4.0);
}

void TestQuotationStore::listFilters_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fromDay");
    QTest::addColumn<QStringList>("rows");
    const QString kitchen = QStringLiteral("Q100|陳記 'Chan' 工程|廚房 100%|1000.50");
    const QString bath = QStringLiteral("Q101|非客戶|浴室|350.00");
    const QString late = QStringLiteral("Q102|已刪除公司|浴室_2|0");
    using F = QuotationFilter::Field;
    QTest::newRow("range, newest first") << int(F::None) << QString() << 1 << QStringList{late, kitchen, bath};
    QTest::newRow("range start inclusive") << int(F::None) << QString() << 14 << QStringList{late, kitchen};
    QTest::newRow("number part") << int(F::Id) << QStringLiteral("10") << 1 << QStringList{late, kitchen, bath};
    QTest::newRow("customer, none excluded")
        << int(F::CustomerName) << QStringLiteral("'Chan'") << 1 << QStringList{kitchen};
    QTest::newRow("percent is literal") << int(F::Title) << QStringLiteral("0%") << 1 << QStringList{kitchen};
    QTest::newRow("underscore is literal") << int(F::Title) << QStringLiteral("_") << 1 << QStringList{late};
    QTest::newRow("no match") << int(F::Title) << QStringLiteral("x'y") << 1 << QStringList{};
}

void TestQuotationStore::listFilters() {
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(int, fromDay);
    QFETCH(QStringList, rows);
    QuotationStore store;
    Quotation q = quotation(QStringLiteral("Q100"), at(2024, 3, 14), chan_, QStringLiteral("廚房 100%"), 1000.5);
    store.save(q);
    q = quotation(QStringLiteral("Q101"), at(2024, 3, 10, 15), {}, QStringLiteral("浴室"));
    store.stageLines(sampleBody(), q);
    store.save(q);
    q = quotation(QStringLiteral("Q102"), at(2024, 3, 14, 18), gone_, QStringLiteral("浴室_2"));
    store.save(q);
    store.save(quotation(QStringLiteral("Q099"), at(2024, 2, 29, 23), chan_, QStringLiteral("廚房 100%")));

    QuotationFilter filter;
    filter.from = dbDateTime::fromDateTime(QDate(2024, 3, fromDay).startOfDay());
    filter.to = dbDateTime::fromDateTime(QDateTime(QDate(2024, 3, 14), QTime(23, 59, 59)));
    filter.field = QuotationFilter::Field(field);
    filter.text = text;
    QCOMPARE(listed(store, filter), rows);
}

void TestQuotationStore::nextNumber_data() {
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("next"); // "-" for none
    QTest::newRow("none yet: year, month, 0001") << QStringList{} << QStringLiteral("2024030001");
    QTest::newRow("greatest whole number plus one")
        << QStringList{QStringLiteral("2024030009"), QStringLiteral("Q2024"), QStringLiteral("99")}
        << QStringLiteral("2024030010");
    QTest::newRow("longer than any integer")
        << QStringList{QStringLiteral("99999999999999999999999")} << QStringLiteral("100000000000000000000000");
    QTest::newRow("leading zeros count by value")
        << QStringList{QStringLiteral("0099"), QStringLiteral("98")} << QStringLiteral("100");
    QTest::newRow("no whole number") << QStringList{QStringLiteral("Q1"), QStringLiteral("1A")} << QStringLiteral("-");
}

void TestQuotationStore::nextNumber() {
    QFETCH(QStringList, numbers);
    QFETCH(QString, next);
    QuotationStore store;
    for (const QString& n : numbers)
        store.save(quotation(n, at(2024, 1, 1), {}, QString()));
    const std::optional<QString> proposed = store.nextNumber(QDate(2024, 3, 15));
    QCOMPARE(proposed.value_or(QStringLiteral("-")), next);
}

void TestQuotationStore::customerAndProductAsAQuotationTakesThem() {
    QuotationStore store;
    const auto chan = store.customer(chan_);
    QVERIFY(chan);
    QCOMPARE(chan->name, QStringLiteral("陳記 'Chan' 工程"));
    QCOMPARE(chan->email, QStringLiteral("chan@example.com"));
    QVERIFY(!chan->removed);
    QVERIFY(store.customer(gone_)->removed);
    QVERIFY(!store.customer({}));
    QVERIFY(!store.customer(dbReference<Customer>(4711)));

    const dbReference<Unit> set = insert(Unit{QStringLiteral("套"), 1});
    const dbReference<Product> sink = insert(Product{QStringLiteral("洗手盆\r\n連龍頭"), 150000.01, {}, set, 1});
    const dbReference<Product> loose = insert(Product{QStringLiteral("螺絲"), 0.5, {}, {}, 2});
    const auto sinkLine = store.productLine(sink);
    QVERIFY(sinkLine);
    QCOMPARE(sinkLine->description, QStringLiteral("洗手盆\r\n連龍頭"));
    QCOMPARE(sinkLine->unit, QStringLiteral("套"));
    QCOMPARE(sinkLine->price, 150000.01);
    QCOMPARE(sinkLine->quantity, 1.0);
    QCOMPARE(store.productLine(loose)->unit, QString());
    QVERIFY(!store.productLine(dbReference<Product>(4711)));
}

QTEST_GUILESS_MAIN(TestQuotationStore)
#include "tst_quotationstore.moc"
