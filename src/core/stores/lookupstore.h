// The small lookup tables (product categories, units, customer categories):
// records with a unique name and a position that orders them. One template
// keeps all three; each knows the one table and column whose records refer
// to it, so that a record in use is never removed. Nothing here commits.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Records of a small lookup table in position order: identifier and name.
using NamedRecords = std::vector<std::pair<oid_t, QString>>;

template <class T> class LookupStore {
public:
    explicit LookupStore(zelvoDatabase& db = mainDatabase) : db_(db) {}

    // The record; nothing when it is gone (or the reference is null).
    std::optional<T> load(dbReference<T> ref) const;
    // The records in position order (ties, in older data, by identifier).
    NamedRecords records() const;
    // Every name by its record's identifier, for a list whose rows name
    // records of this table: a row then needs no lookup of its own.
    QHash<std::int64_t, QString> namesById() const;
    // Names are compared exactly, blanks, quotes and percent signs included.
    bool nameTaken(const QString& name) const;

    // Inserts a record of that name after the highest position in use (1
    // for the first). The caller has made sure the name is free.
    dbReference<T> add(const QString& name);
    // Gives the record a new name; false when it is gone.
    bool rename(dbReference<T> ref, const QString& name);
    // Whether some record refers to this one.
    bool inUse(dbReference<T> ref) const;
    // Removes the record; false (nothing removed) when it is gone or in use.
    bool remove(dbReference<T> ref);
    // Gives the records positions 1 .. n in the order of `ids`; identifiers
    // of records that are gone are passed over.
    void reorder(const std::vector<oid_t>& ids);

private:
    zelvoDatabase& db_;
};

extern template class LookupStore<ProductCategory>;
extern template class LookupStore<Unit>;
extern template class LookupStore<CustomerCategory>;
