/*
 * Copies every table of a data file into an empty server database, in the order
 * zelvoDatabase::tables() lists them, inside one transaction on the target. The server picks new
 * identifiers, and each table's old-to-new map is kept in `maps`. Tables copied later use these
 * maps to rewrite their references and item arrays, so a reference to a table not yet copied comes
 * out null. Once all tables are copied, each table's row count and the sums of its real columns
 * are compared on both sides. The target is committed only when every table agrees.
 * runToServerCommand wraps this for the command line.
 */
#include "core/db/servercopy.h"

#include "core/db/schema.h"
#include "core/startup.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace {
using IdMap = std::unordered_map<oid_t, oid_t>;

// These item-array markers are not records, so remappedArray passes them through unchanged.
constexpr oid_t blankLineOid = 0;
constexpr oid_t newPageOid = 1;

// A reference to a copied record, as the target knows it; a record that is
// not there (a reference left dangling in the file) stays null.
oid_t remapped(const IdMap& map, oid_t old) {
    const auto it = map.find(old);
    // 0 means null: copyTable binds null for it, and remappedArray drops the entry.
    return it == map.end() ? 0 : it->second;
}

// An item array: the markers keep their places, references are rewritten,
// and a line that no longer exists is left out, as loading would pass it by.
std::vector<oid_t> remappedArray(const IdMap& map, const std::vector<oid_t>& old) {
    std::vector<oid_t> out;
    out.reserve(old.size());
    // Example: old {5, 0, 9, 1} with map {5→12} gives {12, 0, 1}; 9 has no copy and is dropped.
    for (oid_t o : old) {
        if (o == blankLineOid || o == newPageOid)
            out.push_back(o);
        else if (const oid_t n = remapped(map, o))
            out.push_back(n);
    }
    return out;
}

// The number of records and the sum of each real column of a table.
std::vector<double> totalsOf(zelvoDatabase& db, const dbTableDescriptor& t) {
    // Column 0 is the count, followed by one sum per Real8 field in field order, so the source and
    // target vectors line up by index. coalesce turns an empty table's null sum into 0.
    QStringList parts{QStringLiteral("count(*)")};
    for (const auto& f : t.fields)
        if (f.kind == dbFieldKind::Real8)
            parts << QStringLiteral("coalesce(sum(%1), 0)").arg(f.name);
    std::vector<double> out;
    db.forEachRow(QStringLiteral("select %1 from %2").arg(parts.join(QLatin1Char(',')), t.name), {},
                  [&](const dbRow& row) {
                      for (int i = 0; i < int(parts.size()); ++i)
                          out.push_back(row.real(i));
                  });
    return out;
}

bool sameTotals(const std::vector<double>& a, const std::vector<double>& b) {
    // Counts must match exactly. An empty vector (no row returned) counts as a mismatch.
    if (a.size() != b.size() || a.empty() || a[0] != b[0])
        return false;
    // Sums of the same numbers in another order may differ in their last bits.
    for (std::size_t i = 1; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > 1e-9 * std::max({1.0, std::fabs(a[i]), std::fabs(b[i])}))
            return false;
    return true;
}

// Copies one table in identifier order. References to tables copied before
// are rewritten at once; references into the table itself (sub-lines) are
// written once the whole table is there.
void copyTable(zelvoDatabase& source, zelvoDatabase& target, const dbTableDescriptor& t,
               std::unordered_map<QString, IdMap>& maps) {
    const dbTableSql& sql = dbTableSql::of(t);
    // This table's map is filled row by row, and the second pass below reads it for sub-lines.
    IdMap& own = maps[t.name];
    struct Pending {
        oid_t target;
        int field;
        std::vector<oid_t> old;
    };
    std::vector<Pending> selfReferences;
    dbStatement* read = source.prepare(sql.selectPrefix + QStringLiteral(" order by oid"));
    // Read column 0 holds the old identifier; field i is column i+1 in both the read and the
    // insert.
    while (read->step()) {
        dbStatement* write = target.prepare(sql.insert);
        std::vector<std::pair<int, std::vector<oid_t>>> later;
        int column = 1;
        for (std::size_t i = 0; i < t.fields.size(); ++i, ++column) {
            const dbFieldDescriptor& f = t.fields[i];
            const bool self = f.referencedTable == t.name;
            switch (f.kind) {
            case dbFieldKind::String:
                write->bindText(column, read->columnText(column));
                break;
            case dbFieldKind::Real8:
                write->bindReal(column, read->columnReal(column));
                break;
            case dbFieldKind::Reference: {
                const oid_t old = read->columnIsNull(column) ? 0 : read->columnInt(column);
                // A self-reference is first written as null and queued; its old value is resolved
                // only after every row of the table has a new identifier.
                if (self && old != 0)
                    later.emplace_back(int(i), std::vector<oid_t>{old});
                const oid_t n = self ? 0 : remapped(maps[f.referencedTable], old);
                if (n == 0)
                    write->bindNull(column);
                else
                    write->bindInt(column, n);
                break;
            }
            case dbFieldKind::ReferenceArray: {
                const std::vector<oid_t> old = read->columnOids(column);
                if (self) {
                    later.emplace_back(int(i), old);
                    // An array pointing into its own table is inserted empty and filled in by the
                    // second pass.
                    write->bindOids(column, {});
                } else {
                    write->bindOids(column, remappedArray(maps[f.referencedTable], old));
                }
                break;
            }
            default:
                write->bindInt(column, read->columnInt(column));
                break;
            }
        }
        write->step();
        // The new identifier is read before reset, and it keys `own` by the old one.
        const oid_t made = target.lastInsertId();
        write->reset();
        own[read->columnInt(0)] = made;
        for (auto& [field, old] : later)
            selfReferences.push_back(Pending{made, field, std::move(old)});
    }
    // Every row now exists. A self-reference whose old record never existed still ends up null, or
    // is dropped from an array.
    for (const Pending& p : selfReferences) {
        const dbFieldDescriptor& f = t.fields[std::size_t(p.field)];
        dbStatement* update = target.prepare(QStringLiteral("update %1 set %2=? where oid=?").arg(t.name, f.name));
        if (f.kind == dbFieldKind::ReferenceArray) {
            update->bindOids(1, remappedArray(own, p.old));
        } else if (const oid_t n = remapped(own, p.old.front())) {
            update->bindInt(1, n);
        } else {
            update->bindNull(1);
        }
        update->bindInt(2, p.target);
        // Stepping until done runs the update to completion.
        while (update->step()) {
        }
    }
}
} // namespace

ServerCopyResult copyDatabase(zelvoDatabase& source, zelvoDatabase& target) {
    ServerCopyResult result;
    try {
        // One transaction on the target: a failure leaves it as empty as it was.
        target.beginIfNeeded();
        // The source is only read; its transaction is rolled back after a successful copy.
        source.beginIfNeeded();
        for (const auto* t : zelvoDatabase::tables()) {
            // Every table is checked before anything is written; on refusal, both transactions are
            // rolled back.
            if (target.queryInt(QStringLiteral("select count(*) from %1").arg(t->name)) != 0) {
                result.error = QStringLiteral("目標資料庫已有資料 (%1), 不能複製到其中.").arg(t->name);
                target.rollback();
                source.rollback();
                return result;
            }
        }
        std::unordered_map<QString, IdMap> maps;
        for (const auto* t : zelvoDatabase::tables())
            copyTable(source, target, *t, maps);
        for (const auto* t : zelvoDatabase::tables()) {
            // The target's totals are read inside the uncommitted transaction, so they reflect
            // exactly what the copy wrote.
            const std::vector<double> before = totalsOf(source, *t);
            if (!sameTotals(before, totalsOf(target, *t))) {
                target.rollback();
                result.error = QStringLiteral("複製後 %1 的筆數或總額不符, 沒有寫入任何資料.").arg(t->name);
                return result;
            }
            // before[0] is the row count, reported per table.
            result.records[t->name] = int(before[0]);
        }
        target.commit();
        source.rollback(); // only read
    } catch (const dbException& e) {
        target.rollback();
        result.error = QStringLiteral("複製失敗, 沒有寫入任何資料: ") + e.getMessage();
        return result;
    }
    result.ok = true;
    return result;
}

// Exit codes: 2 for a wrong argument count, 1 for any failure, 0 after a full copy.
int runToServerCommand(const QStringList& arguments) {
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: zelquotation --to-server FILE.zel CONN.zelconn\n");
        return 2;
    }
    const QString file = arguments[0];
    QString error;
    const std::optional<dbServerConnection> connection = readConnectionFile(arguments[1], error);
    if (!connection) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    registerSchema();
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("找不到資料檔 %1.").arg(file)));
        return 1;
    }
    // completeBaseName drops only the last suffix, so "office.old.zel" names both databases
    // "office.old".
    const QString name = QFileInfo(file).completeBaseName();
    zelvoDatabase source;
    if (!source.open(name, file)) {
        std::fprintf(stderr, "%s\n", qPrintable(openErrorMessage(source.openError())));
        return 1;
    }
    zelvoDatabase target;
    if (!target.openServer(name, *connection)) {
        std::fprintf(stderr, "%s\n", qPrintable(serverOpenErrorMessage(target.openError(), *connection)));
        return 1;
    }
    const ServerCopyResult result = copyDatabase(source, target);
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(result.error));
        return 1;
    }
    int total = 0;
    // The message reports the sum of the record counts across all tables.
    for (const auto& [table, n] : result.records)
        total += n;
    std::printf("%s\n", qPrintable(QStringLiteral("已複製 %1 筆記錄到 %2.").arg(total).arg(connection->database)));
    return 0;
}
