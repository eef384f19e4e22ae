// Storing and loading item trees on real data files: markers at every level,
// headings recomputed on load, new records at every save, no orphans.
#include "quotations/itemtree.h"

#include "core/formatting.h"

#include <QTemporaryDir>
#include <QTest>

#include <set>

namespace {
// Builds a plain line with the unit 件 and no product reference, so every stored line in these
// tests shows 件 in its text and has a null product.
QuotationItem fields(const QString& description, double quantity, double price) {
    QuotationItem l;
    l.description = description;
    l.quantity = quantity;
    l.price = price;
    l.unit = QStringLiteral("件");
    return l;
}

// Lists each entry as "level:text" in display order, so a whole tree, markers and heading sums
// included, can be compared before storing and after loading.
QStringList outline(const ItemTree& tree) {
    QStringList out;
    tree.forEach([&](const ItemEntry& e) { out << QString::number(e.level()) + QLatin1Char(':') + lineText(e); });
    return out;
}

// Reads the object ids of a stored child array in order; markers appear in it as the bare ids 0
// (blank line) and 1 (new page), not as records.
std::vector<oid_t> oids(const dbArray<dbReference<QuotationItem>>& a) {
    std::vector<oid_t> out;
    for (const auto& r : a)
        out.push_back(r.getOid());
    return out;
}

QuotationItem storedItem(oid_t oid) {
    dbCursor<QuotationItem> c;
    return *c.at(dbReference<QuotationItem>(oid));
}

// The count that select() returns is the number of item records in the file, whatever quotation
// they belong to.
int itemRecords() {
    dbCursor<QuotationItem> c;
    return c.select();
}

// The cursor is walked only when select() found records, because with none there is no current
// record to read.
std::set<oid_t> itemIds() {
    std::set<oid_t> out;
    dbCursor<QuotationItem> c;
    if (c.select() > 0)
        do
            out.insert(c.currentId().getOid());
        while (c.next());
    return out;
}

// [blank, new page, "Top" 2 × 3,
//  heading "H" {"a" 1 × 4, heading "M" {blank, new page, "b" 2 × 0.25}, blank, "c" 3 × 12.5}]
void buildSample(ItemTree& tree) {
    // A null target appends the marker at the end of the top level; here the tree is empty, so
    // these two become the first two rows.
    tree.insertMarker(EntryKind::BlankLine, nullptr);
    tree.insertMarker(EntryKind::NewPage, nullptr);
    tree.appendLine(fields(QStringLiteral("Top"), 2, 3));
    // The line break checks that multi-line descriptions survive storage; the 5 × 5 is replaced
    // once children make H a heading.
    ItemEntry* h = tree.appendLine(fields(QStringLiteral("H\r\n第二行"), 5, 5));
    tree.appendLine(fields(QStringLiteral("a"), 1, 4), h);
    ItemEntry* m = tree.appendLine(fields(QStringLiteral("M"), 1, 1), h);
    // Each marker is inserted before b, so M ends as blank, new page, b, and H's children as a, M,
    // blank, c.
    ItemEntry* b = tree.appendLine(fields(QStringLiteral("b"), 2, 0.25), m);
    ItemEntry* c = tree.appendLine(fields(QStringLiteral("c"), 3, 12.5), h);
    tree.insertMarker(EntryKind::BlankLine, b);
    tree.insertMarker(EntryKind::NewPage, b);
    tree.insertMarker(EntryKind::BlankLine, c);
}
} // namespace

class TestItemStore : public QObject {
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
    void deleteStoredLineRemovesWholeSubtree();
    void missingRecordRaises();
    void linesReferringToEachOtherRaiseInsteadOfLooping();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestItemStore::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    registerSchema();
    QVERIFY(mainDatabase.open(QStringLiteral("t"), dir_->filePath(QStringLiteral("t.zel"))));
}

void TestItemStore::cleanup() {
    mainDatabase.close();
    dir_.reset();
}

void TestItemStore::markersKeepTheirPlaceAtEveryLevel() {
    ItemTree tree;
    buildSample(tree);
    const QStringList shown = outline(tree);
    Quotation q;
    storeQuotationItems(tree, q);
    QCOMPARE(outline(tree), shown); // storing leaves the tree as it was

    // Top level: blank (0), new page (1), Top and H, whose ids must lie above the two marker ids.
    const std::vector<oid_t> top = oids(q.quotationItems);
    QCOMPARE(top.size(), std::size_t(4));
    QCOMPARE(top[0], 0);
    QCOMPARE(top[1], 1);
    QVERIFY(top[2] > 1 && top[3] > 1);
    const QuotationItem h = storedItem(top[3]);
    QCOMPARE(h.description, QStringLiteral("H\r\n第二行"));
    const std::vector<oid_t> hc = oids(h.childs);
    QCOMPARE(hc.size(), std::size_t(4));
    QCOMPARE(hc[2], 0);
    const std::vector<oid_t> mc = oids(storedItem(hc[1]).childs);
    QCOMPARE(mc.size(), std::size_t(3));
    QCOMPARE(mc[0], 0);
    QCOMPARE(mc[1], 1);
    QVERIFY(mc[2] > 1);
    QVERIFY(storedItem(top[2]).product.isNull());
    // Markers alone are no records: storeItemLine gives their identifiers.
    QCOMPARE(storeItemLine(*tree.topLevel(0)).getOid(), 0);
    QCOMPARE(storeItemLine(*tree.topLevel(1)).getOid(), 1);
    // Six records for Top, H, a, M, b and c; the five markers add none.
    QCOMPARE(itemRecords(), 6);
    mainDatabase.commit();

    ItemTree loaded;
    loadQuotationItems(loaded, q);
    QCOMPARE(outline(loaded), shown);
    QCOMPARE(outline(loaded),
             (QStringList{QStringLiteral("1:[ --- 空白行 --- ]"), QStringLiteral("1:[ *** 新頁 *** ]"),
                          QStringLiteral("1:Top^2^件^3.00^6.00"), QStringLiteral("1:H\r\n第二行^^^^42.00"),
                          QStringLiteral("2:a^1^件^4.00^4.00"), QStringLiteral("2:M^^^^0.50"),
                          QStringLiteral("3:[ --- 空白行 --- ]"), QStringLiteral("3:[ *** 新頁 *** ]"),
                          QStringLiteral("3:b^2^件^0.25^0.50"), QStringLiteral("2:[ --- 空白行 --- ]"),
                          QStringLiteral("2:c^3^件^12.50^37.50")}));
    // H is a 4 + M 0.5 (2 × 0.25) + c 37.5 = 42, and the total is Top 6 + 42 = 48.
    QCOMPARE(loaded.total(), 48.0);

    // Loading into an existing tree appends; under a line it follows rule 1.
    ItemEntry* host = loaded.appendLine(fields(QStringLiteral("host"), 2, 50));
    // Host was 2 × 50 = 100; gaining the loaded H as its first child makes it a heading of 42, so
    // the total goes from 48 + 100 to 48 + 42 = 90.
    QCOMPARE(loadItemLine(loaded, dbReference<QuotationItem>(top[3]), host), 42.0);
    QCOMPARE(host->line().price, 42.0);
    QCOMPARE(host->child(0)->childCount(), 4);
    QCOMPARE(loaded.total(), 90.0);
}

void TestItemStore::loadedHeadingIgnoresItsStoredPrice() {
    // Records written as another program might have left them: the stored
    // heading prices disagree with their children.
    QuotationItem leaf1 = fields(QStringLiteral("x"), 2, 10);
    QuotationItem leaf2 = fields(QStringLiteral("y"), 1, 5);
    QuotationItem mid = fields(QStringLiteral("M"), 4, 123);
    // The new page marker under M adds nothing, so M comes back as y's 5 and not the stored 4 ×
    // 123.
    mid.childs = {insert(leaf2), dbReference<QuotationItem>(0)};
    QuotationItem top = fields(QStringLiteral("H"), 7, 999);
    top.childs = {insert(leaf1), insert(mid)};
    Quotation q;
    q.quotationItems = {insert(top), dbReference<QuotationItem>(1)};

    ItemTree tree;
    loadQuotationItems(tree, q);
    const ItemEntry* h = tree.topLevel(0);
    // x 2 × 10 = 20 plus M's 5 gives 25 with quantity 1; the stored 7 × 999 is never used.
    QCOMPARE(h->line().price, 25.0);
    QCOMPARE(h->line().quantity, 1.0);
    QCOMPARE(h->child(1)->line().price, 5.0);
    QCOMPARE(h->child(1)->line().quantity, 1.0);
    QCOMPARE(lineText(*h), QStringLiteral("H^^^^25.00"));
    QCOMPARE(tree.total(), 25.0);

    // Loading again replaces the tree instead of adding to it.
    loadQuotationItems(tree, q);
    // One heading plus the trailing new page marker.
    QCOMPARE(tree.topLevelCount(), 2);
    QCOMPARE(tree.total(), 25.0);
}

void TestItemStore::emptiedHeadingComesBackAsOrdinaryLine() {
    ItemTree tree;
    ItemEntry* h = tree.appendLine(fields(QStringLiteral("H"), 2, 50));
    tree.remove(tree.appendLine(fields(QStringLiteral("x"), 1, 30), h));
    QCOMPARE(lineText(*h), QStringLiteral("H^^^^0"));
    Quotation q;
    storeQuotationItems(tree, q);
    ItemTree loaded;
    loadQuotationItems(loaded, q);
    // A stored heading without children has nothing to sum, so it loads as an ordinary line of
    // quantity 1 and price 0.
    QCOMPARE(lineText(*loaded.topLevel(0)), QStringLiteral("H^1^件^0^0"));
    QVERIFY(!loaded.topLevel(0)->isHeading());
}

void TestItemStore::totalOfThirdsSurvivesSaveAndLoad() {
    ItemTree tree;
    for (int i = 0; i < 3; ++i)
        tree.appendLine(fields(QStringLiteral("x"), 1, 0.333));
    // 3 × 0.333 is 0.999 unrounded and shows as 1.00; the loaded total must be the same double,
    // not a rounded one.
    QCOMPARE(formatFixed(tree.total(), -1), QStringLiteral("1.00"));
    Quotation q;
    storeQuotationItems(tree, q);
    ItemTree loaded;
    loadQuotationItems(loaded, q);
    QCOMPARE(loaded.total(), tree.total());
    QCOMPARE(formatFixed(loaded.total(), -1), QStringLiteral("1.00"));
}

// Contractors' amounts run to hundreds of thousands: every cent survives the
// data file, and a heading shows exactly the sum its lines add up to.
void TestItemStore::largeAmountsKeepTheirCents() {
    ItemTree tree;
    ItemEntry* h = tree.appendLine(fields(QStringLiteral("工程"), 1, 0));
    tree.appendLine(fields(QStringLiteral("a"), 1, 150000.00), h);
    tree.appendLine(fields(QStringLiteral("b"), 1, 0.01), h);
    tree.appendLine(fields(QStringLiteral("c"), 1, 1234567.89));
    Quotation q;
    q.discount = 1384567.89;
    storeQuotationItems(tree, q);
    const auto ref = insert(q);
    // Closing and reopening the file makes the following reads come from what was written, not
    // from the open session.
    mainDatabase.commit();
    mainDatabase.close();
    QVERIFY(mainDatabase.open(QStringLiteral("t"), dir_->filePath(QStringLiteral("t.zel"))));

    dbCursor<Quotation> stored;
    QVERIFY(stored.at(ref));
    QCOMPARE(stored->discount, 1384567.89);
    ItemTree loaded;
    loadQuotationItems(loaded, stored.record);
    QCOMPARE(outline(loaded),
             (QStringList{QStringLiteral("1:工程^^^^150000.01"), QStringLiteral("2:a^1^件^150000.00^150000.00"),
                          QStringLiteral("2:b^1^件^0.01^0.01"), QStringLiteral("1:c^1^件^1234567.89^1234567.89")}));
    const ItemEntry* heading = loaded.topLevel(0);
    // The heading price is the double 150000.00 + 0.01, compared exactly as the sum of its two
    // lines.
    QCOMPARE(heading->line().price, 150000.00 + 0.01);
    QCOMPARE(loaded.topLevel(1)->line().price, 1234567.89);
    // The heading and the total are the exact sums of what is shown below them.
    QCOMPARE(lineAmount(*heading), 150000.01);
    QCOMPARE(formatAmount(loaded.total()), QStringLiteral("1,384,567.90"));
    QCOMPARE(formatAmount(lineAmount(*heading)), QStringLiteral("150,000.01"));
    ItemTree onlyHeading;
    // Loading only the first top-level line (the heading) into an empty tree gives a tree whose
    // total is that heading's amount, 150,000.01.
    loadItemLine(onlyHeading, stored->quotationItems[0]);
    QCOMPARE(formatAmount(onlyHeading.total()), formatAmount(lineAmount(*onlyHeading.topLevel(0))));
    QCOMPARE(formatAmount(onlyHeading.total()), QStringLiteral("150,000.01"));
}

void TestItemStore::savingTwiceWritesNewRecordsAndLeavesNoOrphans() {
    ItemTree tree;
    buildSample(tree);
    Quotation q;
    storeQuotationItems(tree, q);
    const std::set<oid_t> first = itemIds();
    QCOMPARE(first.size(), std::size_t(6));
    mainDatabase.commit();

    // Saving again writes six new records and removes the six earlier ones, so the count stays 6
    // and no id is shared.
    storeQuotationItems(tree, q);
    const std::set<oid_t> second = itemIds();
    QCOMPARE(second.size(), std::size_t(6));
    for (oid_t id : first)
        QVERIFY2(!second.count(id), qPrintable(QString::number(id)));
    QVERIFY(second.count(q.quotationItems[3].getOid()));
    // No record id falls on 0 or 1, which are read as markers.
    QVERIFY(*second.begin() > 1);

    ItemTree loaded;
    loadQuotationItems(loaded, q);
    QCOMPARE(outline(loaded), outline(tree));

    // A second quotation's lines are untouched by saving the first.
    Quotation other;
    storeQuotationItems(tree, other);
    storeQuotationItems(tree, q);
    // Six for each quotation: re-saving q replaces only q's records and leaves other's six in
    // place.
    QCOMPARE(itemRecords(), 12);
    ItemTree otherLoaded;
    loadQuotationItems(otherLoaded, other);
    QCOMPARE(outline(otherLoaded), outline(tree));
}

void TestItemStore::removedHeadingLosesItsRecordsOnSave() {
    ItemTree tree;
    buildSample(tree);
    Quotation q;
    storeQuotationItems(tree, q);
    // H goes with a, M, b and c; what remains is blank, new page and Top (2 × 3 = 6).
    tree.remove(tree.topLevel(3)); // H with a, M {b}, c
    QCOMPARE(tree.total(), 6.0);
    storeQuotationItems(tree, q);
    // Only Top is still a record; the markers take two of the three slots but no records.
    QCOMPARE(itemRecords(), 1);
    QCOMPARE(q.quotationItems.size(), std::size_t(3));
}

void TestItemStore::deleteStoredLineRemovesWholeSubtree() {
    ItemTree tree;
    buildSample(tree);
    Quotation q;
    storeQuotationItems(tree, q);
    Quotation kept;
    storeQuotationItems(tree, kept);
    QCOMPARE(itemRecords(), 12);
    // Deleting H removes H, a, M, b and c, and Top is one more: six records, while kept's six
    // stay.
    for (const auto& r : q.quotationItems)
        deleteStoredLine(r); // the markers are no records: nothing happens for them
    QCOMPARE(itemRecords(), 6);
    for (const auto& r : kept.quotationItems)
        deleteStoredLine(r);
    QCOMPARE(itemRecords(), 0);
}

void TestItemStore::missingRecordRaises() {
    Quotation q;
    // 4711 names no record in this fresh file, so the load and the delete must both raise
    // dbException.
    q.quotationItems = {dbReference<QuotationItem>(4711)};
    ItemTree tree;
    QVERIFY_THROWS_EXCEPTION(dbException, loadQuotationItems(tree, q));
    QVERIFY_THROWS_EXCEPTION(dbException, deleteStoredLine(dbReference<QuotationItem>(4711)));
}

void TestItemStore::linesReferringToEachOtherRaiseInsteadOfLooping() {
    // Damaged data: A lists B as its child and B lists A.
    QuotationItem item;
    // a is stored without children, b with a as its child, then a is rewritten to list b, closing
    // a loop of two.
    const auto a = insert(item);
    item.childs = {a};
    const auto b = insert(item);
    dbCursor<QuotationItem> c(dbCursorForUpdate);
    c.at(a);
    c->childs = {b};
    c.update();
    Quotation q;
    q.quotationItems = {a};
    ItemTree tree;
    QVERIFY_THROWS_EXCEPTION(dbException, loadQuotationItems(tree, q));
    QVERIFY_THROWS_EXCEPTION(dbException, deleteStoredLine(a));
    // Both failed calls left a and b stored.
    QCOMPARE(c.select(), 2); // nothing was removed
}

QTEST_GUILESS_MAIN(TestItemStore)
#include "tst_itemstore.moc"
