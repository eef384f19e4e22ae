/*
 * Opens one database through one of two backends, a SQLite data file or a PostgreSQL server, then
 * brings its layout up to date in one transaction before anything else may use it. Tables and
 * version steps are registered in static lists that outlive any open, and each table's SQL text is
 * built once and cached by descriptor address. After the open, statements, parameter binding and
 * transactions all pass through backend(), which throws while nothing is open. open and openServer
 * each close whatever was open before, so one object holds at most one connection at a time.
 */
#include "core/db/database.h"

#include "core/clock.h"

#include "core/db/postgresbackend.h"
#include "core/db/sqlitebackend.h"

#include <QTimeZone>

// The codes of dbException are SQLite's result codes, whichever backend
// raised it.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

// A global instance; its destructor closes whatever is still open when the program ends.
zelvoDatabase mainDatabase;

namespace {

// Every message of the data layer goes to the standard error stream through
// here, prefixed with the layer's name.
void logMessage(const QString& message) {
    std::fprintf(stderr, "zelvoDatabase: %s\n", qPrintable(message));
}

// The user's login name on this computer.
QString loginName() {
    // getpwuid looks up the real user's entry; without one, the USER variable is the fallback,
    // which may be empty.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

// Only the low byte is compared, so every extended result code counts by its primary code: any
// variant of a corrupt or not-a-database code marks damage.
bool isDamage(int rc) {
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// The layout version of a database without version steps; the steps
// registered raise it.
constexpr int firstLayoutVersion = 1;

// A function-local static, so the list exists whenever the first registration happens, whatever
// order other files' statics start in.
std::vector<std::pair<int, void (*)(zelvoDatabase&)>>& versionSteps() {
    static std::vector<std::pair<int, void (*)(zelvoDatabase&)>> steps;
    return steps;
}
} // namespace

// A second step for a version already registered is ignored; the list stays sorted by version, so
// evolveSchema runs steps oldest first and layoutVersion reads the highest from the back.
void zelvoDatabase::registerVersionStep(int version, void (*step)(zelvoDatabase&)) {
    auto& steps = versionSteps();
    for (const auto& s : steps)
        if (s.first == version)
            return;
    steps.emplace_back(version, step);
    std::sort(steps.begin(), steps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Steps at 3 and 5 give 5; no steps, or only steps at or below 1, give 1.
int zelvoDatabase::layoutVersion() {
    const auto& steps = versionSteps();
    return steps.empty() ? firstLayoutVersion : std::max(firstLayoutVersion, steps.back().first);
}

// ---------------------------------------------------------------------------

dbException::dbException(int code, const QString& message, int argument)
    : code_(code), message_(message), argument_(argument) {
    // An empty message falls back to the code: code 5 gives "database error 5".
    what_ = message.isEmpty() ? std::string("database error ") + std::to_string(code) : message.toStdString();
}

// ---------------------------------------------------------------------------

dbDateTime dbDateTime::fromDateTime(const QDateTime& dt) {
    // An invalid date-time maps to a default-constructed value; any other is kept as whole seconds
    // since the epoch, so milliseconds are dropped.
    return dt.isValid() ? dbDateTime(dt.toSecsSinceEpoch()) : dbDateTime();
}

dbDateTime dbDateTime::current() {
    // Goes through currentClock, so a clock a test installs with setClock governs every current
    // stamp.
    return fromDateTime(currentClock().now());
}

QDateTime dbDateTime::toDateTime() const {
    return isValid() ? QDateTime::fromSecsSinceEpoch(stamp) : QDateTime();
}

// Converts with the C library's localtime_r; on an invalid stamp or a failed conversion it falls
// back to toDateTime's date, which is the null date for an invalid stamp.
QDate dbDateTime::localDate() const {
    const auto t = static_cast<std::time_t>(stamp);
    std::tm local{};
    if (!isValid() || !localtime_r(&t, &local))
        return toDateTime().date();
    // tm_year counts from 1900 and tm_mon from 0, hence the added 1900 and 1.
    return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Each part is read through toDateTime, in local time; an invalid stamp yields what the null date
// or time reports.
int dbDateTime::year() const {
    return toDateTime().date().year();
}
int dbDateTime::month() const {
    return toDateTime().date().month();
}
int dbDateTime::day() const {
    return toDateTime().date().day();
}
int dbDateTime::dayOfYear() const {
    return toDateTime().date().dayOfYear();
}
int dbDateTime::dayOfWeek() const {
    return toDateTime().date().dayOfWeek();
}
int dbDateTime::hour() const {
    return toDateTime().time().hour();
}
int dbDateTime::minute() const {
    return toDateTime().time().minute();
}
int dbDateTime::second() const {
    return toDateTime().time().second();
}

// Wraps the text in % for a contains match and puts a backslash before %, _ and backslash, as
// dbLikeCondition's escape clause expects: 50%_off becomes %50\%\_off%. An empty text gives %%,
// which matches every non-null value.
QString dbLikeContains(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('%');
    for (QChar ch : text) {
        if (ch == QLatin1Char('%') || ch == QLatin1Char('_') || ch == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += ch;
    }
    escaped += QLatin1Char('%');
    return escaped;
}

QString dbLikeCondition(const QString& column) {
    // The C++ literal holds a single backslash, the same escape character dbLikeContains inserts;
    // the two must change together.
    return column + QStringLiteral(" like ? escape '\\'");
}

namespace {
// Like versionSteps, built on first use; it keeps only addresses, so each descriptor must live as
// long as the database uses it.
std::vector<const dbTableDescriptor*>& registry() {
    static std::vector<const dbTableDescriptor*> tables;
    return tables;
}

// Indexes the lists and counts rely on.
const char* const indexes[] = {
    "create index if not exists QuotationTransDate on Quotation(transDate)",
    "create index if not exists QuotationCustomer on Quotation(customer)",
    "create index if not exists ProductCategoryPosition on Product(category, position)",
    "create index if not exists CustomerLastUpdate on Customer(lastUpdate)",
    "create index if not exists ProductPosition on Product(position)",
};
} // namespace

// A second descriptor with a name already registered is ignored, so the first one registered wins.
void zelvoDatabase::registerTable(const dbTableDescriptor& descriptor) {
    auto& r = registry();
    for (const auto* t : r)
        if (t->name == descriptor.name)
            return;
    r.push_back(&descriptor);
}

const std::vector<const dbTableDescriptor*>& zelvoDatabase::tables() {
    return registry();
}

// Builds a table's SQL once and caches it by descriptor address. The version field is left out of
// the set list and bumped by one instead, and update and delete gain a match on its old value, so
// a row another seat changed in between matches nothing. With fields a, b and the version field v:
// set a=?,b=?,v=v+1 where oid=? and v=?.
const dbTableSql& dbTableSql::of(const dbTableDescriptor& t) {
    static std::unordered_map<const dbTableDescriptor*, dbTableSql> cache;
    auto it = cache.find(&t);
    if (it != cache.end())
        return it->second;
    dbTableSql s;
    QStringList names;
    QStringList marks;
    QStringList sets;
    for (const auto& f : t.fields) {
        names << f.name;
        marks << QStringLiteral("?");
        // rowVersion is the field's 0-based position among the field names, oid not counted; only
        // a table that has the field gets one.
        if (f.name == QLatin1String(dbRowVersionField))
            s.rowVersion = int(names.size()) - 1;
        else
            sets << f.name + QStringLiteral("=?");
    }
    QString versionCondition;
    if (s.rowVersion >= 0) {
        sets << QStringLiteral("%1=%1+1").arg(QLatin1String(dbRowVersionField));
        versionCondition = QStringLiteral(" and %1=?").arg(QLatin1String(dbRowVersionField));
    }
    // oid leads the column list, so every select through selectPrefix returns the identifier in
    // column 0 and the fields from column 1.
    s.columns = QStringLiteral("oid,") + names.join(QLatin1Char(','));
    s.insert = QStringLiteral("insert into %1(%2) values(%3)")
                   .arg(t.name, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    s.update =
        QStringLiteral("update %1 set %2 where oid=?").arg(t.name, sets.join(QLatin1Char(','))) + versionCondition;
    s.remove = QStringLiteral("delete from %1 where oid=?").arg(t.name) + versionCondition;
    s.selectPrefix = QStringLiteral("select %1 from %2").arg(s.columns, t.name);
    s.selectById = s.selectPrefix + QStringLiteral(" where oid=?");
    return cache.emplace(&t, std::move(s)).first->second;
}

// ---------------------------------------------------------------------------

zelvoDatabase::zelvoDatabase() = default;

zelvoDatabase::~zelvoDatabase() {
    // Ending the program never writes: whatever is not committed is lost, as
    // with any abandoned transaction.
    close();
}

// Whatever was open is closed first; when the backend cannot open the file, the reason stays in
// openError_ and nothing is kept.
bool zelvoDatabase::open(const QString& name, const QString& file) {
    close();
    databaseName = name;
    auto backend = std::make_unique<SqliteBackend>();
    openError_ = backend->open(file);
    if (openError_ != dbOpenError::None)
        return false;
    // sqlite_ is a second, non-owning pointer to the backend backend_ owns, used for the calls
    // only a data file has.
    sqlite_ = backend.get();
    backend_ = std::move(backend);
    location_ = file;
    // A data file has no seat name; only a server connection sets one.
    seat_.clear();
    // The SQLite backend's own finishing step runs after the layout is current.
    return finishOpen([this] { return sqlite_->finishOpen(); });
}

bool zelvoDatabase::openServer(const QString& name, const dbServerConnection& connection) {
    close();
    databaseName = name;
    auto backend = std::make_unique<PostgresBackend>();
    openError_ = backend->open(connection);
    if (openError_ != dbOpenError::None)
        return false;
    postgres_ = backend.get();
    backend_ = std::move(backend);
    location_ = QStringLiteral("postgresql://%1@%2:%3/%4")
                    .arg(connection.user, connection.host)
                    .arg(connection.port)
                    .arg(connection.database);
    // On a server the seat takes the user's login name on this computer.
    seat_ = loginName();
    return finishOpen([] { return true; });
}

// The layout is brought up to date; a failure closes again and says why.
bool zelvoDatabase::finishOpen(const std::function<bool()>& finish) {
    // Only a dbException is caught: it closes the backend, and an error already set (NewerVersion
    // by evolveSchema) is kept; otherwise damage codes become Damaged and every other code Failed.
    try {
        evolveSchema();
        if (!finish()) {
            close();
            openError_ = dbOpenError::Failed;
            return false;
        }
    } catch (const dbException& e) {
        logMessage(QString::fromUtf8(e.what()));
        close();
        if (openError_ == dbOpenError::None)
            openError_ = isDamage(e.getErrCode()) ? dbOpenError::Damaged : dbOpenError::Failed;
        return false;
    }
    openError_ = dbOpenError::None;
    return true;
}

// Does nothing when nothing is open; both non-owning pointers are cleared with the backend, so
// later calls find the database closed.
void zelvoDatabase::close() {
    if (backend_) {
        // A server connection rolls back what is pending as it ends; the
        // data file's backend does the same and notes a clean close.
        if (sqlite_)
            sqlite_->close();
        backend_.reset();
        sqlite_ = nullptr;
        postgres_ = nullptr;
    }
}

// These queries give a neutral value (false, None, empty, 0) when the other kind of backend, or
// none, is open.
bool zelvoDatabase::isReadOnly() const {
    return sqlite_ && sqlite_->isReadOnly();
}

dbPageCheck zelvoDatabase::lastPageCheck() const {
    return sqlite_ ? sqlite_->pageCheck() : dbPageCheck::None;
}

QString zelvoDatabase::fileName() const {
    return sqlite_ ? sqlite_->fileName() : QString();
}

QString zelvoDatabase::location() const {
    return backend_ ? location_ : QString();
}

dbServerConnection zelvoDatabase::serverConnection() const {
    return postgres_ ? postgres_->connection() : dbServerConnection();
}

int zelvoDatabase::otherSessions() {
    return postgres_ ? postgres_->otherSessions() : 0;
}

// Every call that needs a connection goes through here, so using a closed database raises a misuse
// error instead of dereferencing null.
dbBackend& zelvoDatabase::backend() {
    if (!backend_)
        throw dbException(SQLITE_MISUSE, QStringLiteral("database is not open"));
    return *backend_;
}

// Whether the database's tables have every declared column.
bool zelvoDatabase::layoutIsCurrent() {
    if (!backend_->carriesMark())
        return false;
    if (backend_->storedLayoutVersion() < layoutVersion())
        return false; // version steps still to run
    for (const auto* t : registry()) {
        const QStringList stored = backend_->columnsOf(t->name);
        if (!stored.contains(QLatin1String("oid")))
            return false;
        for (const auto& f : t->fields)
            if (!stored.contains(f.name, Qt::CaseInsensitive))
                return false;
    }
    return true;
}

void zelvoDatabase::evolveSchema() {
    // A file we may only read (write-protected, on a read-only medium) can be
    // used as it is when its layout is current; every write then raises.
    if (isReadOnly()) {
        if (!layoutIsCurrent())
            throw dbException(SQLITE_READONLY, QStringLiteral("the data file is read-only and needs a layout change"));
        return;
    }
    // The whole layout change is one transaction: a crash leaves the old
    // layout, and two seats starting together do not both make it.
    backend_->beginLayoutChange();
    try {
        const bool ours = backend_->carriesMark();
        // A database without the mark counts as version 0, so every registered version step runs
        // on it.
        const int stored = ours ? backend_->storedLayoutVersion() : 0;
        // Checked again inside the transaction: another seat may have
        // brought the database to a newer layout meanwhile.
        if (stored > layoutVersion()) {
            openError_ = dbOpenError::NewerVersion;
            throw dbException(SQLITE_ERROR, QStringLiteral("the database was written by a newer version"));
        }
        // Tables first, then indexes, then version steps: the indexes need the columns just added,
        // and the steps see every declared column.
        for (const auto* t : registry())
            evolveTable(*t);
        for (const char* sql : indexes)
            execute(QString::fromLatin1(sql));
        // Only steps above the stored version run, in ascending order: stored 2 with steps at 2, 3
        // and 4 runs 3 and 4.
        for (const auto& [version, step] : versionSteps())
            if (version > stored)
                step(*this);
        // The program's version is stored even when no step ran, which also puts the mark on a new
        // database.
        backend_->storeLayout(layoutVersion());
        backend_->commit();
    } catch (...) {
        backend_->rollback();
        throw;
    }
}

// A table without columns does not exist yet and is created whole; otherwise only missing columns
// are added, matched without regard to case.
void zelvoDatabase::evolveTable(const dbTableDescriptor& t) {
    const QStringList existing = backend_->columnsOf(t.name);
    if (existing.isEmpty()) {
        backend_->createTable(t);
    } else {
        for (const auto& f : t.fields)
            if (!existing.contains(f.name, Qt::CaseInsensitive))
                backend_->addColumn(t.name, f.name, f.kind);
        // Columns the program does not declare stay with their data: the
        // layout only ever grows, unless a version step retires a column.
    }
    // Runs on every open, for a new table and an old one alike.
    if (t.reservesMarkerOids)
        backend_->reserveMarkerOids(t.name);
}

// Reads the stored columns anew on each call; a table that does not exist gives false.
bool zelvoDatabase::hasColumn(const QString& table, const QString& column) {
    return backend().columnsOf(table).contains(column, Qt::CaseInsensitive);
}

void zelvoDatabase::addColumn(const QString& table, const QString& column, dbFieldKind kind) {
    backend().addColumn(table, column, kind);
}

// ---------------------------------------------------------------------------

dbStatement* zelvoDatabase::prepare(const QString& sql) {
    return backend().prepare(sql);
}

dbStatement* zelvoDatabase::prepareStatic(const QString& sql) {
    return backend().prepareStatic(sql);
}

// first lets the caller bind the leading parameters itself: the statement must take exactly first
// - 1 more than params holds, so 3 placeholders with first at 2 need 2 params.
void zelvoDatabase::bindParams(dbStatement* stmt, const dbParams& params, int first) {
    const int count = stmt->parameterCount();
    if (count != int(params.size()) + first - 1)
        throw dbException(SQLITE_RANGE,
                          QStringLiteral("query expects %1 parameters, %2 given").arg(count).arg(params.size()));
    int i = first;
    for (const auto& p : params) {
        switch (p.kind) {
        case dbParam::Int:
            stmt->bindInt(i, p.i);
            break;
        case dbParam::Real:
            stmt->bindReal(i, p.d);
            break;
        case dbParam::Text:
            // The parameters outlive the statement's run.
            stmt->bindText(i, p.s);
            break;
        case dbParam::Null:
            stmt->bindNull(i);
            break;
        }
        ++i;
    }
}

// Steps until the statement is done, discarding any rows; the last step resets it.
void zelvoDatabase::execute(const QString& sql, const dbParams& params) {
    dbStatement* stmt = prepare(sql);
    bindParams(stmt, params);
    while (stmt->step()) {
    }
}

// Reads only the first column of the first row, then resets, so a statement with more rows keeps
// no read open. No row gives 0, the same as a stored 0.
std::int64_t zelvoDatabase::queryInt(const QString& sql, const dbParams& params) {
    dbStatement* stmt = prepare(sql);
    bindParams(stmt, params);
    std::int64_t v = 0;
    if (stmt->step()) {
        v = stmt->columnInt(0);
        stmt->reset();
    }
    return v;
}

void zelvoDatabase::forEachRow(const QString& sql, const dbParams& params,
                               const std::function<void(const dbRow&)>& onRow) {
    dbStatement* stmt = prepare(sql);
    bindParams(stmt, params);
    // One row view over the statement is passed for every row; what it reads is valid only during
    // that callback, since the next step moves the statement on.
    const dbRow row(*stmt);
    while (stmt->step())
        onRow(row);
}

bool zelvoDatabase::inTransaction() const {
    return backend_ && backend_->inTransaction();
}

oid_t zelvoDatabase::lastInsertId() const {
    return backend_ ? backend_->lastInsertId() : 0;
}

// An update or delete that changed no row found none to match: another seat changed its version or
// removed it.
void zelvoDatabase::requireChangedRow() {
    if (backend().changedRows() == 0)
        raiseRecordChanged();
}

// The rollback comes before the throw, so the open transaction is gone whatever the caller does
// with the error.
void zelvoDatabase::raiseRecordChanged() {
    rollback();
    throw dbException(dbRecordChanged, QStringLiteral("記錄已被其他使用者更改, 請重新開啟."));
}

// A transaction is begun first, because the backend holds the lock only until the open transaction
// ends.
void zelvoDatabase::lockAmongSeats(dbSeatLock what) {
    beginIfNeeded();
    backend().lockAmongSeats(what);
}

// Begins only when none is open, so every caller inside a transaction joins it.
void zelvoDatabase::beginIfNeeded() {
    dbBackend& b = backend();
    if (!b.inTransaction())
        b.begin();
}

void zelvoDatabase::beginBulkIfNeeded() {
    backend().beginBulk();
}

// Does nothing outside a transaction or on a closed database; rollback below behaves the same.
void zelvoDatabase::commit() {
    if (inTransaction())
        backend_->commit();
}

void zelvoDatabase::rollback() {
    if (inTransaction())
        backend_->rollback();
}

void zelvoDatabase::commitApart(const std::function<void()>& writes) {
    backend().commitApart(writes);
}

void zelvoDatabase::raise(int rc, const QString& context) {
    backend().raise(rc, context);
    std::abort(); // never reached: the backend raises
}

void zelvoDatabase::releaseCachedPages() {
    if (backend_)
        backend_->releaseCachedPages();
}

// --- the data file of one seat ---

void zelvoDatabase::beginSharedTransaction() {
    // Each data-file call does nothing, or returns false, on a server connection or a closed
    // database.
    if (sqlite_)
        sqlite_->beginSharedTransaction();
}

void zelvoDatabase::touchDataFile() {
    if (sqlite_)
        sqlite_->touchDataFile();
}

bool zelvoDatabase::copyTo(const QString& file) {
    return sqlite_ && sqlite_->copyTo(file);
}

// These three are static, working on a file path or settings without an open database.
bool zelvoDatabase::copyDataFile(const QString& dataFile, const QString& file,
                                 const std::function<void(int percent)>& progress) {
    return SqliteBackend::copyDataFile(dataFile, file, progress);
}

bool zelvoDatabase::isSoundDataFile(const QString& file) {
    return SqliteBackend::isSoundDataFile(file);
}

const char* zelvoDatabase::connectionSettings() {
    return SqliteBackend::connectionSettings();
}
