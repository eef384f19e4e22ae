// Backup and restore of a database on the test run's PostgreSQL server:
// the archive holds pg_dump's dump and the row counts; a restore builds a
// new database, checks it and only then swaps the names, keeping the old one
// as <name>_bak; a damaged or foreign backup, a seat still connected, or an
// archive of the other kind of database leave the working database as it
// was. The password reaches pg_dump and pg_restore through their
// environment only. Skips without the test server.
#include "backupfixture.h"

#include "core/db/serverbackup.h"
#include "core/startfolder.h"
#include "gui/dialogs.h"
#include "maintenance/archivecontents.h"
#include "maintenance/automaticbackup.h"
#include "maintenance/backupform.h"
#include "maintenance/restore.h"
#include "support/modalscript.h"
#include "support/testseams.h"

#include <QBuffer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <libpq-fe.h>

#include <map>
#include <memory>

namespace {

void expectInfo(ModalScript& script, const QString& message) {
    script.expect<TYesNoForm>([message](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), message);
        pressKey(f, Qt::Key_F4);
    });
}

// A connection of its own to a database of the test server, open for its
// lifetime: another seat, or the test's own look at the data.
class ServerConnection {
public:
    explicit ServerConnection(const QString& database) {
        const dbServerConnection c = TestDataFile::testServer(database);
        const QByteArray info = QStringLiteral("host=%1 port=%2 user=%3 sslmode=disable dbname='%4'")
                                    .arg(c.host)
                                    .arg(c.port)
                                    .arg(c.user, database)
                                    .toUtf8();
        conn_ = PQconnectdb(info.constData());
        if (PQstatus(conn_) != CONNECTION_OK)
            qFatal("test server: %s", PQerrorMessage(conn_));
    }
    ~ServerConnection() { PQfinish(conn_); }
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // Every row of the query, its fields joined by "|".
    QStringList rows(const QString& sql) const {
        PGresult* r = PQexec(conn_, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            qFatal("test server: %s: %s", qPrintable(sql), PQresultErrorMessage(r));
        QStringList out;
        for (int i = 0; i < PQntuples(r); ++i) {
            QStringList fields;
            for (int c = 0; c < PQnfields(r); ++c)
                fields << QString::fromUtf8(PQgetvalue(r, i, c));
            out << fields.join(QLatin1Char('|'));
        }
        PQclear(r);
        return out;
    }

private:
    PGconn* conn_ = nullptr;
};

// Every row of every table of the program in a server database, read
// outside the program's layer: "Table|oid|v1|v2...".
QStringList serverTables(const QString& database) {
    const ServerConnection conn(database);
    QStringList out;
    for (const auto* t : zelvoDatabase::tables())
        for (const QString& row : conn.rows(QStringLiteral("select * from %1 order by oid").arg(t->name)))
            out << t->name + QLatin1Char('|') + row;
    return out;
}

// The server's databases whose names begin with the prefix.
QStringList databasesStartingWith(const QString& prefix) {
    return ServerConnection(QStringLiteral("postgres"))
        .rows(QStringLiteral("select datname from pg_database where starts_with(datname, '%1') order by datname")
                  .arg(prefix));
}

// The entries of an archive with their bytes, in the archive's order.
std::vector<std::pair<QString, QByteArray>> entriesOf(const QString& archive) {
    std::vector<std::pair<QString, QByteArray>> out;
    std::map<QString, std::unique_ptr<QBuffer>> buffers;
    TBackupFile reader;
    const bool read = reader.Restore(archive, [&](const QString& name) -> QIODevice* {
        auto& b = buffers[name];
        b = std::make_unique<QBuffer>();
        b->open(QIODevice::WriteOnly);
        out.emplace_back(name, QByteArray());
        return b.get();
    });
    if (!read)
        qFatal("cannot read %s", qPrintable(archive));
    for (auto& [name, bytes] : out)
        bytes = buffers[name]->data();
    return out;
}

// Writes an archive of the entries, as the program would.
void writeArchive(const QString& archive, const std::vector<std::pair<QString, QByteArray>>& entries) {
    QTemporaryDir dir;
    QList<TBackupFile::Entry> list;
    for (const auto& [name, bytes] : entries) {
        writeBytes(dir.filePath(name), bytes);
        list.append({dir.filePath(name), name});
    }
    QFile::remove(archive);
    TBackupFile writer;
    if (!writer.Backup(list, archive))
        qFatal("cannot write %s", qPrintable(archive));
}

// Every file the folder holds, by name.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The PostgreSQL programs the backup finds are those of this folder while
// the guard lives: PATH is the folder alone.
class ScopedPath {
public:
    explicit ScopedPath(const QString& folder) : previous_(qgetenv("PATH")) { qputenv("PATH", folder.toUtf8()); }
    ~ScopedPath() { qputenv("PATH", previous_); }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    QByteArray previous_;
};

// A program in the folder that notes its arguments and the password in its
// environment (<name>.arguments, <name>.password), then runs the real one.
void writeRecordingProgram(const QString& folder, const QString& name, const QString& real) {
    const QString path = folder + QLatin1Char('/') + name;
    writeBytes(path, QStringLiteral("#!/bin/sh\n"
                                    "printf '%s\\n' \"$@\" > \"$0.arguments\"\n"
                                    "printf '%s' \"$PGPASSWORD\" > \"$0.password\"\n"
                                    "exec '%1' \"$@\"\n")
                         .arg(real)
                         .toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

const QString restored = QStringLiteral("修復完成. 請重新執行程式.");
const QString failed = QStringLiteral("修復失敗. 請重新執行程式.");

} // namespace

class TestServerBackup : public QObject {
    Q_OBJECT

private slots:
    void init() {
        registerSchema();
        if (!TestDataFile::onServer() && QByteArray(QTest::currentTestFunction()) != "sideNamesFitTheServer")
            QSKIP("needs the test server");
    }

    // By hand: the office's role owns the database and must give its
    // password, which pg_dump and pg_restore find in their environment and
    // never on their command line. The restore brings back every record
    // with its identifier (new records go on above them), the tables
    // belong to the office's role, and the replaced database is kept as
    // <name>_bak, committed and pending work in it; a second restore keeps
    // only the database it replaced.
    void backupAndRestoreByHand() {
        TestDataFile data(QStringLiteral("Quote"), TestDataFile::Folder::Named, TestDataFile::Open::Later);
        const QString db = data.serverConnection().database;
        TestDataFile::serverQuery(QStringLiteral("postgres"),
                                  QStringLiteral("alter database %1 owner to zq_password").arg(db));
        dbServerConnection office = data.serverConnection();
        office.user = QStringLiteral("zq_password");
        office.password = QStringLiteral("zq-secret");
        QVERIFY(mainDatabase.openServer(QStringLiteral("Quote"), office));
        setStartFolder(data.path());
        BackupFolder::fill(0);
        mainDatabase.commit();
        const QStringList before = serverTables(db);

        QTemporaryDir bin;
        for (const QString& program : {QStringLiteral("pg_dump"), QStringLiteral("pg_restore")}) {
            const QString real = serverProgramPath(program);
            QVERIFY(!real.isEmpty());
            writeRecordingProgram(bin.path(), program, real);
        }
        ScopedPath path(bin.path());

        const QString archive = data.filePath(QStringLiteral("Quote0.zbf"));
        TBackupForm form;
        QVERIFY(form.FileListBox1.isEmpty());
        QVERIFY(form.archiveDatabase(archive));
        const auto entries = entriesOf(archive);
        QCOMPARE(entries.size(), std::size_t(2));
        QCOMPARE(entries[0].first, QStringLiteral("Quote.pgdump"));
        QVERIFY(entries[0].second.startsWith("PGDMP")); // pg_dump's custom format
        QCOMPARE(entries[1].first, QStringLiteral("Quote.counts"));
        QVERIFY(entries[1].second.contains("product\t1\n"));
        QCOMPARE(archiveKindOf(archive), ArchiveKind::ServerDatabase);
        QCOMPARE(filesIn(data.path()), QStringList{"Quote0.zbf"}); // no dump left behind

        insert(Unit{QStringLiteral("後加"), 2});
        mainDatabase.commit();
        insert(Unit{QStringLiteral("未存"), 3});
        ScopedFileChooser chooser;
        chooser->openAnswers = {archive};
        form.show();
        {
            ModalScript script;
            script.expectKey<TWarningForm>(Qt::Key_F4);
            expectInfo(script, restored);
            form.restore->click();
        }
        QVERIFY(form.programMustEnd());
        QVERIFY(!form.isVisible());
        QVERIFY(form.ProgressBar1->isHidden());
        QVERIFY(!mainDatabase.isOpen());
        QCOMPARE(serverTables(db), before);
        const QStringList kept = serverTables(db + QStringLiteral("_bak"));
        QVERIFY(!kept.filter(QStringLiteral("Unit|")).filter(QStringLiteral("|後加|")).isEmpty());
        QVERIFY(!kept.filter(QStringLiteral("Unit|")).filter(QStringLiteral("|未存|")).isEmpty());
        QCOMPARE(ServerConnection(db).rows(QStringLiteral("select distinct tableowner from pg_tables"
                                                          " where schemaname = 'public'")),
                 QStringList{"zq_password"});
        QCOMPARE(databasesStartingWith(db), (QStringList{db, db + QStringLiteral("_bak")}));

        for (const QString& program : {QStringLiteral("pg_dump"), QStringLiteral("pg_restore")}) {
            const QString recorded = bin.filePath(program);
            QCOMPARE(readBytes(recorded + QStringLiteral(".password")), QByteArray("zq-secret"));
            const QByteArray arguments = readBytes(recorded + QStringLiteral(".arguments"));
            QVERIFY(!arguments.isEmpty());
            QVERIFY2(!arguments.contains("zq-secret"), arguments.constData());
        }

        // The program opens the restored database; a new record goes on
        // above the restored ones.
        QVERIFY(mainDatabase.openServer(QStringLiteral("Quote"), office));
        const auto added = insert(Unit{QStringLiteral("再加"), 4});
        mainDatabase.commit();
        QCOMPARE(countRecords<Unit>(), 2);
        dbCursor<Unit> units;
        units.select(QStringLiteral("order by oid"));
        QCOMPARE(units.currentId().getOid() < added.getOid(), true);

        // Restored again: the one kept before gives way to the one replaced now.
        const QStringList withAdded = serverTables(db);
        mainDatabase.close();
        TBackupFile reader;
        QCOMPARE(restoreServerArchive(reader, archive, office, QStringLiteral("Quote"), data.path()),
                 ServerRestoreResult::Restored);
        QCOMPARE(serverTables(db), before);
        QCOMPARE(serverTables(db + QStringLiteral("_bak")), withAdded);
        QCOMPARE(databasesStartingWith(db), (QStringList{db, db + QStringLiteral("_bak")}));
        QCOMPARE(filesIn(data.path()), QStringList{"Quote0.zbf"});
        TestDataFile::serverQuery(QStringLiteral("postgres"), QStringLiteral("drop database %1_bak").arg(db));
    }

    // A backup that is damaged, or that is not a whole database of this
    // program at a layout it reads, is refused: the new database is dropped,
    // the working one keeps its name and records, nothing is kept beside it
    // and no extracted file is left in the start folder.
    void damagedBackupLeavesTheDatabase_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("archive cut short") << "archive";
        QTest::newRow("dump cut short") << "dump";
        QTest::newRow("rows missing from the dump") << "counts";
        QTest::newRow("counts missing") << "no counts";
        QTest::newRow("another program's database") << "foreign";
        QTest::newRow("written by a newer version") << "newer";
    }
    void damagedBackupLeavesTheDatabase() {
        QFETCH(QString, damage);
        BackupFolder folder;
        const QString db = folder.serverConnection().database;
        const QString archive = folder.file(QStringLiteral("Quote0.zbf"));
        TBackupFile events;
        if (damage == QLatin1String("newer"))
            TestDataFile::serverQuery(db, QStringLiteral("update zelquotation_layout set version = version + 1"));
        QVERIFY(writeBackupArchive(events, {}, archive));
        if (damage == QLatin1String("newer"))
            TestDataFile::serverQuery(db, QStringLiteral("update zelquotation_layout set version = version - 1"));

        auto entries = entriesOf(archive);
        QByteArray& dump = entries[0].second;
        QByteArray& counts = entries[1].second;
        if (damage == QLatin1String("archive")) {
            writeBytes(archive, readBytes(archive).left(int(readBytes(archive).size() / 2)));
        } else if (damage == QLatin1String("dump")) {
            dump.truncate(dump.size() / 2);
            writeArchive(archive, entries);
        } else if (damage == QLatin1String("counts")) {
            QVERIFY(counts.contains("unit\t1\n"));
            counts.replace("unit\t1\n", "unit\t2\n");
            writeArchive(archive, entries);
        } else if (damage == QLatin1String("no counts")) {
            entries.pop_back();
            writeArchive(archive, entries);
        } else if (damage == QLatin1String("foreign")) {
            // A database with a table of someone else's, dumped as the program dumps.
            TestDataFile other(QStringLiteral("x"), TestDataFile::Folder::Temporary, TestDataFile::Open::Later);
            TestDataFile::serverQuery(
                other.serverConnection().database,
                QStringLiteral("create table accounts(x integer); insert into accounts values(7)"));
            QTemporaryDir dir;
            QVERIFY(dumpServerDatabase(other.serverConnection(), dir.filePath(QStringLiteral("d")),
                                       dir.filePath(QStringLiteral("c"))));
            writeArchive(archive, {{QStringLiteral("Quote.pgdump"), readBytes(dir.filePath(QStringLiteral("d")))},
                                   {QStringLiteral("Quote.counts"), readBytes(dir.filePath(QStringLiteral("c")))}});
        }

        const QStringList before = serverTables(db);
        mainDatabase.close();
        TBackupFile reader;
        QCOMPARE(
            restoreServerArchive(reader, archive, folder.serverConnection(), QStringLiteral("Quote"), folder.path()),
            ServerRestoreResult::Failed);
        QCOMPARE(serverTables(db), before);
        QCOMPARE(databasesStartingWith(db), QStringList{db});
        QCOMPARE(filesIn(folder.path()), QStringList{"Quote0.zbf"});
        QVERIFY(folder.reopen());
    }

    // Other seats: the program's own second connection is none of them; a
    // seat connected when the restore is asked for is named before anything
    // happens, and the program goes on; one that connects while the restore
    // works keeps the names from changing, and the user is told why.
    void otherSeatsKeepTheDatabase() {
        BackupFolder folder;
        const QString db = folder.serverConnection().database;
        const QString archive = folder.file(QStringLiteral("Quote0.zbf"));
        TBackupForm form;
        QVERIFY(form.archiveDatabase(archive));
        insert(Unit{QStringLiteral("未存"), 3});
        mainDatabase.commitApart([] { insert(CustomerCategory{QStringLiteral("另存"), 2}); });
        QCOMPARE(mainDatabase.otherSessions(), 0);
        mainDatabase.commit();
        const QStringList before = serverTables(db);

        ScopedFileChooser chooser;
        form.show();
        {
            const ServerConnection seat(db);
            QCOMPARE(mainDatabase.otherSessions(), 1);
            chooser->openAnswers = {archive};
            ModalScript script;
            expectInfo(script, otherSeatsMessage());
            form.restore->click();
        }
        QVERIFY(mainDatabase.isOpen());
        QVERIFY(!form.programMustEnd());
        // The server lets a session go a moment after its client has closed it.
        QTRY_COMPARE(mainDatabase.otherSessions(), 0);

        std::unique_ptr<ServerConnection> late;
        form.BackupFile1.OnProgress = [&](const QString&, int) {
            if (!late)
                late = std::make_unique<ServerConnection>(db);
        };
        chooser->openAnswers = {archive};
        {
            ModalScript script;
            script.expectKey<TWarningForm>(Qt::Key_F4);
            expectInfo(script, failed + QLatin1Char('\n') + otherSeatsMessage());
            form.restore->click();
        }
        QVERIFY(late);
        QVERIFY(form.programMustEnd());
        QVERIFY(!mainDatabase.isOpen());
        QCOMPARE(serverTables(db), before);
        QCOMPARE(databasesStartingWith(db), QStringList{db});
    }

    // A data file's archive is not restored into a server's database, nor a
    // server's into a data file: the user is told before anything closes.
    void archivesOfTheOtherKindAreRefused() {
        BackupFolder server;
        const QString serverArchive = server.outside(QStringLiteral("server.zbf"));
        QVERIFY(TBackupForm().archiveDatabase(serverArchive));
        QCOMPARE(archiveKindOf(serverArchive), ArchiveKind::ServerDatabase);

        QTemporaryDir single;
        const QString dataFile = single.filePath(QStringLiteral("Quote.zel"));
        QVERIFY(mainDatabase.open(QStringLiteral("Quote"), dataFile));
        setStartFolder(single.path());
        BackupFolder::fill(0);
        mainDatabase.commit();
        const QString fileArchive = server.outside(QStringLiteral("file.zbf"));
        QVERIFY(TBackupForm().archiveDatabase(fileArchive));
        QCOMPARE(archiveKindOf(fileArchive), ArchiveKind::DataFile);
        const QStringList fileBefore = dumpTables(dataFile);

        const auto refused = [](const QString& archive, const QString& message) {
            TBackupForm form;
            ScopedFileChooser chooser;
            chooser->openAnswers = {archive};
            ModalScript script;
            expectInfo(script, message);
            form.restore->click();
            QVERIFY(script.verifyDone());
            QVERIFY(!form.programMustEnd());
            QVERIFY(mainDatabase.isOpen());
        };
        refused(serverArchive, QStringLiteral("這個備份檔案是伺服器資料庫的備份, 不能修復到單機資料檔."));
        mainDatabase.close();
        QCOMPARE(dumpTables(dataFile), fileBefore);

        QVERIFY(server.reopen());
        const QStringList serverBefore = serverTables(server.serverConnection().database);
        refused(fileArchive, QStringLiteral("這個備份檔案是單機資料檔的備份, 不能修復到伺服器資料庫."));
        QCOMPARE(serverTables(server.serverConnection().database), serverBefore);
    }

    // The PostgreSQL programs are taken from the PATH first, else from the
    // newest installed version's folder. A pg_dump that fails leaves no
    // archive and no dump behind, and the window says "備份失敗.".
    void programsAndTheirFailures() {
        QTemporaryDir bin;
        {
            ScopedPath path(bin.path());
            const QString installed = serverProgramPath(QStringLiteral("pg_dump"));
            QVERIFY2(installed.startsWith(QStringLiteral("/usr/lib/postgresql/")) &&
                         installed.endsWith(QStringLiteral("/bin/pg_dump")),
                     qPrintable(installed));
            QVERIFY(serverProgramPath(QStringLiteral("pg_nothing")).isEmpty());
        }
        writeBytes(bin.filePath(QStringLiteral("pg_dump")), "#!/bin/sh\necho 'pg_dump: error: refused' >&2\nexit 1\n");
        QFile::setPermissions(bin.filePath(QStringLiteral("pg_dump")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ScopedPath path(bin.path());
        QCOMPARE(serverProgramPath(QStringLiteral("pg_dump")), bin.filePath(QStringLiteral("pg_dump")));

        BackupFolder folder;
        TBackupForm form;
        {
            ModalScript script;
            expectInfo(script, QStringLiteral("備份失敗."));
            QVERIFY(!form.archiveDatabase(folder.file(QStringLiteral("Quote0.zbf"))));
        }
        QCOMPARE(filesIn(folder.path()), QStringList());
        QVERIFY(!mainDatabase.inTransaction());
    }

    // The names beside a database fit the server's 63 bytes, whole
    // characters only, and never come out as the database's own name.
    void sideNamesFitTheServer_data() {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << "quote"
                               << "quote_bak";
        QTest::newRow("63 bytes") << QString(63, QLatin1Char('q')) << QString(59, QLatin1Char('q')) + "_bak";
        QTest::newRow("three-byte characters") << QString(30, QChar(0x5831)) << QString(19, QChar(0x5831)) + "_bak";
        QTest::newRow("four-byte characters")
            << QString::fromUtf8("q") + QString::fromUtf8("\xf0\x9f\x93\x8b").repeated(20)
            << QString::fromUtf8("q") + QString::fromUtf8("\xf0\x9f\x93\x8b").repeated(14) + "_bak";
    }
    void sideNamesFitTheServer() {
        QFETCH(QString, database);
        QFETCH(QString, expected);
        const QString name = serverSideName(database, QStringLiteral("_bak"));
        QCOMPARE(name, expected);
        QVERIFY(name.toUtf8().size() <= 63);
        QVERIFY(name != database);
    }
};

QTEST_MAIN(TestServerBackup)
#include "tst_serverbackup.moc"
