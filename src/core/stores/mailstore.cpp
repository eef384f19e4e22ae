/*
 * Keeps the e-mail setup and the Mail presets. Reads run in the open transaction, while saveSetup,
 * save and remove each put their write inside db_.commitApart.
 */
#include "core/stores/mailstore.h"

#include "core/stores/seatsettings.h"

MailStore::MailStore(zelvoDatabase& db) : db_(db) {}

std::optional<MailSetup> MailStore::loadSetup() {
    return loadSeatRecord<MailSetup>(db_);
}

void MailStore::saveSetup(const MailSetup& setup) {
    db_.commitApart([&] { saveSeatRecord(db_, setup); });
}

QList<MailStore::Preset> MailStore::list() {
    QList<Preset> presets;
    dbCursor<Mail> cursor(dbCursorViewOnly, db_);
    if (cursor.select() > 0) {
        // select() left the cursor on the first record; the do-while adds it before next() moves
        // on, and ends when next() returns false.
        do {
            presets.append({cursor.currentId(), cursor->name});
        } while (cursor.next());
    }
    return presets;
}

std::optional<Mail> MailStore::load(dbReference<Mail> ref) {
    zelvoCursor<Mail> cursor(dbCursorViewOnly, db_);
    if (!cursor.at(ref))
        return std::nullopt;
    return cursor.record;
}

dbReference<Mail> MailStore::save(const Mail& preset, dbReference<Mail> ref) {
    db_.commitApart([&] {
        zelvoCursor<Mail> cursor(dbCursorForUpdate, db_);
        // A preset gone meanwhile is inserted anew, and ref then names the new record.
        if (ref.isNull() || !cursor.at(ref)) {
            ref = insert(preset, db_);
            return;
        }
        cursor.record = preset;
        cursor.update();
    });
    return ref;
}

void MailStore::remove(dbReference<Mail> ref) {
    db_.commitApart([&] {
        zelvoCursor<Mail> cursor(dbCursorForUpdate, db_);
        if (cursor.at(ref))
            cursor.remove();
    });
}
