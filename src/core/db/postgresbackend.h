// A database on a PostgreSQL server, shared by the seats of an office,
// reached through libpq. The program's SQL ("?" parameters, LIKE with an
// escape, inserts that yield the new identifier) is turned into the
// server's here, once per statement.
#pragma once

#include "core/db/backend.h"
#include "core/db/database.h"

#include <memory>

struct pg_conn;
struct pg_result;

class PostgresBackend final : public dbBackend {
public:
    PostgresBackend();
    ~PostgresBackend() override;
    PostgresBackend(const PostgresBackend&) = delete;
    PostgresBackend& operator=(const PostgresBackend&) = delete;

    // Connects, and refuses a database that holds tables but not this
    // program's mark, or that a newer version of the program laid out.
    dbOpenError open(const dbServerConnection& connection);
    void close();
    const dbServerConnection& connection() const { return connection_; }
    // The connections other than this backend's own that are open to its
    // database: the other seats (and any other client) at work on it.
    int otherSessions();

    // A connection to the server with the program's settings (UTF-8, a
    // connect timeout, the server's notices silenced); the caller looks at
    // its status and finishes it.
    static pg_conn* connectTo(const dbServerConnection& connection);

    dbStatement* prepare(const QString& sql) override;
    dbStatement* prepareStatic(const QString& sql) override;
    bool inTransaction() const override;
    void begin() override;
    void commit() override;
    void rollback() override;
    void commitApart(const std::function<void()>& writes) override;
    oid_t lastInsertId() const override { return lastInsertId_; }
    std::int64_t changedRows() const override { return changedRows_; }
    void lockAmongSeats(dbSeatLock what) override;
    QString sharedRowLock() const override { return QStringLiteral(" for share"); }
    [[noreturn]] void raise(int code, const QString& context) override;

    void beginLayoutChange() override;
    QStringList columnsOf(const QString& table) override;
    void createTable(const dbTableDescriptor& table) override;
    void addColumn(const QString& table, const QString& column, dbFieldKind kind) override;
    void reserveMarkerOids(const QString& table) override;
    bool carriesMark() override;
    int storedLayoutVersion() override;
    void storeLayout(int version) override;

    // The program's SQL as the server's: "?" becomes $1, $2, ..., LIKE
    // becomes ILIKE (SQLite's LIKE ignores the case of Latin letters), and
    // an insert returns the identifier it chose. Texts in quotes are left
    // as they are.
    static QString translate(const QString& sql, int* parameterCount = nullptr);
    // The settings of every connection of the program, as SQL; a
    // benchmark's hand-written side applies the same.
    static const char* sessionSettings();

private:
    class Statement;
    friend class Statement;
    void run(const char* sql);
    // The server's own transaction is open (begun and not yet ended).
    bool serverInTransaction() const;
    // Sends the begin that begin() left pending, if any.
    void beginOnServer();
    [[noreturn]] void raiseResult(pg_result* result, const QString& context);
    void noteWrite() { wrote_ = true; }
    void setLastInsertId(oid_t oid) { lastInsertId_ = oid; }
    void setChangedRows(std::int64_t rows) { changedRows_ = rows; }

    dbServerConnection connection_;
    pg_conn* conn_ = nullptr;
    struct Cache;
    std::unique_ptr<Cache> cache_;
    // The second connection of commitApart, opened when first needed, and
    // its statements.
    pg_conn* apartConn_ = nullptr;
    std::unique_ptr<Cache> apartCache_;
    oid_t lastInsertId_ = 0;
    std::int64_t changedRows_ = 0;
    bool wrote_ = false; // the open transaction has written
    // The program's transaction is open but the server's is not begun yet:
    // it begins at the first statement that writes or locks, so a seat that
    // only reads holds nothing on the server while its windows wait for
    // the user.
    bool beginPending_ = false;
};
