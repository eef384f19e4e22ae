// The statistics on a seeded data file against a recount made from what the
// test itself wrote: 600 quotations over fifteen months, amounts from net
// amounts and from line records, every status, quotations with no customer,
// with a removed customer, and with a customer record that is gone; by
// period and by customer category. Also the periods themselves.
#include "quotations/quotationstatistics.h"

#include "core/db/schema.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QTest>

#include <cmath>
#include <map>
#include <random>

namespace {

const QDateTime now(QDate(2024, 3, 15), QTime(10, 30));

// What the test stored of one quotation.
struct Seeded {
    QDateTime date;
    int customer = -1; // index into the customers; -1 none
    QuotationStatus status = QuotationStatus::New;
    double amount = 0;
};

struct SeededCustomer {
    QString name;
    int category = 0; // 0 none, 1 or 2
    bool removed = false;
    bool gone = false; // the record was deleted after its quotations were made
    dbReference<Customer> ref;
};

bool near(double a, double b) {
    return std::abs(a - b) < 1e-6;
}

QString customerRow(const QString& name, bool removed, int count, int accepted, double quoted) {
    return QStringLiteral("%1%2|%3|%4|%5")
        .arg(name, removed ? QStringLiteral("*") : QString())
        .arg(count)
        .arg(accepted)
        .arg(quoted, 0, 'f', 4); // sums in another order differ only far below the cents
}

} // namespace

class TestQuotationStatistics : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void spans_data();
    void spans();
    void matchesRecount_data();
    void matchesRecount();
    void emptyPeriod();

private:
    std::unique_ptr<ScopedClock> clock;
    std::unique_ptr<TestDataFile> file;
    std::vector<SeededCustomer> customers;
    std::vector<Seeded> seeded;
    dbReference<CustomerCategory> categories[3];
};

// Fourteen customers (more than the ten ranked): some in each category, one
// without a category, one marked removed, one whose record is deleted.
void TestQuotationStatistics::initTestCase() {
    clock = std::make_unique<ScopedClock>(now);
    file = std::make_unique<TestDataFile>();
    QVERIFY(file->isOpen());
    categories[1] = insert(CustomerCategory{QStringLiteral("住宅"), 1});
    categories[2] = insert(CustomerCategory{QStringLiteral("商業"), 2});
    for (int i = 0; i < 14; ++i) {
        SeededCustomer c;
        c.name = QStringLiteral("客戶%1").arg(i, 2, 10, QLatin1Char('0'));
        c.category = i == 13 ? 0 : 1 + i % 2;
        c.removed = i == 3;
        c.gone = i == 5;
        Customer record;
        record.name = c.name;
        record.removed = c.removed;
        if (c.category != 0)
            record.category = categories[c.category];
        c.ref = insert(record);
        customers.push_back(c);
    }

    std::mt19937 rng(38);
    const QDate first(2023, 1, 1);
    for (int i = 0; i < 600; ++i) {
        Seeded s;
        // Days up to the end of this month, so that some lie after today.
        s.date = QDateTime(first.addDays(int(rng() % 470)), QTime(int(rng() % 24), int(rng() % 60)));
        // The removed customer gets twice the share, so that it ranks.
        const int who = int(rng() % 17);
        s.customer = who < 14 ? who : who == 14 ? 3 : -1;
        s.status = static_cast<QuotationStatus>(rng() % 4);
        Quotation q;
        q.id = QString::number(1000 + i);
        q.transDate = dbDateTime::fromDateTime(s.date);
        if (s.customer >= 0)
            q.customer = customers[std::size_t(s.customer)].ref;
        q.status = static_cast<std::int8_t>(s.status);
        if (i % 3 == 0) {
            q.discount = double(rng() % 5000000) / 100 + 1;
            s.amount = q.discount;
        } else {
            // Top-level lines, one a heading over two lines at its subtotal;
            // a blank line and a page break that count nothing.
            QuotationItem a;
            a.quantity = double(1 + rng() % 9);
            a.price = double(rng() % 100000) / 100;
            QuotationItem b;
            b.quantity = double(1 + rng() % 9);
            b.price = double(rng() % 100000) / 100;
            QuotationItem heading;
            heading.quantity = 1;
            heading.price = a.quantity * a.price + b.quantity * b.price;
            heading.childs = {insert(a), insert(b)};
            QuotationItem single;
            single.quantity = 2.5;
            single.price = double(rng() % 100000) / 100;
            q.quotationItems = {insert(heading), dbReference<QuotationItem>(0), dbReference<QuotationItem>(1),
                                insert(single)};
            s.amount = heading.price + single.quantity * single.price;
        }
        insert(q);
        seeded.push_back(s);
    }
    // The customer is deleted with its quotations left naming it.
    dbCursor<Customer> gone(dbCursorForUpdate);
    gone.at(customers[5].ref);
    gone.remove();
    mainDatabase.commit();
}

void TestQuotationStatistics::cleanupTestCase() {
    file.reset();
    clock.reset();
}

void TestQuotationStatistics::spans_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    const DateSpan none;
    QTest::newRow("this month") << int(StatisticsPeriod::ThisMonth) << QDate(2024, 2, 10) << QDate(2024, 2, 1)
                                << QDate(2024, 2, 29);
    QTest::newRow("this year") << int(StatisticsPeriod::ThisYear) << QDate(2024, 2, 10) << QDate(2024, 1, 1)
                               << QDate(2024, 12, 31);
    QTest::newRow("last 12 months") << int(StatisticsPeriod::Last12Months) << QDate(2024, 3, 15) << QDate(2023, 4, 1)
                                    << QDate(2024, 3, 31);
    QTest::newRow("12 months from January")
        << int(StatisticsPeriod::Last12Months) << QDate(2024, 1, 31) << QDate(2023, 2, 1) << QDate(2024, 1, 31);
}

void TestQuotationStatistics::spans() {
    QFETCH(int, period);
    QFETCH(QDate, today);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const DateSpan span = statisticsSpan(static_cast<StatisticsPeriod>(period), today);
    QCOMPARE(span.from, from);
    QCOMPARE(span.to, to);
    // A range given the wrong way round is taken the right way.
    const DateSpan swapped =
        statisticsSpan(StatisticsPeriod::DateRange, today, {QDate(2024, 5, 2), QDate(2023, 11, 30)});
    QCOMPARE(swapped.from, QDate(2023, 11, 30));
    QCOMPARE(swapped.to, QDate(2024, 5, 2));
}

void TestQuotationStatistics::matchesRecount_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("category");
    const DateSpan year = statisticsSpan(StatisticsPeriod::Last12Months, now.date());
    QTest::newRow("last 12 months") << year.from << year.to << 0;
    QTest::newRow("everything") << QDate(2022, 12, 1) << QDate(2024, 4, 30) << 0;
    QTest::newRow("one month") << QDate(2023, 7, 1) << QDate(2023, 7, 31) << 0;
    QTest::newRow("days across months") << QDate(2023, 5, 17) << QDate(2023, 9, 3) << 0;
    QTest::newRow("category 住宅") << year.from << year.to << 1;
    QTest::newRow("category 商業, everything") << QDate(2023, 1, 1) << QDate(2024, 3, 31) << 2;
}

// Months, ranking and figures as the test counts them from what it stored.
void TestQuotationStatistics::matchesRecount() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, category);
    const QuotationStatistics stats = quotationStatistics({from, to}, category ? categories[category].getOid() : 0);

    std::map<int, MonthTotals> months; // by year * 12 + month
    struct Count {
        int count = 0, accepted = 0;
        double quoted = 0;
    };
    std::map<int, Count> byCustomer;
    StatisticsFigures figures;
    for (const Seeded& s : seeded) {
        const QDate day = s.date.date();
        if (day < from || day > to)
            continue;
        const bool named = s.customer >= 0 && !customers[std::size_t(s.customer)].gone;
        if (category != 0 && (!named || customers[std::size_t(s.customer)].category != category))
            continue;
        MonthTotals& m = months[day.year() * 12 + day.month()];
        ++m.count;
        (s.status == QuotationStatus::Accepted ? m.accepted
         : s.status == QuotationStatus::Lost   ? m.lost
                                               : m.waiting) += s.amount;
        ++figures.count;
        figures.quoted += s.amount;
        if (s.status == QuotationStatus::Accepted) {
            ++figures.acceptedCount;
            figures.accepted += s.amount;
        }
        if (named) {
            Count& c = byCustomer[s.customer];
            ++c.count;
            c.quoted += s.amount;
            c.accepted += s.status == QuotationStatus::Accepted;
        }
    }
    QVERIFY(figures.count > 0);

    // Every month of the span in order, the empty ones too.
    int expectedMonths = 0;
    for (QDate m(from.year(), from.month(), 1); m <= to; m = m.addMonths(1))
        ++expectedMonths;
    QCOMPARE(int(stats.months.size()), expectedMonths);
    for (const MonthTotals& m : stats.months) {
        const MonthTotals& e = months[m.month.year() * 12 + m.month.month()];
        QCOMPARE(m.month.day(), 1);
        QCOMPARE(m.count, e.count);
        QVERIFY2(near(m.accepted, e.accepted) && near(m.lost, e.lost) && near(m.waiting, e.waiting),
                 qPrintable(m.month.toString(Qt::ISODate)));
    }

    QCOMPARE(stats.figures.count, figures.count);
    QCOMPARE(stats.figures.acceptedCount, figures.acceptedCount);
    QVERIFY(near(stats.figures.quoted, figures.quoted));
    QVERIFY(near(stats.figures.accepted, figures.accepted));
    QVERIFY(near(*stats.figures.rateByCount(), double(figures.acceptedCount) / figures.count));
    QVERIFY(near(*stats.figures.rateByAmount(), figures.accepted / figures.quoted));
    QVERIFY(near(*stats.figures.average(), figures.quoted / figures.count));

    // The ten highest quoted totals; the removed customer by its name, the
    // deleted one nowhere.
    std::vector<std::pair<double, QString>> ranked;
    for (const auto& [index, c] : byCustomer) {
        const SeededCustomer& sc = customers[std::size_t(index)];
        ranked.emplace_back(c.quoted, customerRow(sc.name, sc.removed, c.count, c.accepted, c.quoted));
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList expected;
    for (std::size_t i = 0; i < ranked.size() && i < 10; ++i)
        expected << ranked[i].second;
    QStringList actual;
    for (const CustomerTotals& c : stats.topCustomers) {
        actual << customerRow(c.name, c.removed, c.count, c.acceptedCount, c.quoted);
        QVERIFY(near(c.acceptanceRate(), double(c.acceptedCount) / c.count));
    }
    QCOMPARE(actual, expected);
    if (category == 0 && from.daysTo(to) > 300)
        QVERIFY(actual.join(QLatin1Char(' ')).contains(QStringLiteral("客戶03*"))); // the removed one ranks
    QVERIFY(!actual.join(QLatin1Char(' ')).contains(QStringLiteral("客戶05")));
}

// A span without quotations: every month there and empty, no ranking, and
// no rates or average rather than a division by zero.
void TestQuotationStatistics::emptyPeriod() {
    const QuotationStatistics stats = quotationStatistics({QDate(2020, 1, 1), QDate(2020, 3, 31)});
    QCOMPARE(int(stats.months.size()), 3);
    for (const MonthTotals& m : stats.months)
        QCOMPARE(m.quoted(), 0.0);
    QVERIFY(stats.topCustomers.empty());
    QCOMPARE(stats.figures.count, 0);
    QVERIFY(!stats.figures.rateByCount());
    QVERIFY(!stats.figures.rateByAmount());
    QVERIFY(!stats.figures.average());
}

QTEST_GUILESS_MAIN(TestQuotationStatistics)
#include "tst_quotationstatistics.moc"
