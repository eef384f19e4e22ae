// The cases every lookup table (product categories, units, customer
// categories) must pass, on the open data file: positions, exact names,
// renaming, reordering, and no removal while a record refers to it.
// `use(ref)` saves a record that refers to `ref`.
#pragma once

#include "core/stores/lookupstore.h"

#include <QStringList>
#include <QTest>

template <class T> QString lookupNames(const LookupStore<T>& store) {
    QStringList names;
    for (const auto& [id, name] : store.records())
        names << name;
    return names.join(QLatin1Char('|'));
}

template <class T, class Use> void checkLookupStore(Use use) {
    LookupStore<T> store;
    QCOMPARE(lookupNames(store), QString());
    const dbReference<T> b = store.add(QStringLiteral("乙"));
    const dbReference<T> a = store.add(QStringLiteral("甲"));
    const dbReference<T> c = store.add(QStringLiteral("丙"));
    // Each new record goes after the highest position.
    QCOMPARE(store.load(b)->position, 1);
    QCOMPARE(store.load(c)->position, 3);
    QCOMPARE(lookupNames(store), QStringLiteral("乙|甲|丙"));

    // Names are compared exactly: blanks and LIKE's wildcards are no wildcards.
    QVERIFY(store.nameTaken(QStringLiteral("甲")));
    for (const char* other : {"甲 ", " 甲", "%", "_", "甲%"})
        QVERIFY2(!store.nameTaken(QString::fromUtf8(other)), other);

    const QString quoted = QStringLiteral("乙'二\"\r\n三");
    QVERIFY(store.rename(b, quoted));
    QCOMPARE(store.load(b)->name, quoted);
    QVERIFY(store.nameTaken(quoted));
    QVERIFY(!store.nameTaken(QStringLiteral("乙")));

    // Gone identifiers are passed over; the others are numbered 1 .. n.
    store.reorder({c.getOid(), 9999, b.getOid(), a.getOid()});
    QCOMPARE(lookupNames(store), QStringLiteral("丙|") + quoted + QStringLiteral("|甲"));
    QCOMPARE(store.load(a)->position, 3);
    const dbReference<T> d = store.add(QStringLiteral("丁"));
    QCOMPARE(store.load(d)->position, 4);
    QCOMPARE(store.namesById().value(d.getOid()), QStringLiteral("丁"));
    QCOMPARE(store.namesById().size(), 4);

    // A record in use stays; one that nothing refers to goes, once.
    use(a);
    QVERIFY(store.inUse(a));
    QVERIFY(!store.inUse(c));
    QVERIFY(!store.remove(a));
    QVERIFY(store.load(a).has_value());
    QVERIFY(store.remove(c));
    QVERIFY(!store.load(c).has_value());
    QVERIFY(!store.remove(c));
    QVERIFY(!store.rename(c, QStringLiteral("戊")));
    QCOMPARE(lookupNames(store), quoted + QStringLiteral("|甲|丁"));
}
