/*
 * Sets up each TestDataFile's database: a .zel file in the temporary start folder or, when
 * ZQ_TEST_BACKEND is postgres, a new database on the test server that the destructor drops. Work
 * on the server outside the program's database layer goes through serverQuery, which opens a libpq
 * connection per call. reopen() opens mainDatabase on one backend or the other and only then sets
 * the start folder. Failures on the server end the test process with qFatal.
 */
#include "support/testdatafile.h"

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/startfolder.h"

#include <QDir>
#include <QFile>

#include <libpq-fe.h>

#include <unistd.h>

namespace {
int serverPort() {
    // The port is read from the file port in the folder ZQ_TEST_PGSERVER names; content that is
    // not a number gives 0.
    QFile f(qEnvironmentVariable("ZQ_TEST_PGSERVER") + QStringLiteral("/port"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("ZQ_TEST_BACKEND=postgres needs the test server: ZQ_TEST_PGSERVER/port is missing");
    return f.readAll().trimmed().toInt();
}

// A database name of its own for every TestDataFile of every test process.
QString freshDatabaseName() {
    // Process id plus a counter: the third object of process 4711 gets zqt_4711_3, so parallel
    // test processes and several objects in one process get different names.
    static int made = 0;
    return QStringLiteral("zqt_%1_%2").arg(::getpid()).arg(++made);
}
} // namespace

bool TestDataFile::onServer() {
    return qEnvironmentVariable("ZQ_TEST_BACKEND") == QLatin1String("postgres");
}

dbServerConnection TestDataFile::testServer(const QString& database) {
    dbServerConnection c;
    c.host = QStringLiteral("127.0.0.1");
    c.port = serverPort();
    c.database = database;
    c.user = QStringLiteral("postgres");
    c.sslMode = QStringLiteral("disable");
    return c;
}

QString TestDataFile::serverQuery(const QString& database, const QString& sql) {
    const dbServerConnection c = testServer(database);
    const QByteArray info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 sslmode=disable")
                                .arg(c.host)
                                .arg(c.port)
                                .arg(c.database, c.user)
                                .toUtf8();
    PGconn* conn = PQconnectdb(info.constData());
    if (PQstatus(conn) != CONNECTION_OK)
        qFatal("test server: %s", PQerrorMessage(conn));
    // An empty notice processor keeps server notices, such as those of drop database if exists,
    // off the test output.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        qFatal("test server: %s: %s", qPrintable(sql), PQresultErrorMessage(r));
    QString out;
    // Only the first column of the first row is returned; commands and empty results give an empty
    // string.
    if (status == PGRES_TUPLES_OK && PQntuples(r) > 0 && PQnfields(r) > 0)
        out = QString::fromUtf8(PQgetvalue(r, 0, 0));
    PQclear(r);
    PQfinish(conn);
    return out;
}

void TestDataFile::writeConnectionFile(const QString& path, const dbServerConnection& c) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(QStringLiteral("host=%1\nport=%2\ndatabase=%3\nuser=%4\nsslmode=disable\n")
                .arg(c.host)
                .arg(c.port)
                .arg(c.database, c.user)
                .toUtf8());
}

TestDataFile::TestDataFile(const QString& name, Folder folder, Open open)
    : name_(name), start_(folder == Folder::Named ? dir_.filePath(name) : dir_.path()) {
    registerSchema();
    if (onServer()) {
        server_ = testServer(freshDatabaseName());
        serverQuery(QStringLiteral("postgres"), QStringLiteral("create database %1").arg(server_.database));
    }
    // With Open::Later the folder is still made but nothing is opened until reopen().
    if (dir_.isValid() && QDir().mkpath(start_) && open == Open::Now)
        reopen();
}

TestDataFile::~TestDataFile() {
    // Closed before the drop; with (force) also ends any other connection still on the database.
    mainDatabase.close();
    if (onServer())
        serverQuery(QStringLiteral("postgres"),
                    QStringLiteral("drop database if exists %1 with (force)").arg(server_.database));
}

bool TestDataFile::isOpen() const {
    return dir_.isValid() && mainDatabase.isOpen();
}

void TestDataFile::close() {
    mainDatabase.close();
}

bool TestDataFile::reopen() {
    mainDatabase.close();
    if (!dir_.isValid())
        return false;
    if (!(onServer() ? mainDatabase.openServer(name_, server_) : mainDatabase.open(name_, dataFile())))
        return false;
    // The start folder is set only after the database opened.
    setStartFolder(start_);
    return true;
}
