// A fresh data file in a temporary folder with a small catalogue and a few
// customers, for the tests of the quotation windows.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QAbstractItemModel>
#include <QStringList>
#include <QTest>

#include <memory>
#include <vector>

// The descriptions of a tree in display order, children in brackets.
inline QString outline(const QAbstractItemModel& m, const QModelIndex& parent = {}) {
    QStringList parts;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        QString s = i.data().toString();
        if (m.rowCount(i) > 0)
            s += QLatin1Char('[') + outline(m, i) + QLatin1Char(']');
        parts << s;
    }
    return parts.join(QLatin1Char(','));
}

struct QuotationFixture {
    std::unique_ptr<TestDataFile> dir;
    std::unique_ptr<ScopedClock> clock;
    // 螺絲 12.3 個 and 油漆 12.5 罐 in 五金 (the first category), 人工 0 工 in 雜項.
    dbReference<Product> screws, paint, labour;
    // 陳記工程, and 李氏五金 marked removed.
    dbReference<Customer> chan, lee;

    bool open(const QDateTime& now = QDateTime(QDate(2024, 3, 15), QTime(10, 30))) {
        clock = std::make_unique<ScopedClock>(now);
        dir = std::make_unique<TestDataFile>();
        if (!dir->isOpen())
            return false;
        // 雜項 is stored first but listed second: the first category is 五金.
        const auto misc = insert(ProductCategory{QStringLiteral("雜項"), 2});
        const auto hardware = insert(ProductCategory{QStringLiteral("五金"), 1});
        const auto piece = insert(Unit{QStringLiteral("個"), 1});
        const auto can = insert(Unit{QStringLiteral("罐"), 2});
        const auto work = insert(Unit{QStringLiteral("工"), 3});
        screws = insert(Product{QStringLiteral("螺絲"), 12.3, hardware, piece, 1});
        paint = insert(Product{QStringLiteral("油漆"), 12.5, hardware, can, 2});
        labour = insert(Product{QStringLiteral("人工"), 0, misc, work, 3});
        Customer c;
        c.name = QStringLiteral("陳記工程");
        chan = insert(c);
        c.name = QStringLiteral("李氏五金");
        c.removed = true;
        lee = insert(c);
        mainDatabase.commit();
        return true;
    }

    void close() {
        dir->close();
        clock.reset();
        dir.reset();
    }
};
