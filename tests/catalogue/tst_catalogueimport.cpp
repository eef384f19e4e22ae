// The import of a price list without a window: prices as spreadsheets hold
// them, the mapping a heading row names, the row checks, and the storing in
// one transaction on a real data file: new categories and units in the order
// first met, the three duplicate choices, the remembered choices, and a
// failure half-way that leaves the catalogue as it was.
#include "catalogue/catalogueimport.h"
#include "core/db/schema.h"
#include "core/stores/cataloguestore.h"
#include "core/stores/importstore.h"
#include "support/testdatafile.h"

#include <QTest>

namespace {

QString fixture(const QString& name) {
    return QStringLiteral(ZQ_TEST_DATA_DIR "/pricelists/") + name;
}

template <class T> QStringList lookupNames() {
    QStringList names;
    for (const auto& [id, name] : LookupStore<T>().records())
        names << name;
    return names;
}

// Every product as "category|description|unit|price|position", in oid order.
QStringList products() {
    QStringList lines;
    const auto categories = CatalogueStore().categories().namesById();
    const auto units = CatalogueStore().units().namesById();
    zelvoCursor<Product> cursor;
    const int n = cursor.select();
    for (int i = 0; i < n; ++i) {
        cursor.moveToIndex(i);
        lines << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(categories.value(cursor->category.getOid()), cursor->name, units.value(cursor->unit.getOid()),
                          QString::number(cursor->price))
                     .arg(cursor->position);
    }
    return lines;
}

// Everything the import may change, to compare before and after.
QStringList catalogue() {
    return products() + lookupNames<ProductCategory>() + lookupNames<Unit>() +
           QStringList{QString::number(ImportStore().setup().has_value())};
}

// A catalogue with one category, one unit and the product 光油 in them.
void seedCatalogue() {
    CatalogueStore store;
    Product p;
    p.name = QStringLiteral("光油");
    p.price = 60;
    p.category = store.categories().add(QStringLiteral("油漆"));
    p.unit = store.units().add(QStringLiteral("罐"));
    store.save(p);
    mainDatabase.commit();
}

ImportCheck checkedFixture() {
    const PriceListSheet sheet = readPriceList(fixture(QStringLiteral("pricelist.xlsx")));
    return checkImportRows(sheet, *mappingFromHeading(sheet));
}

} // namespace

class TestCatalogueImport : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the text, whether readPriceText accepts it and the value it yields. Every
    // refused row expects 0, and the test starts its result at 0, so a refusal must either leave
    // the result alone or set it to 0.
    void readsPricesAsSpreadsheetsHoldThem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << QStringLiteral("12.5") << true << 12.5;
        // Commas are taken as grouping when they split the digits into threes. The next rows, with
        // groups of two or of one digit, are refused rather than read as a decimal comma.
        QTest::newRow("grouped") << QStringLiteral("1,234,567.80") << true << 1234567.8;
        QTest::newRow("HK$ and blanks") << QStringLiteral(" hk$ 1,200 ") << true << 1200.0;
        QTest::newRow("dollar") << QStringLiteral("$88") << true << 88.0;
        QTest::newRow("sign before dollar") << QStringLiteral("-$5") << true << -5.0;
        QTest::newRow("full-width") << QStringLiteral("１，２３４．５") << true << 1234.5;
        QTest::newRow("full-width dollar") << QStringLiteral("＄３５０") << true << 350.0;
        QTest::newRow("comma not grouping") << QStringLiteral("12,34") << false << 0.0;
        QTest::newRow("comma as decimal point") << QStringLiteral("1,2") << false << 0.0;
        QTest::newRow("empty") << QString() << false << 0.0;
        QTest::newRow("words") << QStringLiteral("待定") << false << 0.0;
        QTest::newRow("dollar alone") << QStringLiteral("$") << false << 0.0;
        QTest::newRow("too large") << QStringLiteral("1e13") << false << 0.0;
        QTest::newRow("two signs") << QStringLiteral("--5") << false << 0.0;
    }
    void readsPricesAsSpreadsheetsHoldThem() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double read = 0;
        // The accepted flag and the value are checked separately, so a text that is accepted with
        // the wrong value fails on the second comparison.
        QCOMPARE(readPriceText(text, read), ok);
        QCOMPARE(read, value);
    }

    // The rows' prices are read in a quick way when they are plain or
    // grouped digits; every price reads as the full reading reads it.
    void readsRowPricesAsThePriceReadingDoes() {
        // The list mixes forms that readPriceText accepts and forms it refuses, without saying
        // which is which. Each expectation is asked of readPriceText itself, so the row check must
        // agree with it on every text, including the grouped, dotted, exponent, full-width,
        // currency and empty cases.
        const QStringList prices = {
            QStringLiteral("1,234.50"),
            QStringLiteral("1,234"),
            QStringLiteral("999,999,999,999.99"),
            QStringLiteral("12,34"),
            QStringLiteral("1,2345"),
            QStringLiteral("1234,567"),
            QStringLiteral(",123"),
            QStringLiteral("123,"),
            QStringLiteral("1,234.5,6"),
            QStringLiteral("1.5"),
            QStringLiteral("12."),
            QStringLiteral(".5"),
            QStringLiteral("0007"),
            QStringLiteral("1e3"),
            QStringLiteral("1000000000000"),
            QStringLiteral("99999999999.99"),
            QStringLiteral("１,２３４"),
            QStringLiteral("HK$ 8"),
            QString(),
        };
        QString csv;
        for (const QString& price : prices)
            csv += QStringLiteral("螺絲,\"%1\"\r\n").arg(price);
        // A default mapping leaves unset fields at -1, as remembersTheChoices shows. Only
        // description and price are mapped here, and there is no heading row.
        ImportMapping mapping;
        mapping.column(ImportField::Description) = 0;
        mapping.column(ImportField::Price) = 1;
        const ImportCheck check = checkImportRows(splitCommaSeparated(csv), mapping);
        // Accepted and refused rows are walked in step with the price list. With no heading,
        // prices[i] sits on sheet row i + 1, so each kept row and each error must carry exactly
        // that row number, in order.
        std::size_t good = 0;
        std::size_t refused = 0;
        for (int i = 0; i < prices.size(); ++i) {
            double expected = 0;
            if (readPriceText(prices[i], expected)) {
                QVERIFY2(good < check.rows.size() && check.rows[good].row == i + 1, qPrintable(prices[i]));
                QCOMPARE(check.rows[good++].price, expected);
            } else {
                QVERIFY2(refused < check.errors.size() && check.errors[refused].row == i + 1, qPrintable(prices[i]));
                QCOMPARE(check.errors[refused++].reason, QStringLiteral("價格錯誤."));
            }
        }
        QCOMPARE(good, check.rows.size());
        QCOMPARE(refused, check.errors.size());
        // This keeps the list honest: with 19 texts, at least 8 must go each way, so neither
        // branch of the reading goes untried.
        QVERIFY(good >= 8 && refused >= 8); // both ways are tried
    }

    // Row numbers are counted from 1 as the spreadsheet counts them. Columns are counted from 0,
    // so A is 0. In the columns array, index 0 is the description and index 3 is the price, as
    // remembersTheChoices shows.
    void findsTheHeadingRow() {
        const PriceListSheet sheet = readPriceList(fixture(QStringLiteral("pricelist.xlsx")));
        const std::optional<ImportMapping> mapping = mappingFromHeading(sheet);
        QVERIFY(mapping);
        // Below the title merged over the columns.
        QCOMPARE(mapping->headingRow, 2);
        QCOMPARE(std::vector<int>(mapping->columns, mapping->columns + 4), (std::vector<int>{0, 1, 2, 3}));

        // Sheets are chosen from 0, so 1 is the workbook's second sheet. Its heading sits on row 1
        // and names only two columns, so the two middle fields stay at -1.
        PriceListOptions second;
        second.sheet = 1;
        const std::optional<ImportMapping> english =
            mappingFromHeading(readPriceList(fixture(QStringLiteral("pricelist.xlsx")), second));
        QVERIFY(english);
        QCOMPARE(english->headingRow, 1);
        QCOMPARE(std::vector<int>(english->columns, english->columns + 4), (std::vector<int>{0, -1, -1, 1}));

        // A lone line of data contains no heading words, so no mapping is found and the optional
        // is empty.
        const PriceListSheet noHeading = splitCommaSeparated(QStringLiteral("螺絲,五金,盒,12\r\n"));
        QVERIFY(!mappingFromHeading(noHeading));
    }

    void checksRowsAsTheProductEditorDoes() {
        const ImportCheck check = checkedFixture();
        QStringList good;
        // Each kept row prints as "row:description|category|unit|price". The expected list shows
        // that a line break inside a quoted description is kept as it is. It also shows that row 6
        // of the fixture is neither kept nor reported as an error.
        for (const ImportRow& row : check.rows)
            good << QStringLiteral("%1:%2|%3|%4|%5")
                        .arg(row.row)
                        .arg(check.description(row), check.category(row), check.unit(row), QString::number(row.price));
        QCOMPARE(good, (QStringList{QStringLiteral("3:不銹鋼螺絲 M6|五金|盒|1234.5"),
                                    QStringLiteral("4:喉管接頭\r\n(兩吋)|五金|個|1200"),
                                    QStringLiteral("5:銅閘掣|五金|個|350"), QStringLiteral("7:光油|油漆|罐|88")}));
        QCOMPARE(check.errors.size(), std::size_t(2));
        QCOMPARE(check.errors[0].row, 8);
        QCOMPARE(check.errors[0].reason, QStringLiteral("請輸入項目"));
        QCOMPARE(check.errors[1].row, 9);
        QCOMPARE(check.errors[1].reason, QStringLiteral("價格錯誤."));

        // Without a price column every price is 0; a description of blanks
        // and line breaks is none; blanks around a category are not kept.
        const PriceListSheet sheet = splitCommaSeparated(QStringLiteral("a, 五金 \r\n\" \r\n\",五金\r\n"));
        ImportMapping mapping;
        mapping.column(ImportField::Description) = 0;
        mapping.column(ImportField::Category) = 1;
        const ImportCheck plain = checkImportRows(sheet, mapping);
        QCOMPARE(plain.rows.size(), std::size_t(1));
        QCOMPARE(plain.category(plain.rows[0]), QStringLiteral("五金"));
        QCOMPARE(plain.rows[0].price, 0.0);
        QCOMPARE(plain.errors.size(), std::size_t(1));
        QCOMPARE(plain.errors[0].reason, QStringLiteral("請輸入項目"));
    }

    // The fixture has four good rows, one of which, 光油, matches the seeded product, and two
    // refused rows. The refused rows always count as skipped. For example, Skip gives 3 imported
    // and 2 + 1 = 3 skipped, while UpdatePriceAndUnit gives 1 updated and 2 skipped. count is the
    // seeded product plus 3 or 4 new ones.
    void storesWithEachDuplicateChoice_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("oldProduct");
        QTest::addColumn<int>("count");
        QTest::newRow("skip") << int(DuplicateChoice::Skip) << QStringLiteral("已匯入 3 項, 更新 0 項, 略過 3 項.")
                              << QStringList{QStringLiteral("油漆|光油|罐|60|1")} << 4;
        // The update takes the row's price of 88 but keeps the product's position 1. The unit
        // stays 罐 because the row names the same unit.
        QTest::newRow("update price and unit")
            << int(DuplicateChoice::UpdatePriceAndUnit) << QStringLiteral("已匯入 3 項, 更新 1 項, 略過 2 項.")
            << QStringList{QStringLiteral("油漆|光油|罐|88|1")} << 4;
        // Adding anyway keeps the old 光油 unchanged and appends a second one with position 5, after
        // the three other new products.
        QTest::newRow("add anyway") << int(DuplicateChoice::AddAnyway)
                                    << QStringLiteral("已匯入 4 項, 更新 0 項, 略過 2 項.")
                                    << QStringList{QStringLiteral("油漆|光油|罐|60|1"),
                                                   QStringLiteral("油漆|光油|罐|88|5")}
                                    << 5;
    }
    void storesWithEachDuplicateChoice() {
        QFETCH(int, choice);
        QFETCH(QString, summary);
        QFETCH(QStringList, oldProduct);
        QFETCH(int, count);
        TestDataFile data;
        seedCatalogue();
        const ImportCheck check = checkedFixture();
        // Only the row for 光油 is counted as already in the catalogue.
        QCOMPARE(countDuplicates(check), 1);
        QCOMPARE(storeImport(check, DuplicateChoice(choice)).text(), summary);
        // storeImport must end its transaction in every choice, not leave it open for the caller.
        QVERIFY(!mainDatabase.inTransaction());

        // New categories and units come after the existing ones, in the
        // order the rows first name them; new products after every product,
        // in row order.
        QCOMPARE(lookupNames<ProductCategory>(), (QStringList{QStringLiteral("油漆"), QStringLiteral("五金")}));
        QCOMPARE(lookupNames<Unit>(), (QStringList{QStringLiteral("罐"), QStringLiteral("盒"), QStringLiteral("個")}));
        const QStringList stored = products();
        QCOMPARE(stored.size(), count);
        // Filtering on "|光油|" picks every product with that description, so one line means it was
        // skipped or updated and two lines mean it was added again.
        QCOMPARE(stored.filter(QStringLiteral("|光油|")), oldProduct);
        // Index 0 is the seeded product. The three new ones follow in row order with positions 2
        // to 4, continuing after the existing position 1.
        QCOMPARE(stored.mid(1, 3), (QStringList{QStringLiteral("五金|不銹鋼螺絲 M6|盒|1234.5|2"),
                                                QStringLiteral("五金|喉管接頭\r\n(兩吋)|個|1200|3"),
                                                QStringLiteral("五金|銅閘掣|個|350|4")}));
        // Committed: a reopened file holds the same.
        data.close();
        QVERIFY(data.reopen());
        QCOMPARE(products(), stored);
    }

    void failureHalfWayLeavesTheCatalogueAsItWas() {
        TestDataFile data;
        seedCatalogue();
        const QStringList before = catalogue();
        // The third product of the list cannot be stored, after two new
        // categories' worth of rows, two new units and two products were.
        mainDatabase.execute(QStringLiteral("create trigger refuse before insert on Product when new.name='銅閘掣' "
                                            "begin select raise(abort, 'disk full'); end"));
        // The trigger is committed first so that it is part of the starting state and is not
        // undone along with the import.
        mainDatabase.commit();
        const ImportCheck check = checkedFixture();
        ImportMapping mapping;
        // A setup is passed so that the remembered choices are written inside the same
        // transaction. catalogue() records whether a setup exists, so a setup that survived the
        // failure would make it differ from before.
        QVERIFY_THROWS_EXCEPTION(dbException,
                                 storeImport(check, DuplicateChoice::AddAnyway,
                                             setupOf(mapping, TextEncoding::Automatic, DuplicateChoice::AddAnyway)));
        // After the throw no transaction may be left open; the import must have been undone, not
        // left pending.
        QVERIFY(!mainDatabase.inTransaction());
        QCOMPARE(catalogue(), before);
        data.close();
        QVERIFY(data.reopen());
        QCOMPARE(catalogue(), before);
    }

    void remembersTheChoices() {
        TestDataFile data;
        // A fresh data file starts with no remembered setup.
        QVERIFY(!ImportStore().setup());
        ImportMapping mapping;
        mapping.column(ImportField::Description) = 2;
        mapping.column(ImportField::Price) = 0;
        mapping.headingRow = 3;
        // An empty check stores no products, yet the setup is still written and committed, which
        // the reopen below proves.
        storeImport(ImportCheck(), DuplicateChoice::UpdatePriceAndUnit,
                    setupOf(mapping, TextEncoding::Big5, DuplicateChoice::UpdatePriceAndUnit));
        data.close();
        QVERIFY(data.reopen());
        const std::optional<ImportSetup> setup = ImportStore().setup();
        QVERIFY(setup);
        const ImportMapping read = mappingOf(*setup);
        QCOMPARE(std::vector<int>(read.columns, read.columns + 4), (std::vector<int>{2, -1, -1, 0}));
        QCOMPARE(read.headingRow, 3);
        QCOMPARE(TextEncoding(setup->encoding), TextEncoding::Big5);
        QCOMPARE(DuplicateChoice(setup->duplicates), DuplicateChoice::UpdatePriceAndUnit);
        // A second import replaces them.
        storeImport(ImportCheck(), DuplicateChoice::Skip,
                    setupOf(ImportMapping(), TextEncoding::Utf8, DuplicateChoice::Skip));
        // The second import overwrites the one stored setup rather than adding another record.
        QCOMPARE(countRecords<ImportSetup>(), 1);
        QCOMPARE(TextEncoding(ImportStore().setup()->encoding), TextEncoding::Utf8);
    }
};

// The test runs without a GUI application; nothing in this file opens a window.
QTEST_GUILESS_MAIN(TestCatalogueImport)
#include "tst_catalogueimport.moc"
