// The database layer on real SQLite files: cursors, references, transactions,
// schema evolution, markers, queries, foreign files and crashes. The tests
// of the layer above the backends run on the test server as well
// (ZQ_TEST_BACKEND=postgres); those of a data file's own behaviour skip there.
#include "core/db/schema.h"
#include "core/errortext.h"
#include "support/testdatafile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

// The first statement of a test of the data file itself.
#define DATA_FILE_ONLY()                                                                                               \
    if (server)                                                                                                        \
    QSKIP("the behaviour of a data file")

namespace {
// Every test uses the same file name inside its own temporary folder, so reopen and the raw
// helpers reach the file the layer has open.
QString fileIn(const QTemporaryDir& dir) {
    return dir.filePath(QStringLiteral("t.zel"));
}

// A category of 0 is stored as no category: recordsRoundTripEveryFieldKind reads such a product
// back with a null category reference.
Product makeProduct(const QString& name, int position, double price = 1.5, oid_t category = 0) {
    Product p;
    p.name = name;
    p.position = position;
    p.price = price;
    p.category = dbReference<ProductCategory>(category);
    return p;
}

// Runs SQL on a file through a separate connection, outside our layer.
QString rawQuery(const QString& file, const char* sql) {
    // Opened read-only, so a check cannot change the file.
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QString out;
    // When the statement does not prepare or returns no row, out stays an empty string. Callers
    // compare against that, for example the price check after a rollback.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

void rawExec(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    // sqlite3_open opens for writing and creates the file when it does not exist. The foreign case
    // relies on this to make another program's database from nothing.
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK)
        qFatal("rawExec: %s", err);
    sqlite3_close(db);
}

// Overwrites the root page of a table with garbage, as a failing disk or a
// stray program would; with keepTime the file's modification time is put
// back afterwards, so only its contents tell.
void overwriteRootPage(const QString& file, const char* table, bool keepTime) {
    const QByteArray path = QFile::encodeName(file);
    struct stat before {};
    // The times are read before the write, so with keepTime they can be put back exactly as they
    // were.
    QVERIFY(::stat(path.constData(), &before) == 0);
    const qint64 page = rawQuery(file, "pragma page_size").toLongLong();
    const qint64 root =
        rawQuery(
            file,
            qPrintable(QStringLiteral("select rootpage from sqlite_master where name='%1'").arg(QLatin1String(table))))
            .toLongLong();
    // A failed or empty query gives 0. Page 1 holds SQLite's file header and schema. Requiring
    // more than 1 keeps the garbage on the table's own page.
    QVERIFY(root > 1);
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Pages are numbered from 1, so page n starts (n - 1) × page size bytes in. Root page 3
        // with 4096-byte pages starts at offset 8192.
        QVERIFY(f.seek((root - 1) * page));
        QCOMPARE(f.write(QByteArray(int(page), '\x5a')), page);
    }
    if (keepTime) {
        // utimensat takes the access time first and the modification time second; both go back to
        // their earlier values.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, path.constData(), times, 0) == 0);
    }
}

// The writer child of the crash test: inserts products forever, committing
// every 50 and reporting each committed total on stdout.
int runWriter(const QString& file) {
    // The writer is a separate process with its own schema registration and database object; it
    // shares nothing with the parent but the file.
    registerSchema();
    zelvoDatabase db;
    // Exit code 3 tells the parent the open failed. Otherwise the loop below never returns, and
    // the child ends only when killed.
    if (!db.open(QStringLiteral("t"), file))
        return 3;
    for (int total = 0;;) {
        for (int i = 0; i < 50; ++i)
            insert(makeProduct(QStringLiteral("品項 %1").arg(total + i).repeated(20), total + i), db);
        db.commit();
        total += 50;
        // A total is printed and flushed only after its commit returns, so every reported total is
        // committed. A batch committed just before the kill may go unreported, which the parent
        // allows for.
        std::printf("%d\n", total);
        std::fflush(stdout);
    }
}
// The read-only child: opens a data file it may not write (write-protected,
// or writable in a folder it may not write) as a user without root's rights,
// reads, and tries a write.
int runReadOnly(const QString& file) {
    // Run as root, the child first drops to another group and then another user, since root would
    // write the protected file regardless of permissions. The group comes first because after
    // setuid it could no longer be changed. Failing either exits with 4.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 4;
    registerSchema();
    zelvoDatabase db;
    if (!db.open(QStringLiteral("t"), file))
        return 5;
    // Each failed step has its own exit code: 5 open, 8 not read-only, 6 read, 7 write allowed.
    // The parent expects 0.
    if (!db.isReadOnly())
        return 8;
    dbCursor<Unit> units(dbCursorViewOnly, db);
    // The one unit the parent committed must read back before a write is tried.
    if (units.select() != 1 || units->name != QStringLiteral("kept"))
        return 6;
    try {
        insert(Unit{QStringLiteral("new"), 2}, db);
        db.commit();
    } catch (const dbException& e) {
        // The refusal's message goes to standard output, where the parent looks for the word
        // readonly. Exit 0 means the write was refused.
        std::printf("%s\n", qPrintable(e.getMessage()));
        return 0;
    }
    return 7;
}
} // namespace

class TestDatabase : public QObject {
    Q_OBJECT
    QTemporaryDir* dir = nullptr;
    std::unique_ptr<TestDataFile> server; // on the test server: the test's own database

    // Off the server this opens the file in the current test's folder. init creates the file on
    // the first open, where newDatabaseHasAllTablesEmpty finds every table present and empty.
    bool reopen() { return server ? server->reopen() : mainDatabase.open(QStringLiteral("t"), fileIn(*dir)); }
    // SQL through a connection of its own, outside the layer.
    QString raw(const char* sql) const {
        return server ? TestDataFile::serverQuery(server->serverConnection().database, QString::fromUtf8(sql))
                      : rawQuery(fileIn(*dir), sql);
    }

private slots:
    void initTestCase() {
        // The records of cleanly closed files go to a folder of the tests'.
        QStandardPaths::setTestModeEnabled(true);
    }
    void init() {
        // Registered before every open. The child modes in main call registerSchema themselves
        // because they never reach init.
        registerSchema();
        // A new temporary folder for each test, deleted in cleanup together with its file, so
        // every test starts from an empty data file.
        dir = new QTemporaryDir;
        if (TestDataFile::onServer())
            server = std::make_unique<TestDataFile>();
        QVERIFY(reopen());
    }
    void cleanup() {
        // The database is closed before the folder goes, so the file is never removed while open.
        mainDatabase.close();
        server.reset();
        delete dir;
    }

    void newDatabaseHasAllTablesEmpty() {
        QCOMPARE(int(zelvoDatabase::tables().size()), 15); // the fourteen of the original and ImportSetup
        dbCursor<AboutConfig> about;
        QCOMPARE(about.select(), 0);
        dbCursor<Customer> customers;
        QCOMPARE(customers.select(), 0);
        // Delete journal mode uses the -journal file beside the data file that other tests expect
        // to be gone after a refused open or during a shared transaction.
        if (!server)
            QCOMPARE(raw("pragma journal_mode"), QStringLiteral("delete"));
    }

    void recordsRoundTripEveryFieldKind() {
        Customer c;
        c.name = QStringLiteral("O'Brien 100% 公司");
        c.address = QStringLiteral("第一行\r\n第二行");
        c.email = QStringLiteral("a@b.hk");
        c.removed = true;
        // Category 7 is stored though no such category exists: a reference reads back as the plain
        // identifier it was given.
        c.category = dbReference<CustomerCategory>(7);
        c.lastUpdate = dbDateTime(1700000000);
        const auto ref = insert(c);
        BackupRecord b;
        b.totalBackup = 127;
        // A negative lastBackup shows the signed value survives the round trip.
        b.lastBackup = -3;
        insert(b);
        // An empty name and price 0.1 cover empty text and a real with no exact binary form.
        Product p = makeProduct(QString(), 1, 0.1);
        insert(p);
        mainDatabase.commit();
        // Closed and reopened, so the values checked below come from the file, not from memory.
        mainDatabase.close();
        QVERIFY(reopen());

        dbCursor<Customer> cc;
        QCOMPARE(cc.select(), 1);
        QCOMPARE(cc.currentId(), ref);
        QCOMPARE(cc->name, c.name);
        QCOMPARE(cc->address, c.address);
        QVERIFY(cc->removed);
        QCOMPARE(cc->category.getOid(), 7);
        QCOMPARE(cc->lastUpdate.stamp, 1700000000);
        // The fax, never set, reads back empty.
        QVERIFY(cc->fax.isEmpty());
        dbCursor<BackupRecord> bc;
        QCOMPARE(bc.select(), 1);
        QCOMPARE(int(bc->totalBackup), 127);
        QCOMPARE(int(bc->lastBackup), -3);
        // A backup record inserted without a date reads back with an invalid one.
        QVERIFY(!bc->lastBackupDate.isValid());
        // Real values read back exactly as they were kept.
        dbCursor<Product> pc;
        pc.select();
        QCOMPARE(pc->price, 0.1);
        QVERIFY(pc->category.isNull());
    }

    void cursorMisuseRaisesCodeZero() {
        dbCursor<Unit> empty;
        QCOMPARE(empty.select(), 0);
        // On an empty selection, moveToIndex and next report failure, and get throws with the
        // cursor-misuse code.
        QVERIFY(!empty.moveToIndex(0));
        QVERIFY(empty.next() == nullptr);
        try {
            empty.get();
            QFAIL("no exception for an empty selection");
        } catch (const dbException& e) {
            QCOMPARE(e.getErrCode(), dbCursorMisuse);
        }
        insert(Unit{QStringLiteral("個"), 1});
        // A cursor made without dbCursorForUpdate may read but not write, so update and remove
        // throw.
        dbCursor<Unit> readOnly;
        QCOMPARE(readOnly.select(), 1);
        readOnly->name = QStringLiteral("x");
        QVERIFY_THROWS_EXCEPTION(dbException, readOnly.update());
        QVERIFY_THROWS_EXCEPTION(dbException, readOnly.remove());
        zelvoCursor<Unit> again;
        again.select();
        QCOMPARE(again->name, QStringLiteral("個")); // the failed update wrote nothing
    }

    void moveToIndexAndSelectionIndex() {
        // Positions count down, u1 at 3 and u3 at 1, so ordering by position reverses insertion
        // order.
        for (int i = 1; i <= 3; ++i)
            insert(Unit{QStringLiteral("u%1").arg(i), 4 - i});
        zelvoCursor<Unit> c;
        QCOMPARE(c.select(QStringLiteral("order by position")), 3);
        QCOMPARE(c.selectionIndex, 0);
        QCOMPARE(c->name, QStringLiteral("u3"));
        QVERIFY(c.next());
        QCOMPARE(c.selectionIndex, 1);
        QVERIFY(c.moveToIndex(2));
        QCOMPARE(c->name, QStringLiteral("u1"));
        QCOMPARE(c.selectionIndex, 2);
        QVERIFY(!c.next());
        // Indexes past either end fail and leave the cursor on its current record, u1.
        QVERIFY(!c.moveToIndex(3));
        QVERIFY(!c.moveToIndex(-1));
        QCOMPARE(c->name, QStringLiteral("u1"));
    }

    // A removed record's texts leave the file's bytes with it, not only its
    // index: a data file and its backups keep nothing the user deleted.
    void removedTextsLeaveTheFile() {
        if (server)
            QSKIP("the server keeps its own files");
        const QByteArray mark = "REMOVED-CUSTOMER-7f3a";
        Customer c;
        c.name = QString::fromLatin1(mark);
        c.address = QString::fromLatin1(mark + " street");
        const auto ref = insert(c);
        insert(Customer{}); // another record on the same page
        mainDatabase.commit();
        dbCursor<Customer> upd(dbCursorForUpdate);
        QVERIFY(upd.at(ref));
        upd.remove();
        mainDatabase.commit();
        mainDatabase.close();
        QFile file(fileIn(*dir));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes of the closed file must hold the marker in neither the name nor the address.
        QVERIFY(!file.readAll().contains(mark));
        QVERIFY(reopen());
    }

    void removedReferenceWithBothCursors() {
        const auto ref = insert(Unit{QStringLiteral("箱"), 1});
        dbCursor<Unit> upd(dbCursorForUpdate);
        QVERIFY(upd.at(ref));
        upd.remove();
        zelvoCursor<Unit> z;
        // zelvoCursor answers nullptr for a removed or null reference, while a plain dbCursor
        // throws for the removed one.
        QVERIFY(z.at(ref) == nullptr);
        QVERIFY(z.at(dbReference<Unit>()) == nullptr);
        dbCursor<Unit> plain;
        QVERIFY_THROWS_EXCEPTION(dbException, plain.at(ref));
        // Identifiers are never reused, so an old reference cannot reach a new record.
        const auto next = insert(Unit{QStringLiteral("套"), 1});
        // The new unit gets an identifier above the removed one.
        QVERIFY(next.getOid() > ref.getOid());
        QVERIFY(z.at(ref) == nullptr);
    }

    void commitAndRollbackAcrossSeveralChanges() {
        const auto a = insert(Unit{QStringLiteral("a"), 1});
        mainDatabase.commit();
        insert(Unit{QStringLiteral("b"), 2});
        dbCursor<Unit> c(dbCursorForUpdate);
        c.at(a);
        c->name = QStringLiteral("a2");
        c.update();
        dbCursor<ProductCategory> pc(dbCursorForUpdate);
        insert(ProductCategory{QStringLiteral("cat"), 1});
        // The category cursor was made before the insert, yet its select runs now inside the
        // pending transaction and sees the category.
        QCOMPARE(pc.select(), 1);
        // One rollback undoes the insert of b, the rename of a and the category together.
        mainDatabase.rollback();
        QVERIFY(!mainDatabase.inTransaction());

        dbCursor<Unit> check;
        QCOMPARE(check.select(), 1);
        QCOMPARE(check->name, QStringLiteral("a"));
        // The same cursor selects again and finds nothing, so the earlier result was not kept.
        QCOMPARE(pc.select(), 0);

        check.at(a);
        dbCursor<Unit> w(dbCursorForUpdate);
        w.at(a);
        w->name = QStringLiteral("a3");
        w.update();
        mainDatabase.commit();
        mainDatabase.rollback(); // nothing pending: a no-op
        mainDatabase.close();
        QVERIFY(reopen());
        QCOMPARE(check.select(), 1);
        QCOMPARE(check->name, QStringLiteral("a3"));
        // Pending changes are lost when the program ends without a commit.
        insert(Unit{QStringLiteral("lost"), 2});
        mainDatabase.close();
        // After a close without a commit only the committed unit is on disk.
        QCOMPARE(raw("select count(*) from Unit"), QStringLiteral("1"));
    }

    void schemaEvolutionAddsColumnsAndKeepsOthers() {
        DATA_FILE_ONLY();
        mainDatabase.close();
        const QString file = fileIn(*dir);
        // An older layout: Unit without position but with a column we do not
        // declare, which keeps its data.
        rawExec(file, "drop table Unit; create table Unit(oid INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                      "oldColumn INTEGER); insert into Unit(name, oldColumn) values('米', 9);");
        // The open adds the columns the old layout lacks and leaves oldColumn, which the layer
        // does not declare, in place.
        QVERIFY(mainDatabase.open(QStringLiteral("t"), file));
        dbCursor<Unit> c;
        QCOMPARE(c.select(), 1);
        QCOMPARE(c->name, QStringLiteral("米"));
        // The row from the old layout gets 0 in the added position column.
        QCOMPARE(c->position, 0);
        insert(Unit{QStringLiteral("箱"), 2});
        mainDatabase.commit();
        mainDatabase.close();
        // Added columns come after existing ones: position and rowVersion follow oldColumn.
        QCOMPARE(rawQuery(file, "select group_concat(name) from pragma_table_info('Unit')"),
                 QStringLiteral("oid,name,oldColumn,position,rowVersion"));
        // group_concat skips nulls. The unit inserted through the layer leaves oldColumn null, so
        // only the old row's 9 shows.
        QCOMPARE(rawQuery(file, "select group_concat(oldColumn) from Unit"), QStringLiteral("9"));
        // A missing table is created.
        rawExec(file, "drop table Mail");
        QVERIFY(mainDatabase.open(QStringLiteral("t"), file));
        dbCursor<Mail> m;
        QCOMPARE(m.select(), 0);
    }

    void itemArraysKeepMarkersAndItemIdsSkipThem() {
        QuotationItem item;
        item.description = QStringLiteral("first");
        const auto first = insert(item);
        // Item arrays use 0 and 1 as markers, as in the array below, so a real item never gets
        // identifier 1.
        QVERIFY(first.getOid() > 1);
        const auto second = insert(item);
        Quotation q;
        // Null references and reference 1 are markers; they must come back at the same places
        // among the real items.
        q.quotationItems = {dbReference<QuotationItem>(), first, dbReference<QuotationItem>(1), second,
                            dbReference<QuotationItem>()};
        insert(q);
        mainDatabase.commit();
        mainDatabase.close();
        QVERIFY(reopen());
        dbCursor<Quotation> c;
        QCOMPARE(c.select(), 1);
        const std::vector<oid_t> expected{0, first.getOid(), 1, second.getOid(), 0};
        std::vector<oid_t> got;
        for (const auto& r : c->quotationItems)
            got.push_back(r.getOid());
        QVERIFY(got == expected);

        // Even with every item gone the next identifier stays above the markers.
        dbCursor<QuotationItem> all(dbCursorForUpdate);
        all.select();
        all.removeAllSelected();
        mainDatabase.commit();
        // After every item is removed and committed, a new item still gets an identifier above the
        // last one, never a marker value.
        QVERIFY(insert(item).getOid() > second.getOid());
    }

    void itemIdsSkipMarkersInAFileMadeWithoutTheSequence() {
        DATA_FILE_ONLY();
        mainDatabase.close();
        // Emptying the sequence table makes the file look as if it was made without it. The layer
        // must still keep new items off 0 and 1.
        rawExec(fileIn(*dir), "delete from sqlite_sequence");
        QVERIFY(mainDatabase.open(QStringLiteral("t"), fileIn(*dir)));
        QVERIFY(insert(QuotationItem{}).getOid() >= 2);
    }

    void queriesBindUserText_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("quote") << "O'Br" << QStringList{"O'Brien"};
        QTest::newRow("percent literal") << "100%" << QStringList{"100% cotton"};
        QTest::newRow("underscore literal") << "a_b" << QStringList{"a_b"};
        // A backslash must match itself and not be taken as an escape of the next character.
        QTest::newRow("backslash literal") << "c\\d" << QStringList{"c\\d"};
        QTest::newRow("chinese") << "水泥" << QStringList{"水泥"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void queriesBindUserText() {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        int pos = 0;
        // "1000 cotton" and "axb" are the decoys. With "100%" as a wildcard pattern "1000 cotton"
        // would match, and with "a_b" so would "axb".
        for (const char* n : {"O'Brien", "100% cotton", "1000 cotton", "a_b", "axb", "c\\d", "水泥"})
            insert(makeProduct(QString::fromUtf8(n), ++pos));
        dbCursor<Product> c;
        // The user's text goes in as a bound value made by dbLikeContains, not into the SQL text,
        // so quotes and wildcards in it stay literal.
        c.select(dbLikeCondition(QStringLiteral("name")) + QStringLiteral(" order by position"),
                 {dbLikeContains(search)});
        QStringList got;
        for (int i = 0; i < c.getNumberOfRecords(); ++i) {
            c.moveToIndex(i);
            got << c->name;
        }
        QCOMPARE(got, expected);
        // A plain comparison with a bound value takes the quote literally too.
        QCOMPARE(c.select(QStringLiteral("name=?"), {QStringLiteral("O'Brien")}), 1);
    }

    void queriesOnReferencesOrderingAndDates() {
        const auto tools = insert(ProductCategory{QStringLiteral("工具"), 1});
        const auto paint = insert(ProductCategory{QStringLiteral("油漆"), 2});
        insert(makeProduct(QStringLiteral("p1"), 2, 1, tools.getOid()));
        insert(makeProduct(QStringLiteral("p2"), 1, 1, tools.getOid()));
        insert(makeProduct(QStringLiteral("p3"), 3, 1, paint.getOid()));
        dbCursor<Product> c;
        // A reference is bound as its identifier. Of the two tools products, p2 has the lower
        // position and comes first.
        QCOMPARE(c.select(QStringLiteral("category=? order by position"), {tools}), 2);
        QCOMPARE(c->name, QStringLiteral("p2"));
        // The bound name reaches into a subquery: only 油漆's product p3 is found.
        QCOMPARE(c.select(QStringLiteral("category in (select oid from ProductCategory where name=?) "
                                         "order by category,position"),
                          {QStringLiteral("油漆")}),
                 1);
        QCOMPARE(c->name, QStringLiteral("p3"));
        QCOMPARE(c.select(QStringLiteral("order by position desc")), 3);
        QCOMPARE(c->position, 3);

        // Quotations Q1 to Q5 are one day apart. The range from day 2 up to, but not including,
        // day 4 keeps Q2 and Q3, and descending order puts Q3 first.
        for (int day = 1; day <= 5; ++day) {
            Quotation q;
            q.id = QStringLiteral("Q%1").arg(day);
            q.transDate = dbDateTime(1700000000 + day * 86400);
            insert(q);
        }
        dbCursor<Quotation> qc;
        QCOMPARE(qc.select(QStringLiteral("transDate>=? and transDate<? order by transDate desc"),
                           {dbDateTime(1700000000 + 2 * 86400), dbDateTime(1700000000 + 4 * 86400)}),
                 2);
        QCOMPARE(qc->id, QStringLiteral("Q3"));
        QCOMPARE(qc.select(QStringLiteral("order by id desc")), 5);
        QCOMPARE(qc->id, QStringLiteral("Q5"));
    }

    void malformedQueryRaises() {
        dbCursor<Product> c;
        // An unbalanced quote, and a placeholder with no value bound, both throw instead of
        // returning a selection.
        QVERIFY_THROWS_EXCEPTION(dbException, c.select(QStringLiteral("name=='")));
        QVERIFY_THROWS_EXCEPTION(dbException, c.select(QStringLiteral("name=?"), {}));
    }

    // Every file the open refuses is left byte for byte as it was, and the
    // open says why it refused.
    void refusedFilesAreLeftUntouched_data() {
        QTest::addColumn<QByteArray>("content"); // written as it is; empty: made by "kind"
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");
        // Fixed pseudo-random bytes, the same on every run.
        QByteArray random(4096, '\0');
        for (int i = 0; i < random.size(); ++i)
            random[i] = char((i * 7919 + 13) % 251);
        const int notOurs = int(dbOpenError::NotOurs);
        QTest::newRow("random bytes") << random << "" << notOurs;
        QTest::newRow("text file") << QByteArray("名稱,價錢\r\n水泥,12.5\r\n") << "" << notOurs;
        QTest::newRow("sqlite of another program") << QByteArray() << "foreign" << notOurs;
        QTest::newRow("newer version with a column we do not know")
            << QByteArray() << "newer" << int(dbOpenError::NewerVersion);
        QTest::newRow("damaged page") << QByteArray() << "damaged" << int(dbOpenError::Damaged);
    }
    void refusedFilesAreLeftUntouched() {
        DATA_FILE_ONLY();
        QFETCH(QByteArray, content);
        QFETCH(QString, kind);
        QFETCH(int, error);
        // Written contents and the foreign database go into other.zel, which mainDatabase does not
        // hold. The newer and damaged kinds change the test's own file after closing it.
        const QString file = kind.isEmpty() || kind == QLatin1String("foreign")
                                 ? dir->filePath(QStringLiteral("other.zel"))
                                 : fileIn(*dir);
        if (kind == QLatin1String("foreign")) {
            rawExec(file, "create table notes(t text); insert into notes values('x');");
        } else if (kind == QLatin1String("newer")) {
            insert(Unit{QStringLiteral("米"), 1});
            mainDatabase.commit();
            mainDatabase.close();
            // A column with data the layer does not declare and a raised user_version mark the
            // file as made by a newer version.
            rawExec(file, "alter table Unit add column colour TEXT; update Unit set colour='red'; "
                          "pragma user_version=1000;");
        } else if (kind == QLatin1String("damaged")) {
            insert(AboutConfig{QStringLiteral("大興"), 5});
            // Two hundred products make the file large enough that AboutConfig's root page is one
            // page among many.
            for (int i = 0; i < 200; ++i)
                insert(makeProduct(QStringLiteral("品項 %1").arg(i), i));
            mainDatabase.commit();
            mainDatabase.close();
            const qint64 page = rawQuery(file, "pragma page_size").toLongLong();
            const qint64 root =
                rawQuery(file, "select rootpage from sqlite_master where name='AboutConfig'").toLongLong();
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek((root - 1) * page));
            f.write(QByteArray(int(page), '\x5a'));
        } else {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        zelvoDatabase other;
        // A second database object opens the file, so the refusal does not touch mainDatabase.
        QVERIFY(!other.open(QStringLiteral("other"), file));
        QVERIFY(!other.isOpen());
        QCOMPARE(int(other.openError()), error);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        // No journal is left beside the file, so the refused open never began writing to it.
        QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
    }

    // The open reads every page of a file unless the file is exactly as the
    // program left it at a clean close; then only the pages every start
    // reads. Whatever changed the file since (another program, a failing
    // disk, a write while the program had it open) makes the whole check
    // run, and a damaged file is refused either way, unchanged.
    void openChecksEveryPageUnlessUnchangedSinceACleanClose_data() {
        QTest::addColumn<QString>("after"); // what happens to the file around the clean close
        QTest::addColumn<int>("check");     // what the next open checks; None: refused as damaged
        const int none = int(dbPageCheck::None);
        QTest::newRow("nothing") << "nothing" << int(dbPageCheck::StartPages);
        QTest::newRow("written by another program") << "another program" << int(dbPageCheck::WholeFile);
        QTest::newRow("written by another program while open") << "while open" << int(dbPageCheck::WholeFile);
        QTest::newRow("a page of the products overwritten") << "products" << none;
        QTest::newRow("the company's page overwritten, the file's time kept") << "company, time kept" << none;
    }
    void openChecksEveryPageUnlessUnchangedSinceACleanClose() {
        DATA_FILE_ONLY();
        QFETCH(QString, after);
        QFETCH(int, check);
        const QString file = fileIn(*dir);
        // The file init just made was never closed cleanly, so its first open checked every page.
        QCOMPARE(mainDatabase.lastPageCheck(), dbPageCheck::WholeFile); // a new file
        insert(AboutConfig{QStringLiteral("大興"), 5});
        for (int i = 0; i < 300; ++i)
            insert(makeProduct(QStringLiteral("品項 %1 ").arg(i).repeated(8), i));
        mainDatabase.commit();
        if (after == QLatin1String("while open"))
            rawExec(file, "insert into Unit(name, position) values('米', 1)");
        mainDatabase.close();
        if (after == QLatin1String("another program"))
            rawExec(file, "update Product set price=2 where oid=7");
        else if (after == QLatin1String("products"))
            overwriteRootPage(file, "Product", false);
        else if (after == QLatin1String("company, time kept"))
            overwriteRootPage(file, "AboutConfig", true);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();

        const bool opened = mainDatabase.open(QStringLiteral("t"), file);
        QCOMPARE(int(mainDatabase.lastPageCheck()), check);
        // The open succeeds exactly when the expected check is not None.
        QCOMPARE(opened, check != int(dbPageCheck::None));
        if (!opened) {
            QCOMPARE(mainDatabase.openError(), dbOpenError::Damaged);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
            QVERIFY(!QFile::exists(file + QStringLiteral("-journal")));
            return;
        }
        // Closed cleanly again without a write: the next open needs no more.
        mainDatabase.close();
        QVERIFY(mainDatabase.open(QStringLiteral("t"), file));
        QCOMPARE(mainDatabase.lastPageCheck(), dbPageCheck::StartPages);
    }

    void secondCopyOnTheSameFileIsRefused() {
        DATA_FILE_ONLY();
        zelvoDatabase second;
        // A second database object on the same file is refused while mainDatabase has it open, and
        // accepted once mainDatabase has closed it.
        QVERIFY(!second.open(QStringLiteral("t"), fileIn(*dir)));
        mainDatabase.close();
        QVERIFY(second.open(QStringLiteral("t"), fileIn(*dir)));
        second.close();
        QVERIFY(mainDatabase.open(QStringLiteral("t"), fileIn(*dir)));
    }

    void fullDiskAndReadOnlyRaiseWithAMessage() {
        DATA_FILE_ONLY();
        insert(Unit{QStringLiteral("kept"), 1});
        mainDatabase.commit();
        // A page limit two pages above the current count makes the file full after a few inserts.
        mainDatabase.execute(QStringLiteral("pragma max_page_count=%1")
                                 .arg(mainDatabase.queryInt(QStringLiteral("pragma page_count")) + 2));
        try {
            for (int i = 0; i < 1000; ++i)
                insert(makeProduct(QString(500, QLatin1Char('x')), i));
            QFAIL("the full disk went unnoticed");
        } catch (const dbException& e) {
            // SQLite's extended result codes keep the primary code in the low byte, so masking
            // with 0xff compares only that.
            QCOMPARE(e.getErrCode() & 0xff, SQLITE_FULL);
            QVERIFY(e.getMessage().contains(QStringLiteral("full")));
            // The error box says it in Chinese first.
            QCOMPARE(exceptionText(e), QStringLiteral("磁碟已滿, 不能儲存資料.\n") + e.getMessage());
        }
        // The rollback after the full-disk error leaves the committed unit. Query_only then makes
        // every write fail with a readonly message.
        mainDatabase.rollback();
        mainDatabase.execute(QStringLiteral("pragma query_only=1"));
        try {
            insert(Unit{QStringLiteral("no"), 2});
            QFAIL("a write to a read-only database went unnoticed");
        } catch (const dbException& e) {
            QVERIFY(e.getMessage().contains(QStringLiteral("readonly")));
        }
        mainDatabase.rollback();
        mainDatabase.close();
        // After both failures the file passes SQLite's integrity check and holds only the
        // committed unit.
        QCOMPARE(rawQuery(fileIn(*dir), "pragma integrity_check"), QStringLiteral("ok"));
        QCOMPARE(rawQuery(fileIn(*dir), "select group_concat(name) from Unit"), QStringLiteral("kept"));
    }

    void writeProtectedFileOpensForReadingAndRefusesWrites() {
        DATA_FILE_ONLY();
        insert(Unit{QStringLiteral("kept"), 1});
        mainDatabase.commit();
        mainDatabase.close();
        const QString file = fileIn(*dir);
        // The folder is writable by its owner only. Others may read and enter it. The file is
        // read-only for everyone, so the child cannot write it even after dropping root.
        QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther);
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadOther);
        QProcess child;
        // The child is this same program, sent through main's --read-only branch.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read-only"), file});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitCode(), 0);
        // The child's standard output carries the exception message, which must name the read-only
        // state.
        QVERIFY(child.readAllStandardOutput().contains("readonly"));
        // Write permission is restored, so the raw read and the open below can work and cleanup
        // can delete the file.
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(rawQuery(file, "select group_concat(name) from Unit"), QStringLiteral("kept"));
        QVERIFY(mainDatabase.open(QStringLiteral("t"), file));
    }

    // A writable file in a folder the user may not write: the journal cannot
    // be made, so nothing could ever be saved. The open finds out and opens
    // for reading, instead of every save failing later.
    void fileInReadOnlyFolderOpensForReading() {
        DATA_FILE_ONLY();
        insert(Unit{QStringLiteral("kept"), 1});
        mainDatabase.commit();
        mainDatabase.close();
        const QString file = fileIn(*dir);
        const QByteArray before = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Others may not write into the folder, so the child, running as another user, cannot make
        // a journal there. The file itself stays writable by everyone.
        QFile::setPermissions(dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther);
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther |
                                        QFileDevice::WriteOther);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read-only"), file});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(child.readAllStandardOutput().contains("readonly"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The child's open and refused write left the file's bytes unchanged.
        QCOMPARE(f.readAll(), before);
        QVERIFY(mainDatabase.open(QStringLiteral("t"), file));
        // The owner, who may write the folder, still opens the file for writing.
        QVERIFY(!mainDatabase.isReadOnly());
    }

    void dateTimePartsAndTouchingTheFile() {
        // 2023-11-15 06:13:20 in Hong Kong (the tests' time zone), a Wednesday.
        const dbDateTime t(1700000000);
        QCOMPARE(
            QList<int>({t.year(), t.month(), t.day(), t.dayOfYear(), t.dayOfWeek(), t.hour(), t.minute(), t.second()}),
            QList<int>({2023, 11, 15, 319, 3, 6, 13, 20}));
        QVERIFY(!dbDateTime().isValid());
        QCOMPARE(dbDateTime::fromDateTime(t.toDateTime()), t);
        // The local day read through the C library is Qt's local day, around
        // midnights and the summer-time changes Hong Kong had until 1979.
        QVERIFY(!dbDateTime().localDate().isValid());
        // Steps of three days plus 3607 seconds, from a year before 1970 to past 1900000000, drift
        // across every hour of the day. Each sample also tries its full hour and the second before
        // it.
        for (std::int64_t s = -86400 * 365; s < 1900000000; s += 86400 * 3 + 3607) {
            for (std::int64_t near : {s, s - s % 3600, s - s % 3600 - 1}) {
                const dbDateTime d(near);
                if (d.localDate() != d.toDateTime().date())
                    QFAIL(qPrintable(QString::number(near)));
            }
        }

        if (server)
            return; // no file to touch
        QFile f(fileIn(*dir));
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QDateTime old(QDate(2020, 1, 1), QTime(0, 0));
        QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        f.close();
        // touchDataFile sets the file's modification time to now; a minute's margin allows for a
        // slow run.
        mainDatabase.touchDataFile();
        QVERIFY(QFileInfo(fileIn(*dir)).lastModified() > QDateTime::currentDateTime().addSecs(-60));
    }

    // Writes committed apart while other changes are pending: the file holds
    // the writes and nothing of the pending changes, which stay pending with
    // their identifiers and exact values until they are committed or rolled
    // back.
    void commitApartLeavesPendingChangesPending_data() {
        QTest::addColumn<bool>("commitAfter");
        QTest::newRow("pending rolled back") << false;
        QTest::newRow("pending committed") << true;
    }
    void commitApartLeavesPendingChangesPending() {
        DATA_FILE_ONLY();
        QFETCH(bool, commitAfter);
        const QString file = fileIn(*dir);
        const auto unit = insert(Unit{QStringLiteral("米"), 1});
        const auto category = insert(CustomerCategory{QStringLiteral("舊客"), 1});
        mainDatabase.commit();

        // Pending: an insert, an update, a removal and an item with markers.
        const double price = 0.1 + 0.2; // not a short decimal
        const auto product = insert(makeProduct(QStringLiteral("地台"), 1, price));
        dbCursor<Unit> u(dbCursorForUpdate);
        u.at(unit);
        u->name = QStringLiteral("平方呎");
        u.update();
        dbCursor<CustomerCategory> c(dbCursorForUpdate);
        c.at(category);
        c.remove();
        QuotationItem item;
        // Children 0 and 1 are markers, which must survive being set aside and restored.
        item.childs = {dbReference<QuotationItem>(0), dbReference<QuotationItem>(1)};
        const auto itemRef = insert(item);

        // commitApart runs the action and commits its writes on their own. The pending changes
        // above are kept back.
        mainDatabase.commitApart([] {
            MailSetup setup;
            setup.smtpServer = QStringLiteral("smtp.office.example");
            insert(setup);
        });

        // On disk: the writes alone.
        QCOMPARE(rawQuery(file, "select smtpServer from MailSetup"), QStringLiteral("smtp.office.example"));
        // Only the MailSetup record reached the file. The product, rename, removal and item above
        // are still pending.
        QCOMPARE(rawQuery(file, "select count(*) from Product"), QStringLiteral("0"));
        QCOMPARE(rawQuery(file, "select name from Unit"), QStringLiteral("米"));
        QCOMPARE(rawQuery(file, "select count(*) from CustomerCategory"), QStringLiteral("1"));
        QCOMPARE(rawQuery(file, "select count(*) from QuotationItem"), QStringLiteral("0"));

        // In the program: the pending changes as they were.
        QVERIFY(mainDatabase.inTransaction());
        dbCursor<Product> p;
        QCOMPARE(p.select(), 1);
        QCOMPARE(p.currentId(), product);
        QCOMPARE(p->price, price);
        QCOMPARE(p->name, QStringLiteral("地台"));
        dbCursor<Unit> check;
        check.at(unit);
        QCOMPARE(check->name, QStringLiteral("平方呎"));
        zelvoCursor<CustomerCategory> gone;
        QVERIFY(!gone.at(category));
        dbCursor<QuotationItem> items;
        items.at(itemRef);
        QCOMPARE(items->childs.size(), std::size_t(2));
        QCOMPARE(items->childs[1].getOid(), oid_t(1));
        // New records keep counting after the restored ones.
        QCOMPARE(insert(makeProduct(QStringLiteral("牆身"), 2)).getOid(), product.getOid() + 1);

        if (commitAfter)
            mainDatabase.commit();
        else
            mainDatabase.rollback();
        mainDatabase.close();
        QCOMPARE(rawQuery(file, "select smtpServer from MailSetup"), QStringLiteral("smtp.office.example"));
        QCOMPARE(rawQuery(file, "select count(*) from Product"),
                 commitAfter ? QStringLiteral("2") : QStringLiteral("0"));
        QCOMPARE(rawQuery(file, "select name from Unit"),
                 commitAfter ? QStringLiteral("平方呎") : QStringLiteral("米"));
        QCOMPARE(rawQuery(file, "select count(*) from CustomerCategory"),
                 commitAfter ? QStringLiteral("0") : QStringLiteral("1"));
        // Committed, the price compares exactly equal to 0.1 + 0.2. Rolled back, there is no row,
        // so rawQuery gives an empty string.
        QCOMPARE(rawQuery(file, "select price = 0.1 + 0.2 from Product where name='地台'"),
                 commitAfter ? QStringLiteral("1") : QString());
    }

    // Writes that fail are rolled back, the pending changes are restored, and
    // the failure reaches the caller; with nothing pending the writes are
    // simply committed.
    void commitApartFailureAndNothingPending() {
        DATA_FILE_ONLY();
        const QString file = fileIn(*dir);
        insert(Unit{QStringLiteral("箱"), 1});
        bool raised = false;
        try {
            mainDatabase.commitApart([] {
                insert(Mail{QStringLiteral("甲"), {}, {}, {}, {}, false, {}});
                // The statement on a missing table throws inside the action after the Mail insert,
                // so that insert must be rolled back with it.
                mainDatabase.execute(QStringLiteral("insert into NoSuchTable values(1)"));
            });
        } catch (const dbException&) {
            raised = true;
        }
        QVERIFY(raised);
        // Nothing of the failed writes is on disk.
        QCOMPARE(rawQuery(file, "select count(*) from Mail"), QStringLiteral("0"));
        dbCursor<Unit> units;
        // The unit pending before the failure is restored, and the failed mail is not in the
        // program either.
        QCOMPARE(units.select(), 1);
        dbCursor<Mail> presets;
        QCOMPARE(presets.select(), 0);
        mainDatabase.rollback();

        dbCursor<Unit> read; // a read transaction only
        read.select();
        mainDatabase.commitApart([] { insert(Mail{QStringLiteral("乙"), {}, {}, {}, {}, false, {}}); });
        // The read-only transaction ended, and the mail was committed on its own.
        QVERIFY(!mainDatabase.inTransaction());
        QCOMPARE(rawQuery(file, "select name from Mail"), QStringLiteral("乙"));
    }

    // The writes see the pending state: a pending row they change is
    // committed as they leave it, with the rest of its table; other tables'
    // pending changes stay pending.
    void commitApartWritesWhatTheProgramSees() {
        DATA_FILE_ONLY();
        const QString file = fileIn(*dir);
        const auto preset = insert(Mail{QStringLiteral("甲"), QStringLiteral("舊"), {}, {}, {}, false, {}});
        insert(Unit{QStringLiteral("箱"), 1});
        // The record inserted and still pending is changed inside the action.
        mainDatabase.commitApart([preset] {
            dbCursor<Mail> m(dbCursorForUpdate);
            m.at(preset);
            m->subject = QStringLiteral("新");
            m.update();
        });
        // The file holds the record as the action left it: the pending insert together with the
        // new subject.
        QCOMPARE(rawQuery(file, "select name || ':' || subject from Mail"), QStringLiteral("甲:新"));
        // The pending unit, in another table, did not go to the file.
        QCOMPARE(rawQuery(file, "select count(*) from Unit"), QStringLiteral("0"));
        dbCursor<Unit> units;
        QCOMPARE(units.select(), 1);
        mainDatabase.rollback();
        // The rollback removes the unit, while the committed mail keeps its new subject.
        QCOMPARE(units.select(), 0);
        dbCursor<Mail> m;
        m.at(preset);
        QCOMPARE(m->subject, QStringLiteral("新"));
    }

    // A long run of writes (an import) begins its transaction without the
    // record of changes that commitApart sets pending changes aside with:
    // a commitApart meanwhile keeps its writes in that transaction. A
    // transaction with writes is joined, record and all; one that only read
    // is ended first.
    void bulkTransactionKeepsNoRecordOfItsChanges() {
        DATA_FILE_ONLY();
        const QString file = fileIn(*dir);
        const auto count = [&file](const char* table) {
            return rawQuery(file, (QByteArray("select count(*) from ") + table).constData());
        };
        insert(Unit{QStringLiteral("箱"), 1});
        // Called with a write already pending, this joins the existing transaction. The
        // commitApart below still sets the pending units aside.
        mainDatabase.beginBulkIfNeeded();
        insert(Unit{QStringLiteral("盒"), 2});
        mainDatabase.commitApart([] { insert(Mail{QStringLiteral("甲"), {}, {}, {}, {}, false, {}}); });
        QCOMPARE(count("Mail"), QStringLiteral("1"));
        // The mail is on disk while neither pending unit is.
        QCOMPARE(count("Unit"), QStringLiteral("0"));
        mainDatabase.rollback();

        dbCursor<Unit> read;
        read.select();
        // A select alone leaves a transaction open. beginBulkIfNeeded ends it and begins the bulk
        // one.
        QVERIFY(mainDatabase.inTransaction());
        mainDatabase.beginBulkIfNeeded();
        insert(Unit{QStringLiteral("桶"), 1});
        mainDatabase.commitApart([] { insert(Mail{QStringLiteral("乙"), {}, {}, {}, {}, false, {}}); });
        QVERIFY(mainDatabase.inTransaction());
        // Inside the bulk transaction the mail from commitApart is not on disk yet: the count is
        // still the earlier 1.
        QCOMPARE(count("Mail"), QStringLiteral("1"));
        mainDatabase.commit();
        // The one commit writes the second mail and the unit together.
        QCOMPARE(count("Mail"), QStringLiteral("2"));
        QCOMPARE(count("Unit"), QStringLiteral("1"));
    }

    // A file of layout version 1 gains MailSetup.allowPlain, off, and the
    // current version.
    void versionStepsRunOnOlderFiles() {
        DATA_FILE_ONLY();
        const QString file = fileIn(*dir);
        mainDatabase.close();
        // Layout version 1 has MailSetup without allowPlain.
        rawExec(file, "drop table MailSetup; create table MailSetup(oid INTEGER PRIMARY KEY AUTOINCREMENT, "
                      "smtpServer TEXT NOT NULL DEFAULT '', port INTEGER NOT NULL DEFAULT 0); "
                      "insert into MailSetup(smtpServer, port) values('smtp.old.example', 587); "
                      "pragma user_version=1;");
        QVERIFY(mainDatabase.open(QStringLiteral("t"), file));
        mainDatabase.close();
        QCOMPARE(rawQuery(file, "pragma user_version").toInt(), zelvoDatabase::layoutVersion());
        QVERIFY(zelvoDatabase::layoutVersion() >= 2);
        // The existing row keeps its values and gains allowPlain as 0.
        QCOMPARE(rawQuery(file, "select smtpServer || ',' || port || ',' || allowPlain from MailSetup"),
                 QStringLiteral("smtp.old.example,587,0"));
    }

    void sharedTransactionLeavesACompleteFile() {
        DATA_FILE_ONLY();
        insert(Unit{QStringLiteral("u"), 1});
        mainDatabase.beginSharedTransaction();
        QVERIFY(mainDatabase.inTransaction());
        // No journal exists while the shared transaction is open.
        QVERIFY(!QFile::exists(fileIn(*dir) + QStringLiteral("-journal")));
        // A separate connection already reads the unit inserted just before, so the file on disk
        // is complete during the transaction.
        QCOMPARE(rawQuery(fileIn(*dir), "select name from Unit"), QStringLiteral("u"));
        mainDatabase.commit();
        QVERIFY(!mainDatabase.inTransaction());
    }

    void killedWriterLeavesExactlyTheCommittedData_data() {
        QTest::addColumn<int>("killAfterCommits");
        QTest::newRow("early") << 1;
        QTest::newRow("mid") << 7;
        QTest::newRow("later") << 23;
    }
    void killedWriterLeavesExactlyTheCommittedData() {
        DATA_FILE_ONLY();
        QFETCH(int, killAfterCommits);
        mainDatabase.close();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--writer"), fileIn(*dir)});
        QVERIFY(child.waitForStarted());
        // reported holds the last total the writer printed. commits counts the lines read.
        int reported = 0;
        int commits = 0;
        while (commits < killAfterCommits) {
            QVERIFY2(child.waitForReadyRead(20000), "writer stopped reporting");
            while (child.canReadLine()) {
                reported = child.readLine().trimmed().toInt();
                ++commits;
            }
        }
        // Let it get into the middle of the next batch or commit, then kill.
        QThread::usleep(1000 * (killAfterCommits % 5));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();
        // Lines printed before death are still read, so reported ends as the last total the writer
        // announced.
        while (child.canReadLine())
            reported = child.readLine().trimmed().toInt();

        QVERIFY(mainDatabase.open(QStringLiteral("t"), fileIn(*dir)));
        // A killed writer never closed the file cleanly, so the open checks every page.
        QCOMPARE(mainDatabase.lastPageCheck(), dbPageCheck::WholeFile);
        QCOMPARE(mainDatabase.queryInt(QStringLiteral("select count(*) from pragma_integrity_check where "
                                                      "integrity_check='ok'")),
                 1);
        // The count is exactly the reported total, or one batch of 50 more if the last commit
        // finished before its line was printed.
        const int count = int(mainDatabase.queryInt(QStringLiteral("select count(*) from Product")));
        // The child may have committed a batch it did not live to report.
        QVERIFY2(count == reported || count == reported + 50,
                 qPrintable(QStringLiteral("count %1, reported %2").arg(count).arg(reported)));
    }
};

int main(int argc, char* argv[]) {
    // The child modes are picked before QCoreApplication or QTest sees the arguments. Each runs
    // its own code and exits with its code.
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--read-only") == 0)
        return runReadOnly(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestDatabase t;
    // Otherwise the arguments go to QTest, which runs the slots of TestDatabase.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_database.moc"
