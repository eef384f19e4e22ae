// The seam under the data layer: the statements and the connection of one
// database engine (SQLite for a data file, PostgreSQL for a server). The
// cursors, references, item markers and the implicit transaction live above
// it, in zelvoDatabase and the cursor templates, and are the same for both.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

using oid_t = std::int64_t;
enum class dbFieldKind { Int1, Int2, Int4, Real8, Bool, String, Reference, DateTime, ReferenceArray };
struct dbTableDescriptor;

// Where a shared database lives: the contents of a start folder's
// <name>.zelconn, and the password asked of the user (never stored there).
struct dbServerConnection {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    QString sslMode; // empty: libpq's default
};

// One prepared statement of a backend, kept in its cache for the life of the
// connection. Parameters are numbered from 1, result columns from 0; what a
// column read returns stays valid until the statement moves to the next row.
class dbStatement {
public:
    virtual ~dbStatement() = default;
    virtual int parameterCount() const = 0;
    virtual void clearBindings() = 0;
    virtual void bindInt(int index, std::int64_t value) = 0;
    virtual void bindNull(int index) = 0;
    virtual void bindReal(int index, double value) = 0;
    // The text must stay alive until the statement has run.
    virtual void bindText(int index, const QString& value) = 0;
    virtual void bindOids(int index, const std::vector<oid_t>& oids) = 0;
    // Runs the statement (the first time) and moves to the next result row:
    // true for a row, false when there are no more (the statement is then
    // reset). An error resets it and raises dbException.
    virtual bool step() = 0;
    // Ends a run early, so that no read stays open behind the caller.
    virtual void reset() = 0;
    virtual std::int64_t columnInt(int column) const = 0;
    virtual double columnReal(int column) const = 0;
    virtual bool columnIsNull(int column) const = 0;
    virtual QString columnText(int column) const = 0;
    virtual std::string_view columnUtf8(int column) const = 0;
    virtual std::vector<oid_t> columnOids(int column) const = 0;
};

// What the seats of one database take turns at (dbBackend::lockAmongSeats).
enum class dbSeatLock { QuotationNumbers = 1, AutomaticBackup = 2 };

// One connection to one database. zelvoDatabase owns one while open.
class dbBackend {
public:
    virtual ~dbBackend() = default;

    // Statements, cached by their text; the static variant by the address of
    // a text that lives as long as the program.
    virtual dbStatement* prepare(const QString& sql) = 0;
    virtual dbStatement* prepareStatic(const QString& sql) = 0;

    virtual bool inTransaction() const = 0;
    virtual void begin() = 0;
    // See zelvoDatabase::beginBulkIfNeeded; a backend that keeps no record
    // of a transaction's changes begins as ever.
    virtual void beginBulk() {
        if (!inTransaction())
            begin();
    }
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // See zelvoDatabase::commitApart.
    virtual void commitApart(const std::function<void()>& writes) = 0;
    virtual oid_t lastInsertId() const = 0;
    // The number of rows the last insert, update or delete changed.
    virtual std::int64_t changedRows() const = 0;
    // Makes the seats that do `what` wait for each other until the open
    // transaction ends, so that each finds what the others stored (the
    // quotation numbers, the automatic backup's day and archive number).
    // One seat per data file needs no lock.
    virtual void lockAmongSeats(dbSeatLock what) { (void)what; }
    // The clause that ends a select which keeps the rows it reads from being
    // removed by other seats until the transaction ends (" for share"); none
    // where one seat writes at a time.
    virtual QString sharedRowLock() const { return QString(); }
    virtual void releaseCachedPages() {}
    [[noreturn]] virtual void raise(int code, const QString& context) = 0;

    // --- the layout, for the open's one layout transaction ---
    // Begins the transaction in which the layout is brought up to date; only
    // one connection at a time may be in it.
    virtual void beginLayoutChange() = 0;
    // The stored columns of a table; empty when the table does not exist.
    virtual QStringList columnsOf(const QString& table) = 0;
    virtual void createTable(const dbTableDescriptor& table) = 0;
    virtual void addColumn(const QString& table, const QString& column, dbFieldKind kind) = 0;
    // Keeps the identifiers 0 and 1 of a table free: in item arrays they are
    // the blank-line and page-break markers.
    virtual void reserveMarkerOids(const QString& table) = 0;
    // Whether the database carries this program's mark, and the layout
    // version stored with it (0 for a new database).
    virtual bool carriesMark() = 0;
    virtual int storedLayoutVersion() = 0;
    // Marks the database as this program's, at the given layout version.
    virtual void storeLayout(int version) = 0;
};
