/*
 * Implements LookupStore once for all three lookup record types and instantiates it at the end.
 * The per-type differences sit in LookupUser, which holds each type's usage query, and in
 * tableName, which takes the table name from the schema descriptor for the queries built with
 * arg().
 */
#include "core/stores/lookupstore.h"

namespace {

// The table and column whose records refer to a lookup record.
template <class T> struct LookupUser;
// Each specialization's query takes the lookup record's reference as its one parameter.
template <> struct LookupUser<ProductCategory> {
    static constexpr const char* sql = "select exists(select 1 from Product where category=?)";
};
template <> struct LookupUser<Unit> {
    static constexpr const char* sql = "select exists(select 1 from Product where unit=?)";
};
template <> struct LookupUser<CustomerCategory> {
    static constexpr const char* sql = "select exists(select 1 from Customer where category=?)";
};

template <class T> QString tableName() {
    return dbTable<T>::descriptor().name;
}

} // namespace

template <class T> std::optional<T> LookupStore<T>::load(dbReference<T> ref) const {
    zelvoCursor<T> cursor(dbCursorViewOnly, db_);
    if (!cursor.at(ref))
        return std::nullopt;
    return cursor.record;
}

template <class T> NamedRecords LookupStore<T>::records() const {
    dbCursor<T> cursor(dbCursorViewOnly, db_);
    // select returns the record count n, and moveToIndex then walks the records by index; equal
    // positions are ordered by oid.
    const int n = cursor.select(QStringLiteral("order by position, oid"));
    NamedRecords list;
    list.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        cursor.moveToIndex(i);
        list.emplace_back(cursor.currentId().getOid(), cursor->name);
    }
    return list;
}

template <class T> QHash<std::int64_t, QString> LookupStore<T>::namesById() const {
    QHash<std::int64_t, QString> names;
    for (const auto& [oid, name] : records())
        names.insert(oid, name);
    return names;
}

template <class T> bool LookupStore<T>::nameTaken(const QString& name) const {
    return db_.queryInt(QStringLiteral("select exists(select 1 from %1 where name=?)").arg(tableName<T>()), {name}) !=
           0;
}

// With positions 1, 2 and 5 in use, the new record gets 6; gaps are left as they are.
template <class T> dbReference<T> LookupStore<T>::add(const QString& name) {
    T record{};
    record.name = name;
    // No record yet: max() is null, read as 0.
    record.position =
        std::int32_t(db_.queryInt(QStringLiteral("select max(position) from %1").arg(tableName<T>()))) + 1;
    return insert(record, db_);
}

template <class T> bool LookupStore<T>::rename(dbReference<T> ref, const QString& name) {
    zelvoCursor<T> cursor(dbCursorForUpdate, db_);
    if (!cursor.at(ref))
        return false;
    cursor->name = name;
    cursor.update();
    return true;
}

template <class T> bool LookupStore<T>::inUse(dbReference<T> ref) const {
    return db_.queryInt(QString::fromLatin1(LookupUser<T>::sql), {ref}) != 0;
}

template <class T> bool LookupStore<T>::remove(dbReference<T> ref) {
    zelvoCursor<T> cursor(dbCursorForUpdate, db_);
    // The existence check runs first, so for a gone record the usage query is not run.
    if (!cursor.at(ref) || inUse(ref))
        return false;
    cursor.remove();
    return true;
}

template <class T> void LookupStore<T>::reorder(const std::vector<oid_t>& ids) {
    zelvoCursor<T> cursor(dbCursorForUpdate, db_);
    // Positions restart at 1 and count only the records found: ids {4, 9, 2} with 9 gone give
    // record 4 position 1 and record 2 position 2.
    std::int32_t position = 0;
    for (const oid_t id : ids) {
        if (!cursor.at(dbReference<T>(id)))
            continue;
        cursor->position = ++position;
        cursor.update();
    }
}

// These supply the member definitions that the header's extern template declarations leave to this
// file.
template class LookupStore<ProductCategory>;
template class LookupStore<Unit>;
template class LookupStore<CustomerCategory>;
