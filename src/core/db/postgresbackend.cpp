#include "core/db/postgresbackend.h"

#include <QByteArray>
#include <QHash>

#include <libpq-fe.h>
#include <sqlite3.h> // the result codes of dbException

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

void logMessage(const QString& message) {
    std::fprintf(stderr, "zelvoDatabase: %s\n", qPrintable(message));
}

// "ZelQ": the mark of a database laid out by this program, as in the header
// of a data file.
constexpr std::int64_t applicationId = 0x5A656C51;

// The one-row table that holds the mark and the layout version.
const char* const layoutTable = "zelquotation_layout";

// The server's error classes as the result codes the rest of the program
// knows (errortext.cpp gives their meaning to the user).
int resultCode(const char* sqlState) {
    if (!sqlState || std::strlen(sqlState) != 5)
        return SQLITE_IOERR; // no answer from the server: the connection is gone
    const std::string state(sqlState);
    const std::string cls = state.substr(0, 2);
    if (cls == "08")
        return SQLITE_IOERR;
    if (state == "53100")
        return SQLITE_FULL;
    if (cls == "53")
        return SQLITE_NOMEM;
    if (state == "25006")
        return SQLITE_READONLY;
    if (cls == "40" || state == "55P03" || state == "57014")
        return SQLITE_BUSY;
    if (cls == "23")
        return SQLITE_CONSTRAINT;
    if (cls == "XX" && state == "XX001")
        return SQLITE_CORRUPT;
    if (cls == "42" && state == "42501")
        return SQLITE_PERM;
    return SQLITE_ERROR;
}

QString columnType(dbFieldKind k) {
    switch (k) {
    case dbFieldKind::String:
        // Compared and sorted by their bytes, as in a data file.
        return QStringLiteral("text collate \"C\" not null default ''");
    case dbFieldKind::Real8:
        return QStringLiteral("double precision not null default 0");
    case dbFieldKind::Reference:
        return QStringLiteral("bigint");
    case dbFieldKind::ReferenceArray:
        return QStringLiteral("bigint[] not null default '{}'");
    default:
        return QStringLiteral("bigint not null default 0");
    }
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

void appendNumber(std::string& out, std::int64_t v) {
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
}

std::int64_t parseInt(const char* text, int length) {
    if (length == 1 && (text[0] == 't' || text[0] == 'f'))
        return text[0] == 't' ? 1 : 0; // a boolean (exists, comparisons)
    std::int64_t v = 0;
    const auto r = std::from_chars(text, text + length, v);
    if (r.ec != std::errc() && length > 0) {
        double d = 0;
        std::from_chars(text, text + length, d);
        return static_cast<std::int64_t>(d);
    }
    return v;
}

} // namespace

// ---------------------------------------------------------------------------

// A statement prepared on the server under a name of its own; its
// parameters and results travel as text.
class PostgresBackend::Statement final : public dbStatement {
public:
    Statement(PostgresBackend& backend, std::string name, int parameterCount, bool returnsId, bool writes, bool locks)
        : backend_(backend), conn_(backend.conn_), name_(std::move(name)), values_(std::size_t(parameterCount)),
          isNull_(std::size_t(parameterCount), true), pointers_(std::size_t(parameterCount)), returnsId_(returnsId),
          writes_(writes), locks_(locks) {}
    ~Statement() override { clearResult(); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int parameterCount() const override { return int(values_.size()); }
    void clearBindings() override { std::fill(isNull_.begin(), isNull_.end(), true); }
    void bindInt(int i, std::int64_t v) override {
        std::string& s = slot(i);
        s.clear();
        appendNumber(s, v);
    }
    void bindNull(int i) override {
        if (i >= 1 && i <= parameterCount())
            isNull_[std::size_t(i - 1)] = true;
    }
    void bindReal(int i, double v) override {
        std::string& s = slot(i);
        if (std::isnan(v)) {
            s = "NaN";
        } else if (std::isinf(v)) {
            s = v > 0 ? "Infinity" : "-Infinity";
        } else {
            // The shortest text that reads back as the same double.
            char buffer[32];
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
            s.assign(buffer, r.ptr);
        }
    }
    void bindText(int i, const QString& v) override { slot(i) = v.toStdString(); }
    void bindOids(int i, const std::vector<oid_t>& oids) override {
        std::string& s = slot(i);
        s.assign(1, '{');
        for (std::size_t k = 0; k < oids.size(); ++k) {
            if (k)
                s += ',';
            appendNumber(s, oids[k]);
        }
        s += '}';
    }

    bool step() override {
        if (!result_) {
            execute();
            row_ = -1;
        }
        if (++row_ < rows_)
            return true;
        clearResult();
        return false;
    }
    void reset() override { clearResult(); }

    std::int64_t columnInt(int c) const override {
        return PQgetisnull(result_, row_, c) ? 0
                                             : parseInt(PQgetvalue(result_, row_, c), PQgetlength(result_, row_, c));
    }
    double columnReal(int c) const override {
        if (PQgetisnull(result_, row_, c))
            return 0;
        const char* text = PQgetvalue(result_, row_, c);
        double v = 0;
        std::from_chars(text, text + PQgetlength(result_, row_, c), v);
        return v;
    }
    bool columnIsNull(int c) const override { return PQgetisnull(result_, row_, c) != 0; }
    QString columnText(int c) const override {
        if (PQgetisnull(result_, row_, c))
            return QString();
        return QString::fromUtf8(PQgetvalue(result_, row_, c), PQgetlength(result_, row_, c));
    }
    std::string_view columnUtf8(int c) const override {
        return std::string_view(PQgetvalue(result_, row_, c), std::size_t(PQgetlength(result_, row_, c)));
    }
    // "{2,1,0,17}"
    std::vector<oid_t> columnOids(int c) const override {
        std::vector<oid_t> out;
        if (PQgetisnull(result_, row_, c))
            return out;
        const char* p = PQgetvalue(result_, row_, c);
        const char* end = p + PQgetlength(result_, row_, c);
        while (p < end) {
            if (*p == '-' || (*p >= '0' && *p <= '9')) {
                oid_t v = 0;
                const auto r = std::from_chars(p, end, v);
                out.push_back(v);
                p = r.ptr;
            } else {
                ++p;
            }
        }
        return out;
    }

private:
    std::string& slot(int i) {
        if (i < 1 || i > parameterCount())
            throw dbException(SQLITE_RANGE, QStringLiteral("parameter %1 out of range").arg(i));
        isNull_[std::size_t(i - 1)] = false;
        return values_[std::size_t(i - 1)];
    }
    void execute() {
        // A read outside the server's transaction sees what is committed, as
        // it would inside; a write or a lock needs the transaction.
        if (writes_ || locks_)
            backend_.beginOnServer();
        for (std::size_t k = 0; k < values_.size(); ++k)
            pointers_[k] = isNull_[k] ? nullptr : values_[k].c_str();
        PGresult* r = PQexecPrepared(conn_, name_.c_str(), int(values_.size()), pointers_.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            backend_.raiseResult(r, QString()); // clears r
        result_ = r;
        rows_ = PQntuples(r);
        if (writes_) {
            backend_.noteWrite();
            // "UPDATE 3": the rows the command changed.
            const char* changed = PQcmdTuples(r);
            backend_.setChangedRows(changed && *changed ? parseInt(changed, int(std::strlen(changed))) : 0);
        }
        if (returnsId_ && rows_ > 0)
            backend_.setLastInsertId(parseInt(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0)));
    }
    void clearResult() {
        if (result_)
            PQclear(result_);
        result_ = nullptr;
        rows_ = 0;
        row_ = -1;
    }

    PostgresBackend& backend_;
    PGconn* conn_; // the connection it is prepared on
    std::string name_;
    std::vector<std::string> values_;
    std::vector<bool> isNull_;
    std::vector<const char*> pointers_;
    bool returnsId_;
    bool writes_;
    bool locks_; // holds rows or a lock until the transaction ends
    PGresult* result_ = nullptr;
    int rows_ = 0;
    int row_ = -1;
};

struct PostgresBackend::Cache {
    std::vector<std::unique_ptr<Statement>> owned;
    QHash<QString, Statement*> statements;
    std::unordered_map<const QString*, Statement*> byAddress;
    void resetAll() {
        for (auto& s : owned)
            s->reset();
    }
};

// ---------------------------------------------------------------------------

QString PostgresBackend::translate(const QString& sql, int* parameterCount) {
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'')) {
            quoted = !quoted; // a doubled quote inside a text toggles twice
            out += c;
        } else if (quoted) {
            out += c;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
        } else if ((c == QLatin1Char('l') || c == QLatin1Char('L')) &&
                   sql.mid(i, 4).compare(QLatin1String("like"), Qt::CaseInsensitive) == 0 &&
                   (i == 0 || !isWordChar(sql[i - 1])) && (i + 4 >= sql.size() || !isWordChar(sql[i + 4]))) {
            out += QLatin1String("ilike");
            i += 3;
        } else {
            out += c;
        }
    }
    if (out.trimmed().startsWith(QLatin1String("insert into "), Qt::CaseInsensitive) &&
        !out.contains(QLatin1String(" returning "), Qt::CaseInsensitive))
        out += QStringLiteral(" returning oid");
    if (parameterCount)
        *parameterCount = n;
    return out;
}

PostgresBackend::PostgresBackend() : cache_(std::make_unique<Cache>()), apartCache_(std::make_unique<Cache>()) {}

PostgresBackend::~PostgresBackend() {
    close();
}

PGconn* PostgresBackend::connectTo(const dbServerConnection& c) {
    const QByteArray host = c.host.toUtf8();
    const QByteArray port = QByteArray::number(c.port);
    const QByteArray database = c.database.toUtf8();
    const QByteArray user = c.user.toUtf8();
    const QByteArray password = c.password.toUtf8();
    const QByteArray sslMode = c.sslMode.isEmpty() ? QByteArrayLiteral("prefer") : c.sslMode.toUtf8();
    // Without a password libpq looks in its own places (PGPASSWORD, ~/.pgpass).
    std::vector<const char*> keywords{
        "host", "port", "dbname", "user", "sslmode", "connect_timeout", "client_encoding", "application_name"};
    std::vector<const char*> values{host.constData(), port.constData(),    database.constData(),
                                    user.constData(), sslMode.constData(), "10",
                                    "UTF8",           "zelquotation"};
    if (!password.isEmpty()) {
        keywords.push_back("password");
        values.push_back(password.constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (conn && PQstatus(conn) == CONNECTION_OK) {
        // The server's notices (an index that exists already) are not the user's concern.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        PQclear(PQexec(conn, PostgresBackend::sessionSettings()));
    }
    return conn;
}

const char* PostgresBackend::sessionSettings() {
    // The server compiles a statement it thinks costly (a list of thousands
    // of quotations with their amounts) to machine code before running it,
    // on every run: that takes longer than the run itself. The program's
    // statements are all short.
    return "set client_min_messages = warning; set jit = off";
}

dbOpenError PostgresBackend::open(const dbServerConnection& c) {
    close();
    connection_ = c;
    conn_ = connectTo(c);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        const QString message = conn_ ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : QString();
        logMessage(QStringLiteral("cannot connect to %1:%2: %3").arg(c.host).arg(c.port).arg(message));
        dbOpenError why = dbOpenError::Unreachable;
        if (conn_ && (PQconnectionNeedsPassword(conn_) || PQconnectionUsedPassword(conn_)))
            why = dbOpenError::LoginRefused;
        if (message.contains(QLatin1String("authentication failed")) ||
            message.contains(QLatin1String("no password supplied")) ||
            (message.contains(QLatin1String("role")) && message.contains(QLatin1String("does not exist"))))
            why = dbOpenError::LoginRefused;
        else if (message.contains(QLatin1String("database")) && message.contains(QLatin1String("does not exist")))
            why = dbOpenError::NotOurs;
        close();
        return why;
    }
    try {
        // A database that holds tables of something else is not ours; an
        // empty one is laid out by the open.
        if (!carriesMark()) {
            dbStatement* tables = prepare(
                QStringLiteral("select count(*) from information_schema.tables where table_schema = current_schema()"));
            const bool empty = tables->step() && tables->columnInt(0) == 0;
            tables->reset();
            if (!empty) {
                close();
                return dbOpenError::NotOurs;
            }
        } else if (storedLayoutVersion() > zelvoDatabase::layoutVersion()) {
            close();
            return dbOpenError::NewerVersion;
        }
    } catch (const dbException& e) {
        logMessage(QString::fromUtf8(e.what()));
        close();
        return dbOpenError::Failed;
    }
    return dbOpenError::None;
}

void PostgresBackend::close() {
    for (Cache* c : {cache_.get(), apartCache_.get()}) {
        c->owned.clear();
        c->statements.clear();
        c->byAddress.clear();
    }
    // Ending a connection rolls back whatever is pending.
    for (PGconn** c : {&conn_, &apartConn_}) {
        if (*c)
            PQfinish(*c);
        *c = nullptr;
    }
    wrote_ = false;
    beginPending_ = false;
}

int PostgresBackend::otherSessions() {
    // Within a transaction the server shows the sessions as they were at its
    // first look; the count is of those open now.
    dbStatement* fresh = prepare(QStringLiteral("select pg_stat_clear_snapshot()"));
    while (fresh->step()) {
    }
    dbStatement* s = prepare(QStringLiteral("select count(*) from pg_stat_activity"
                                            " where datname = current_database() and backend_type = 'client backend'"
                                            " and pid <> ? and pid <> ?"));
    s->bindInt(1, PQbackendPID(conn_));
    s->bindInt(2, apartConn_ ? PQbackendPID(apartConn_) : 0);
    const int n = s->step() ? int(s->columnInt(0)) : 0;
    s->reset();
    return n;
}

void PostgresBackend::run(const char* sql) {
    if (!conn_)
        throw dbException(SQLITE_MISUSE, QStringLiteral("database is not open"));
    PGresult* r = PQexec(conn_, sql);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const QString context = QString::fromUtf8(sql);
        raiseResult(r, context);
    }
    PQclear(r);
}

// Raises the error of a result, and clears the result.
void PostgresBackend::raiseResult(pg_result* r, const QString& context) {
    const int code = resultCode(r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr);
    QString message = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_)).trimmed();
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
    if (!context.isEmpty())
        message += QStringLiteral(" (") + context + QLatin1Char(')');
    logMessage(message);
    PQclear(r);
    // A failed statement spoils the server's transaction: every later one
    // would fail until it ends. It is rolled back, so that the next action
    // starts afresh instead of failing as well.
    if (PQtransactionStatus(conn_) == PQTRANS_INERROR) {
        cache_->resetAll();
        PGresult* back = PQexec(conn_, "rollback");
        PQclear(back);
        wrote_ = false;
    }
    throw dbException(code, message);
}

void PostgresBackend::raise(int code, const QString& context) {
    QString message = conn_ ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed() : QString();
    if (!context.isEmpty())
        message +=
            (message.isEmpty() ? QString() : QStringLiteral(" ")) + QLatin1Char('(') + context + QLatin1Char(')');
    logMessage(message);
    throw dbException(code, message);
}

dbStatement* PostgresBackend::prepare(const QString& sql) {
    if (!conn_)
        throw dbException(SQLITE_MISUSE, QStringLiteral("database is not open"));
    auto it = cache_->statements.constFind(sql);
    if (it != cache_->statements.constEnd()) {
        (*it)->reset();
        (*it)->clearBindings();
        return *it;
    }
    int parameters = 0;
    const QString translated = translate(sql, &parameters);
    const std::string name = "z" + std::to_string(cache_->owned.size() + 1);
    const QByteArray text = translated.toUtf8();
    PGresult* r = PQprepare(conn_, name.c_str(), text.constData(), parameters, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        raiseResult(r, sql);
    PQclear(r);
    const QString verb = sql.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
    const bool writes = verb == QLatin1String("insert") || verb == QLatin1String("update") ||
                        verb == QLatin1String("delete") || verb == QLatin1String("create") ||
                        verb == QLatin1String("alter");
    const bool locks = translated.contains(QLatin1String(" for share"), Qt::CaseInsensitive) ||
                       translated.contains(QLatin1String(" for update"), Qt::CaseInsensitive) ||
                       translated.contains(QLatin1String("pg_advisory_xact_lock"), Qt::CaseInsensitive);
    const bool returnsId = translated.endsWith(QLatin1String(" returning oid"));
    Statement* s =
        cache_->owned.emplace_back(std::make_unique<Statement>(*this, name, parameters, returnsId, writes, locks))
            .get();
    cache_->statements.insert(sql, s);
    return s;
}

dbStatement* PostgresBackend::prepareStatic(const QString& sql) {
    auto it = cache_->byAddress.find(&sql);
    if (it != cache_->byAddress.end()) {
        it->second->reset();
        return it->second;
    }
    auto* stmt = static_cast<Statement*>(prepare(sql));
    cache_->byAddress.emplace(&sql, stmt);
    return stmt;
}

bool PostgresBackend::inTransaction() const {
    return conn_ && (beginPending_ || serverInTransaction());
}

bool PostgresBackend::serverInTransaction() const {
    return conn_ && PQtransactionStatus(conn_) != PQTRANS_IDLE && PQtransactionStatus(conn_) != PQTRANS_UNKNOWN;
}

// The program's transaction begins here; the server's waits for the first
// write or lock (beginOnServer).
void PostgresBackend::begin() {
    if (!conn_)
        throw dbException(SQLITE_MISUSE, QStringLiteral("database is not open"));
    beginPending_ = true;
    wrote_ = false;
}

void PostgresBackend::beginOnServer() {
    if (!beginPending_)
        return;
    beginPending_ = false;
    run("begin");
}

void PostgresBackend::commit() {
    if (!inTransaction())
        return;
    cache_->resetAll();
    beginPending_ = false;
    wrote_ = false;
    if (serverInTransaction())
        run("commit");
}

void PostgresBackend::rollback() {
    if (!inTransaction())
        return;
    cache_->resetAll();
    beginPending_ = false;
    wrote_ = false;
    if (serverInTransaction())
        run("rollback");
}

// A lock of the transaction, on a key of its own beside the layout's: the
// server releases it at the commit or roll back, also of a seat whose
// connection breaks.
void PostgresBackend::lockAmongSeats(dbSeatLock what) {
    if (!inTransaction())
        begin();
    beginOnServer();
    const std::string sql = "select pg_advisory_xact_lock(1516596305, " + std::to_string(int(what)) + ")";
    run(sql.c_str());
}

// With nothing written in the open transaction, the writes are committed in
// a transaction of their own. Otherwise they run on a second connection of
// the seat's, in a transaction of their own that commits at once, while the
// pending changes stay pending on the first: they neither see those changes
// nor wait for them (a row both would change is refused after a moment
// instead of waiting for a commit that cannot come).
void PostgresBackend::commitApart(const std::function<void()>& writes) {
    if (!conn_)
        throw dbException(SQLITE_MISUSE, QStringLiteral("database is not open"));
    if (wrote_ && inTransaction()) {
        if (!apartConn_) {
            apartConn_ = connectTo(connection_);
            if (PQstatus(apartConn_) != CONNECTION_OK) {
                const QString message = QString::fromUtf8(PQerrorMessage(apartConn_)).trimmed();
                PQfinish(apartConn_);
                apartConn_ = nullptr;
                throw dbException(SQLITE_IOERR, message);
            }
            PQclear(PQexec(apartConn_, "set lock_timeout = '3s'"));
        }
        const bool pendingWrote = wrote_;
        const oid_t pendingLastId = lastInsertId_;
        std::swap(conn_, apartConn_);
        std::swap(cache_, apartCache_);
        const auto back = [&] {
            std::swap(conn_, apartConn_);
            std::swap(cache_, apartCache_);
            wrote_ = pendingWrote;
            beginPending_ = false; // the first connection's transaction has written: it is begun
            lastInsertId_ = pendingLastId;
        };
        try {
            begin();
            writes();
            commit();
        } catch (...) {
            if (serverInTransaction()) {
                PGresult* r = PQexec(conn_, "rollback");
                PQclear(r);
            }
            back();
            throw;
        }
        back();
        return;
    }
    commit();
    begin();
    try {
        writes();
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

// --- the layout ---

// The version steps of two seats starting together run once: the second
// waits for the first's transaction, then finds the layout current.
void PostgresBackend::beginLayoutChange() {
    begin();
    beginOnServer();
    run("select pg_advisory_xact_lock(1516596305)"); // "ZelQ"
}

QStringList PostgresBackend::columnsOf(const QString& table) {
    QStringList out;
    dbStatement* s = prepare(QStringLiteral("select column_name from information_schema.columns"
                                            " where table_schema = current_schema() and table_name = lower(?)"
                                            " order by ordinal_position"));
    s->bindText(1, table);
    while (s->step())
        out << s->columnText(0);
    return out;
}

void PostgresBackend::createTable(const dbTableDescriptor& t) {
    // Identifiers 0 and 1 mean "blank line" and "page break" in item arrays:
    // a table whose records sit in them starts above.
    QStringList cols{
        t.reservesMarkerOids
            ? QStringLiteral("oid bigint generated always as identity (start with 2 minvalue 2) primary key")
            : QStringLiteral("oid bigint generated always as identity primary key")};
    for (const auto& f : t.fields)
        cols << f.name + QLatin1Char(' ') + columnType(f.kind);
    const QByteArray sql = QStringLiteral("create table %1(%2)").arg(t.name, cols.join(QStringLiteral(", "))).toUtf8();
    run(sql.constData());
    wrote_ = true;
}

void PostgresBackend::addColumn(const QString& table, const QString& column, dbFieldKind kind) {
    const QByteArray sql =
        QStringLiteral("alter table %1 add column %2 %3").arg(table, column, columnType(kind)).toUtf8();
    run(sql.constData());
    wrote_ = true;
}

// The identity of such a table is made with its minimum above 1.
void PostgresBackend::reserveMarkerOids(const QString&) {}

bool PostgresBackend::carriesMark() {
    dbStatement* s = prepare(QStringLiteral("select to_regclass(?) is not null"));
    s->bindText(1, QString::fromLatin1(layoutTable));
    const bool exists = s->step() && s->columnInt(0) != 0;
    s->reset();
    if (!exists)
        return false;
    dbStatement* mark = prepare(QStringLiteral("select application from zelquotation_layout"));
    const bool ours = mark->step() && mark->columnInt(0) == applicationId;
    mark->reset();
    return ours;
}

int PostgresBackend::storedLayoutVersion() {
    if (!carriesMark())
        return 0;
    dbStatement* s = prepare(QStringLiteral("select version from zelquotation_layout"));
    const int version = s->step() ? int(s->columnInt(0)) : 0;
    s->reset();
    return version;
}

void PostgresBackend::storeLayout(int version) {
    run("create table if not exists zelquotation_layout(application bigint not null, version integer not null)");
    dbStatement* clear = prepare(QStringLiteral("delete from zelquotation_layout"));
    while (clear->step()) {
    }
    dbStatement* s = prepare(QStringLiteral("insert into zelquotation_layout(application, version) values(?, ?)"
                                            " returning version"));
    s->bindInt(1, applicationId);
    s->bindInt(2, version);
    while (s->step()) {
    }
}
