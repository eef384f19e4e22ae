// The small lookup tables (product categories, units, customer categories):
// records with a unique name and a position that orders them, shown in a
// drop-down list whose entries carry their record's identifier. One
// template keeps them, so that each editor keeps only its messages and
// decides when to commit. Every function takes the database, mainDatabase
// by default.
#pragma once

#include "core/db/database.h"
#include "gui/dialogs.h"
#include "gui/listform.h"

#include <QComboBox>
#include <QHash>
#include <QString>
#include <QVariant>

#include <cstdint>

// What became of a name asked for a new record.
enum class LookupAdd { Cancelled, Taken, Added };

template <class T> class LookupTable {
public:
    // Ties in position (older data) still list in one fixed order.
    static QString byPosition() { return QStringLiteral("order by position, oid"); }

    // The records in position order: identifier and name.
    static NamedRecords records(zelvoDatabase& db = mainDatabase) {
        dbCursor<T> cursor(dbCursorViewOnly, db);
        const int n = cursor.select(byPosition());
        NamedRecords list;
        list.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            cursor.moveToIndex(i);
            list.emplace_back(cursor.currentId().getOid(), cursor->name);
        }
        return list;
    }

    // Every name by its record's identifier, for a list whose rows name
    // records of this table: a row then needs no lookup of its own.
    static QHash<std::int64_t, QString> namesById(zelvoDatabase& db = mainDatabase) {
        QHash<std::int64_t, QString> names;
        for (const auto& [oid, name] : records(db))
            names.insert(oid, name);
        return names;
    }

    // Names are compared exactly, blanks, quotes and percent signs included.
    static bool nameTaken(const QString& name, zelvoDatabase& db = mainDatabase) {
        return db.queryInt(QStringLiteral("select exists(select 1 from %1 where name=?)").arg(tableName()), {name}) !=
               0;
    }

    // A new record goes after the highest position in use (1 for the first).
    static std::int32_t nextPosition(zelvoDatabase& db = mainDatabase) {
        // No record yet: max() is null, read as 0.
        return std::int32_t(db.queryInt(QStringLiteral("select max(position) from %1").arg(tableName()))) + 1;
    }

    // Whether some record of table U refers to `ref` in its field `column`.
    template <class U> static bool usedBy(const char* column, dbReference<T> ref, zelvoDatabase& db = mainDatabase) {
        const QString sql = QStringLiteral("select exists(select 1 from %1 where %2=?)")
                                .arg(dbTable<U>::descriptor().name, QLatin1String(column));
        return db.queryInt(sql, {ref}) != 0;
    }

    // Lists the records in `list` and selects the entry of `keep`; nothing
    // is selected when `keep` is null or gone.
    static void fill(QComboBox& list, dbReference<T> keep = {}, zelvoDatabase& db = mainDatabase) {
        list.clear();
        for (const auto& [id, name] : records(db))
            list.addItem(name, idData(id));
        list.setCurrentIndex(-1);
        select(list, keep);
    }

    // Selects the entry of the record; false (selection unchanged) when it
    // is not listed.
    static bool select(QComboBox& list, dbReference<T> ref) {
        const int entry = ref.isNull() ? -1 : list.findData(idData(ref.getOid()));
        if (entry < 0)
            return false;
        list.setCurrentIndex(entry);
        return true;
    }

    // The record behind the selected entry; null when nothing is selected.
    static dbReference<T> selected(const QComboBox& list) {
        return dbReference<T>(list.currentIndex() < 0 ? 0 : list.currentData().toLongLong());
    }

    // Asks for the name of a new record with `prompt`. A name no record has
    // is inserted after the last position and its entry appended to `list`
    // and selected; it is left pending. A name in use shows `takenMessage`
    // and adds nothing.
    static LookupAdd add(QWidget* owner, QComboBox& list, const QString& prompt, const QString& takenMessage,
                         zelvoDatabase& db = mainDatabase) {
        QString text;
        if (!inputString(prompt, text, owner))
            return LookupAdd::Cancelled;
        if (nameTaken(text, db)) {
            showInfo(takenMessage, owner);
            return LookupAdd::Taken;
        }
        T record{};
        record.name = text;
        record.position = nextPosition(db);
        const dbReference<T> ref = insert(record, db);
        list.addItem(text, idData(ref.getOid()));
        list.setCurrentIndex(list.count() - 1);
        return LookupAdd::Added;
    }

    // Asks for a new name of the selected record, with its own name
    // proposed, until the user gives its own name or one that no other
    // record has (`takenMessage` after each taken one, the rejected text
    // proposed again). Updates the record (pending) and its entry. False
    // when cancelled or when the selected record is gone.
    static bool rename(QWidget* owner, QComboBox& list, const QString& prompt, const QString& takenMessage,
                       zelvoDatabase& db = mainDatabase) {
        zelvoCursor<T> cursor(dbCursorForUpdate, db);
        if (!cursor.at(selected(list)))
            return false;
        QString text = cursor->name;
        for (;;) {
            if (!inputString(prompt, text, owner))
                return false;
            if (text == cursor->name || !nameTaken(text, db))
                break;
            showInfo(takenMessage, owner);
        }
        cursor->name = text;
        cursor.update();
        list.setItemText(list.currentIndex(), text);
        return true;
    }

    // Removes the selected record (pending) and its entry, and selects the
    // first entry. False when the record is gone.
    static bool removeSelected(QComboBox& list, zelvoDatabase& db = mainDatabase) {
        zelvoCursor<T> cursor(dbCursorForUpdate, db);
        if (!cursor.at(selected(list)))
            return false;
        cursor.remove();
        list.removeItem(list.currentIndex());
        list.setCurrentIndex(list.count() > 0 ? 0 : -1);
        return true;
    }

    // Gives the records positions 1 .. n in the order of `ids` (identifiers
    // of records that are gone are passed over) and lists them so in
    // `list`, the selected record staying selected. Left pending.
    static void renumber(const QList<oid_t>& ids, QComboBox& list, zelvoDatabase& db = mainDatabase) {
        const dbReference<T> shown = selected(list);
        zelvoCursor<T> cursor(dbCursorForUpdate, db);
        std::int32_t position = 0;
        for (const oid_t id : ids) {
            if (!cursor.at(dbReference<T>(id)))
                continue;
            cursor->position = ++position;
            cursor.update();
        }
        fill(list, shown, db);
    }

private:
    static QString tableName() { return dbTable<T>::descriptor().name; }
    static QVariant idData(oid_t id) { return QVariant(static_cast<qlonglong>(id)); }
};
