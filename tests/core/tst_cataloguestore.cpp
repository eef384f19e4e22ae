// The catalogue store on a real data file: a product reads back as it was
// saved, the list's filters take the user's text literally, products move
// and go, and the category and unit tables keep their positions and never
// lose a record a product refers to.
#include "core/formatting.h"
#include "core/stores/cataloguestore.h"
#include "lookupcases.h"
#include "support/testdatafile.h"

#include <QTest>

#include <memory>

namespace {

QString fields(const Product& p) {
    return QStringList{p.name, QString::number(p.price, 'g', 17), QString::number(p.category.getOid()),
                       QString::number(p.unit.getOid()), QString::number(p.position)}
        .join(QLatin1Char('|'));
}

// The descriptions the list shows, top to bottom.
QString listedNames(const ProductFilter& filter) {
    const GridTable table = CatalogueStore().list(filter);
    QStringList names;
    for (int row = 0; row < table.rowCount(); ++row)
        names << table.text(2, row);
    return names.join(QLatin1Char('|'));
}

} // namespace

class TestCatalogueStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void productReadsBackAsSaved();
    void list_data();
    void list();
    void moveAndRemove();
    void categories();
    void units();

private:
    std::unique_ptr<TestDataFile> file_;
    dbReference<ProductCategory> metal_;
    dbReference<ProductCategory> wood_;
    dbReference<Unit> piece_;
    dbReference<Unit> metre_;

    Product product(const char* name, dbReference<ProductCategory> category, dbReference<Unit> unit, double price) {
        Product p;
        p.name = QString::fromUtf8(name);
        p.category = category;
        p.unit = unit;
        p.price = price;
        return p;
    }
    // Two categories, two units, no product.
    void seedLookups() {
        CatalogueStore store;
        metal_ = store.categories().add(QStringLiteral("五金"));
        wood_ = store.categories().add(QStringLiteral("木料"));
        piece_ = store.units().add(QStringLiteral("個"));
        metre_ = store.units().add(QStringLiteral("米"));
    }
};

void TestCatalogueStore::init() {
    file_ = std::make_unique<TestDataFile>();
    QVERIFY(file_->isOpen());
}

void TestCatalogueStore::cleanup() {
    file_.reset();
}

void TestCatalogueStore::productReadsBackAsSaved() {
    seedLookups();
    CatalogueStore store;
    QVERIFY(!store.anyProduct());
    // Quotes, a line break, LIKE's wildcards and cents above single precision.
    Product p = product("O'Brien \"特級\" 100%_膠\r\n第二行", wood_, metre_, 1234567.89);
    const dbReference<Product> ref = store.save(p);
    QVERIFY(!ref.isNull());
    QVERIFY(store.anyProduct());
    p.position = 1; // the first product
    QCOMPARE(fields(*store.load(ref)), fields(p));
    mainDatabase.commit();
    QVERIFY(file_->reopen());
    QCOMPARE(fields(*store.load(ref)), fields(p));

    // A new product goes below every product of every category, whatever
    // position it came with.
    Product second = product("水泥釘", metal_, piece_, 0.3);
    second.position = -5;
    const dbReference<Product> secondRef = store.save(second);
    QCOMPARE(store.load(secondRef)->position, 2);

    // Updating keeps the reference and writes every field, position included.
    p.name = QStringLiteral("松木");
    p.price = 0.1 + 0.2;
    p.category = metal_;
    p.position = 7;
    QCOMPARE(store.save(p, ref), ref);
    QCOMPARE(fields(*store.load(ref)), fields(p));

    // A product that is gone is neither updated nor brought back: the save
    // is refused as that of a product another seat changed.
    QVERIFY(store.remove(secondRef));
    mainDatabase.commit();
    QVERIFY_THROWS_EXCEPTION(dbException, store.save(second, secondRef));
    QVERIFY(!store.load(secondRef).has_value());
    QCOMPARE(store.list(ProductFilter{}).rowCount(), 1);
}

void TestCatalogueStore::list_data() {
    QTest::addColumn<int>("category"); // 0 every category, 1 五金, 2 木料
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("listed");

    const QString all = QStringLiteral("水泥釘|A_B 螺絲|AXB 螺絲|100% 松木|O'Brien 膠");
    QTest::newRow("everything, by category then position") << 0 << "" << all;
    QTest::newRow("one category") << 2 << ""
                                  << "100% 松木|O'Brien 膠";
    QTest::newRow("_ is literal") << 0 << "A_B"
                                  << "A_B 螺絲";
    QTest::newRow("% is literal") << 0 << "0%"
                                  << "100% 松木";
    QTest::newRow("a quote is literal") << 0 << "O'B"
                                        << "O'Brien 膠";
    QTest::newRow("category and name") << 1 << "螺絲"
                                       << "A_B 螺絲|AXB 螺絲";
    QTest::newRow("name in another category") << 2 << "螺絲"
                                              << "";
    QTest::newRow("nothing found") << 0 << "張"
                                   << "";
}

void TestCatalogueStore::list() {
    QFETCH(int, category);
    QFETCH(QString, name);
    QFETCH(QString, listed);

    seedLookups();
    CatalogueStore store;
    // Saved in mixed category order: the list groups them.
    store.save(product("水泥釘", metal_, piece_, 1.5));
    store.save(product("100% 松木", wood_, metre_, 12));
    store.save(product("A_B 螺絲", metal_, piece_, 0.3));
    const dbReference<Product> glue = store.save(product("O'Brien 膠", wood_, piece_, 1234567.89));
    store.save(product("AXB 螺絲", metal_, piece_, 0.35));

    ProductFilter filter;
    filter.category = category == 1 ? metal_ : category == 2 ? wood_ : dbReference<ProductCategory>();
    filter.name = name;
    QCOMPARE(listedNames(filter), listed);

    // Every cell of a row: identifier, category and unit names, the price
    // as the list shows amounts.
    const GridTable table = store.list(ProductFilter{wood_, QStringLiteral("膠")});
    QCOMPARE(table.rowCount(), 1);
    QCOMPARE(table.id(0), glue.getOid());
    QCOMPARE(table.text(1, 0), QStringLiteral("木料"));
    QCOMPARE(table.text(3, 0), QStringLiteral("個"));
    QCOMPARE(table.text(4, 0), formatAmount(1234567.89));
}

void TestCatalogueStore::moveAndRemove() {
    seedLookups();
    CatalogueStore store;
    const dbReference<Product> nails = store.save(product("水泥釘", metal_, piece_, 1.5));
    const dbReference<Product> screws = store.save(product("螺絲", metal_, piece_, 0.3));
    const dbReference<Product> wood = store.save(product("松木", wood_, metre_, 12));
    const ProductFilter metal{metal_, QString()};

    QVERIFY(store.swapPositions(nails, screws));
    QCOMPARE(listedNames(metal), QStringLiteral("螺絲|水泥釘"));
    QCOMPARE(store.load(screws)->position, 1);
    mainDatabase.commit();

    // The store never commits: a removal stays pending until the caller decides.
    QVERIFY(store.remove(nails));
    QVERIFY(!store.swapPositions(nails, screws)); // nothing changes
    QCOMPARE(store.load(screws)->position, 1);
    QVERIFY(!store.remove(nails));
    mainDatabase.rollback();
    QCOMPARE(listedNames(ProductFilter{}), QStringLiteral("螺絲|水泥釘|松木"));

    for (const auto ref : {nails, screws, wood})
        QVERIFY(store.remove(ref));
    QVERIFY(!store.anyProduct());
}

void TestCatalogueStore::categories() {
    piece_ = CatalogueStore().units().add(QStringLiteral("個"));
    checkLookupStore<ProductCategory>(
        [this](dbReference<ProductCategory> ref) { CatalogueStore().save(product("水泥釘", ref, piece_, 1)); });
}

void TestCatalogueStore::units() {
    metal_ = CatalogueStore().categories().add(QStringLiteral("五金"));
    checkLookupStore<Unit>([this](dbReference<Unit> ref) { CatalogueStore().save(product("水泥釘", metal_, ref, 1)); });
}

QTEST_GUILESS_MAIN(TestCatalogueStore)
#include "tst_cataloguestore.moc"
