// The data store: one SQLite file behind the program's own small database API
// (database object, typed cursors, references, date-times, exceptions).
#pragma once

#include "core/db/backend.h"
#include "core/db/closedfiles.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class SqliteBackend;
class PostgresBackend;
struct dbServerConnection;

// The code of a dbException raised by a cursor misuse rather than by SQLite:
// no current record, update or remove on a read-only cursor, a removed record
// reached through dbCursor. Every other code is an SQLite result code
// (SQLITE_CORRUPT and so on).
constexpr int dbCursorMisuse = 0;
// The code of the refusal of an update or removal whose record another seat
// changed or removed since it was read; nothing of the transaction is kept.
constexpr int dbRecordChanged = -1;

// Raised by every database error that ends the action in progress.
class dbException : public std::exception {
public:
    explicit dbException(int code = dbCursorMisuse, const QString& message = QString(), int argument = 0);
    int getErrCode() const { return code_; }
    const QString& getMessage() const { return message_; }
    int getArgument() const { return argument_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int code_;
    QString message_;
    int argument_;
    std::string what_;
};

// A reference to a record of table T; object identifier 0 is the null
// reference. In item arrays oid 1 is the page-break marker.
template <class T> class dbReference {
public:
    constexpr dbReference() = default;
    constexpr explicit dbReference(oid_t oid) : oid_(oid) {}
    constexpr oid_t getOid() const { return oid_; }
    constexpr bool isNull() const { return oid_ == 0; }
    friend constexpr bool operator==(dbReference a, dbReference b) { return a.oid_ == b.oid_; }

private:
    oid_t oid_ = 0;
};

template <class T> using dbArray = std::vector<T>;

// Seconds since 1970-01-01 00:00 UTC, shown in local time; -1 is unset.
class dbDateTime {
public:
    std::int64_t stamp = -1;

    constexpr dbDateTime() = default;
    constexpr explicit dbDateTime(std::int64_t s) : stamp(s) {}
    static dbDateTime fromDateTime(const QDateTime& dt);
    static dbDateTime current(); // the clock seam's now
    bool isValid() const { return stamp != -1; }
    QDateTime toDateTime() const; // local time
    // The local calendar day, as toDateTime().date() gives it, found through
    // the C library, which reads the time zone once: Qt's local conversions
    // look at the zone file every time, which is slow for a list of
    // thousands of dates.
    QDate localDate() const;
    int year() const;
    int month() const;     // 1..12
    int day() const;       // 1..31
    int dayOfYear() const; // 1..366
    int dayOfWeek() const; // 1 = Monday .. 7 = Sunday
    int hour() const;
    int minute() const;
    int second() const;
    friend constexpr bool operator==(dbDateTime a, dbDateTime b) { return a.stamp == b.stamp; }
};

// ---------------------------------------------------------------------------
// Table descriptors: each record struct lists its fields, in declared order,
// once; the layer derives the SQL table, its statements and the copying of
// records from it.

class dbFieldAccess {
public:
    virtual ~dbFieldAccess() = default;
    virtual void bind(const void* record, dbStatement& stmt, int index) const = 0;
    virtual void read(void* record, const dbStatement& stmt, int column) const = 0;
    // The value of an integer field, and setting it: for the row version.
    virtual std::int64_t integer(const void* record) const = 0;
    virtual void setInteger(void* record, std::int64_t value) const = 0;
};

// The field that counts the changes of a record: every update through a
// cursor adds one to it, and an update or removal finds its record only
// while the count is still the one the record was read with. A record that
// another seat changed or removed since is refused (dbRecordChanged).
inline constexpr const char* dbRowVersionField = "rowVersion";

struct dbFieldDescriptor {
    QString name;
    dbFieldKind kind;
    QString referencedTable; // for references and reference arrays
    std::shared_ptr<const dbFieldAccess> access;
};

struct dbTableDescriptor {
    QString name;
    std::vector<dbFieldDescriptor> fields;
    bool reservesMarkerOids = false; // oids 0 and 1 are item-array markers, never records
    // Read by every start-up: its pages are checked at each open, also when
    // the rest of the file is known to be unchanged since a clean close.
    bool readAtStart = false;
};

template <class T> struct dbTable; // specialised per record type: static const dbTableDescriptor& descriptor()

namespace dbdetail {
template <class R, class M> struct MemberField final : dbFieldAccess {
    explicit MemberField(M R::*m) : member(m) {}
    M R::*member;
    void bind(const void* record, dbStatement& stmt, int index) const override {
        const M& v = static_cast<const R*>(record)->*member;
        if constexpr (std::is_same_v<M, QString>) {
            stmt.bindText(index, v);
        } else if constexpr (std::is_same_v<M, double>) {
            stmt.bindReal(index, v);
        } else if constexpr (std::is_same_v<M, dbDateTime>) {
            stmt.bindInt(index, v.stamp);
        } else if constexpr (std::is_integral_v<M>) {
            stmt.bindInt(index, static_cast<std::int64_t>(v));
        } else if constexpr (requires { v.getOid(); }) {
            if (v.isNull())
                stmt.bindNull(index);
            else
                stmt.bindInt(index, v.getOid());
        } else {
            std::vector<oid_t> oids;
            oids.reserve(v.size());
            for (const auto& r : v)
                oids.push_back(r.getOid());
            stmt.bindOids(index, oids);
        }
    }
    void read(void* record, const dbStatement& stmt, int column) const override {
        M& v = static_cast<R*>(record)->*member;
        if constexpr (std::is_same_v<M, QString>) {
            v = stmt.columnText(column);
        } else if constexpr (std::is_same_v<M, double>) {
            v = stmt.columnReal(column);
        } else if constexpr (std::is_same_v<M, dbDateTime>) {
            v.stamp = stmt.columnInt(column);
        } else if constexpr (std::is_same_v<M, bool>) {
            v = stmt.columnInt(column) != 0;
        } else if constexpr (std::is_integral_v<M>) {
            v = static_cast<M>(stmt.columnInt(column));
        } else if constexpr (requires { v.getOid(); }) {
            v = M(stmt.columnInt(column));
        } else {
            const std::vector<oid_t> oids = stmt.columnOids(column);
            v.clear();
            v.reserve(oids.size());
            for (oid_t o : oids)
                v.emplace_back(o);
        }
    }
    std::int64_t integer(const void* record) const override {
        if constexpr (std::is_integral_v<M>)
            return static_cast<std::int64_t>(static_cast<const R*>(record)->*member);
        else
            return 0;
    }
    void setInteger(void* record, std::int64_t value) const override {
        if constexpr (std::is_integral_v<M>)
            static_cast<R*>(record)->*member = static_cast<M>(value);
    }
};

template <class M> constexpr dbFieldKind kindOf() {
    // Prices and amounts keep their cents at any size: a single-precision
    // field would lose them above 131,072.
    static_assert(!std::is_same_v<M, float>, "real fields are double");
    if constexpr (std::is_same_v<M, QString>)
        return dbFieldKind::String;
    else if constexpr (std::is_same_v<M, double>)
        return dbFieldKind::Real8;
    else if constexpr (std::is_same_v<M, bool>)
        return dbFieldKind::Bool;
    else if constexpr (std::is_same_v<M, std::int8_t>)
        return dbFieldKind::Int1;
    else if constexpr (std::is_same_v<M, std::int16_t>)
        return dbFieldKind::Int2;
    else if constexpr (std::is_same_v<M, std::int32_t>)
        return dbFieldKind::Int4;
    else if constexpr (std::is_same_v<M, dbDateTime>)
        return dbFieldKind::DateTime;
    else if constexpr (requires(M m) { m.getOid(); })
        return dbFieldKind::Reference;
    else
        return dbFieldKind::ReferenceArray;
}
} // namespace dbdetail

// One field of a descriptor: dbField("name", &Product::name).
template <class R, class M>
dbFieldDescriptor dbField(const char* name, M R::*member, const char* referencedTable = "") {
    return dbFieldDescriptor{QString::fromLatin1(name), dbdetail::kindOf<M>(), QString::fromLatin1(referencedTable),
                             std::make_shared<dbdetail::MemberField<R, M>>(member)};
}

// ---------------------------------------------------------------------------
// Query parameters: bound in order to the "?" of a condition.

struct dbParam {
    enum Kind { Null, Int, Real, Text } kind = Null;
    std::int64_t i = 0;
    double d = 0;
    QString s;
    dbParam() = default;
    dbParam(int v) : kind(Int), i(v) {}
    dbParam(std::int64_t v) : kind(Int), i(v) {}
    dbParam(double v) : kind(Real), d(v) {}
    dbParam(const QString& v) : kind(Text), s(v) {}
    dbParam(const char* v) : kind(Text), s(QString::fromUtf8(v)) {}
    dbParam(dbDateTime v) : kind(Int), i(v.stamp) {}
    template <class T> dbParam(dbReference<T> r) : kind(r.isNull() ? Null : Int), i(r.getOid()) {}
};
using dbParams = std::vector<dbParam>;

// "%text%" for "name like ? escape '\'": the user's text matches literally,
// "%" and "_" included.
QString dbLikeContains(const QString& text);
// The condition that goes with dbLikeContains, for a column: "name like ? escape '\'".
QString dbLikeCondition(const QString& column);

// ---------------------------------------------------------------------------

// Why an open refused the data file.
enum class dbOpenError {
    None,
    NotOurs,      // not a data file of this program
    InUse,        // another copy of the program holds it
    Unreachable,  // the server cannot be reached
    LoginRefused, // the server refuses the user or the password
    NewerVersion, // written by a newer version of the program
    Damaged,      // its pages fail SQLite's check
    Failed,       // any other failure (a missing folder, a layout change on a read-only file)
};

// How much of the file the open read to know it is whole.
enum class dbPageCheck {
    None,       // not opened
    StartPages, // unchanged since the program closed it cleanly: only the pages every start reads
    WholeFile,  // every page (a new file, a crash, a change by anything else, no record)
};

// The one database of the program. Owns the SQLite connection, the implicit
// transaction, the statement cache, and the start folder and database name.
// One result row of a query, read by column number; what it reads stays
// valid until the query moves to the next row.
class dbRow {
public:
    explicit dbRow(const dbStatement& stmt) : stmt_(stmt) {}
    std::int64_t integer(int column) const { return stmt_.columnInt(column); }
    double real(int column) const { return stmt_.columnReal(column); }
    bool isNull(int column) const { return stmt_.columnIsNull(column); }
    QString text(int column) const { return stmt_.columnText(column); }
    // The text as UTF-8 bytes, without making a QString: for filling large
    // lists.
    std::string_view utf8(int column) const { return stmt_.columnUtf8(column); }
    std::vector<oid_t> oids(int column) const { return stmt_.columnOids(column); } // a reference array

private:
    const dbStatement& stmt_;
};

class zelvoDatabase {
public:
    zelvoDatabase();
    ~zelvoDatabase();
    zelvoDatabase(const zelvoDatabase&) = delete;
    zelvoDatabase& operator=(const zelvoDatabase&) = delete;

    QString databaseName; // base name of the data file, without ".zel"

    // Opens (or creates) the data file. Returns false, leaving the file as it
    // was, when it is not a database of ours, was written by a newer version,
    // is damaged, or another copy of the program holds it; openError() says
    // which. A file that cannot be written (write-protected, or in a folder
    // where its journal cannot be made) opens for reading: isReadOnly() is
    // true and every write raises dbException.
    // Damage is looked for in every page, unless the file is exactly as the
    // program left it at a clean close (see dbClosedFiles): then only in the
    // pages every start reads, so the open takes the same time at any size.
    bool open(const QString& name, const QString& file);
    // Opens (or creates the tables of) a database on a PostgreSQL server,
    // shared by several seats. Returns false when the server cannot be
    // reached, refuses the login, holds a database that is not ours or one
    // written by a newer version; openError() says which.
    bool openServer(const QString& name, const dbServerConnection& connection);
    dbOpenError openError() const { return openError_; }
    dbPageCheck lastPageCheck() const;
    bool isOpen() const { return backend_ != nullptr; }
    bool isServer() const { return backend_ != nullptr && sqlite_ == nullptr; }
    bool isReadOnly() const;
    QString fileName() const; // the data file; empty on a server
    // Where the data is, to tell two databases apart: the data file, or
    // "postgresql://user@host:port/database" for a server.
    QString location() const;
    // The key of this seat's own settings (column widths, paper, mail
    // setup): empty for a data file, which one seat uses at a time; on a
    // server the user's login name on this computer. setSeat() names
    // another (several people sharing one login, tests).
    const QString& seat() const { return seat_; }
    void setSeat(const QString& seat) { seat_ = seat; }
    // On a server: where the database is, with the password it was opened
    // with. Empty on a data file.
    dbServerConnection serverConnection() const;
    // On a server: how many connections besides this program's own are open
    // to the database (other seats at work). 0 on a data file, which only
    // one copy of the program may open.
    int otherSessions();
    // Rolls back whatever is pending, then closes. A file that opened whole,
    // that only this program wrote since and in which no damage showed is
    // recorded as closed cleanly (the destructor does the same).
    void close();

    void commit();
    void rollback();
    // Runs writes and commits the tables they touch, while the changes
    // pending in every other table stay pending, neither committed nor lost
    // (set aside, and applied again after the commit, with the same
    // identifiers). The writes see what the program sees. For the settings
    // a window keeps apart from the records its opener is still editing. A
    // failure of the writes undoes them, leaves the pending changes as they
    // were and raises.
    void commitApart(const std::function<void()>& writes);
    // Commits, then holds a read transaction so that the data file is stable
    // and complete on disk while it is copied; commit() ends it.
    void beginSharedTransaction();
    bool inTransaction() const;

    // Sets the data file's last-write time to now.
    void touchDataFile();

    // Writes a copy of the open data file into file (created or replaced)
    // through SQLite's online backup, so the copy is whole even while the
    // program works on the data. False when it cannot be written.
    bool copyTo(const QString& file);
    // The same for a data file read through a connection of its own, so that
    // any thread may copy it. The copy is consistent while the program holds
    // a read transaction (beginSharedTransaction) on the file. progress, when
    // given, receives the percent done.
    static bool copyDataFile(const QString& dataFile, const QString& file,
                             const std::function<void(int percent)>& progress = {});
    // Whether file is a whole data file of ours: our header, and SQLite's
    // integrity check passes. Only reads the file.
    static bool isSoundDataFile(const QString& file);

    // Layout version steps, run in order when the open finds a file of an
    // earlier version, inside the open's one layout transaction and after
    // the declared tables and columns exist. The highest step is the
    // program's layout version; a file above it is refused as newer.
    static void registerVersionStep(int version, void (*step)(zelvoDatabase&));
    static int layoutVersion();
    // For the version steps: whether a stored table has a column, and
    // adding one with its zero value.
    bool hasColumn(const QString& table, const QString& column);
    void addColumn(const QString& table, const QString& column, dbFieldKind kind);

    // --- for the cursors and the query helpers of the subsystems ---
    dbBackend& backend();                     // raises when not open
    dbStatement* prepare(const QString& sql); // cached; reset before it is returned
    // The same for a text that lives as long as the program (the table SQL):
    // found by its address, which spares hashing it on every record.
    dbStatement* prepareStatic(const QString& sql);
    void bindParams(dbStatement* stmt, const dbParams& params, int first = 1);
    bool step(dbStatement* stmt) { return stmt->step(); } // true: a row; false: done; throws on error
    void execute(const QString& sql, const dbParams& params = {});
    std::int64_t queryInt(const QString& sql, const dbParams& params = {}); // first column of first row, 0 if none
    // Runs a query and hands each result row to onRow, in order.
    void forEachRow(const QString& sql, const dbParams& params, const std::function<void(const dbRow&)>& onRow);
    void beginIfNeeded();
    // The same for a long run of writes that one action makes and commits
    // at its end (an import): the transaction it begins keeps no record of
    // its changes for commitApart, a record that grows with every row
    // written; a commitApart meanwhile keeps its writes in the transaction.
    // An open transaction that has written nothing is ended first; one with
    // writes is joined as it is.
    void beginBulkIfNeeded();
    oid_t lastInsertId() const;
    // After an update or removal that finds its record only at the version
    // read: when it found none, rolls the transaction back and raises
    // dbRecordChanged.
    void requireChangedRow();
    // Rolls the transaction back and raises dbRecordChanged: the record an
    // update or removal was meant for is not as it was read.
    [[noreturn]] void raiseRecordChanged();
    // See dbBackend::lockAmongSeats; begins the transaction if needed.
    void lockAmongSeats(dbSeatLock what);
    [[noreturn]] void raise(int rc, const QString& context = QString());
    // Drops the cached pages of the data file that no statement uses.
    void releaseCachedPages();

    // The settings of every connection of the program (journal, syncing,
    // page cache) as SQL; a benchmark's hand-written side applies the same.
    static const char* connectionSettings();

    static void registerTable(const dbTableDescriptor& descriptor);
    static const std::vector<const dbTableDescriptor*>& tables();

private:
    bool finishOpen(const std::function<bool()>& finish);
    void evolveSchema();
    bool layoutIsCurrent();
    void evolveTable(const dbTableDescriptor& t);

    std::unique_ptr<dbBackend> backend_;
    SqliteBackend* sqlite_ = nullptr; // the backend, when it is a data file
    QString location_;
    QString seat_;
    PostgresBackend* postgres_ = nullptr; // the backend, when it is a server
    dbOpenError openError_ = dbOpenError::None;
};

extern zelvoDatabase mainDatabase;

// SQL texts of a table, derived from its descriptor once.
// With a row version field, the update sets every other field, counts the
// change and finds its record only at the version read:
// "update T set name=?,rowVersion=rowVersion+1 where oid=? and rowVersion=?",
// and the removal likewise: "delete from T where oid=? and rowVersion=?".
struct dbTableSql {
    QString columns;      // "oid,name,position"
    QString insert;       // "insert into T(name,position) values(?,?)"
    QString update;       // "update T set name=?,position=? where oid=?"
    QString remove;       // "delete from T where oid=?"
    QString selectPrefix; // "select oid,name,position from T"
    QString selectById;   // selectPrefix + " where oid=?"
    int rowVersion = -1;  // the index of the row version field; -1: none
    static const dbTableSql& of(const dbTableDescriptor& t);
};

template <class T> dbReference<T> insert(const T& record, zelvoDatabase& db = mainDatabase) {
    const dbTableDescriptor& t = dbTable<T>::descriptor();
    const dbTableSql& sql = dbTableSql::of(t);
    db.beginIfNeeded();
    dbStatement* stmt = db.prepareStatic(sql.insert);
    int i = 1;
    for (const auto& f : t.fields)
        f.access->bind(&record, *stmt, i++);
    db.step(stmt);
    return dbReference<T>(db.lastInsertId());
}

enum dbCursorType { dbCursorViewOnly, dbCursorForUpdate };

// A typed cursor. A select materialises the whole selection (identifiers and
// records) in the chosen order; moving copies the record into `record`.
template <class T> class dbCursorBase {
public:
    explicit dbCursorBase(dbCursorType type = dbCursorViewOnly, zelvoDatabase& db = mainDatabase)
        : db_(db), type_(type) {}

    T record{};
    int selectionIndex = 0;

    // All records in storage order.
    int select() { return run(QString(), {}); }
    // A condition and/or ordering in SQL with "?" parameters:
    // "name=?", "order by position", "category=? order by position desc".
    int select(const QString& condition, const dbParams& params = {}) { return run(condition, params); }

    int getNumberOfRecords() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    bool hasCurrent() const { return current_ >= 0 && current_ < int(rows_.size()); }

    T* get() {
        requireCurrent();
        return &record;
    }
    T* operator->() { return get(); }
    dbReference<T> currentId() const {
        if (!hasCurrent())
            throw dbException(dbCursorMisuse);
        return dbReference<T>(rows_[current_].first);
    }

    T* next() {
        if (current_ + 1 >= int(rows_.size())) {
            return nullptr;
        }
        ++current_;
        ++selectionIndex;
        record = rows_[current_].second;
        return &record;
    }
    T* prev() {
        if (current_ <= 0)
            return nullptr;
        --current_;
        --selectionIndex;
        record = rows_[current_].second;
        return &record;
    }
    T* first() { return moveToIndex(0) ? &record : nullptr; }
    T* last() { return moveToIndex(int(rows_.size()) - 1) ? &record : nullptr; }

    // Makes the n-th (0-based) record of the last selection current.
    bool moveToIndex(int n) {
        if (n < 0 || n >= int(rows_.size()))
            return false;
        current_ = n;
        selectionIndex = n;
        record = rows_[n].second;
        return true;
    }

    // Stores `record` in place of the current record. With a row version,
    // the record's version is the one it was read with: a record changed or
    // removed by another seat since is refused (dbRecordChanged, the
    // transaction rolled back); stored, it carries the next version.
    void update() {
        requireCurrent();
        if (type_ != dbCursorForUpdate)
            throw dbException(dbCursorMisuse);
        const dbTableDescriptor& t = dbTable<T>::descriptor();
        const dbTableSql& sql = dbTableSql::of(t);
        db_.beginIfNeeded();
        dbStatement* stmt = db_.prepareStatic(sql.update);
        int i = 1;
        for (int k = 0; k < int(t.fields.size()); ++k)
            if (k != sql.rowVersion)
                t.fields[std::size_t(k)].access->bind(&record, *stmt, i++);
        stmt->bindInt(i++, rows_[current_].first);
        const dbFieldAccess* version =
            sql.rowVersion >= 0 ? t.fields[std::size_t(sql.rowVersion)].access.get() : nullptr;
        if (version)
            version->bind(&record, *stmt, i);
        db_.step(stmt);
        if (version) {
            db_.requireChangedRow();
            version->setInteger(&record, version->integer(&record) + 1);
        }
        rows_[current_].second = record;
    }

    // Removes the current record; the next record (if any) becomes current.
    // With a row version, the version of `record` must still be the stored
    // one, as for update().
    void remove() {
        requireCurrent();
        if (type_ != dbCursorForUpdate)
            throw dbException(dbCursorMisuse);
        const dbTableDescriptor& t = dbTable<T>::descriptor();
        const dbTableSql& sql = dbTableSql::of(t);
        db_.beginIfNeeded();
        dbStatement* stmt = db_.prepareStatic(sql.remove);
        stmt->bindInt(1, rows_[current_].first);
        if (sql.rowVersion >= 0)
            t.fields[std::size_t(sql.rowVersion)].access->bind(&record, *stmt, 2);
        db_.step(stmt);
        if (sql.rowVersion >= 0)
            db_.requireChangedRow();
        rows_.erase(rows_.begin() + current_);
        if (hasCurrent())
            record = rows_[current_].second;
    }

    // Removes every selected record.
    void removeAllSelected() {
        if (type_ != dbCursorForUpdate)
            throw dbException(dbCursorMisuse);
        while (!rows_.empty()) {
            current_ = 0;
            record = rows_[0].second;
            remove();
        }
    }

protected:
    // Loads the referenced record; false when it does not exist.
    bool loadReference(oid_t oid) {
        rows_.clear();
        current_ = -1;
        selectionIndex = 0;
        if (oid == 0)
            return false;
        const dbTableDescriptor& t = dbTable<T>::descriptor();
        db_.beginIfNeeded();
        dbStatement* stmt = db_.prepareStatic(dbTableSql::of(t).selectById);
        stmt->bindInt(1, oid);
        if (!db_.step(stmt))
            return false;
        rows_.emplace_back(oid, readRow(t, stmt));
        stmt->reset(); // no read stays open behind the cursor
        current_ = 0;
        record = rows_[0].second;
        return true;
    }

private:
    void requireCurrent() const {
        if (!hasCurrent())
            throw dbException(dbCursorMisuse);
    }
    static T readRow(const dbTableDescriptor& t, dbStatement* stmt) {
        T r{};
        int c = 1;
        for (const auto& f : t.fields)
            f.access->read(&r, *stmt, c++);
        return r;
    }
    int run(const QString& condition, const dbParams& params) {
        const dbTableDescriptor& t = dbTable<T>::descriptor();
        QString sql = dbTableSql::of(t).selectPrefix;
        const QString c = condition.trimmed();
        if (c.isEmpty())
            sql += QStringLiteral(" order by oid");
        else if (c.startsWith(QLatin1String("order by"), Qt::CaseInsensitive))
            sql += QLatin1Char(' ') + c;
        else
            sql += QStringLiteral(" where ") + c;
        db_.beginIfNeeded();
        dbStatement* stmt = db_.prepare(sql);
        db_.bindParams(stmt, params);
        rows_.clear();
        while (db_.step(stmt))
            rows_.emplace_back(stmt->columnInt(0), readRow(t, stmt));
        selectionIndex = 0;
        current_ = rows_.empty() ? -1 : 0;
        record = rows_.empty() ? T{} : rows_[0].second;
        return int(rows_.size());
    }

    zelvoDatabase& db_;
    dbCursorType type_;
    std::vector<std::pair<oid_t, T>> rows_;
    int current_ = -1;
};

// The library's plain cursor: going to a removed record raises dbException.
template <class T> class dbCursor : public dbCursorBase<T> {
public:
    using dbCursorBase<T>::dbCursorBase;
    T* at(dbReference<T> ref) {
        if (!this->loadReference(ref.getOid()))
            throw dbException(dbCursorMisuse);
        return &this->record;
    }
};

// The program's cursor: going to a removed (or null) record yields nothing.
template <class T> class zelvoCursor : public dbCursorBase<T> {
public:
    using dbCursorBase<T>::dbCursorBase;
    T* at(dbReference<T> ref) { return this->loadReference(ref.getOid()) ? &this->record : nullptr; }
};

// Stores `record` in place of the record `ref`; a removed record raises
// dbException.
template <class T> void updateRecord(dbReference<T> ref, const T& record, zelvoDatabase& db = mainDatabase) {
    dbCursor<T> cursor(dbCursorForUpdate, db);
    *cursor.at(ref) = record;
    cursor.update();
}

// The number of records of table T.
template <class T> int countRecords(zelvoDatabase& db = mainDatabase) {
    dbCursor<T> cursor(dbCursorViewOnly, db);
    return cursor.select();
}
