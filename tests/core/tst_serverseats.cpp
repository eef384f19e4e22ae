// Several seats on one database server, each a process of its own (this
// test program started again with "--seat"), driven line by line: a record
// changed by one seat is refused to another that read it before, with
// nothing of its transaction kept; seats adding quotations at once store
// distinct numbers; a customer in a quotation another seat is storing is
// not removed; a seat killed in the middle of a transaction loses only that
// transaction and holds nothing the others wait for. A data file has one
// seat at a time: these skip there.
#include "core/db/schema.h"
#include "core/stores/customerstore.h"
#include "core/stores/quotationstore.h"
#include "support/testdatafile.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

// --- the seat: reads commands from its standard input, answers each with
// one line ("ok ...", "refused <message>", "in-use", "error <message>") ---

void answer(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Stores one new quotation for the customer as the quotation list does:
// the proposed number, the next free one when another seat took it first.
dbReference<Quotation> storeQuotation(dbReference<Customer> customer, const QString& title) {
    QuotationStore store;
    const QDate today = QDate(2026, 12, 13);
    const QString proposal = store.nextNumber(today).value_or(QString());
    mainDatabase.commit();
    const std::optional<QString> number = store.claimNumber(proposal, proposal, today);
    if (!number)
        throw dbException(dbCursorMisuse, QStringLiteral("number taken: ") + proposal);
    Quotation q;
    q.id = *number;
    q.title = title;
    q.customer = customer;
    QuotationLine line;
    line.description = QStringLiteral("油漆");
    line.quantity = 2;
    line.price = 150.5;
    store.stageLines({line}, q);
    return store.save(q);
}

int runSeat(const QStringList& args) {
    registerSchema();
    dbServerConnection c;
    c.host = args.value(0);
    c.port = args.value(1).toInt();
    c.database = args.value(2);
    c.user = args.value(3);
    c.sslMode = QStringLiteral("disable");
    if (!mainDatabase.openServer(QStringLiteral("t"), c)) {
        answer(QStringLiteral("error cannot open"));
        return 1;
    }
    answer(QStringLiteral("ok open"));
    CustomerStore customers;
    std::optional<Customer> held;
    std::string input;
    while (std::getline(std::cin, input)) {
        const QStringList words = QString::fromStdString(input).split(QLatin1Char(' '));
        const QString& command = words.value(0);
        const dbReference<Customer> customer(words.value(1).toLongLong());
        try {
            if (command == QLatin1String("read")) { // read CUSTOMER
                held = customers.load(customer);
                mainDatabase.commit();
                answer(QStringLiteral("ok %1").arg(held ? held->rowVersion : -1));
            } else if (command == QLatin1String("rename")) { // rename CUSTOMER NAME, as read
                // Something else written first in the same transaction.
                customers.categories().add(QStringLiteral("類別") + words.value(2));
                Customer changed = *held;
                changed.name = words.value(2);
                customers.save(changed, customer);
                mainDatabase.commit();
                answer(QStringLiteral("ok"));
            } else if (command == QLatin1String("remove")) { // remove CUSTOMER, as read
                const bool removed = customers.remove(customer, held->rowVersion);
                mainDatabase.commit();
                answer(removed ? QStringLiteral("ok") : QStringLiteral("in-use"));
            } else if (command == QLatin1String("add")) { // add CUSTOMER COUNT
                for (int i = 0, n = words.value(2).toInt(); i < n; ++i) {
                    storeQuotation(customer, QStringLiteral("報價 %1").arg(i));
                    mainDatabase.commit();
                }
                answer(QStringLiteral("ok"));
            } else if (command == QLatin1String("hold")) { // hold CUSTOMER: stored, not committed
                storeQuotation(customer, QStringLiteral("未完成"));
                answer(QStringLiteral("ok"));
            } else if (command == QLatin1String("commit")) {
                mainDatabase.commit();
                answer(QStringLiteral("ok"));
            } else {
                answer(QStringLiteral("error unknown command"));
            }
        } catch (const dbException& e) {
            mainDatabase.rollback();
            answer((e.getErrCode() == dbRecordChanged ? QStringLiteral("refused ") : QStringLiteral("error ")) +
                   e.getMessage());
        }
    }
    return 0;
}

// --- the test side ---

class Seat {
public:
    explicit Seat(const dbServerConnection& c) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--seat"), c.host, QString::number(c.port), c.database, c.user});
        if (!process_.waitForStarted(10000))
            qFatal("seat process did not start");
    }
    ~Seat() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(10000);
    }
    void send(const QString& command) { process_.write((command + QLatin1Char('\n')).toUtf8()); }
    // The next answer; empty when none came within the time.
    QString answer(int ms = 60000) {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(ms))
                return QString();
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    QString ask(const QString& command) {
        send(command);
        return answer();
    }
    // Whether an answer is waiting after ms, without taking it.
    bool answersWithin(int ms) { return process_.canReadLine() || process_.waitForReadyRead(ms); }
    void kill() {
        process_.kill();
        process_.waitForFinished(10000);
    }

private:
    QProcess process_;
};

} // namespace

class TestServerSeats : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aRecordChangedSinceItWasReadIsRefused();
    void seatsAddingAtOnceStoreDistinctNumbers();
    void aCustomerBeingQuotedIsNotRemoved();
    void aKilledSeatLosesOnlyItsOpenTransaction();

private:
    QString server(const QString& sql) const {
        return TestDataFile::serverQuery(file_->serverConnection().database, sql);
    }
    std::unique_ptr<Seat> seat() {
        auto s = std::make_unique<Seat>(file_->serverConnection());
        if (s->answer() != QLatin1String("ok open"))
            qFatal("seat could not open the database");
        return s;
    }

    std::unique_ptr<TestDataFile> file_;
    dbReference<Customer> customer_;
};

void TestServerSeats::init() {
    if (!TestDataFile::onServer())
        QSKIP("several seats share a database only on a server; a data file opens for one program at a time");
    file_ = std::make_unique<TestDataFile>();
    QVERIFY(file_->isOpen());
    Customer c;
    c.name = QStringLiteral("陳記");
    customer_ = CustomerStore().save(c);
    mainDatabase.commit();
}

void TestServerSeats::cleanup() {
    file_.reset();
}

void TestServerSeats::aRecordChangedSinceItWasReadIsRefused() {
    const QString id = QString::number(customer_.getOid());
    auto first = seat();
    auto second = seat();
    QCOMPARE(first->ask(QStringLiteral("read ") + id), QStringLiteral("ok 0"));
    QCOMPARE(second->ask(QStringLiteral("read ") + id), QStringLiteral("ok 0"));
    QCOMPARE(second->ask(QStringLiteral("rename %1 乙").arg(id)), QStringLiteral("ok"));
    QCOMPARE(first->ask(QStringLiteral("rename %1 甲").arg(id)),
             QStringLiteral("refused 記錄已被其他使用者更改, 請重新開啟."));
    // The second seat's change stands whole; of the first's transaction
    // nothing, not even the category it added before the refusal.
    QCOMPARE(server(QStringLiteral("select name || ':' || rowVersion from Customer")), QStringLiteral("乙:1"));
    QCOMPARE(server(QStringLiteral("select string_agg(name, ',') from CustomerCategory")), QStringLiteral("類別乙"));

    // Read again, the first seat's change goes through; the second, which
    // read before it, may then neither change nor remove the customer.
    QCOMPARE(first->ask(QStringLiteral("read ") + id), QStringLiteral("ok 1"));
    QCOMPARE(first->ask(QStringLiteral("rename %1 甲").arg(id)), QStringLiteral("ok"));
    QVERIFY(second->ask(QStringLiteral("remove ") + id).startsWith(QLatin1String("refused ")));
    QVERIFY(second->ask(QStringLiteral("rename %1 丙").arg(id)).startsWith(QLatin1String("refused ")));
    QCOMPARE(server(QStringLiteral("select name || ':' || rowVersion from Customer")), QStringLiteral("甲:2"));
}

void TestServerSeats::seatsAddingAtOnceStoreDistinctNumbers() {
    std::vector<std::unique_ptr<Seat>> seats;
    for (int i = 0; i < 5; ++i)
        seats.push_back(seat());
    for (auto& s : seats)
        s->send(QStringLiteral("add %1 50").arg(customer_.getOid()));
    for (auto& s : seats)
        QCOMPARE(s->answer(), QStringLiteral("ok"));
    QCOMPARE(server(QStringLiteral("select count(*) || '/' || count(distinct id) from Quotation")),
             QStringLiteral("250/250"));
    // Numbered on from the first, without a gap.
    QCOMPARE(server(QStringLiteral("select min(id) || '-' || max(id) from Quotation")),
             QStringLiteral("2026120001-2026120250"));
}

void TestServerSeats::aCustomerBeingQuotedIsNotRemoved() {
    const QString id = QString::number(customer_.getOid());
    auto quoting = seat();
    auto removing = seat();
    QCOMPARE(removing->ask(QStringLiteral("read ") + id), QStringLiteral("ok 0"));
    QCOMPARE(quoting->ask(QStringLiteral("hold ") + id), QStringLiteral("ok"));
    // The removal waits for the quotation's commit...
    removing->send(QStringLiteral("remove ") + id);
    QVERIFY(!removing->answersWithin(1000));
    QCOMPARE(quoting->ask(QStringLiteral("commit")), QStringLiteral("ok"));
    // ... and then finds the customer in use.
    QCOMPARE(removing->answer(), QStringLiteral("in-use"));
    QCOMPARE(server(QStringLiteral("select count(*) from Customer c join Quotation q on q.customer=c.oid")),
             QStringLiteral("1"));

    // A customer removed first: the quotation naming it is refused.
    Customer other;
    other.name = QStringLiteral("李記");
    const QString otherId = QString::number(CustomerStore().save(other).getOid());
    mainDatabase.commit();
    QCOMPARE(removing->ask(QStringLiteral("read ") + otherId), QStringLiteral("ok 0"));
    QCOMPARE(removing->ask(QStringLiteral("remove ") + otherId), QStringLiteral("ok"));
    QVERIFY(quoting->ask(QStringLiteral("hold ") + otherId).startsWith(QLatin1String("refused ")));
    QCOMPARE(server(QStringLiteral("select count(*) from Quotation")), QStringLiteral("1"));
}

void TestServerSeats::aKilledSeatLosesOnlyItsOpenTransaction() {
    const QString id = QString::number(customer_.getOid());
    auto killed = seat();
    QCOMPARE(killed->ask(QStringLiteral("add %1 1").arg(id)), QStringLiteral("ok"));
    // Stored but not committed: its lines, the quotation, the numbering
    // lock and the hold on the customer.
    QCOMPARE(killed->ask(QStringLiteral("hold ") + id), QStringLiteral("ok"));
    killed->kill();

    QCOMPARE(server(QStringLiteral("select string_agg(title, ',') from Quotation")), QStringLiteral("報價 0"));
    QCOMPARE(server(QStringLiteral("select count(*) from QuotationItem")), QStringLiteral("1"));
    // Nothing waits for the killed seat: another numbers, changes and
    // removes at once.
    auto next = seat();
    QCOMPARE(next->ask(QStringLiteral("add %1 1").arg(id)), QStringLiteral("ok"));
    QCOMPARE(next->ask(QStringLiteral("read ") + id), QStringLiteral("ok 0"));
    QCOMPARE(next->ask(QStringLiteral("rename %1 乙").arg(id)), QStringLiteral("ok"));
    QCOMPARE(server(QStringLiteral("select string_agg(id, ',' order by id) from Quotation")),
             QStringLiteral("2026120001,2026120002"));
}

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--seat") == 0) {
        QCoreApplication app(argc, argv);
        return runSeat(app.arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    TestServerSeats test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serverseats.moc"
