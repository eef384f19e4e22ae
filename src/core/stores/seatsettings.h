// The settings each seat keeps for itself, one record per seat in a table
// with a "seat" field (zelvoDatabase::seat()). A data file has one seat, the
// empty one; on a server a seat without a record of its own starts from the
// one the data file had when it moved there.
#pragma once

#include "core/db/database.h"

#include <optional>

// This seat's record; else the record of no particular seat; else none.
template <class T> std::optional<T> loadSeatRecord(zelvoDatabase& db) {
    dbCursor<T> cursor(dbCursorViewOnly, db);
    if (cursor.select(QStringLiteral("seat=? order by oid"), {db.seat()}) > 0)
        return std::move(cursor.record);
    if (!db.seat().isEmpty() && cursor.select(QStringLiteral("seat=? order by oid"), {QString()}) > 0) {
        T shared = std::move(cursor.record);
        shared.seat = db.seat();
        return shared;
    }
    return std::nullopt;
}

// Updates this seat's record, or inserts it; other seats' stay as they are.
template <class T> void saveSeatRecord(zelvoDatabase& db, T record) {
    record.seat = db.seat();
    dbCursor<T> cursor(dbCursorForUpdate, db);
    if (cursor.select(QStringLiteral("seat=? order by oid"), {db.seat()}) > 0) {
        cursor.record = std::move(record);
        cursor.update();
    } else {
        insert(record, db);
    }
}
