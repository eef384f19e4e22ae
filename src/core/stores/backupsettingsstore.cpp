/*
 * Reads and writes the data file's backup settings record through cursors on db_. loadForChange
 * takes the seat lock and then runs loadOrInsert. save inserts when no record is found, so no call
 * needs the record to exist beforehand.
 */
#include "core/stores/backupsettingsstore.h"

BackupSettingsStore::BackupSettingsStore(zelvoDatabase& db) : db_(db) {}

std::optional<BackupRecord> BackupSettingsStore::load() {
    dbCursor<BackupRecord> cursor(dbCursorViewOnly, db_);
    if (cursor.select() == 0)
        return std::nullopt;
    return cursor.record;
}

BackupRecord BackupSettingsStore::loadOrInsert(const BackupRecord& defaults) {
    if (std::optional<BackupRecord> stored = load())
        return *stored;
    insert(defaults, db_);
    return defaults;
}

BackupRecord BackupSettingsStore::loadForChange(const BackupRecord& defaults) {
    // The lock is taken before the read, so a seat that waits for it reads the settings only after
    // it gets its turn.
    db_.lockAmongSeats(dbSeatLock::AutomaticBackup);
    return loadOrInsert(defaults);
}

void BackupSettingsStore::save(const BackupRecord& record) {
    dbCursor<BackupRecord> cursor(dbCursorForUpdate, db_);
    if (cursor.select() == 0) {
        insert(record, db_);
        return;
    }
    cursor.record = record;
    cursor.update();
}
