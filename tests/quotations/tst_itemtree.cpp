// The item tree without storage: display texts, the heading and total
// invariants under every editing operation, and refused moves.
#include "quotations/itemtree.h"

#include "core/formatting.h"
#include "support/quotationbuilder.h"

#include <QRandomGenerator>
#include <QTest>

namespace {
QuotationItem fields(const QString& description, double quantity, double price,
                     const QString& unit = QStringLiteral("件")) {
    return quotationLine(description, quantity, price, unit);
}

// Every entry as "level:text", in display order.
QStringList outline(const ItemTree& tree) {
    QStringList out;
    tree.forEach([&](const ItemEntry& e) { out << QString::number(e.level()) + QLatin1Char(':') + lineText(e); });
    return out;
}

// Amount recomputed from scratch, independent of the tree's bookkeeping.
double freshAmount(const ItemEntry& e) {
    if (e.isMarker())
        return 0;
    if (!e.hasChildren())
        return e.isHeading() ? 0 : double(e.line().quantity) * double(e.line().price);
    double s = 0;
    for (int i = 0; i < e.childCount(); ++i)
        s += freshAmount(*e.child(i));
    return s;
}

// Two amounts that must be the same double, bit for bit: QCOMPARE on doubles
// lets a residue of a few units in the last place pass.
#define COMPARE_EXACTLY(actual, expected)                                                                              \
    QVERIFY2((actual) == (expected), qPrintable(QStringLiteral(#actual " is %1, " #expected " is %2")                  \
                                                    .arg(double(actual), 0, 'g', 17)                                   \
                                                    .arg(double(expected), 0, 'g', 17)))

// Checks the invariants the tree promises: each heading's price is the sum of
// its children's amounts with quantity 1, the total the sum of the top level
// (both exactly as a fresh sum in display order gives them, as loading the
// stored tree does), and parent/row links agree with the child lists.
void verifyInvariants(const ItemTree& tree) {
    double total = 0;
    for (int i = 0; i < tree.topLevelCount(); ++i) {
        QCOMPARE(tree.topLevel(i)->parent(), nullptr);
        QCOMPARE(tree.topLevel(i)->row(), i);
        total += freshAmount(*tree.topLevel(i));
    }
    COMPARE_EXACTLY(tree.total(), total);
    tree.forEach([](const ItemEntry& e) {
        for (int i = 0; i < e.childCount(); ++i) {
            QCOMPARE(e.child(i)->parent(), &e);
            QCOMPARE(e.child(i)->row(), i);
        }
        if (e.isHeading()) {
            QCOMPARE(e.line().quantity, 1.0);
            COMPARE_EXACTLY(e.line().price, freshAmount(e));
            COMPARE_EXACTLY(lineAmount(e), freshAmount(e));
        }
    });
}

// An amount that must be exactly 0: QCOMPARE on doubles would let a residue
// such as 5.6e-17 pass.
#define VERIFY_EXACTLY_ZERO(value)                                                                                     \
    QVERIFY2((value) == 0.0, qPrintable(QStringLiteral(#value " is %1").arg(double(value), 0, 'g', 17)))
} // namespace

class TestItemTree : public QObject {
    Q_OBJECT
private slots:
    void lineText_data();
    void lineText();
    void firstChildTurnsLineIntoHeading();
    void grandchildKeepsEveryAncestorSummed();
    void removeHeadingTakesSubtreeOnce();
    void lastChildRemovedLeavesHeadingOfZero();
    void changeLineMovesAncestorsAndTotal();
    void markersGoBeforeTheirEntry();
    void moveBetweenHeadings();
    void refusedMovesLeaveTreeAsItWas();
    void totalIsNotRoundedWhileEditing();
    void randomEditsKeepInvariants();
    void noResidueAfterAnyEdits();
};

void TestItemTree::lineText_data() {
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("text");
    QTest::newRow("3 x 12.5") << 3.0 << 12.5 << QStringLiteral("水管^3^件^12.50^37.50");
    QTest::newRow("fraction") << 2.5 << 0.3 << QStringLiteral("水管^2.50^件^0.30^0.75");
    QTest::newRow("half up") << 1.0 << 1.005 << QStringLiteral("水管^1^件^1.01^1.01");
    QTest::newRow("no thousands separator") << 1000.0 << 1234.5 << QStringLiteral("水管^1000^件^1234.50^1234500.00");
    QTest::newRow("zero") << 0.0 << 7.0 << QStringLiteral("水管^0^件^7.00^0");
}

void TestItemTree::lineText() {
    QFETCH(double, quantity);
    QFETCH(double, price);
    QFETCH(QString, text);
    ItemTree tree;
    ItemEntry* e = tree.appendLine(fields(QStringLiteral("水管"), quantity, price));
    QCOMPARE(::lineText(*e), text);
    QCOMPARE(tree.total(), double(quantity) * double(price));
}

void TestItemTree::firstChildTurnsLineIntoHeading() {
    ItemTree tree;
    ItemEntry* top = tree.appendLine(fields(QStringLiteral("工程"), 2, 50));
    tree.appendLine(fields(QStringLiteral("其他"), 1, 10));
    QCOMPARE(tree.total(), 110.0);

    ItemEntry* child = tree.appendLine(fields(QStringLiteral("油漆"), 3, 10), top);
    QCOMPARE(child->parent(), top);
    QCOMPARE(child->level(), 2);
    QVERIFY(top->isHeading());
    QCOMPARE(top->line().price, 30.0);
    QCOMPARE(top->line().quantity, 1.0);
    QCOMPARE(::lineText(*top), QStringLiteral("工程^^^^30.00"));
    QCOMPARE(tree.total(), 40.0); // lowered by 70

    tree.appendLine(fields(QStringLiteral("木工"), 1, 5), top);
    QCOMPARE(top->line().price, 35.0);
    QCOMPARE(tree.total(), 45.0);

    // A marker holds no line: nothing can be added under it.
    ItemEntry* blank = tree.insertMarker(EntryKind::BlankLine, nullptr);
    QCOMPARE(tree.appendLine(fields(QStringLiteral("x"), 1, 1), blank), nullptr);
    QCOMPARE(blank->childCount(), 0);
    verifyInvariants(tree);
}

void TestItemTree::grandchildKeepsEveryAncestorSummed() {
    ItemTree tree;
    ItemEntry* top = tree.appendLine(fields(QStringLiteral("A"), 1, 100));
    ItemEntry* mid = tree.appendLine(fields(QStringLiteral("A.1"), 2, 20), top);
    tree.appendLine(fields(QStringLiteral("B"), 1, 7));
    QCOMPARE(top->line().price, 40.0);
    QCOMPARE(tree.total(), 47.0);

    // mid (40) becomes a heading of 12; top follows with 12.
    ItemEntry* g = tree.appendLine(fields(QStringLiteral("A.1.1"), 4, 3), mid);
    QCOMPARE(g->level(), 3);
    QCOMPARE(mid->line().price, 12.0);
    QCOMPARE(top->line().price, 12.0);
    QCOMPARE(::lineText(*top), QStringLiteral("A^^^^12.00"));
    QCOMPARE(tree.total(), 19.0);

    tree.appendLine(fields(QStringLiteral("A.1.2"), 1, 8), mid);
    tree.appendLine(fields(QStringLiteral("A.2"), 1, 0.5), top);
    QCOMPARE(mid->line().price, 20.0);
    QCOMPARE(top->line().price, 20.5);
    QCOMPARE(tree.total(), 27.5);
    verifyInvariants(tree);

    // The walk is in display order, parents before children.
    QCOMPARE(outline(tree),
             (QStringList{QStringLiteral("1:A^^^^20.50"), QStringLiteral("2:A.1^^^^20.00"),
                          QStringLiteral("3:A.1.1^4^件^3.00^12.00"), QStringLiteral("3:A.1.2^1^件^8.00^8.00"),
                          QStringLiteral("2:A.2^1^件^0.50^0.50"), QStringLiteral("1:B^1^件^7.00^7.00")}));
}

void TestItemTree::removeHeadingTakesSubtreeOnce() {
    ItemTree tree;
    ItemEntry* top = tree.appendLine(fields(QStringLiteral("A"), 1, 0));
    ItemEntry* mid = tree.appendLine(fields(QStringLiteral("A.1"), 1, 0), top);
    tree.appendLine(fields(QStringLiteral("A.1.1"), 2, 5), mid);
    tree.appendLine(fields(QStringLiteral("A.1.2"), 1, 3), mid);
    tree.appendLine(fields(QStringLiteral("A.2"), 1, 4), top);
    tree.appendLine(fields(QStringLiteral("B"), 1, 100));
    QCOMPARE(tree.total(), 117.0);

    tree.remove(mid);
    QCOMPARE(top->childCount(), 1);
    QCOMPARE(top->line().price, 4.0);
    QCOMPARE(tree.total(), 104.0);
    QCOMPARE(outline(tree), (QStringList{QStringLiteral("1:A^^^^4.00"), QStringLiteral("2:A.2^1^件^4.00^4.00"),
                                         QStringLiteral("1:B^1^件^100.00^100.00")}));

    tree.remove(top);
    QCOMPARE(tree.topLevelCount(), 1);
    QCOMPARE(tree.total(), 100.0);
    verifyInvariants(tree);
}

void TestItemTree::lastChildRemovedLeavesHeadingOfZero() {
    ItemTree tree;
    ItemEntry* top = tree.appendLine(fields(QStringLiteral("A"), 1, 0));
    ItemEntry* mid = tree.appendLine(fields(QStringLiteral("A.1"), 1, 0), top);
    ItemEntry* leaf = tree.appendLine(fields(QStringLiteral("A.1.1"), 3, 0.1), mid);
    tree.remove(leaf);
    QVERIFY(mid->isHeading());
    VERIFY_EXACTLY_ZERO(mid->line().price);
    QCOMPARE(mid->line().quantity, 1.0);
    QCOMPARE(::lineText(*mid), QStringLiteral("A.1^^^^0"));
    VERIFY_EXACTLY_ZERO(top->line().price);
    VERIFY_EXACTLY_ZERO(tree.total());

    // Given fields again, the childless heading is an ordinary line.
    QVERIFY(tree.changeLine(mid, fields(QStringLiteral("A.1"), 2, 6)));
    QVERIFY(!mid->isHeading());
    QCOMPARE(::lineText(*mid), QStringLiteral("A.1^2^件^6.00^12.00"));
    QCOMPARE(top->line().price, 12.0);
    QCOMPARE(tree.total(), 12.0);
    verifyInvariants(tree);

    // Removing children one by one in another order than they were added
    // leaves a running subtotal of 5.6e-17 (0.1 + 0.2 + 0.7 - 0.1 - 0.7 - 0.2);
    // the emptied heading and everything above it must still be exactly 0.
    ItemTree sums;
    ItemEntry* outer = sums.appendLine(fields(QStringLiteral("H"), 1, 0));
    ItemEntry* heading = sums.appendLine(fields(QStringLiteral("H.1"), 1, 0), outer);
    ItemEntry* a = sums.appendLine(fields(QStringLiteral("a"), 1, 0.1), heading);
    ItemEntry* b = sums.appendLine(fields(QStringLiteral("b"), 1, 0.2), heading);
    ItemEntry* c = sums.appendLine(fields(QStringLiteral("c"), 1, 0.7), heading);
    for (ItemEntry* child : {a, c, b})
        sums.remove(child);
    QVERIFY(heading->isHeading());
    VERIFY_EXACTLY_ZERO(heading->line().price);
    VERIFY_EXACTLY_ZERO(lineAmount(*heading));
    VERIFY_EXACTLY_ZERO(outer->line().price);
    VERIFY_EXACTLY_ZERO(sums.total());
    verifyInvariants(sums);
}

void TestItemTree::changeLineMovesAncestorsAndTotal() {
    ItemTree tree;
    ItemEntry* top = tree.appendLine(fields(QStringLiteral("A"), 1, 0));
    ItemEntry* line = tree.appendLine(fields(QStringLiteral("A.1"), 2, 10), top);
    tree.appendLine(fields(QStringLiteral("A.2"), 1, 5), top);
    QCOMPARE(tree.total(), 25.0);

    QVERIFY(tree.changeLine(line, fields(QStringLiteral("A.1 new"), 3, 10, QStringLiteral("米"))));
    QCOMPARE(::lineText(*line), QStringLiteral("A.1 new^3^米^10.00^30.00"));
    QCOMPARE(top->line().price, 35.0);
    QCOMPARE(tree.total(), 35.0);

    // A heading takes the texts; its price stays the sum of its children.
    QVERIFY(tree.changeLine(top, fields(QStringLiteral("A new"), 9, 999, QStringLiteral("項"))));
    QCOMPARE(top->line().description, QStringLiteral("A new"));
    QCOMPARE(top->line().unit, QStringLiteral("項"));
    QCOMPARE(::lineText(*top), QStringLiteral("A new^^^^35.00"));
    QCOMPARE(tree.total(), 35.0);

    ItemEntry* marker = tree.insertMarker(EntryKind::NewPage, top);
    QVERIFY(!tree.changeLine(marker, fields(QStringLiteral("x"), 1, 1)));
    QCOMPARE(::lineText(*marker), newPageText());
    verifyInvariants(tree);
}

void TestItemTree::markersGoBeforeTheirEntry() {
    ItemTree tree;
    ItemEntry* a = tree.appendLine(fields(QStringLiteral("A"), 1, 0));
    ItemEntry* a1 = tree.appendLine(fields(QStringLiteral("A.1"), 1, 3), a);
    tree.appendLine(fields(QStringLiteral("B"), 1, 4));

    ItemEntry* first = tree.insertMarker(EntryKind::BlankLine, a);
    ItemEntry* inner = tree.insertMarker(EntryKind::NewPage, a1);
    ItemEntry* last = tree.insertMarker(EntryKind::NewPage, nullptr);
    QCOMPARE(tree.topLevel(0), first);
    QCOMPARE(inner->parent(), a);
    QCOMPARE(inner->row(), 0);
    QCOMPARE(a1->row(), 1);
    QCOMPARE(tree.topLevel(tree.topLevelCount() - 1), last);
    QCOMPARE(outline(tree), (QStringList{QStringLiteral("1:[ --- 空白行 --- ]"), QStringLiteral("1:A^^^^3.00"),
                                         QStringLiteral("2:[ *** 新頁 *** ]"), QStringLiteral("2:A.1^1^件^3.00^3.00"),
                                         QStringLiteral("1:B^1^件^4.00^4.00"), QStringLiteral("1:[ *** 新頁 *** ]")}));
    QCOMPARE(lineAmount(*first), 0.0);
    QCOMPARE(tree.total(), 7.0);
    QCOMPARE(tree.insertMarker(EntryKind::Line, a), nullptr);
    verifyInvariants(tree);
}

void TestItemTree::moveBetweenHeadings() {
    ItemTree tree;
    ItemEntry* h1 = tree.appendLine(fields(QStringLiteral("H1"), 1, 0));
    ItemEntry* x = tree.appendLine(fields(QStringLiteral("x"), 1, 10), h1);
    ItemEntry* y = tree.appendLine(fields(QStringLiteral("y"), 2, 10), h1);
    ItemEntry* h2 = tree.appendLine(fields(QStringLiteral("H2"), 1, 0));
    ItemEntry* z = tree.appendLine(fields(QStringLiteral("z"), 1, 5), h2);
    ItemEntry* zz = tree.appendLine(fields(QStringLiteral("zz"), 1, 1), z); // z is a heading of 1
    QCOMPARE(tree.total(), 31.0);

    QVERIFY(tree.moveBefore(y, z));
    QCOMPARE(y->parent(), h2);
    QCOMPARE(y->row(), 0);
    QCOMPARE(z->row(), 1);
    QCOMPARE(h1->line().price, 10.0);
    QCOMPARE(h2->line().price, 21.0);
    QCOMPARE(tree.total(), 31.0);

    // A whole heading with its subtree, into another heading at level 3.
    QVERIFY(tree.moveBefore(z, x));
    QCOMPARE(z->parent(), h1);
    QCOMPARE(zz->level(), 3);
    QCOMPARE(h1->line().price, 11.0);
    QCOMPARE(h2->line().price, 20.0);

    // Deeper into a sibling's subtree and back out to the top level.
    QVERIFY(tree.moveBefore(x, zz));
    QCOMPARE(x->level(), 3);
    QCOMPARE(z->line().price, 11.0);
    QCOMPARE(h1->line().price, 11.0);
    QVERIFY(tree.moveBefore(zz, h1));
    QCOMPARE(zz->parent(), nullptr);
    QCOMPARE(tree.topLevel(0), zz);
    QCOMPARE(z->line().price, 10.0);
    QCOMPARE(h1->line().price, 10.0);
    QCOMPARE(tree.total(), 31.0);

    // Emptying a heading by a move leaves it a heading of 0.
    QVERIFY(tree.moveBefore(y, h1));
    QVERIFY(h2->isHeading());
    QCOMPARE(h2->childCount(), 0);
    VERIFY_EXACTLY_ZERO(h2->line().price);
    QCOMPARE(tree.total(), 31.0);
    verifyInvariants(tree);
}

void TestItemTree::refusedMovesLeaveTreeAsItWas() {
    ItemTree tree;
    ItemEntry* h = tree.appendLine(fields(QStringLiteral("H"), 1, 0));
    ItemEntry* m = tree.appendLine(fields(QStringLiteral("M"), 1, 0), h);
    ItemEntry* leaf = tree.appendLine(fields(QStringLiteral("L"), 2, 3), m);
    ItemEntry* other = tree.appendLine(fields(QStringLiteral("O"), 1, 1));
    const QStringList before = outline(tree);

    QVERIFY(!tree.moveBefore(h, h));       // onto itself
    QVERIFY(!tree.moveBefore(h, m));       // into its own subtree
    QVERIFY(!tree.moveBefore(h, leaf));    // deeper into it
    QVERIFY(!tree.moveBefore(h, nullptr)); // no entry under the pointer
    QVERIFY(!tree.moveBefore(nullptr, other));
    QVERIFY(tree.moveBefore(h, other)); // already just before it: nothing to do
    QCOMPARE(outline(tree), before);
    QCOMPARE(tree.total(), 7.0);
    verifyInvariants(tree);
}

void TestItemTree::totalIsNotRoundedWhileEditing() {
    // Rounding the running total at each step would show 0.99 here.
    ItemTree tree;
    for (int i = 0; i < 3; ++i)
        tree.appendLine(fields(QStringLiteral("x"), 1, 0.333));
    QCOMPARE(formatFixed(tree.total(), -1), QStringLiteral("1.00"));
    QCOMPARE(tree.total(), 3 * double(0.333));
}

void TestItemTree::randomEditsKeepInvariants() {
    // Quarter prices and small quantities keep every sum exact in binary, so
    // the running bookkeeping must match a fresh computation.
    QRandomGenerator rng(20240611);
    ItemTree tree;
    std::vector<ItemEntry*> all;
    auto pick = [&]() { return all.empty() ? nullptr : all[rng.bounded(quint32(all.size()))]; };
    auto forget = [&](ItemEntry* gone) { std::erase_if(all, [&](ItemEntry* e) { return e->isWithin(gone); }); };
    for (int step = 0; step < 3000; ++step) {
        const double q = double(rng.bounded(1, 5)) / 2;
        const double p = double(rng.bounded(0, 400)) / 4;
        switch (rng.bounded(7)) {
        case 0:
        case 1:
            all.push_back(tree.appendLine(fields(QStringLiteral("t"), q, p)));
            break;
        case 2:
        case 3:
            if (ItemEntry* parent = pick(); parent && parent->holdsLine())
                all.push_back(tree.appendLine(fields(QStringLiteral("c"), q, p), parent));
            break;
        case 4:
            if (ItemEntry* e = pick()) {
                ItemEntry* before = pick();
                const bool allowed = ItemTree::canMove(e, before);
                QCOMPARE(tree.moveBefore(e, before), allowed);
            }
            break;
        case 5:
            if (ItemEntry* e = pick(); e && rng.bounded(3) == 0) {
                forget(e);
                tree.remove(e);
            } else if (e) {
                tree.changeLine(e, fields(QStringLiteral("u"), q, p));
            }
            break;
        case 6:
            all.push_back(tree.insertMarker(rng.bounded(2) ? EntryKind::BlankLine : EntryKind::NewPage, pick()));
            break;
        }
        if (step % 50 == 0) {
            verifyInvariants(tree);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("invariants broken by step %1").arg(step)));
        }
    }
    verifyInvariants(tree);
    QVERIFY(tree.topLevelCount() > 0);
}

// Amounts of cents and of every size, as real quotations hold them: a
// subtotal kept up by adding and subtracting differences drifts from the
// sum of its lines (0.1 + 0.2 - 0.2 is not 0.1, and a quantity of
// 999999999999 taken back leaves whole units behind). After any sequence of
// edits every heading and the total must be what summing their lines afresh
// gives, to the last bit.
void TestItemTree::noResidueAfterAnyEdits() {
    // The case found in use: a quantity raised to 999999999999 and put back.
    {
        ItemTree tree;
        ItemEntry* heading = tree.appendLine(fields(QStringLiteral("油漆工程"), 1, 0));
        tree.appendLine(fields(QStringLiteral("底漆"), 12.5, 1234.57), heading);
        ItemEntry* line = tree.appendLine(fields(QStringLiteral("面漆"), 1, 28500.03), heading);
        tree.appendLine(fields(QStringLiteral("雜項"), 3, 0.1));
        const double headingBefore = heading->line().price;
        const double totalBefore = tree.total();
        tree.changeLine(line, fields(QStringLiteral("面漆"), 999999999999, 28500.03));
        tree.changeLine(line, fields(QStringLiteral("面漆"), 1, 28500.03));
        COMPARE_EXACTLY(heading->line().price, headingBefore);
        COMPARE_EXACTLY(tree.total(), totalBefore);
        verifyInvariants(tree);
    }

    // Every operation with arbitrary amounts; checked after each step.
    QRandomGenerator rng(7741);
    ItemTree tree;
    std::vector<ItemEntry*> all;
    auto pick = [&]() { return all.empty() ? nullptr : all[rng.bounded(quint32(all.size()))]; };
    auto forget = [&](ItemEntry* gone) { std::erase_if(all, [&](ItemEntry* e) { return e->isWithin(gone); }); };
    auto someFields = [&] {
        static const double quantities[] = {1, 0.1, 0.3, 2.5, 7, 999999999999, 0.125, 33.33};
        const double price = rng.bounded(3) == 0 ? double(rng.bounded(0, 100000000)) / 100 // cents up to a million
                                                 : double(rng.bounded(-1000, 100000)) / 10;
        return fields(QStringLiteral("x"), quantities[rng.bounded(8)], price);
    };
    for (int step = 0; step < 1500; ++step) {
        switch (rng.bounded(6)) {
        case 0:
            all.push_back(tree.appendLine(someFields()));
            break;
        case 1:
        case 2:
            if (ItemEntry* parent = pick(); parent && parent->holdsLine())
                all.push_back(tree.appendLine(someFields(), parent));
            break;
        case 3:
            if (ItemEntry* e = pick())
                tree.moveBefore(e, pick());
            break;
        case 4:
            if (ItemEntry* e = pick())
                tree.changeLine(e, someFields());
            break;
        case 5:
            if (ItemEntry* e = pick(); e && rng.bounded(4) == 0) {
                forget(e);
                tree.remove(e);
            }
            break;
        }
        verifyInvariants(tree);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("sums drifted at step %1").arg(step)));
    }
}

QTEST_GUILESS_MAIN(TestItemTree)
#include "tst_itemtree.moc"
