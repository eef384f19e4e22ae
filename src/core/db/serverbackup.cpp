#include "core/db/serverbackup.h"

#include "core/db/database.h"
#include "core/db/postgresbackend.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QVersionNumber>

#include <libpq-fe.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

void logMessage(const QString& message) {
    std::fprintf(stderr, "zelvoDatabase: %s\n", qPrintable(message));
}

struct ConnectionDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Connection = std::unique_ptr<PGconn, ConnectionDeleter>;
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The rows of each table, in the order they were counted.
using TableRows = std::vector<std::pair<QString, qint64>>;

// A connection with the program's settings; null (and logged) when the
// server does not take it.
Connection connect(const dbServerConnection& c) {
    Connection conn(PostgresBackend::connectTo(c));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        logMessage(QStringLiteral("cannot connect to %1 on %2:%3: %4")
                       .arg(c.database, c.host)
                       .arg(c.port)
                       .arg(conn ? QString::fromUtf8(PQerrorMessage(conn.get())).trimmed() : QString()));
        return nullptr;
    }
    return conn;
}

// Runs a statement with text parameters. The result when it succeeded,
// else null with the error logged and its SQLSTATE in *state.
Result execute(PGconn* conn, const QByteArray& sql, const QList<QByteArray>& parameters = {},
               QByteArray* state = nullptr) {
    std::vector<const char*> values;
    for (const QByteArray& p : parameters)
        values.push_back(p.constData());
    Result r(PQexecParams(conn, sql.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = PQresultStatus(r.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return r;
    if (state)
        *state = QByteArray(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE));
    logMessage(QString::fromUtf8(PQerrorMessage(conn)).trimmed() + QStringLiteral(" (") + QString::fromUtf8(sql) +
               QLatin1Char(')'));
    return nullptr;
}

// Names and texts in statements that take no parameters (the commands on
// databases), quoted by libpq for the connection's encoding; `empty` (an
// empty name or text) when libpq cannot.
QByteArray quoted(PGconn* conn, const QString& text, char* (*escape)(PGconn*, const char*, std::size_t),
                  const char* empty) {
    const QByteArray utf8 = text.toUtf8();
    char* escaped = escape(conn, utf8.constData(), std::size_t(utf8.size()));
    const QByteArray out(escaped ? escaped : empty);
    PQfreemem(escaped);
    return out;
}

QByteArray identifier(PGconn* conn, const QString& name) {
    return quoted(conn, name, PQescapeIdentifier, "\"\"");
}

QByteArray literal(PGconn* conn, const QString& text) {
    return quoted(conn, text, PQescapeLiteral, "''");
}

// The environment of a PostgreSQL program that is to reach the database as
// the program does: the password among the rest, so that no command line
// shows it. Without one, the program looks where libpq always looks
// (PGPASSWORD, ~/.pgpass).
QProcessEnvironment environmentFor(const dbServerConnection& c) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGHOST"), c.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(c.port));
    env.insert(QStringLiteral("PGDATABASE"), c.database);
    env.insert(QStringLiteral("PGUSER"), c.user);
    env.insert(QStringLiteral("PGSSLMODE"), c.sslMode.isEmpty() ? QStringLiteral("prefer") : c.sslMode);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    env.insert(QStringLiteral("PGCLIENTENCODING"), QStringLiteral("UTF8"));
    env.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("zelquotation"));
    if (!c.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), c.password);
    return env;
}

// A database named in a connection string, so that a name with "=" in it
// is not read as one.
QString databaseArgument(const QString& database) {
    QString value = database;
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QStringLiteral("--dbname=dbname='%1'").arg(value);
}

// The progress of pg_dump or pg_restore, from the tables their --verbose
// output names as they reach each one ("... table "public.product""),
// weighted by the tables' rows.
class TableProgress {
public:
    TableProgress(const TableRows& tables, const std::function<void(int)>& progress) : progress_(progress) {
        for (const auto& [name, rows] : tables) {
            weights_.emplace_back(name, rows + 1); // an empty table takes a moment too
            total_ += rows + 1;
        }
    }

    void line(const QString& text) {
        const qsizetype at = text.indexOf(QLatin1String(" table \""));
        if (at < 0 || !progress_)
            return;
        const QString qualified = text.mid(at + 8).section(QLatin1Char('"'), 0, 0);
        const QString table = qualified.section(QLatin1Char('.'), 1);
        done_ += current_;
        current_ = 0;
        for (const auto& [name, weight] : weights_)
            if (name == table)
                current_ = weight;
        if (total_ > 0)
            progress_(int(done_ * 100 / total_));
    }

private:
    std::function<void(int)> progress_;
    std::vector<std::pair<QString, qint64>> weights_;
    qint64 total_ = 0;
    qint64 done_ = 0;
    qint64 current_ = 0;
};

// Runs a PostgreSQL program to its end on the calling thread. True when it
// ended with exit code 0; otherwise the last lines it wrote are logged.
bool runProgram(const QString& name, const QStringList& arguments, const QProcessEnvironment& environment,
                TableProgress& progress) {
    const QString path = serverProgramPath(name);
    if (path.isEmpty()) {
        logMessage(QStringLiteral("%1 not found (package postgresql-client)").arg(name));
        return false;
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setReadChannel(QProcess::StandardError);
    process.start(path, arguments);
    if (!process.waitForStarted(-1)) {
        logMessage(QStringLiteral("cannot run %1: %2").arg(path, process.errorString()));
        return false;
    }
    QStringList tail;
    QByteArray pending;
    const auto take = [&](bool all) {
        pending += process.readAllStandardError();
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0 || (all && !pending.isEmpty())) {
            const QString text = QString::fromUtf8(end >= 0 ? pending.left(end) : pending);
            pending.remove(0, end >= 0 ? end + 1 : pending.size());
            progress.line(text);
            tail << text;
            if (tail.size() > 20)
                tail.removeFirst();
        }
    };
    while (!process.waitForFinished(200) && process.state() != QProcess::NotRunning)
        take(false);
    take(true);
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    logMessage(QStringLiteral("%1 failed (exit code %2):\n%3")
                   .arg(name)
                   .arg(process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1)
                   .arg(tail.join(QLatin1Char('\n'))));
    return false;
}

bool writeCounts(const QString& file, const TableRows& tables) {
    QByteArray text;
    for (const auto& [name, rows] : tables)
        text += name.toUtf8() + '\t' + QByteArray::number(rows) + '\n';
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size() && f.flush();
}

// The counts a dump came with; empty when the file is missing or not such
// a list.
TableRows readCounts(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    TableRows out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split('\t');
        bool number = false;
        const qint64 rows = fields.size() == 2 ? fields[1].toLongLong(&number) : 0;
        if (!number || fields[0].isEmpty() || rows < 0)
            return {};
        out.emplace_back(QString::fromUtf8(fields[0]), rows);
    }
    return out;
}

// The rows of every table of the database's schema, read in the snapshot
// of the connection's transaction.
std::optional<TableRows> countRows(PGconn* conn) {
    const Result tables = execute(conn, "select table_name from information_schema.tables"
                                        " where table_schema = current_schema() and table_type = 'BASE TABLE'"
                                        " order by table_name");
    if (!tables)
        return std::nullopt;
    TableRows out;
    for (int i = 0; i < PQntuples(tables.get()); ++i) {
        const QString name = QString::fromUtf8(PQgetvalue(tables.get(), i, 0));
        const Result count = execute(conn, "select count(*) from " + identifier(conn, name));
        if (!count)
            return std::nullopt;
        out.emplace_back(name, QByteArray(PQgetvalue(count.get(), 0, 0)).toLongLong());
    }
    return out;
}

// Whether a restored database is one of this program's, at a layout it can
// read, and holds the rows the dump was made with.
bool restoredAsCounted(const dbServerConnection& c, const TableRows& expected) {
    PostgresBackend restored;
    const dbOpenError opened = restored.open(c);
    if (opened != dbOpenError::None || !restored.carriesMark() || restored.storedLayoutVersion() < 1) {
        logMessage(QStringLiteral("the restored database is not one of this program's"));
        return false;
    }
    restored.close();
    const Connection conn = connect(c);
    if (!conn)
        return false;
    const std::optional<TableRows> found = countRows(conn.get());
    if (!found)
        return false;
    for (const auto& [name, rows] : expected) {
        qint64 restoredRows = -1;
        for (const auto& [n, r] : *found)
            if (n == name)
                restoredRows = r;
        if (restoredRows != rows) {
            logMessage(QStringLiteral("the restored table %1 holds %2 rows, the backup %3")
                           .arg(name)
                           .arg(restoredRows)
                           .arg(rows));
            return false;
        }
    }
    return true;
}

// A connection to a database of the server that is not the one being
// replaced, for the commands on databases: "postgres", which every server
// has unless its administrator dropped it, else "template1".
Connection connectToServer(const dbServerConnection& c) {
    for (const char* name : {"postgres", "template1"}) {
        dbServerConnection other = c;
        other.database = QString::fromLatin1(name);
        if (Connection conn = connect(other))
            return conn;
    }
    return nullptr;
}

void dropDatabase(PGconn* conn, const QString& name) {
    execute(conn, "drop database if exists " + identifier(conn, name));
}

} // namespace

QString serverProgramPath(const QString& program) {
    const QString onPath = QStandardPaths::findExecutable(program);
    if (!onPath.isEmpty())
        return onPath;
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QString newest;
    QVersionNumber newestVersion;
    for (const QString& version : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = versions.filePath(version + QStringLiteral("/bin/") + program);
        const QVersionNumber number = QVersionNumber::fromString(version);
        if (QFileInfo(path).isExecutable() && (newest.isEmpty() || number > newestVersion)) {
            newest = path;
            newestVersion = number;
        }
    }
    return newest;
}

QString serverSideName(const QString& database, const QString& suffix) {
    constexpr qsizetype longestName = 63;
    const qsizetype room = longestName - suffix.toUtf8().size();
    QString base = database;
    while (base.toUtf8().size() > room) {
        base.chop(1);
        // A character outside the basic plane is never cut in half.
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + suffix;
}

bool dumpServerDatabase(const dbServerConnection& c, const QString& dumpFile, const QString& countsFile,
                        const std::function<void(int)>& progress) {
    const Connection conn = connect(c);
    if (!conn)
        return false;
    // The counts and the dump read one snapshot: pg_dump takes over the one
    // this transaction exports, which stays valid while the transaction is open.
    if (!execute(conn.get(), "begin isolation level repeatable read, read only"))
        return false;
    const Result snapshot = execute(conn.get(), "select pg_export_snapshot()");
    if (!snapshot)
        return false;
    const std::optional<TableRows> tables = countRows(conn.get());
    if (!tables || !writeCounts(countsFile, *tables)) {
        logMessage(QStringLiteral("cannot count the rows of %1 into %2").arg(c.database, countsFile));
        return false;
    }
    TableProgress tableProgress(*tables, progress);
    // The fastest compression, as the archives use: a dump at a higher
    // level takes about twice as long for a quarter less.
    const bool dumped = runProgram(QStringLiteral("pg_dump"),
                                   {QStringLiteral("--format=custom"), QStringLiteral("--compress=1"),
                                    QStringLiteral("--no-password"), QStringLiteral("--verbose"),
                                    QStringLiteral("--snapshot=") + QString::fromUtf8(PQgetvalue(snapshot.get(), 0, 0)),
                                    QStringLiteral("--file=") + dumpFile},
                                   environmentFor(c), tableProgress);
    execute(conn.get(), "commit");
    if (dumped && progress)
        progress(100);
    return dumped;
}

ServerRestoreResult restoreServerDatabase(const dbServerConnection& c, const QString& dumpFile,
                                          const QString& countsFile, const std::function<void(int)>& progress) {
    const TableRows counts = readCounts(countsFile);
    if (counts.empty()) {
        logMessage(QStringLiteral("the backup has no counts of its tables"));
        return ServerRestoreResult::Failed;
    }
    const Connection server = connectToServer(c);
    if (!server)
        return ServerRestoreResult::Failed;
    PGconn* admin = server.get();
    const Result working = execute(admin,
                                   "select pg_get_userbyid(datdba), pg_encoding_to_char(encoding), datcollate, datctype"
                                   " from pg_database where datname = $1",
                                   {c.database.toUtf8()});
    if (!working || PQntuples(working.get()) != 1) {
        logMessage(QStringLiteral("the database %1 is not on the server").arg(c.database));
        return ServerRestoreResult::Failed;
    }
    const auto field = [&](int column) { return QString::fromUtf8(PQgetvalue(working.get(), 0, column)); };
    const QString owner = field(0);

    // The new database is made like the working one, from the empty
    // template, so that nothing but the dump is in it.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    const QString fresh = serverSideName(c.database, QStringLiteral("_restore_") + stamp);
    if (!execute(admin, "create database " + identifier(admin, fresh) + " owner " + identifier(admin, owner) +
                            " template template0 encoding " + literal(admin, field(1)) + " lc_collate " +
                            literal(admin, field(2)) + " lc_ctype " + literal(admin, field(3))))
        return ServerRestoreResult::Failed;
    dbServerConnection restored = c;
    restored.database = fresh;
    // Everything restored belongs to the working database's owner, whoever
    // made the dump; a single transaction, so that pg_restore either takes
    // all of the dump or stops at its first error.
    TableProgress tableProgress(counts, progress);
    const bool filled = runProgram(QStringLiteral("pg_restore"),
                                   {QStringLiteral("--no-password"), QStringLiteral("--verbose"),
                                    QStringLiteral("--single-transaction"), QStringLiteral("--no-owner"),
                                    QStringLiteral("--role=") + owner, databaseArgument(fresh), dumpFile},
                                   environmentFor(restored), tableProgress) &&
                        restoredAsCounted(restored, counts);
    if (!filled) {
        dropDatabase(admin, fresh);
        return ServerRestoreResult::Failed;
    }

    // Both names change in one transaction: the server refuses the rename
    // while any other connection is open to the working database (after
    // waiting a few seconds for those that are ending).
    const QString keptNow = serverSideName(c.database, QStringLiteral("_bak_") + stamp);
    QByteArray state;
    const bool swapped =
        execute(admin, "begin") &&
        execute(admin, "alter database " + identifier(admin, c.database) + " rename to " + identifier(admin, keptNow),
                {}, &state) &&
        execute(admin, "alter database " + identifier(admin, fresh) + " rename to " + identifier(admin, c.database), {},
                &state) &&
        execute(admin, "commit", {}, &state);
    if (!swapped) {
        execute(admin, "rollback");
        dropDatabase(admin, fresh);
        return state == "55006" ? ServerRestoreResult::InUse : ServerRestoreResult::Failed;
    }
    // One earlier database is kept, as a data file keeps one .bak: the one
    // the last restore kept gives way. Should it be in use, this one stays
    // under its dated name.
    const QString kept = serverSideName(c.database, QStringLiteral("_bak"));
    if (execute(admin, "drop database if exists " + identifier(admin, kept)))
        execute(admin, "alter database " + identifier(admin, keptNow) + " rename to " + identifier(admin, kept));
    if (progress)
        progress(100);
    return ServerRestoreResult::Restored;
}
