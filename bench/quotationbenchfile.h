// The data file the quotation benchmarks share: 50,000 quotations over the
// five years up to `benchNow`, 20 line records each (five headings of three
// lines), a third with a net amount, one in seven without a customer, every
// status; 1000 customers, one in fifty marked removed. Made once per run,
// with a read-only connection of its own for the hand-written side.
#pragma once

#include "core/clock.h"
#include "core/db/schema.h"
#include "listbench.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

inline const QDateTime benchNow(QDate(2024, 3, 15), QTime(17, 0));

class BenchClock : public Clock {
public:
    QDateTime now() override { return benchNow; }
};

struct QuotationBenchFile {
    static constexpr int customerCount = 1000;
    static constexpr int quotationCount = 50000;
    static constexpr int headings = 5;
    static constexpr int linesPerHeading = 3;

    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("bench.zel"));
    sqlite3* direct = nullptr;

    QuotationBenchFile() {
        setClock(std::make_unique<BenchClock>());
        registerSchema();
        if (!mainDatabase.open(QStringLiteral("bench"), file))
            std::abort();
        std::vector<dbReference<Customer>> customers;
        for (int i = 0; i < customerCount; ++i) {
            Customer c;
            c.name = QStringLiteral("陳記工程有限公司 第%1號").arg(i);
            c.removed = i % 50 == 0;
            customers.push_back(insert(c));
        }
        std::mt19937 rng(11);
        const std::int64_t last = dbDateTime::fromDateTime(benchNow).stamp;
        const std::int64_t span = std::int64_t(5) * 365 * 86400;
        for (int i = 0; i < quotationCount; ++i) {
            Quotation q;
            for (int h = 0; h < headings; ++h) {
                QuotationItem heading;
                double sum = 0;
                for (int l = 0; l < linesPerHeading; ++l) {
                    QuotationItem item;
                    item.description = QStringLiteral("油漆工程 %1-%2").arg(h).arg(l);
                    item.unit = QStringLiteral("平方米");
                    item.quantity = double(1 + rng() % 40);
                    item.price = double(rng() % 100000) / 100;
                    sum += item.quantity * item.price;
                    heading.childs.push_back(insert(item));
                }
                heading.description = QStringLiteral("第%1部分").arg(h + 1);
                heading.quantity = 1;
                heading.price = sum;
                q.quotationItems.push_back(insert(heading));
            }
            q.id = QString::number(2019000000 + i);
            q.transDate = dbDateTime(last - span + span * i / quotationCount);
            if (i % 7 != 0)
                q.customer = customers[std::size_t(rng() % customerCount)];
            q.title = QStringLiteral("裝修工程 %1").arg(i);
            q.discount = i % 3 == 0 ? 12345.5 : 0;
            q.status = static_cast<std::int8_t>(i % 4);
            q.statusDate = q.transDate;
            insert(q);
        }
        mainDatabase.commit();
        direct = openDirect(file);
    }
    ~QuotationBenchFile() {
        sqlite3_close(direct);
        mainDatabase.close();
    }
};

inline QuotationBenchFile& quotationBenchFile() {
    static QuotationBenchFile f;
    return f;
}

// The seconds of a day range as the windows search it: from the first
// second of `from` to the last of `to`.
inline std::int64_t rangeStart(const QDate& from) {
    return dbDateTime::fromDateTime(from.startOfDay()).stamp;
}
inline std::int64_t rangeEnd(const QDate& to) {
    return dbDateTime::fromDateTime(QDateTime(to, QTime(23, 59, 59))).stamp;
}

// A quotation's amount as the list shows it, read straight from SQLite: the
// stored net amount, or else the sum of its top-level lines (the item array
// in column itemsColumn, markers 0 and 1 skipped), each looked up by lookup.
inline double directQuotationAmount(sqlite3_stmt* st, int amountColumn, int itemsColumn, sqlite3_stmt* lookup) {
    double amount = sqlite3_column_double(st, amountColumn);
    if (amount > 0)
        return amount;
    amount = 0;
    const auto* items = static_cast<const unsigned char*>(sqlite3_column_blob(st, itemsColumn));
    const int n = sqlite3_column_bytes(st, itemsColumn) / 8;
    for (int k = 0; k < n; ++k) {
        std::int64_t oid = 0;
        std::memcpy(&oid, items + 8 * k, 8); // little-endian, as stored
        if (oid < 2)
            continue;
        sqlite3_bind_int64(lookup, 1, oid);
        if (sqlite3_step(lookup) == SQLITE_ROW)
            amount += sqlite3_column_double(lookup, 0);
        sqlite3_reset(lookup);
    }
    return amount;
}
