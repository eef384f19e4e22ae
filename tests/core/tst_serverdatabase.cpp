// The PostgreSQL backend's own behaviour: the program's SQL as the server's,
// databases it refuses and why, two seats laying out one database at once,
// and a failed statement that leaves the connection usable. The server tests
// run on the test run's server (ZQ_TEST_BACKEND=postgres) and skip without it.
#include "core/db/postgresbackend.h"
#include "core/db/schema.h"
#include "support/testdatafile.h"

#include <QTest>

#include <sqlite3.h>

#include <thread>

class TestServerDatabase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { registerSchema(); }

    void translatesTheProgramsSql_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("parameters");
        QTest::newRow("parameters numbered") << "a=? and b<?"
                                             << "a=$1 and b<$2" << 2;
        QTest::newRow("like ignores case, escape kept") << "name like ? escape '\\'"
                                                        << "name ilike $1 escape '\\'" << 1;
        QTest::newRow("quoted text untouched") << "id >= '?' and x='it''s ? like'"
                                               << "id >= '?' and x='it''s ? like'" << 0;
        QTest::newRow("words containing like") << "likely=? or unlike=?"
                                               << "likely=$1 or unlike=$2" << 2;
        QTest::newRow("insert returns its identifier")
            << "insert into Unit(name,position) values(?,?)"
            << "insert into Unit(name,position) values($1,$2) returning oid" << 2;
    }
    void translatesTheProgramsSql() {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QFETCH(int, parameters);
        int counted = -1;
        QCOMPARE(PostgresBackend::translate(sql, &counted), expected);
        QCOMPARE(counted, parameters);
    }

    // A database holding someone else's tables is refused and left as it
    // was; so is one that a newer version of the program laid out, and a
    // database that does not exist.
    void refusedDatabasesAreLeftUntouched() {
        if (!TestDataFile::onServer())
            QSKIP("needs the test server");
        TestDataFile data(QStringLiteral("t"), TestDataFile::Folder::Temporary, TestDataFile::Open::Later);
        const QString name = data.serverConnection().database;
        TestDataFile::serverQuery(name,
                                  QStringLiteral("create table accounts(x integer); insert into accounts values(7)"));
        QVERIFY(!mainDatabase.openServer(QStringLiteral("t"), data.serverConnection()));
        QCOMPARE(mainDatabase.openError(), dbOpenError::NotOurs);
        QCOMPARE(TestDataFile::serverQuery(name, QStringLiteral("select count(*) from information_schema.tables "
                                                                "where table_schema='public'")),
                 QStringLiteral("1"));

        TestDataFile::serverQuery(name, QStringLiteral("drop table accounts"));
        QVERIFY(data.reopen());
        data.close();
        TestDataFile::serverQuery(name, QStringLiteral("update zelquotation_layout set version=version+1"));
        QVERIFY(!mainDatabase.openServer(QStringLiteral("t"), data.serverConnection()));
        QCOMPARE(mainDatabase.openError(), dbOpenError::NewerVersion);
        QCOMPARE(TestDataFile::serverQuery(name, QStringLiteral("select version from zelquotation_layout")).toInt(),
                 zelvoDatabase::layoutVersion() + 1);

        dbServerConnection missing = data.serverConnection();
        missing.database = QStringLiteral("no_such_database");
        QVERIFY(!mainDatabase.openServer(QStringLiteral("t"), missing));
        QCOMPARE(mainDatabase.openError(), dbOpenError::NotOurs);
        dbServerConnection closed = data.serverConnection();
        closed.port = 1; // nothing listens there
        QVERIFY(!mainDatabase.openServer(QStringLiteral("t"), closed));
        QCOMPARE(mainDatabase.openError(), dbOpenError::Unreachable);
        QVERIFY(!mainDatabase.isOpen());
    }

    // Two seats opening a new database at the same moment: one lays it out,
    // the other waits and finds it done; neither fails.
    void twoSeatsLayOutANewDatabaseOnce() {
        if (!TestDataFile::onServer())
            QSKIP("needs the test server");
        for (int round = 0; round < 3; ++round) {
            TestDataFile data(QStringLiteral("t"), TestDataFile::Folder::Temporary, TestDataFile::Open::Later);
            zelvoDatabase first;
            zelvoDatabase second;
            bool opened[2] = {false, false};
            std::thread a([&] { opened[0] = first.openServer(QStringLiteral("t"), data.serverConnection()); });
            std::thread b([&] { opened[1] = second.openServer(QStringLiteral("t"), data.serverConnection()); });
            a.join();
            b.join();
            QVERIFY(opened[0]);
            QVERIFY(opened[1]);
            insert(Unit{QStringLiteral("箱"), 1}, first);
            first.commit();
            QCOMPARE(countRecords<Unit>(second), 1);
            first.close();
            second.close();
            QCOMPARE(TestDataFile::serverQuery(data.serverConnection().database,
                                               QStringLiteral("select count(*) from zelquotation_layout")),
                     QStringLiteral("1"));
        }
    }

    // A window that has read its records and waits for the user holds no
    // transaction on the server (nothing to block another seat's layout
    // step or hold back the server's clean-up); the first write begins it,
    // the commit ends it, and a roll back after a write undoes the write.
    void readingHoldsNoTransactionOnTheServer() {
        if (!TestDataFile::onServer())
            QSKIP("needs the test server");
        TestDataFile data;
        QVERIFY(data.isOpen());
        const QString database = data.serverConnection().database;
        const auto seatState = [&] {
            return TestDataFile::serverQuery(database, QStringLiteral("select state from pg_stat_activity where "
                                                                      "application_name = 'zelquotation' and "
                                                                      "datname = current_database()"));
        };
        insert(Unit{QStringLiteral("米"), 1});
        mainDatabase.commit();
        QCOMPARE(seatState(), QStringLiteral("idle"));

        QCOMPARE(countRecords<Unit>(), 1);
        QVERIFY(mainDatabase.inTransaction());
        QCOMPARE(seatState(), QStringLiteral("idle"));
        // Another seat changes the layout meanwhile without waiting for this one.
        TestDataFile::serverQuery(database, QStringLiteral("set lock_timeout = '2s'; "
                                                           "alter table Unit add column remark bigint"));

        insert(Unit{QStringLiteral("箱"), 2});
        QCOMPARE(seatState(), QStringLiteral("idle in transaction"));
        QCOMPARE(countRecords<Unit>(), 2); // its own pending write is seen
        mainDatabase.rollback();
        QCOMPARE(seatState(), QStringLiteral("idle"));
        QCOMPARE(countRecords<Unit>(), 1);

        insert(Unit{QStringLiteral("箱"), 2});
        mainDatabase.commit();
        QVERIFY(!mainDatabase.inTransaction());
        QCOMPARE(seatState(), QStringLiteral("idle"));
        QCOMPARE(TestDataFile::serverQuery(database, QStringLiteral("select count(*) from Unit")), QStringLiteral("2"));
    }

    // A statement the server refuses raises with the program's code for it;
    // the server's spoiled transaction is ended, so the next action works.
    void failedStatementLeavesTheConnectionUsable() {
        if (!TestDataFile::onServer())
            QSKIP("needs the test server");
        TestDataFile data;
        QVERIFY(data.isOpen());
        insert(Unit{QStringLiteral("米"), 1});
        mainDatabase.commit();
        insert(Unit{QStringLiteral("箱"), 2});
        try {
            mainDatabase.execute(QStringLiteral("insert into Unit(oid, name) values(?, ?)"),
                                 {std::int64_t(5), QStringLiteral("x")});
            QFAIL("an identity the server makes was given");
        } catch (const dbException& e) {
            QCOMPARE(e.getErrCode(), SQLITE_ERROR);
        }
        QVERIFY(!mainDatabase.inTransaction());
        QCOMPARE(countRecords<Unit>(), 1); // the spoiled transaction's insert is gone with it
        insert(Unit{QStringLiteral("箱"), 2});
        mainDatabase.commit();
        QCOMPARE(countRecords<Unit>(), 2);
    }
};

QTEST_GUILESS_MAIN(TestServerDatabase)
#include "tst_serverdatabase.moc"
