// The data file of one seat: a SQLite file that one copy of the program
// holds at a time, checked for damage at open, copied for backups while in
// use.
#pragma once

#include "core/db/backend.h"
#include "core/db/closedfiles.h"
#include "core/db/database.h"

#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_session;

class SqliteBackend final : public dbBackend {
public:
    SqliteBackend();
    ~SqliteBackend() override;
    SqliteBackend(const SqliteBackend&) = delete;
    SqliteBackend& operator=(const SqliteBackend&) = delete;

    // The first half of an open: the file's header, the lock against a
    // second copy of the program, the connection and the check for damage.
    dbOpenError open(const QString& file);
    // The second half, after the layout is current: finds out whether writes
    // work, and reopens for reading when they cannot.
    bool finishOpen();
    void close();

    bool isReadOnly() const { return readOnly_; }
    dbPageCheck pageCheck() const { return pageCheck_; }
    QString fileName() const { return file_; }

    dbStatement* prepare(const QString& sql) override;
    dbStatement* prepareStatic(const QString& sql) override;
    bool inTransaction() const override;
    void begin() override;
    void beginBulk() override;
    void commit() override;
    void rollback() override;
    void commitApart(const std::function<void()>& writes) override;
    oid_t lastInsertId() const override;
    std::int64_t changedRows() const override;
    void releaseCachedPages() override;
    [[noreturn]] void raise(int code, const QString& context) override;

    void beginLayoutChange() override;
    QStringList columnsOf(const QString& table) override;
    void createTable(const dbTableDescriptor& table) override;
    void addColumn(const QString& table, const QString& column, dbFieldKind kind) override;
    void reserveMarkerOids(const QString& table) override;
    bool carriesMark() override;
    int storedLayoutVersion() override;
    void storeLayout(int version) override;
    bool connectionIsReadOnly() const;

    void beginSharedTransaction();
    void touchDataFile();
    bool copyTo(const QString& file);
    static bool copyDataFile(const QString& dataFile, const QString& file,
                             const std::function<void(int percent)>& progress);
    static bool isSoundDataFile(const QString& file);
    static const char* connectionSettings();

private:
    class Statement;
    dbOpenError checkFile(const QString& file) const;
    bool passesQuickCheck();
    bool passesStartPagesCheck();
    void noteOwnWrite();
    void rememberCleanClose();
    bool writeTransactionWorks();
    bool reopenForReading();
    void configure();
    void execute(const QString& sql, const dbParams& params = {});
    std::int64_t queryInt(const QString& sql, const dbParams& params = {});
    void endSession();
    void applyChanges(const QByteArray& changes, const QStringList& tables, bool inside);

    sqlite3* db_ = nullptr;
    int lockFd_ = -1;
    bool readOnly_ = false;
    bool opened_ = false;     // the last open succeeded
    bool damageSeen_ = false; // SQLite found damage since the open
    dbPageCheck pageCheck_ = dbPageCheck::None;
    std::optional<dbFileStamp> ownState_; // the file as this program's last write left it
    std::optional<dbClosedFiles> closedFiles_;
    std::optional<dbFileStamp> foundAtOpen_;
    QString file_;
    struct Cache;
    std::unique_ptr<Cache> cache_;
    // Records the changes of the open transaction, so that commitApart can
    // set them aside; one per transaction begun by begin().
    sqlite3_session* session_ = nullptr;
};
