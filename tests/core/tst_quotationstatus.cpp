// The status of a quotation on a real data file: the layout step that gives
// the quotations of an older file their first status (by today's date from
// the clock seam), the changes the store makes (by hand and after sending),
// and the list's status column and filter.
#include "core/db/schema.h"
#include "core/quotationstatus.h"
#include "core/stores/quotationstore.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>

namespace {

const QDateTime now(QDate(2024, 3, 15), QTime(10, 30));

dbDateTime at(const QDate& day, const QTime& time = QTime(9, 0)) {
    return dbDateTime::fromDateTime(QDateTime(day, time));
}

dbReference<Quotation> storeQuotation(const QString& id, dbDateTime date, QuotationStatus status = {},
                                      dbDateTime changed = {}) {
    Quotation q;
    q.id = id;
    q.transDate = date;
    q.discount = 100;
    q.status = static_cast<std::int8_t>(status);
    q.statusDate = changed;
    return insert(q);
}

// Runs SQL on the closed data file with SQLite itself, outside the program's layer.
void rawExec(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

QString rawQuery(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    QStringList rows;
    while (sqlite3_step(st) == SQLITE_ROW)
        rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows.join(QLatin1Char('\n'));
}

struct Stored {
    QuotationStatus status;
    dbDateTime changed;
};
Stored stored(dbReference<Quotation> q) {
    const std::optional<Quotation> r = QuotationStore().load(q);
    return r ? Stored{quotationStatusOf(r->status), r->statusDate} : Stored{QuotationStatus::New, dbDateTime(-2)};
}

} // namespace

class TestQuotationStatus : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void olderFileGetsStatusesByTodaysDate();
    void statusTexts();
    void setStatusAndSending_data();
    void setStatusAndSending();
    void listShowsAndFiltersStatus();

private:
    std::unique_ptr<ScopedClock> clock;
    std::unique_ptr<TestDataFile> file;
};

void TestQuotationStatus::init() {
    clock = std::make_unique<ScopedClock>(now);
    file = std::make_unique<TestDataFile>();
    QVERIFY(file->isOpen());
}

void TestQuotationStatus::cleanup() {
    file.reset();
    clock.reset();
}

// A file of layout version 2 (the Quotation table without the two columns)
// opens with every quotation dated before today (by the clock, not the
// system's) 已發出 and the others 未發出, each dated by its own date; the
// step runs once: a status changed afterwards stays.
void TestQuotationStatus::olderFileGetsStatusesByTodaysDate() {
    QVERIFY(zelvoDatabase::layoutVersion() >= 3);
    const dbDateTime lastNight = at(QDate(2024, 3, 14), QTime(23, 59, 59));
    const dbDateTime midnight = at(QDate(2024, 3, 15), QTime(0, 0));
    const dbDateTime tomorrow = at(QDate(2024, 3, 16));
    const dbDateTime longAgo = at(QDate(2019, 1, 2));
    const auto a = storeQuotation(QStringLiteral("A"), lastNight);
    const auto b = storeQuotation(QStringLiteral("B"), midnight);
    const auto c = storeQuotation(QStringLiteral("C"), tomorrow);
    const auto d = storeQuotation(QStringLiteral("D"), longAgo);
    mainDatabase.commit();
    file->close();
    // Back to the layout version 2 wrote: no status columns, nor the tables
    // of later versions.
    rawExec(file->dataFile(), "alter table Quotation drop column statusDate;"
                              "alter table Quotation drop column status;"
                              "drop table if exists ImportSetup;"
                              "pragma user_version=2;");
    QCOMPARE(
        rawQuery(file->dataFile(), "select count(*) from pragma_table_info('Quotation') where name like 'status%'"),
        QStringLiteral("0"));

    QVERIFY(file->reopen());
    QCOMPARE(rawQuery(file->dataFile(), "pragma user_version").toInt(), zelvoDatabase::layoutVersion());
    const struct {
        dbReference<Quotation> q;
        QuotationStatus status;
        dbDateTime changed;
    } expected[] = {{a, QuotationStatus::Sent, lastNight},
                    {b, QuotationStatus::New, midnight},
                    {c, QuotationStatus::New, tomorrow},
                    {d, QuotationStatus::Sent, longAgo}};
    for (const auto& e : expected) {
        QCOMPARE(int(stored(e.q).status), int(e.status));
        QCOMPARE(stored(e.q).changed.stamp, e.changed.stamp);
    }

    QVERIFY(QuotationStore().setStatus(b, QuotationStatus::Accepted, at(QDate(2024, 3, 15), QTime(11, 0))));
    mainDatabase.commit();
    (*clock)->current = now.addDays(10);
    file->close();
    QVERIFY(file->reopen());
    QCOMPARE(int(stored(b).status), int(QuotationStatus::Accepted));
    QCOMPARE(int(stored(c).status), int(QuotationStatus::New));
}

void TestQuotationStatus::statusTexts() {
    QCOMPARE(quotationStatusTexts(), (QStringList{"未發出", "已發出", "已接納", "不成功"}));
    // A number no status has (a newer program's, damaged data) is neither
    // counted as decided nor sent again.
    for (int n : {-1, 4, 100})
        QCOMPARE(int(quotationStatusOf(n)), int(QuotationStatus::Sent));
}

void TestQuotationStatus::setStatusAndSending_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("redated");
    QTest::newRow("new is sent") << int(QuotationStatus::New) << int(QuotationStatus::Sent) << true;
    QTest::newRow("sent again") << int(QuotationStatus::Sent) << int(QuotationStatus::Sent) << true;
    QTest::newRow("accepted stays") << int(QuotationStatus::Accepted) << int(QuotationStatus::Accepted) << false;
    QTest::newRow("lost stays") << int(QuotationStatus::Lost) << int(QuotationStatus::Lost) << false;
}

// Sending makes a waiting quotation 已發出 on the day of sending; a decided
// one keeps its outcome and its date. Both ways stay in the transaction until
// the caller commits; a quotation that is gone changes nothing.
void TestQuotationStatus::setStatusAndSending() {
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(bool, redated);
    const dbDateTime made = at(QDate(2024, 3, 1));
    const dbDateTime sent = at(QDate(2024, 3, 15), QTime(10, 30));
    QuotationStore store;
    const auto q = storeQuotation(QStringLiteral("Q1"), made);
    const auto other = storeQuotation(QStringLiteral("Q2"), made, QuotationStatus::New, made);
    QVERIFY(store.setStatus(q, static_cast<QuotationStatus>(before), made));
    mainDatabase.commit();

    QCOMPARE(int(statusAfterSending(static_cast<QuotationStatus>(before))), after);
    QCOMPARE(int(store.markSent(q, sent).value()), after);
    QCOMPARE(int(stored(q).status), after);
    QCOMPARE(stored(q).changed.stamp, (redated ? sent : made).stamp);
    QCOMPARE(int(stored(other).status), int(QuotationStatus::New));
    mainDatabase.rollback();
    QCOMPARE(int(stored(q).status), before);

    store.remove(q);
    QVERIFY(!store.markSent(q, sent));
    QVERIFY(!store.setStatus(q, QuotationStatus::Lost, sent));
    QCOMPARE(countRecords<Quotation>(), 1);
}

// The status column (between the title and the amount) and the filter,
// alone and with a text criterion.
void TestQuotationStatus::listShowsAndFiltersStatus() {
    const dbDateTime day = at(QDate(2024, 3, 10));
    storeQuotation(QStringLiteral("N1"), day, QuotationStatus::New);
    storeQuotation(QStringLiteral("S1"), day, QuotationStatus::Sent);
    storeQuotation(QStringLiteral("A1"), day, QuotationStatus::Accepted);
    storeQuotation(QStringLiteral("A2"), day, QuotationStatus::Accepted);
    storeQuotation(QStringLiteral("L1"), day, QuotationStatus::Lost);
    const auto listed = [](std::optional<QuotationStatus> status, const QString& idPart = QString()) {
        QuotationFilter f;
        f.from = at(QDate(2024, 1, 1));
        f.to = at(QDate(2024, 12, 31));
        f.status = status;
        if (!idPart.isEmpty()) {
            f.field = QuotationFilter::Field::Id;
            f.text = idPart;
        }
        GridTable t(QuotationStore::listColumns());
        QuotationStore().list(f, t);
        QStringList rows;
        for (int r = 0; r < t.rowCount(); ++r)
            rows << t.text(2, r) + QLatin1Char(':') + t.text(5, r) + QLatin1Char(':') + t.text(6, r);
        rows.sort();
        return rows.join(QLatin1Char(' '));
    };
    QCOMPARE(listed(std::nullopt),
             QStringLiteral("A1:已接納:100.00 A2:已接納:100.00 L1:不成功:100.00 N1:未發出:100.00 S1:已發出:100.00"));
    QCOMPARE(listed(QuotationStatus::Accepted), QStringLiteral("A1:已接納:100.00 A2:已接納:100.00"));
    QCOMPARE(listed(QuotationStatus::New), QStringLiteral("N1:未發出:100.00"));
    QCOMPARE(listed(QuotationStatus::Accepted, QStringLiteral("2")), QStringLiteral("A2:已接納:100.00"));
    QCOMPARE(listed(QuotationStatus::Lost, QStringLiteral("A")), QString());
}

QTEST_GUILESS_MAIN(TestQuotationStatus)
#include "tst_quotationstatus.moc"
