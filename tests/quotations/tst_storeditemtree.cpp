// Item trees stored and loaded through the quotation store on real data files: markers at every level,
// headings recomputed on load, new records at every save, no orphans.
#include "core/stores/quotationstore.h"
#include "quotations/itemtreemodel.h"

#include "core/formatting.h"
#include "support/quotationbuilder.h"
#include "support/testdatafile.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>
#include <QTest>

#include <set>

namespace {
// Every line built here carries the unit 件, which is why the outlines below show 件 between the
// quantity and the price.
QuotationItem fields(const QString& description, double quantity, double price) {
    return quotationLine(description, quantity, price, QStringLiteral("件"));
}

// Writes each entry as "level:text", with parents before their children; top-level entries show
// level 1 here, while the stored lines below count the top as level 0.
QStringList outline(const ItemTree& tree) {
    QStringList out;
    tree.forEach([&](const ItemEntry& e) { out << QString::number(e.level()) + QLatin1Char(':') + lineText(e); });
    return out;
}

// Keeps the stored order of the references, so a marker shows up as its reserved identifier: 0 for
// a blank line and 1 for a new page, as the tests below check.
std::vector<oid_t> oids(const dbArray<dbReference<QuotationItem>>& a) {
    std::vector<oid_t> out;
    for (const auto& r : a)
        out.push_back(r.getOid());
    return out;
}

// Dereferences the cursor without checking it, so the identifier must name an existing item
// record.
QuotationItem storedItem(oid_t oid) {
    dbCursor<QuotationItem> c;
    return *c.at(dbReference<QuotationItem>(oid));
}

// A select without a condition counts every item record in the file, whichever quotation lists it.
int itemRecords() {
    dbCursor<QuotationItem> c;
    return c.select();
}

// select() leaves the cursor on the first record, so the do-while takes that one before moving on;
// the guard keeps an empty table from giving an id.
std::set<oid_t> itemIds() {
    std::set<oid_t> out;
    dbCursor<QuotationItem> c;
    if (c.select() > 0)
        do
            out.insert(c.currentId().getOid());
        while (c.next());
    return out;
}

// Stores the top-level entry i of the tree with the entries under it.
dbReference<QuotationItem> storeTopLevel(const ItemTree& tree, int i) {
    // The flat lines list every entry in display order, and level 0 marks a top-level one.
    const QuotationLines lines = tree.lines();
    std::size_t first = 0;
    // top starts at -1, so the first level-0 line makes it 0. In the sample tree, i = 2 stops at
    // index 2 ("Top"), after the two markers, and i = 3 stops at index 3 ("H").
    for (int top = -1; first < lines.size(); ++first)
        if (lines[first].level == 0 && ++top == i)
            break;
    return QuotationStore().storeLine(lines, first);
}

// [blank, new page, "Top" 2 × 3,
//  heading "H" {"a" 1 × 4, heading "M" {blank, new page, "b" 2 × 0.25}, blank, "c" 3 × 12.5}]
void buildSample(ItemTree& tree) {
    // A marker goes right before the given entry at that entry's level; with no entry given, it
    // goes among the top-level entries.
    tree.insertMarker(EntryKind::BlankLine, nullptr);
    tree.insertMarker(EntryKind::NewPage, nullptr);
    tree.appendLine(fields(QStringLiteral("Top"), 2, 3));
    // The price and quantity given here stop counting once children hang under it. The heading's
    // amount becomes a 4 + M 0.5 + c 37.5 = 42, and the sample total is Top 6 + 42 = 48.
    ItemEntry* h = tree.appendLine(fields(QStringLiteral("H\r\n第二行"), 5, 5));
    tree.appendLine(fields(QStringLiteral("a"), 1, 4), h);
    // M gets its amount only from b: 2 × 0.25 = 0.50.
    ItemEntry* m = tree.appendLine(fields(QStringLiteral("M"), 1, 1), h);
    ItemEntry* b = tree.appendLine(fields(QStringLiteral("b"), 2, 0.25), m);
    ItemEntry* c = tree.appendLine(fields(QStringLiteral("c"), 3, 12.5), h);
    tree.insertMarker(EntryKind::BlankLine, b);
    tree.insertMarker(EntryKind::NewPage, b);
    tree.insertMarker(EntryKind::BlankLine, c);
}
} // namespace

class TestStoredItemTree : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void markersKeepTheirPlaceAtEveryLevel();
    void loadedHeadingIgnoresItsStoredPrice();
    void emptiedHeadingComesBackAsOrdinaryLine();
    void totalOfThirdsSurvivesSaveAndLoad();
    void largeAmountsKeepTheirCents();
    void savingTwiceWritesNewRecordsAndLeavesNoOrphans();
    void removedHeadingLosesItsRecordsOnSave();
    void removingLinesRemovesWholeSubtrees();
    void missingRecordRaises();
    void damagedTreesAreFollowedOnce_data();
    void damagedTreesAreFollowedOnce();
    void editsOfALoadedQuotation_data();
    void editsOfALoadedQuotation();
    void storedLineIsNeverHungUnderAMarker();

private:
    std::unique_ptr<TestDataFile> data_;
};

void TestStoredItemTree::init() {
    data_ = std::make_unique<TestDataFile>();
    QVERIFY(data_->isOpen());
}

void TestStoredItemTree::cleanup() {
    data_.reset();
}

void TestStoredItemTree::markersKeepTheirPlaceAtEveryLevel() {
    ItemTree tree;
    buildSample(tree);
    const QStringList shown = outline(tree);
    Quotation q;
    // Staging writes the item records and fills q.quotationItems, but the quotation record itself
    // is never inserted.
    QuotationStore().stageLines(tree.lines(), q);
    QCOMPARE(outline(tree), shown); // storing leaves the tree as it was

    const std::vector<oid_t> top = oids(q.quotationItems);
    // The top level holds blank, new page, Top and H, so the first two entries are the marker
    // identifiers and the last two are real records.
    QCOMPARE(top.size(), std::size_t(4));
    QCOMPARE(top[0], 0);
    QCOMPARE(top[1], 1);
    QVERIFY(top[2] > 1 && top[3] > 1);
    const QuotationItem h = storedItem(top[3]);
    QCOMPARE(h.description, QStringLiteral("H\r\n第二行"));
    // H's children are a, M, blank and c, so the third child is the blank-line marker.
    const std::vector<oid_t> hc = oids(h.childs);
    QCOMPARE(hc.size(), std::size_t(4));
    QCOMPARE(hc[2], 0);
    const std::vector<oid_t> mc = oids(storedItem(hc[1]).childs);
    QCOMPARE(mc.size(), std::size_t(3));
    QCOMPARE(mc[0], 0);
    QCOMPARE(mc[1], 1);
    QVERIFY(mc[2] > 1);
    // A line built without a product is stored with a null product reference.
    QVERIFY(storedItem(top[2]).product.isNull());
    // Markers alone are no records: storing one gives its identifier.
    QCOMPARE(storeTopLevel(tree, 0).getOid(), 0);
    QCOMPARE(storeTopLevel(tree, 1).getOid(), 1);
    // Top, H, a, M, b and c make six records; the four markers added none.
    QCOMPARE(itemRecords(), 6);
    mainDatabase.commit();

    ItemTree loaded;
    // Reading the references back rebuilds the same outline, with the heading amounts recomputed
    // from their children.
    loaded.assign(QuotationStore().lines(q));
    QCOMPARE(outline(loaded), shown);
    QCOMPARE(outline(loaded),
             (QStringList{QStringLiteral("1:[ --- 空白行 --- ]"), QStringLiteral("1:[ *** 新頁 *** ]"),
                          QStringLiteral("1:Top^2^件^3.00^6.00"), QStringLiteral("1:H\r\n第二行^^^^42.00"),
                          QStringLiteral("2:a^1^件^4.00^4.00"), QStringLiteral("2:M^^^^0.50"),
                          QStringLiteral("3:[ --- 空白行 --- ]"), QStringLiteral("3:[ *** 新頁 *** ]"),
                          QStringLiteral("3:b^2^件^0.25^0.50"), QStringLiteral("2:[ --- 空白行 --- ]"),
                          QStringLiteral("2:c^3^件^12.50^37.50")}));
    QCOMPARE(loaded.total(), 48.0);

    // Loading into an existing tree appends; under a line it follows rule 1.
    ItemEntry* host = loaded.appendLine(fields(QStringLiteral("host"), 2, 50));
    // Appending the stored H subtree under host returns the amount it brings in, 42. host becomes
    // a heading, so its own 2 × 50 stops counting and its price follows its child.
    QCOMPARE(loaded.appendStored(QuotationStore().line(dbReference<QuotationItem>(top[3])), host), 42.0);
    QCOMPARE(host->line().price, 42.0);
    QCOMPARE(host->child(0)->childCount(), 4);
    // 48 + 42 = 90, not 48 + 100: host now counts only the 42 below it.
    QCOMPARE(loaded.total(), 90.0);
}

void TestStoredItemTree::loadedHeadingIgnoresItsStoredPrice() {
    // Records written as another program might have left them: the stored
    // heading prices disagree with their children.
    QuotationItem leaf1 = fields(QStringLiteral("x"), 2, 10);
    // The stored heading prices (4 × 123 and 7 × 999) must be ignored on load.
    QuotationItem leaf2 = fields(QStringLiteral("y"), 1, 5);
    QuotationItem mid = fields(QStringLiteral("M"), 4, 123);
    // M's children are y and a blank-line marker (identifier 0), so M's amount is 5 + 0.
    mid.childs = {insert(leaf2), dbReference<QuotationItem>(0)};
    QuotationItem top = fields(QStringLiteral("H"), 7, 999);
    top.childs = {insert(leaf1), insert(mid)};
    Quotation q;
    // The second top-level reference is the new-page marker (identifier 1).
    q.quotationItems = {insert(top), dbReference<QuotationItem>(1)};

    ItemTree tree;
    tree.assign(QuotationStore().lines(q));
    const ItemEntry* h = tree.topLevel(0);
    // H is recomputed as x 2 × 10 = 20 plus M 5 = 25, and its quantity is reset to 1.
    QCOMPARE(h->line().price, 25.0);
    QCOMPARE(h->line().quantity, 1.0);
    QCOMPARE(h->child(1)->line().price, 5.0);
    QCOMPARE(h->child(1)->line().quantity, 1.0);
    QCOMPARE(lineText(*h), QStringLiteral("H^^^^25.00"));
    QCOMPARE(tree.total(), 25.0);

    // Loading again replaces the tree instead of adding to it.
    tree.assign(QuotationStore().lines(q));
    // Two top-level entries (H and the new page), not four, so assign cleared the tree first.
    QCOMPARE(tree.topLevelCount(), 2);
    QCOMPARE(tree.total(), 25.0);
}

void TestStoredItemTree::emptiedHeadingComesBackAsOrdinaryLine() {
    ItemTree tree;
    ItemEntry* h = tree.appendLine(fields(QStringLiteral("H"), 2, 50));
    tree.remove(tree.appendLine(fields(QStringLiteral("x"), 1, 30), h));
    // Once its only child is removed, H still shows as a heading, with an amount of 0.
    QCOMPARE(lineText(*h), QStringLiteral("H^^^^0"));
    Quotation q;
    QuotationStore().stageLines(tree.lines(), q);
    ItemTree loaded;
    loaded.assign(QuotationStore().lines(q));
    // The stored record keeps quantity 1 and price 0, not the 2 × 50 it was built with, and with
    // no children it loads as an ordinary line.
    QCOMPARE(lineText(*loaded.topLevel(0)), QStringLiteral("H^1^件^0^0"));
    QVERIFY(!loaded.topLevel(0)->isHeading());
}

void TestStoredItemTree::totalOfThirdsSurvivesSaveAndLoad() {
    ItemTree tree;
    for (int i = 0; i < 3; ++i)
        tree.appendLine(fields(QStringLiteral("x"), 1, 0.333));
    // 3 × 0.333 = 0.999, which formatFixed shows as 1.00.
    QCOMPARE(formatFixed(tree.total(), -1), QStringLiteral("1.00"));
    Quotation q;
    QuotationStore().stageLines(tree.lines(), q);
    ItemTree loaded;
    loaded.assign(QuotationStore().lines(q));
    // The total read back compares equal to the total before saving, so the stored prices add up
    // the same way.
    QCOMPARE(loaded.total(), tree.total());
    QCOMPARE(formatFixed(loaded.total(), -1), QStringLiteral("1.00"));
}

// Contractors' amounts run to hundreds of thousands: every cent survives the
// data file, and a heading shows exactly the sum its lines add up to.
void TestStoredItemTree::largeAmountsKeepTheirCents() {
    ItemTree tree;
    ItemEntry* h = tree.appendLine(fields(QStringLiteral("工程"), 1, 0));
    tree.appendLine(fields(QStringLiteral("a"), 1, 150000.00), h);
    tree.appendLine(fields(QStringLiteral("b"), 1, 0.01), h);
    tree.appendLine(fields(QStringLiteral("c"), 1, 1234567.89));
    Quotation q;
    // The discount is set to the line total only to carry a large value with cents through the
    // quotation record.
    q.discount = 1384567.89;
    QuotationStore().stageLines(tree.lines(), q);
    const auto ref = insert(q);
    mainDatabase.commit();
    // Reopening the data file makes every value below come from the file rather than from memory.
    QVERIFY(data_->reopen());

    dbCursor<Quotation> stored;
    QVERIFY(stored.at(ref));
    QCOMPARE(stored->discount, 1384567.89);
    ItemTree loaded;
    loaded.assign(QuotationStore().lines(stored.record));
    QCOMPARE(outline(loaded),
             (QStringList{QStringLiteral("1:工程^^^^150000.01"), QStringLiteral("2:a^1^件^150000.00^150000.00"),
                          QStringLiteral("2:b^1^件^0.01^0.01"), QStringLiteral("1:c^1^件^1234567.89^1234567.89")}));
    const ItemEntry* heading = loaded.topLevel(0);
    // The heading's price is the sum of a and b, 150000.00 + 0.01.
    QCOMPARE(heading->line().price, 150000.00 + 0.01);
    QCOMPARE(loaded.topLevel(1)->line().price, 1234567.89);
    // The heading and the total are the exact sums of what is shown below them.
    QCOMPARE(lineAmount(*heading), 150000.01);
    // 150000.01 + 1234567.89 = 1384567.90, with no cent lost in the sum.
    QCOMPARE(formatAmount(loaded.total()), QStringLiteral("1,384,567.90"));
    QCOMPARE(formatAmount(lineAmount(*heading)), QStringLiteral("150,000.01"));
    ItemTree onlyHeading;
    // A tree holding only the stored heading record totals exactly what the heading shows.
    onlyHeading.appendStored(QuotationStore().line(stored->quotationItems[0]));
    QCOMPARE(formatAmount(onlyHeading.total()), formatAmount(lineAmount(*onlyHeading.topLevel(0))));
    QCOMPARE(formatAmount(onlyHeading.total()), QStringLiteral("150,000.01"));
}

void TestStoredItemTree::savingTwiceWritesNewRecordsAndLeavesNoOrphans() {
    ItemTree tree;
    buildSample(tree);
    Quotation q;
    QuotationStore().stageLines(tree.lines(), q);
    const std::set<oid_t> first = itemIds();
    // The six records of the sample tree; the markers add none.
    QCOMPARE(first.size(), std::size_t(6));
    mainDatabase.commit();

    QuotationStore().stageLines(tree.lines(), q);
    const std::set<oid_t> second = itemIds();
    QCOMPARE(second.size(), std::size_t(6));
    // Staging again removes every record of the first save and writes new ones.
    for (oid_t id : first)
        QVERIFY2(!second.count(id), qPrintable(QString::number(id)));
    QVERIFY(second.count(q.quotationItems[3].getOid()));
    // The smallest new identifier is above 1, so no record takes a marker's identifier.
    QVERIFY(*second.begin() > 1);

    ItemTree loaded;
    loaded.assign(QuotationStore().lines(q));
    QCOMPARE(outline(loaded), outline(tree));

    // A second quotation's lines are untouched by saving the first.
    Quotation other;
    QuotationStore().stageLines(tree.lines(), other);
    QuotationStore().stageLines(tree.lines(), q);
    // The 6 records of other plus the 6 new ones of q; staging q again removed only q's previous
    // 6.
    QCOMPARE(itemRecords(), 12);
    ItemTree otherLoaded;
    otherLoaded.assign(QuotationStore().lines(other));
    QCOMPARE(outline(otherLoaded), outline(tree));
}

void TestStoredItemTree::removedHeadingLosesItsRecordsOnSave() {
    ItemTree tree;
    buildSample(tree);
    Quotation q;
    QuotationStore().stageLines(tree.lines(), q);
    // The fourth top-level entry is H, with a, M {b} and c under it; removing it leaves Top at 2 ×
    // 3 = 6.
    tree.remove(tree.topLevel(3)); // H with a, M {b}, c
    QCOMPARE(tree.total(), 6.0);
    QuotationStore().stageLines(tree.lines(), q);
    // Only Top is left as a record; H's five records were removed when q was staged again.
    QCOMPARE(itemRecords(), 1);
    // Blank, new page and Top remain at the top level.
    QCOMPARE(q.quotationItems.size(), std::size_t(3));
}

void TestStoredItemTree::removingLinesRemovesWholeSubtrees() {
    ItemTree tree;
    buildSample(tree);
    Quotation q;
    QuotationStore().stageLines(tree.lines(), q);
    Quotation kept;
    QuotationStore().stageLines(tree.lines(), kept);
    // Two quotations staged from the same tree hold 6 records each.
    QCOMPARE(itemRecords(), 12);
    for (const auto& r : q.quotationItems)
        QuotationStore().removeLines({r}); // the markers are no records: nothing happens for them
    // Removing q's Top and H removes Top plus the five records of H's subtree, and leaves kept's
    // six untouched.
    QCOMPARE(itemRecords(), 6);
    for (const auto& r : kept.quotationItems)
        QuotationStore().removeLines({r});
    QCOMPARE(itemRecords(), 0);
}

void TestStoredItemTree::missingRecordRaises() {
    Quotation q;
    // A reference to an identifier with no stored record.
    q.quotationItems = {dbReference<QuotationItem>(4711)};
    ItemTree tree;
    QVERIFY_THROWS_EXCEPTION(dbException, tree.assign(QuotationStore().lines(q)));
    QVERIFY_THROWS_EXCEPTION(dbException, QuotationStore().removeLines({dbReference<QuotationItem>(4711)}));
}

namespace {
// The quotation as the editor shows it: descriptions in display order,
// children in braces, a heading with its subtotal.
QString shape(const ItemTree& tree, const ItemEntry* parent = nullptr) {
    // A marker shows as "-". A heading shows as description=amount{children}, with formatCompact
    // giving whole amounts without decimals, for example "H=60{a,b,c}".
    QStringList parts;
    // A null parent lists the top-level entries.
    for (int i = 0; i < tree.childCount(parent); ++i) {
        const ItemEntry* e = tree.child(parent, i);
        QString part = e->isMarker() ? QStringLiteral("-") : e->line().description;
        if (e->isHeading())
            part +=
                QLatin1Char('=') + formatCompact(lineAmount(*e)) + QLatin1Char('{') + shape(tree, e) + QLatin1Char('}');
        parts << part;
    }
    return parts.join(QLatin1Char(','));
}

// "H.1" is the second child of the first top-level entry; "G" the third
// top-level entry; as the editor finds them, through the model's indexes.
QModelIndex at(const ItemTreeModel& model, const QString& path) {
    // Each step goes one level down from the index before it, starting from the invalid root
    // index. For example, "H.1" gives row 0 at the top and then row 1 under it, and "1" alone
    // gives the top-level row 1 (T).
    QModelIndex index;
    for (const QString& step : path.split(QLatin1Char('.')))
        index = model.index(step == QLatin1String("H") ? 0 : step == QLatin1String("G") ? 2 : step.toInt(), 0, index);
    return index;
}
} // namespace

// A stored quotation H{a 10, b 20, c 30}, T 5, G{g 7} is loaded and edited
// as the quotation editor does it, through the model's indexes: each move,
// removal and change acts on the line the user pointed at, the amounts
// follow, and the result survives saving and loading again.
void TestStoredItemTree::editsOfALoadedQuotation_data() {
    // Loaded, H is 10 + 20 + 30 = 60, and the total is 60 + T 5 + G 7 = 72; moves keep that total.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("before"); // for moves
    QTest::addColumn<QString>("expected");
    QTest::addColumn<double>("total");
    QTest::newRow("loaded as stored") << "none"
                                      << ""
                                      << ""
                                      << "H=60{a,b,c},T,G=7{g}" << 72.0;
    QTest::newRow("b before its predecessor") << "move"
                                              << "H.1"
                                              << "H.0"
                                              << "H=60{b,a,c},T,G=7{g}" << 72.0;
    QTest::newRow("c before its predecessor") << "move"
                                              << "H.2"
                                              << "H.1"
                                              << "H=60{a,c,b},T,G=7{g}" << 72.0;
    QTest::newRow("c to the front") << "move"
                                    << "H.2"
                                    << "H.0"
                                    << "H=60{c,a,b},T,G=7{g}" << 72.0;
    // a already stands right before b, so moving it there changes nothing.
    QTest::newRow("a before its successor: no move") << "move"
                                                     << "H.0"
                                                     << "H.1"
                                                     << "H=60{a,b,c},T,G=7{g}" << 72.0;
    // Moving a before c puts it after b.
    QTest::newRow("a down one place") << "move"
                                      << "H.0"
                                      << "H.2"
                                      << "H=60{b,a,c},T,G=7{g}" << 72.0;
    // b leaves H (60 − 20 = 40) and goes before g in G (7 + 20 = 27).
    QTest::newRow("b into the other heading") << "move"
                                              << "H.1"
                                              << "G.0"
                                              << "H=40{a,c},T,G=27{b,g}" << 72.0;
    // Top-level row 1 is T, so b lands between H and T.
    QTest::newRow("b out to the top level") << "move"
                                            << "H.1"
                                            << "1"
                                            << "H=40{a,c},b,T,G=7{g}" << 72.0;
    // T moves in before b, so H becomes 60 + 5 = 65 while the total stays the same.
    QTest::newRow("T into the first heading") << "move"
                                              << "1"
                                              << "H.1"
                                              << "H=65{a,T,b,c},G=7{g}" << 72.0;
    QTest::newRow("remove the middle child") << "remove"
                                             << "H.1"
                                             << ""
                                             << "H=40{a,c},T,G=7{g}" << 52.0;
    // Removing b takes 20 off H and off the total: 72 − 20 = 52.
    QTest::newRow("change the middle child") << "change"
                                             << "H.1"
                                             << ""
                                             << "H=80{a,b2,c},T,G=7{g}" << 92.0;
    // c at 30 is replaced by b2 at 2 × 20 = 40, so H becomes 70 and the total 82.
    QTest::newRow("change the last child") << "change"
                                           << "H.2"
                                           << ""
                                           << "H=70{a,b,b2},T,G=7{g}" << 82.0;
}

void TestStoredItemTree::editsOfALoadedQuotation() {
    QFETCH(QString, operation);
    QFETCH(QString, entry);
    QFETCH(QString, before);
    QFETCH(QString, expected);
    QFETCH(double, total);
    {
        // The tree lives only inside this block, so the model below sees nothing but the stored
        // quotation.
        ItemTree tree;
        ItemEntry* h = tree.appendLine(fields(QStringLiteral("H"), 1, 0));
        tree.appendLine(fields(QStringLiteral("a"), 1, 10), h);
        tree.appendLine(fields(QStringLiteral("b"), 1, 20), h);
        tree.appendLine(fields(QStringLiteral("c"), 1, 30), h);
        tree.appendLine(fields(QStringLiteral("T"), 1, 5));
        ItemEntry* g = tree.appendLine(fields(QStringLiteral("G"), 1, 0));
        tree.appendLine(fields(QStringLiteral("g"), 1, 7), g);
        Quotation q;
        QuotationStore().stageLines(tree.lines(), q);
        insert(q);
        mainDatabase.commit();
    }
    dbCursor<Quotation> stored;
    // The fresh data file holds exactly the one quotation inserted above.
    QCOMPARE(stored.select(), 1);
    ItemTreeModel model;
    // The tester checks the model's signals and indexes during every change, and reports any
    // breach as a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.loadQuotation(stored.record);

    const QModelIndex target = at(model, entry);
    if (operation == QLatin1String("move")) {
        // The entries are taken before the move, because the indexes point elsewhere afterwards.
        ItemEntry* moved = model.entry(target);
        ItemEntry* next = model.entry(at(model, before));
        QVERIFY(model.moveBefore(target, at(model, before)));
        // The line pointed at now stands right before the other one.
        QCOMPARE(moved->parent(), next->parent());
        QCOMPARE(moved->row() + 1, next->row());
    } else if (operation == QLatin1String("remove")) {
        model.removeEntry(target);
    } else if (operation == QLatin1String("change")) {
        // The description column of the target row shows that entry's description, so the index
        // names the line the user sees.
        QCOMPARE(model.data(model.index(target.row(), ItemTreeModel::DescriptionColumn, target.parent())).toString(),
                 model.entry(target)->line().description);
        QVERIFY(model.changeLine(target, fields(QStringLiteral("b2"), 2, 20)));
    }
    QCOMPARE(shape(model.tree()), expected);
    QCOMPARE(model.total(), total);
    // Every entry knows its place: the model's index of it names it again.
    model.tree().forEach([&](const ItemEntry& e) {
        const QModelIndex i = model.indexOf(&e);
        QCOMPARE(model.entry(model.index(i.row(), 0, i.parent())), &e);
    });

    // Saved and loaded again, the quotation is as the user left it.
    stored.record.quotationItems.clear();
    Quotation again = stored.record;
    model.storeQuotation(again);
    ItemTree reloaded;
    reloaded.assign(QuotationStore().lines(again));
    QCOMPARE(shape(reloaded), expected);
    QCOMPARE(reloaded.total(), total);
}

// Damaged stored trees: a line listed among its own sub-lines (a loop), or
// in two places. Each stored line is shown once, in its first place; the
// repeated entry is passed over, so loading ends, and saving removes each
// old record once and writes a tree without the repeat.
void TestStoredItemTree::damagedTreesAreFollowedOnce_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("loaded");
    // In the first row B is never listed, in the third row A is never listed, and in the second
    // row all three are listed.
    QTest::addColumn<int>("untouched"); // old records the quotation never listed
    QTest::newRow("a heading listing itself twice") << "A{c,A,A}"
                                                    << "A=10{c}" << 1;
    QTest::newRow("two headings listing each other") << "A{B},B{A,c}"
                                                     << "A=10{B=10{c}}" << 0;
    QTest::newRow("a line twice at the top") << "c,B,c"
                                             << "c,B" << 1;
}

void TestStoredItemTree::damagedTreesAreFollowedOnce() {
    QFETCH(QString, damage);
    QFETCH(QString, loaded);
    QFETCH(int, untouched);
    // c is the only line worth 10, so each heading amount in the expected shapes comes from c.
    const std::map<QString, dbReference<QuotationItem>> line{
        {QStringLiteral("A"), insert(fields(QStringLiteral("A"), 1, 1))},
        {QStringLiteral("B"), insert(fields(QStringLiteral("B"), 1, 1))},
        {QStringLiteral("c"), insert(fields(QStringLiteral("c"), 1, 10))},
    };
    // line.at throws for a name not in the map.
    const auto refs = [&line](const QString& names) {
        dbArray<dbReference<QuotationItem>> out;
        for (const QString& n : names.split(QLatin1Char(',')))
            out.push_back(line.at(n));
        return out;
    };
    Quotation q;
    // The third row is only a top-level list; the other rows rewrite sub-lines.
    if (damage == QLatin1String("c,B,c")) {
        q.quotationItems = refs(damage);
    } else {
        // "X{…}" sets X's sub-lines; the quotation lists the first heading.
        dbCursor<QuotationItem> c(dbCursorForUpdate);
        // "A{B},B{A,c}" splits into "A{B" and "B{A,c}": the text before "{" names the record, and
        // the rest, without its "}", lists its sub-lines.
        for (const QString& part : damage.split(QStringLiteral("},"))) {
            const QString name = part.section(QLatin1Char('{'), 0, 0);
            c.at(line.at(name));
            c->childs = refs(part.section(QLatin1Char('{'), 1).remove(QLatin1Char('}')));
            c.update();
        }
        // Each name is one letter, so the first character is the first heading.
        q.quotationItems = refs(damage.left(1));
    }
    ItemTree tree;
    tree.assign(QuotationStore().lines(q));
    QCOMPARE(shape(tree), loaded);

    const std::set<oid_t> old = itemIds();
    // Staging again removes the old records the tree came from, each once, and writes the tree
    // without the repeats.
    QuotationStore().stageLines(tree.lines(), q);
    ItemTree again;
    again.assign(QuotationStore().lines(q));
    QCOMPARE(shape(again), loaded);
    std::set<oid_t> left;
    for (oid_t id : itemIds())
        if (old.count(id))
            left.insert(id);
    // The only old records still present are those the quotation never listed.
    QCOMPARE(int(left.size()), untouched);
    int lines = 0;
    tree.forEach([&lines](const ItemEntry& e) { lines += e.isMarker() ? 0 : 1; });
    // In the second row the tree A{B{c}} holds three lines and nothing was left untouched, so
    // there are 3 records.
    QCOMPARE(itemRecords(), untouched + lines);
}

// Loading under a marker would hang a line where no line can be: nothing is
// loaded and nothing changes.
void TestStoredItemTree::storedLineIsNeverHungUnderAMarker() {
    ItemTree source;
    source.appendLine(fields(QStringLiteral("x"), 2, 3));
    const dbReference<QuotationItem> ref = storeTopLevel(source, 0);
    ItemTree tree;
    ItemEntry* blank = tree.insertMarker(EntryKind::BlankLine, nullptr);
    ItemEntry* page = tree.insertMarker(EntryKind::NewPage, nullptr);
    // Appending under a marker returns 0 and adds nothing.
    QCOMPARE(tree.appendStored(QuotationStore().line(ref), blank), 0.0);
    QCOMPARE(tree.appendStored(QuotationStore().line(ref), page), 0.0);
    QCOMPARE(blank->childCount(), 0);
    QCOMPARE(page->childCount(), 0);
    QCOMPARE(tree.topLevelCount(), 2);
    QCOMPARE(tree.total(), 0.0);
    // At the top level the same record comes in, worth 2 × 3 = 6.
    QCOMPARE(tree.appendStored(QuotationStore().line(ref)), 6.0);
    QCOMPARE(shape(tree), QStringLiteral("-,-,x"));
}

QTEST_GUILESS_MAIN(TestStoredItemTree)
#include "tst_storeditemtree.moc"
