// The small lookup tables (product categories, units, customer categories):
// records with a unique name and a position that orders them. One template
// keeps them, so that each editor keeps only its messages and decides when
// to commit. Every function takes the database, mainDatabase by default.
#pragma once

#include "core/db/database.h"
#include "core/listform.h"

#include <QString>

#include <cstdint>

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
};
