#include "core/db/sqlitebackend.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

// The session extension records the changes of a transaction as a
// changeset (commitApart).
#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

void logMessage(const QString& message) {
    std::fprintf(stderr, "zelvoDatabase: %s\n", qPrintable(message));
}

bool isDamage(int rc) {
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

// "ZelQ" in the header of every data file of ours.
constexpr int applicationId = 0x5A656C51;

} // namespace
namespace {
// Never a null pointer: SQLite would bind NULL instead of an empty text.
const void* textData(const QString& v) {
    return v.isNull() ? static_cast<const void*>(u"") : static_cast<const void*>(v.constData());
}

QString sqlType(dbFieldKind k) {
    switch (k) {
    case dbFieldKind::String:
        return QStringLiteral("TEXT NOT NULL DEFAULT ''");
    case dbFieldKind::Real8:
        return QStringLiteral("REAL NOT NULL DEFAULT 0");
    case dbFieldKind::Reference:
        return QStringLiteral("INTEGER");
    case dbFieldKind::ReferenceArray:
        return QStringLiteral("BLOB NOT NULL DEFAULT x''");
    default:
        return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
    }
}
} // namespace

// ---------------------------------------------------------------------------

class SqliteBackend::Statement final : public dbStatement {
public:
    Statement(SqliteBackend& backend, sqlite3_stmt* stmt) : backend_(backend), stmt_(stmt) {}
    ~Statement() override { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int parameterCount() const override { return sqlite3_bind_parameter_count(stmt_); }
    void clearBindings() override { sqlite3_clear_bindings(stmt_); }
    void bindInt(int i, std::int64_t v) override { sqlite3_bind_int64(stmt_, i, v); }
    void bindNull(int i) override { sqlite3_bind_null(stmt_, i); }
    void bindReal(int i, double v) override { sqlite3_bind_double(stmt_, i, v); }
    void bindText(int i, const QString& v) override {
        // The text stays alive until the statement has run (the record or the
        // parameters outlive it).
        sqlite3_bind_text16(stmt_, i, textData(v), int(v.size() * 2), SQLITE_STATIC);
    }
    // Reference arrays are stored as a blob of 8-byte little-endian identifiers.
    void bindOids(int i, const std::vector<oid_t>& oids) override {
        std::string bytes(oids.size() * 8, '\0');
        for (std::size_t k = 0; k < oids.size(); ++k) {
            auto v = static_cast<std::uint64_t>(oids[k]);
            for (int b = 0; b < 8; ++b, v >>= 8)
                bytes[k * 8 + b] = static_cast<char>(v & 0xff);
        }
        sqlite3_bind_blob(stmt_, i, bytes.empty() ? "" : bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    bool step() override {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        sqlite3_reset(stmt_);
        if (rc == SQLITE_DONE)
            return false;
        backend_.raise(rc, QString());
    }
    void reset() override { sqlite3_reset(stmt_); }
    std::int64_t columnInt(int c) const override { return sqlite3_column_int64(stmt_, c); }
    double columnReal(int c) const override { return sqlite3_column_double(stmt_, c); }
    bool columnIsNull(int c) const override { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }
    QString columnText(int c) const override {
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt_, c));
        const int bytes = sqlite3_column_bytes16(stmt_, c);
        return text ? QString::fromUtf16(text, bytes / 2) : QString();
    }
    std::string_view columnUtf8(int c) const override {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(stmt_, c))) : std::string_view();
    }
    std::vector<oid_t> columnOids(int c) const override {
        const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, c));
        const int n = sqlite3_column_bytes(stmt_, c) / 8;
        std::vector<oid_t> out(n);
        for (int i = 0; i < n; ++i) {
            std::uint64_t v = 0;
            for (int b = 7; b >= 0; --b)
                v = (v << 8) | data[i * 8 + b];
            out[i] = static_cast<oid_t>(v);
        }
        return out;
    }

private:
    SqliteBackend& backend_;
    sqlite3_stmt* stmt_;
};

// Prepared statements, kept for the life of the connection.
struct SqliteBackend::Cache {
    std::vector<std::unique_ptr<Statement>> owned;
    QHash<QString, Statement*> statements;                    // the same statements, by their text
    std::unordered_map<const QString*, Statement*> byAddress; // and by the address of a static text
    void clear() {
        statements.clear();
        byAddress.clear();
        owned.clear();
    }
    void resetAll() {
        for (auto* s : std::as_const(statements))
            s->reset();
    }
};

SqliteBackend::SqliteBackend() : cache_(std::make_unique<Cache>()) {}

SqliteBackend::~SqliteBackend() {
    close();
}

// A file is ours when it is empty (a new database) or a SQLite file carrying
// our application id; one whose layout version is above ours was written by a
// newer version of the program. The check reads raw bytes so that a file we
// refuse is never touched.
dbOpenError SqliteBackend::checkFile(const QString& file) const {
    QFile f(file);
    if (!f.exists())
        return dbOpenError::None;
    if (!f.open(QIODevice::ReadOnly))
        return dbOpenError::Failed;
    if (f.size() == 0)
        return dbOpenError::None;
    const QByteArray header = f.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return dbOpenError::NotOurs;
    const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
    const auto bigEndian = [h](int at) {
        return std::int32_t((std::uint32_t(h[at]) << 24) | (std::uint32_t(h[at + 1]) << 16) |
                            (std::uint32_t(h[at + 2]) << 8) | std::uint32_t(h[at + 3]));
    };
    if (bigEndian(68) != applicationId)
        return dbOpenError::NotOurs;
    if (bigEndian(60) > zelvoDatabase::layoutVersion())
        return dbOpenError::NewerVersion;
    return dbOpenError::None;
}

dbOpenError SqliteBackend::open(const QString& file) {
    close();
    readOnly_ = false;
    if (const dbOpenError refused = checkFile(file); refused != dbOpenError::None) {
        logMessage(file + QStringLiteral(" is not a data file this program can open"));
        return refused;
    }
    // One copy of the program per data file: an advisory lock held while open.
    // (SQLite's own locks are fcntl locks; flock locks do not interact with them.)
    const QByteArray path = QFile::encodeName(file);
    int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        logMessage(QStringLiteral("cannot open ") + file);
        return dbOpenError::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        logMessage(file + QStringLiteral(" is in use by another copy of the program"));
        ::close(fd);
        return dbOpenError::InUse;
    }
    // The file as it is before anything reads or writes it: when the program
    // closed it cleanly in exactly this state and no journal of an unfinished
    // write lies beside it, nothing has changed it since.
    closedFiles_.emplace();
    const std::optional<dbFileStamp> found = dbStampOf(fd);
    const bool unchanged =
        found && closedFiles_->closedCleanlyAs(*found) && !QFileInfo::exists(file + QStringLiteral("-journal"));
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        logMessage(QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        sqlite3_close_v2(db);
        ::close(fd);
        return dbOpenError::Failed;
    }
    db_ = db;
    lockFd_ = fd;
    file_ = file;
    try {
        configure();
        // A damaged file is refused before anything is written to it.
        if (!(unchanged ? passesStartPagesCheck() : passesQuickCheck())) {
            if (found)
                closedFiles_->forget(found->device, found->inode);
            close();
            return dbOpenError::Damaged;
        }
    } catch (const dbException& e) {
        logMessage(QString::fromUtf8(e.what()));
        close();
        return isDamage(e.getErrCode()) ? dbOpenError::Damaged : dbOpenError::Failed;
    }
    pageCheck_ = unchanged ? dbPageCheck::StartPages : dbPageCheck::WholeFile;
    // A file we may only read (write-protected, on a read-only medium) can be
    // used as it is when its layout is current; every write then raises.
    readOnly_ = connectionIsReadOnly();
    return dbOpenError::None;
}

bool SqliteBackend::connectionIsReadOnly() const {
    return db_ && sqlite3_db_readonly(db_, "main") == 1;
}

bool SqliteBackend::finishOpen() {
    if (!writeTransactionWorks() && !reopenForReading())
        return false;
    opened_ = true;
    noteOwnWrite();
    return true;
}

// The tables every start reads (the layout, the identifier sequence and the
// tables marked readAtStart) are checked as the quick check checks the whole
// file; a few small tables, whatever the file's size.
bool SqliteBackend::passesStartPagesCheck() {
    QStringList tables{QStringLiteral("sqlite_master")};
    if (queryInt(QStringLiteral("select count(*) from sqlite_master where type='table' and name='sqlite_sequence'")))
        tables << QStringLiteral("sqlite_sequence");
    for (const auto* t : zelvoDatabase::tables())
        if (t->readAtStart &&
            queryInt(QStringLiteral("select count(*) from sqlite_master where type='table' and name=?"), {t->name}))
            tables << t->name;
    for (const QString& table : std::as_const(tables)) {
        // The table's name is ours, never the user's.
        dbStatement* stmt = prepare(QStringLiteral("pragma quick_check(%1)").arg(table));
        const bool ok = stmt->step() && stmt->columnText(0) == QLatin1String("ok");
        stmt->reset();
        if (!ok) {
            logMessage(file_ + QStringLiteral(" fails the check of ") + table);
            return false;
        }
    }
    return true;
}

// The file's state after a write of this program's: a different state at
// the close means something else wrote it meanwhile.
void SqliteBackend::noteOwnWrite() {
    if (opened_)
        ownState_ = dbStampOf(lockFd_);
}

// Marks the file with a modification time of the fine clock, which the
// kernel's coarser file times never repeat, so that even a write within
// the same tick after the close shows as a change; then records that state.
void SqliteBackend::rememberCleanClose() {
    if (!opened_ || readOnly_ || damageSeen_ || !ownState_ || !closedFiles_)
        return;
    if (dbStampOf(lockFd_) != ownState_)
        return; // written by something else while open
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return;
    const timespec times[2] = {{0, UTIME_OMIT}, now};
    if (::futimens(lockFd_, times) != 0)
        return;
    if (const std::optional<dbFileStamp> left = dbStampOf(lockFd_))
        closedFiles_->remember(*left);
}

// SQLite's quick check reads every page of the file once (without comparing
// indexes to their tables): a page overwritten with garbage fails it. Read
// through a memory map it costs a third of the time it takes through reads
// (some 60 ms of processor time for 100,000 products and 50,000
// quotations); the map is dropped again after it.
bool SqliteBackend::passesQuickCheck() {
    execute(QStringLiteral("pragma mmap_size=1073741824"));
    dbStatement* stmt = prepare(QStringLiteral("pragma quick_check(1)"));
    const bool ok = stmt->step() && stmt->columnText(0) == QLatin1String("ok");
    stmt->reset();
    execute(QStringLiteral("pragma mmap_size=0"));
    if (!ok)
        logMessage(file_ + QStringLiteral(" fails the quick check"));
    return ok;
}

// Whether a write can be committed: the file may be writable while its
// folder is not, and then the journal SQLite writes beside it cannot be made.
// A change to the header page that is rolled back at once finds out without
// changing the file.
bool SqliteBackend::writeTransactionWorks() {
    if (sqlite3_db_readonly(db_, "main") == 1)
        return false;
    if (sqlite3_exec(db_, "begin immediate", nullptr, nullptr, nullptr) != SQLITE_OK)
        return true; // locked for a moment, not read-only: the write itself will tell
    const QByteArray probe = QStringLiteral("pragma user_version=%1").arg(zelvoDatabase::layoutVersion()).toUtf8();
    const int rc = sqlite3_exec(db_, probe.constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
    const int primary = rc & 0xff;
    return !(primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR ||
             primary == SQLITE_PERM);
}

// Opens the file again for reading only, so that every write raises at once.
bool SqliteBackend::reopenForReading() {
    cache_->clear();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(file_);
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    db_ = db;
    configure();
    readOnly_ = true;
    return true;
}

const char* SqliteBackend::connectionSettings() {
    // 32 MB of page cache: a catalogue of 100,000 products stays in memory.
    // What a removal or a change frees inside a page is zeroed (at no extra
    // writes), so a deleted customer or a password moved to the keyring does
    // not linger in the file and in its backups.
    return "pragma journal_mode=DELETE; pragma synchronous=FULL; pragma foreign_keys=OFF; pragma cache_size=-32000;"
           " pragma secure_delete=FAST";
}

void SqliteBackend::configure() {
    sqlite3_extended_result_codes(db_, 1);
    const int rc = sqlite3_exec(db_, connectionSettings(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        raise(rc, QString::fromLatin1(connectionSettings()));
}

// --- the layout: application_id and user_version in the file's header ---

void SqliteBackend::beginLayoutChange() {
    execute(QStringLiteral("begin immediate"));
}

QStringList SqliteBackend::columnsOf(const QString& table) {
    QStringList stored;
    dbStatement* s = prepare(QStringLiteral("select name from pragma_table_info(?)"));
    s->bindText(1, table);
    while (s->step())
        stored << s->columnText(0);
    return stored;
}

void SqliteBackend::createTable(const dbTableDescriptor& t) {
    QStringList cols{QStringLiteral("oid INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const auto& f : t.fields)
        cols << f.name + QLatin1Char(' ') + sqlType(f.kind);
    execute(QStringLiteral("create table %1(%2)").arg(t.name, cols.join(QStringLiteral(", "))));
}

void SqliteBackend::addColumn(const QString& table, const QString& column, dbFieldKind kind) {
    execute(QStringLiteral("alter table %1 add column %2 %3").arg(table, column, sqlType(kind)));
}

// The sequence of an AUTOINCREMENT table starts above 1.
void SqliteBackend::reserveMarkerOids(const QString& table) {
    const std::int64_t seq = queryInt(QStringLiteral("select seq from sqlite_sequence where name=?"), {table});
    if (seq < 1) {
        execute(QStringLiteral("delete from sqlite_sequence where name=?"), {table});
        execute(QStringLiteral("insert into sqlite_sequence(name, seq) values(?, 1)"), {table});
    }
}

bool SqliteBackend::carriesMark() {
    return queryInt(QStringLiteral("pragma application_id")) == applicationId;
}

int SqliteBackend::storedLayoutVersion() {
    return int(queryInt(QStringLiteral("pragma user_version")));
}

void SqliteBackend::storeLayout(int version) {
    if (!carriesMark())
        execute(QStringLiteral("pragma application_id=%1").arg(applicationId));
    if (storedLayoutVersion() != version)
        execute(QStringLiteral("pragma user_version=%1").arg(version));
}

// ---------------------------------------------------------------------------

void SqliteBackend::close() {
    if (db_) {
        endSession();
        cache_->clear();
        if (inTransaction()) {
            sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
            noteOwnWrite();
        }
        const bool closed = sqlite3_close(db_) == SQLITE_OK;
        if (!closed)
            sqlite3_close_v2(db_);
        db_ = nullptr;
        if (closed)
            rememberCleanClose();
    }
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    opened_ = false;
    damageSeen_ = false;
    ownState_.reset();
    pageCheck_ = dbPageCheck::None;
}

void SqliteBackend::raise(int rc, const QString& context) {
    QString message = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    if (!context.isEmpty())
        message += QStringLiteral(" (") + context + QLatin1Char(')');
    logMessage(message);
    if (isDamage(rc) && opened_) {
        // The next open checks every page, and refuses the file.
        damageSeen_ = true;
        if (const std::optional<dbFileStamp> state = dbStampOf(lockFd_))
            closedFiles_->forget(state->device, state->inode);
    }
    throw dbException(rc, message);
}

dbStatement* SqliteBackend::prepare(const QString& sql) {
    if (!db_)
        throw dbException(SQLITE_MISUSE, QStringLiteral("database is not open"));
    auto it = cache_->statements.constFind(sql);
    if (it != cache_->statements.constEnd()) {
        (*it)->reset();
        (*it)->clearBindings();
        return *it;
    }
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare16_v3(db_, sql.utf16(), int(sql.size() * 2), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        raise(rc, sql);
    Statement* s = cache_->owned.emplace_back(std::make_unique<Statement>(*this, stmt)).get();
    cache_->statements.insert(sql, s);
    return s;
}

dbStatement* SqliteBackend::prepareStatic(const QString& sql) {
    auto it = cache_->byAddress.find(&sql);
    if (it != cache_->byAddress.end()) {
        it->second->reset();
        return it->second;
    }
    auto* stmt = static_cast<Statement*>(prepare(sql));
    cache_->byAddress.emplace(&sql, stmt);
    return stmt;
}

void SqliteBackend::execute(const QString& sql, const dbParams& params) {
    dbStatement* stmt = prepare(sql);
    int i = 1;
    for (const auto& p : params)
        stmt->bindText(i++, p.s);
    while (stmt->step()) {
    }
}

// For the backend's own queries, whose parameters are texts (table names).
std::int64_t SqliteBackend::queryInt(const QString& sql, const dbParams& params) {
    dbStatement* stmt = prepare(sql);
    int i = 1;
    for (const auto& p : params)
        stmt->bindText(i++, p.s);
    std::int64_t v = 0;
    if (stmt->step()) {
        v = stmt->columnInt(0);
        stmt->reset();
    }
    return v;
}

bool SqliteBackend::inTransaction() const {
    // SQLite itself ends a transaction on some errors (a full disk, for
    // instance); asking it keeps the implicit transaction honest.
    return db_ && !sqlite3_get_autocommit(db_);
}

oid_t SqliteBackend::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

std::int64_t SqliteBackend::changedRows() const {
    return sqlite3_changes64(db_);
}

void SqliteBackend::begin() {
    if (!db_)
        throw dbException(SQLITE_MISUSE, QStringLiteral("database is not open"));
    endSession();
    execute(QStringLiteral("begin"));
    // Without a session (no memory for it) commitApart keeps its writes in
    // the open transaction instead.
    if (sqlite3session_create(db_, "main", &session_) != SQLITE_OK) {
        session_ = nullptr;
    } else if (sqlite3session_attach(session_, nullptr) != SQLITE_OK) {
        endSession();
    }
}

void SqliteBackend::beginBulk() {
    if (!db_)
        throw dbException(SQLITE_MISUSE, QStringLiteral("database is not open"));
    if (inTransaction()) {
        if (sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE)
            return; // pending writes keep their record
        commit();
    }
    endSession();
    execute(QStringLiteral("begin"));
}

void SqliteBackend::endSession() {
    if (session_) {
        sqlite3session_delete(session_);
        session_ = nullptr;
    }
}

void SqliteBackend::commit() {
    if (!inTransaction())
        return;
    execute(QStringLiteral("commit"));
    noteOwnWrite();
    endSession();
}

void SqliteBackend::rollback() {
    if (!inTransaction())
        return;
    // Statements still stepping would make the roll back fail: reset them all.
    cache_->resetAll();
    execute(QStringLiteral("rollback"));
    noteOwnWrite(); // pages a large transaction wrote early are put back
    endSession();
}

namespace {
// The changes of a session as a changeset; false when it cannot be made.
bool changesetOf(sqlite3_session* session, QByteArray& out) {
    int size = 0;
    void* data = nullptr;
    const int rc = sqlite3session_changeset(session, &size, &data);
    if (rc == SQLITE_OK)
        out = QByteArray(static_cast<const char*>(data), size);
    sqlite3_free(data);
    return rc == SQLITE_OK;
}

// The tables a changeset touches.
QStringList tablesOf(const QByteArray& changes) {
    QStringList tables;
    sqlite3_changeset_iter* it = nullptr;
    if (sqlite3changeset_start(&it, int(changes.size()), const_cast<char*>(changes.constData())) != SQLITE_OK)
        return tables;
    while (sqlite3changeset_next(it) == SQLITE_ROW) {
        const char* table = nullptr;
        int columns = 0, op = 0, indirect = 0;
        if (sqlite3changeset_op(it, &table, &columns, &op, &indirect) == SQLITE_OK) {
            const QString name = QString::fromUtf8(table);
            if (!tables.contains(name))
                tables << name;
        }
    }
    sqlite3changeset_finalize(it);
    return tables;
}

struct TableFilter {
    const QStringList* tables;
    bool inside; // apply the changes of these tables, or of all others
};

int filterTables(void* context, const char* table) {
    const auto* f = static_cast<const TableFilter*>(context);
    return f->tables->contains(QString::fromUtf8(table)) == f->inside ? 1 : 0;
}

// The changes are applied to the state they were recorded on, table by
// table, so no conflict can arise; should one all the same, the row keeps
// what the file holds.
int keepStored(void*, int conflict, sqlite3_changeset_iter*) {
    logMessage(QStringLiteral("a set-aside change conflicts with the stored data (%1) and is dropped").arg(conflict));
    return SQLITE_CHANGESET_OMIT;
}
} // namespace

void SqliteBackend::applyChanges(const QByteArray& changes, const QStringList& tables, bool inside) {
    if (changes.isEmpty())
        return;
    TableFilter filter{&tables, inside};
    const int rc = sqlite3changeset_apply(db_, int(changes.size()), const_cast<char*>(changes.constData()),
                                          &filterTables, &keepStored, &filter);
    if (rc != SQLITE_OK)
        raise(rc, QStringLiteral("applying set-aside changes"));
}

// The writes run first in the open transaction, so that they see what the
// program sees, under a savepoint that undoes them should they fail. The
// tables they touched are then committed as they stand, pending changes of
// those tables included (settings tables, which only their own window
// writes); the pending changes of every other table are set aside before,
// and applied again after, the commit.
void SqliteBackend::commitApart(const std::function<void()>& writes) {
    if (!db_)
        throw dbException(SQLITE_MISUSE, QStringLiteral("database is not open"));
    // Nothing written yet in the open transaction: ending it commits nothing
    // of anyone else's.
    if (sqlite3_txn_state(db_, "main") != SQLITE_TXN_WRITE) {
        commit();
        begin();
        try {
            writes();
            commit();
        } catch (...) {
            rollback();
            throw;
        }
        return;
    }
    sqlite3_session* own = nullptr;
    if (!session_ || sqlite3session_create(db_, "main", &own) != SQLITE_OK ||
        sqlite3session_attach(own, nullptr) != SQLITE_OK) {
        if (own)
            sqlite3session_delete(own);
        // The pending changes cannot be set aside: the writes join them and
        // become durable with the next commit.
        logMessage(QStringLiteral("the pending changes cannot be set aside; the writes stay pending"));
        writes();
        return;
    }
    QByteArray written;
    QByteArray pending;
    execute(QStringLiteral("savepoint apart"));
    try {
        writes();
        if (!changesetOf(own, written) || !changesetOf(session_, pending))
            throw dbException(SQLITE_NOMEM, QStringLiteral("the pending changes cannot be set aside"));
    } catch (...) {
        sqlite3session_delete(own);
        execute(QStringLiteral("rollback to apart"));
        execute(QStringLiteral("release apart"));
        throw;
    }
    sqlite3session_delete(own);
    execute(QStringLiteral("release apart"));

    const QStringList tables = tablesOf(written);
    rollback();
    begin();
    applyChanges(pending, tables, true);
    commit();
    begin();
    applyChanges(pending, tables, false);
}

void SqliteBackend::beginSharedTransaction() {
    commit();
    begin();
    // A read takes the shared lock; it is held until commit().
    queryInt(QStringLiteral("select count(*) from sqlite_master"));
}

void SqliteBackend::releaseCachedPages() {
    if (db_)
        sqlite3_db_release_memory(db_);
}

void SqliteBackend::touchDataFile() {
    if (!db_)
        return;
    const QByteArray path = QFile::encodeName(file_);
    if (::utimensat(AT_FDCWD, path.constData(), nullptr, 0) != 0)
        throw dbException(
            SQLITE_IOERR,
            QStringLiteral("cannot set the time of %1: %2").arg(file_, QString::fromLocal8Bit(std::strerror(errno))));
    noteOwnWrite();
}

namespace {

// Copies every page of source into a file (created or replaced) through
// SQLite's online backup, a slice of pages at a time for the progress.
bool copyDatabase(sqlite3* source, const QString& file, const std::function<void(int)>& progress) {
    sqlite3* target = nullptr;
    const QByteArray path = QFile::encodeName(file);
    bool ok =
        sqlite3_open_v2(path.constData(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        ok = backup != nullptr;
        if (backup) {
            // The caller holds the read lock, so no writer can come between
            // the steps.
            int rc = SQLITE_OK;
            while ((rc = sqlite3_backup_step(backup, progress ? 4096 : -1)) == SQLITE_OK) {
                const int total = sqlite3_backup_pagecount(backup);
                if (total > 0)
                    progress(int(qint64(total - sqlite3_backup_remaining(backup)) * 100 / total));
            }
            ok = rc == SQLITE_DONE;
            ok = sqlite3_backup_finish(backup) == SQLITE_OK && ok;
        }
        if (!ok)
            logMessage(QStringLiteral("cannot copy the data file to ") + QString::fromLocal8Bit(path) +
                       QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(target)));
    }
    ok = sqlite3_close(target) == SQLITE_OK && ok;
    if (ok && progress)
        progress(100);
    return ok;
}

} // namespace

bool SqliteBackend::copyTo(const QString& file) {
    return db_ && copyDatabase(db_, file, {});
}

bool SqliteBackend::copyDataFile(const QString& dataFile, const QString& file,
                                 const std::function<void(int percent)>& progress) {
    sqlite3* source = nullptr;
    const bool ok =
        sqlite3_open_v2(QFile::encodeName(dataFile).constData(), &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        copyDatabase(source, file, progress);
    sqlite3_close(source);
    return ok;
}

bool SqliteBackend::isSoundDataFile(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 100)
        return false;
    const QByteArray header = f.read(100);
    f.close();
    if (!header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return false;
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(file);
    bool sound = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt* stmt = nullptr;
    if (sound)
        sound = sqlite3_prepare_v2(db, "pragma application_id", -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == applicationId;
    sqlite3_finalize(stmt);
    stmt = nullptr;
    // The integrity check reports "ok" as its only row when nothing is wrong.
    if (sound)
        sound = sqlite3_prepare_v2(db, "pragma integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW &&
                qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") == 0 &&
                sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return sound;
}
