// The small lookup tables (product categories, units, customer categories)
// in a drop-down list whose entries carry their record's identifier: filling
// and selecting, and the questions for adding and renaming. The records
// themselves are the lookup store's; each editor keeps only its messages and
// decides when to commit. Every function takes the database, mainDatabase by
// default.
#pragma once

#include "core/stores/lookupstore.h"
#include "gui/dialogs.h"

#include <QComboBox>
#include <QList>
#include <QString>
#include <QVariant>

// What became of a name asked for a new record.
enum class LookupAdd { Cancelled, Taken, Added };

template <class T> class LookupTable {
public:
    // Lists the records in `list` and selects the entry of `keep`; nothing
    // is selected when `keep` is null or gone.
    static void fill(QComboBox& list, dbReference<T> keep = {}, zelvoDatabase& db = mainDatabase) {
        list.clear();
        for (const auto& [id, name] : LookupStore<T>(db).records())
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
    // is added after the last position and its entry appended to `list` and
    // selected; it is left pending. A name in use shows `takenMessage` and
    // adds nothing.
    static LookupAdd add(QWidget* owner, QComboBox& list, const QString& prompt, const QString& takenMessage,
                         zelvoDatabase& db = mainDatabase) {
        LookupStore<T> store(db);
        QString text;
        if (!inputString(prompt, text, owner))
            return LookupAdd::Cancelled;
        if (store.nameTaken(text)) {
            showInfo(takenMessage, owner);
            return LookupAdd::Taken;
        }
        const dbReference<T> ref = store.add(text);
        list.addItem(text, idData(ref.getOid()));
        list.setCurrentIndex(list.count() - 1);
        return LookupAdd::Added;
    }

    // Asks for a new name of the selected record, with its own name
    // proposed, until the user gives its own name or one that no other
    // record has (`takenMessage` after each taken one, the rejected text
    // proposed again). Renames the record (pending) and its entry. False
    // when cancelled or when the selected record is gone.
    static bool rename(QWidget* owner, QComboBox& list, const QString& prompt, const QString& takenMessage,
                       zelvoDatabase& db = mainDatabase) {
        LookupStore<T> store(db);
        const dbReference<T> ref = selected(list);
        const std::optional<T> record = store.load(ref);
        if (!record)
            return false;
        QString text = record->name;
        for (;;) {
            if (!inputString(prompt, text, owner))
                return false;
            if (text == record->name || !store.nameTaken(text))
                break;
            showInfo(takenMessage, owner);
        }
        store.rename(ref, text);
        list.setItemText(list.currentIndex(), text);
        return true;
    }

    // Removes the selected record (pending) and its entry, and selects the
    // first entry. False (nothing removed) when the record is gone or in use.
    static bool removeSelected(QComboBox& list, zelvoDatabase& db = mainDatabase) {
        if (!LookupStore<T>(db).remove(selected(list)))
            return false;
        list.removeItem(list.currentIndex());
        list.setCurrentIndex(list.count() > 0 ? 0 : -1);
        return true;
    }

    // Gives the records positions 1 .. n in the order of `ids` (identifiers
    // of records that are gone are passed over) and lists them so in
    // `list`, the selected record staying selected. Left pending.
    static void reorder(const QList<oid_t>& ids, QComboBox& list, zelvoDatabase& db = mainDatabase) {
        const dbReference<T> shown = selected(list);
        LookupStore<T>(db).reorder(std::vector<oid_t>(ids.begin(), ids.end()));
        fill(list, shown, db);
    }

private:
    static QVariant idData(oid_t id) { return QVariant(static_cast<qlonglong>(id)); }
};
