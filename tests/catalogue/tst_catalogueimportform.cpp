// The import window and the product list's "匯入 F6": the preview, the
// mapping a heading names, the rows in error, the question before the good
// rows are imported, cancel, the sheet and encoding choices, the remembered
// choices, a refused file, and the round trip of the list's own export
// (.xlsx and .csv) into an empty data file; driven through the modal seam.
// The F6 path also runs in a real window under Xvfb and openbox.
#include "catalogue/catalogueimportform.h"
#include "catalogue/productlistform.h"
#include "core/db/schema.h"
#include "core/stores/cataloguestore.h"
#include "core/stores/importstore.h"
#include "gui/dialogs.h"
#include "gui/stringgrid.h"
#include "support/dialogsteps.h"
#include "support/modalscript.h"
#include "support/realwindow.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

QString fixture(const QString& name) {
    return QStringLiteral(ZQ_TEST_DATA_DIR "/pricelists/") + name;
}

QStringList errorsShown(const TCatalogueImportForm& form) {
    QStringList lines;
    for (int i = 0; i < form.errorList->count(); ++i)
        lines << form.errorList->item(i)->text();
    return lines;
}

// The list's data rows without the identifier: "category|description|unit|price".
QStringList listed(const TProductListForm& list) {
    QStringList rows;
    for (int row = 1; row < list.grid->rowCount(); ++row)
        rows << QStringList{list.grid->cells(1, row), list.grid->cells(2, row), list.grid->cells(3, row),
                            list.grid->cells(4, row)}
                    .join(QLatin1Char('|'));
    return rows;
}

QStringList productNames() {
    QStringList names;
    zelvoCursor<Product> cursor;
    for (int i = 0, n = cursor.select(); i < n; ++i) {
        cursor.moveToIndex(i);
        names << cursor->name;
    }
    return names;
}

void choose(QComboBox& list, int index) {
    list.setCurrentIndex(index);
    emit list.activated(index);
}

// A catalogue whose texts test the export and the import: line breaks,
// commas, quotes, full-width text, large and small prices.
void seedCatalogue() {
    CatalogueStore store;
    const auto hardware = store.categories().add(QStringLiteral("五金"));
    const auto paint = store.categories().add(QStringLiteral("油漆, \"特級\""));
    const auto box = store.units().add(QStringLiteral("盒"));
    const auto can = store.units().add(QStringLiteral("罐"));
    const struct {
        const char16_t* name;
        double price;
        dbReference<ProductCategory> category;
        dbReference<Unit> unit;
    } products[] = {
        {u"不銹鋼螺絲 M6", 1234567.8, hardware, box},
        {u"喉管接頭\r\n(兩吋), 銅", 0, hardware, box},
        {u"他說\"好\"", 12.5, paint, can},
        {u"ＡＢＣ 乳膠漆", 88, paint, can},
    };
    for (const auto& p : products) {
        Product product;
        product.name = QString::fromUtf16(p.name);
        product.price = p.price;
        product.category = p.category;
        product.unit = p.unit;
        store.save(product);
    }
    mainDatabase.commit();
}

// Exports the list (F5) to the file, declining to open it.
void exportList(TProductListForm& list, ScopedFileChooser& chooser, const QString& file) {
    chooser->saveAnswers.push_back(file);
    ModalScript script;
    expectQuestion(script,
                   QString::number(list.grid->rowCount() - 1) + QStringLiteral("資料已成功輸出到") + file +
                       QStringLiteral(", 開啟嗎?"),
                   false);
    pressKey(list, Qt::Key_F5);
}

// Imports the file through F6, accepting what the window proposes.
void importThroughWindow(TProductListForm& list, ScopedFileChooser& chooser, const QString& file,
                         const QString& summary) {
    chooser->openAnswers.push_back(file);
    ModalScript script;
    script.expect<TCatalogueImportForm>([&](TCatalogueImportForm& form) {
        QVERIFY(errorsShown(form).isEmpty());
        expectInfo(script, summary);
        pressKey(form, Qt::Key_F9);
    });
    pressKey(list, Qt::Key_F6);
}

// ---- The real window -------------------------------------------------------

void report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

struct RealDialogs {
    ModalHandler previous = setModalHandler({});
    ~RealDialogs() { setModalHandler(std::move(previous)); }
};

// The product list of an empty data file; F6 is answered with the fixture
// workbook by the file chooser. Reports what the list shows when it closes.
int productListImport(const QStringList&) {
    TestDataFile data;
    if (!data.isOpen())
        return 2;
    RealDialogs dialogs;
    ScopedFileChooser chooser;
    chooser->openAnswers.push_back(fixture(QStringLiteral("pricelist.xlsx")));
    {
        TProductListForm list;
        execModal(list);
        report(QStringLiteral("closed with %1 products").arg(list.grid->rowCount() - 1));
    }
    return 0;
}

const RealWindowScenarios scenarios{{QStringLiteral("product-list-import"), productListImport}};

} // namespace

class TestCatalogueImportForm : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void importsTheGoodRowsAfterAQuestion() {
        TestDataFile data;
        ScopedFileChooser chooser;
        TProductListForm list;
        showAsModal(list);
        QCOMPARE(list.importButton->text(), QStringLiteral("匯入 F6"));
        QCOMPARE(list.importAction->toolTip(), QStringLiteral("由試算表匯入項目"));
        chooser->openAnswers.push_back(fixture(QStringLiteral("pricelist.xlsx")));
        ModalScript script;
        script.expect<TCatalogueImportForm>([&](TCatalogueImportForm& form) {
            // The rows as read, numbered as the spreadsheet numbers them.
            QCOMPARE(form.preview->rowCount(), 8);
            QCOMPARE(form.preview->verticalHeaderItem(5)->text(), QStringLiteral("7"));
            QCOMPARE(form.preview->item(0, 0)->text(), QStringLiteral("永昌五金 2026 價目表"));
            QCOMPARE(form.sheet->count(), 2);
            QVERIFY(form.sheet->isEnabled() && !form.encoding->isEnabled());
            // The heading row below the title names the columns.
            QVERIFY(form.headingCheck->isChecked());
            QCOMPARE(form.headingRow->value(), 2);
            QCOMPARE(form.fieldColumn[0]->currentText(), QStringLiteral("A: 描述"));
            QCOMPARE(form.fieldColumn[3]->currentText(), QStringLiteral("D: 價格"));
            QCOMPARE(errorsShown(form),
                     (QStringList{QStringLiteral("第 8 列: 請輸入項目"), QStringLiteral("第 9 列: 價格錯誤.")}));
            QCOMPARE(form.status->text(), QStringLiteral("可匯入 4 項, 有問題 2 列."));
            // No: the window stays open, nothing stored.
            expectQuestion(script, QStringLiteral("有 2 列有問題, 不會匯入. 匯入其餘 4 項嗎?"), false);
            pressKey(form, Qt::Key_F9);
            QVERIFY(form.isVisible());
            QCOMPARE(countRecords<Product>(), 0);
            expectQuestion(script, QStringLiteral("有 2 列有問題, 不會匯入. 匯入其餘 4 項嗎?"), true);
            expectInfo(script, QStringLiteral("已匯入 4 項, 更新 0 項, 略過 2 項."));
            pressKey(form, Qt::Key_F9);
        });
        pressKey(list, Qt::Key_F6);
        QVERIFY(script.verifyDone());
        QCOMPARE(chooser->calls.size(), 1);
        QCOMPARE(chooser->calls[0].filter,
                 QStringLiteral("試算表 (*.xlsx *.csv);;Excel 活頁簿 (*.xlsx);;逗號分隔檔案 (*.csv);;所有檔案 (*)"));
        // The list shows every product and the new categories; all committed.
        QCOMPARE(listed(list),
                 (QStringList{QStringLiteral("五金|不銹鋼螺絲 M6|盒|1,234.50"),
                              QStringLiteral("五金|喉管接頭\r\n(兩吋)|個|1,200.00"),
                              QStringLiteral("五金|銅閘掣|個|350.00"), QStringLiteral("油漆|光油|罐|88.00")}));
        QCOMPARE(entries(*list.category), QStringLiteral("所有,五金,油漆"));
        QVERIFY(!mainDatabase.inTransaction());
    }

    void cancelLeavesTheCatalogueAsItWas() {
        TestDataFile data;
        seedCatalogue();
        const QStringList before = productNames();
        ScopedFileChooser chooser;
        TProductListForm list;
        showAsModal(list);
        const QStringList shown = listed(list);
        chooser->openAnswers.push_back(fixture(QStringLiteral("pricelist.xlsx")));
        ModalScript script;
        script.expectKey<TCatalogueImportForm>(Qt::Key_F12);
        pressKey(list, Qt::Key_F6);
        QVERIFY(script.verifyDone());
        QCOMPARE(productNames(), before);
        QCOMPARE(listed(list), shown);
        QVERIFY(!ImportStore().setup());
        // Cancelled in the file chooser: no window at all.
        pressKey(list, Qt::Key_F6);
        QCOMPARE(chooser->calls.size(), 2);
        // While the list serves a choice F6 does nothing.
        list.actionPanel->hide();
        pressKey(list, Qt::Key_F6);
        QCOMPARE(chooser->calls.size(), 2);
    }

    void refusedFileIsReported() {
        TestDataFile data;
        ScopedFileChooser chooser;
        TProductListForm list;
        showAsModal(list);
        chooser->openAnswers.push_back(fixture(QStringLiteral("pricelist.xls")));
        ModalScript script;
        expectInfo(script, QStringLiteral("這是舊式的 Excel 檔案 (.xls), 無法讀取. "
                                          "請先在試算表程式中另存為 .xlsx 或 .csv, 再匯入."));
        pressKey(list, Qt::Key_F6);
        QVERIFY(script.verifyDone());
        QCOMPARE(countRecords<Product>(), 0);
    }

    void sheetAndEncodingChoices() {
        TestDataFile data;
        {
            TCatalogueImportForm form(fixture(QStringLiteral("pricelist.xlsx")));
            choose(*form.sheet, 1);
            QCOMPARE(form.preview->item(1, 0)->text(), QStringLiteral("舊款水龍頭"));
            // The second sheet's own heading names its columns.
            QCOMPARE(form.headingRow->value(), 1);
            QCOMPARE(form.fieldColumn[0]->currentText(), QStringLiteral("A: description"));
            QCOMPARE(form.fieldColumn[3]->currentText(), QStringLiteral("B: price"));
            QCOMPARE(form.fieldColumn[1]->currentText(), QStringLiteral("(不匯入)"));
            QCOMPARE(form.status->text(), QStringLiteral("可匯入 1 項, 有問題 0 列."));
        }
        TCatalogueImportForm form(fixture(QStringLiteral("pricelist-big5.csv")));
        QVERIFY(!form.sheet->isEnabled() && form.encoding->isEnabled());
        QCOMPARE(form.preview->item(2, 0)->text(), QStringLiteral("不銹鋼螺絲 M6"));
        // Read as UTF-8 the Big5 bytes are no text; Big5 again reads them.
        choose(*form.encoding, 1);
        QVERIFY(form.preview->item(2, 0)->text() != QStringLiteral("不銹鋼螺絲 M6"));
        choose(*form.encoding, 2);
        QCOMPARE(form.preview->item(2, 0)->text(), QStringLiteral("不銹鋼螺絲 M6"));
        // Without a heading every row is checked as a product: the title and
        // the headings too, which have no price.
        form.headingCheck->setChecked(false);
        QCOMPARE(form.fieldColumn[0]->currentText(), QStringLiteral("A"));
        QCOMPARE(form.check().rows.size(), std::size_t(4));
        QCOMPARE(errorsShown(form).mid(0, 2),
                 (QStringList{QStringLiteral("第 1 列: 價格錯誤."), QStringLiteral("第 2 列: 價格錯誤.")}));
        // Without a description column nothing can be imported.
        choose(*form.fieldColumn[0], 0);
        QCOMPARE(form.status->text(), QStringLiteral("請選擇描述的欄."));
        ModalScript script;
        expectInfo(script, QStringLiteral("請選擇描述的欄."));
        showAsModal(form);
        pressKey(form, Qt::Key_F9);
        QVERIFY(script.verifyDone());

        // F1: the window's help page, from the start folder's help folder.
        ScopedShell shellSeam;
        QVERIFY(QDir(data.path()).mkpath(QStringLiteral("help")));
        const QString page = data.filePath(QStringLiteral("help/import.htm"));
        QVERIFY(QFile::copy(QStringLiteral(ZQ_SOURCE_DIR "/help/import.htm"), page));
        pressKey(form, Qt::Key_F1);
        QCOMPARE(shellSeam->opened, QStringList{page});
    }

    void remembersTheChoices() {
        TestDataFile data;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("list.csv"));
        QFile csv(file);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write(QStringLiteral("12,螺絲\r\n8,螺母\r\n").toUtf8());
        csv.close();
        {
            TCatalogueImportForm form(file);
            QVERIFY(!form.headingCheck->isChecked());
            QCOMPARE(form.fieldColumn[0]->currentText(), QStringLiteral("A"));
            choose(*form.fieldColumn[0], 2);
            choose(*form.fieldColumn[3], 1);
            choose(*form.encoding, 1);
            choose(*form.duplicates, 1);
            ModalScript script;
            expectInfo(script, QStringLiteral("已匯入 2 項, 更新 0 項, 略過 0 項."));
            showAsModal(form);
            pressKey(form, Qt::Key_F9);
            QVERIFY(script.verifyDone());
        }
        // The next import starts from them; both products are there now,
        // and are updated as chosen.
        TCatalogueImportForm form(file);
        QCOMPARE(form.fieldColumn[0]->currentText(), QStringLiteral("B"));
        QCOMPARE(form.fieldColumn[3]->currentText(), QStringLiteral("A"));
        QCOMPARE(form.encoding->currentIndex(), 1);
        QCOMPARE(form.duplicates->currentText(), QStringLiteral("更新價格及單位"));
        QCOMPARE(form.status->text(), QStringLiteral("可匯入 2 項, 有問題 0 列. 其中 2 項已在項目表中."));
    }

    // The list exported by the program itself, imported into an empty data
    // file through F6, lists the same.
    void roundTripOfTheListsOwnExport_data() {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("xlsx") << QStringLiteral(".xlsx");
        QTest::newRow("csv") << QStringLiteral(".csv");
    }
    void roundTripOfTheListsOwnExport() {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("項目") + suffix);
        ScopedFileChooser chooser;
        QStringList exported;
        {
            TestDataFile data;
            seedCatalogue();
            TProductListForm list;
            showAsModal(list);
            exported = listed(list);
            exportList(list, chooser, file);
        }
        TestDataFile empty;
        TProductListForm list;
        showAsModal(list);
        importThroughWindow(list, chooser, file, QStringLiteral("已匯入 4 項, 更新 0 項, 略過 0 項."));
        QCOMPARE(listed(list), exported);
        QCOMPARE(entries(*list.category), QStringLiteral("所有,五金,油漆, \"特級\""));
    }

    void f6InARealWindow() {
        RealDisplay display;
        QVERIFY2(display.error().isEmpty(), qPrintable(display.error()));
        QProcess child;
        display.startScenario(child, QStringLiteral("product-list-import"));
        const QString list = display.waitForWindow(QStringLiteral("項目列表"));
        QVERIFY2(!list.isEmpty(), "the product list never appeared");
        display.activate(list);
        display.key(QStringLiteral("F6"));
        const QString form = display.waitForWindow(QStringLiteral("匯入項目"));
        QVERIFY2(!form.isEmpty(), "F6 opened no import window");
        display.activate(form);
        display.key(QStringLiteral("F9"));
        const QString question = display.waitForWindow(QStringLiteral("信息"));
        QVERIFY2(!question.isEmpty(), "no question about the rows in error");
        display.activate(question);
        display.key(QStringLiteral("y"));
        // The summary comes under the same title as the question.
        QTest::qWait(1000);
        const QString summary = display.waitForWindow(QStringLiteral("信息"));
        QVERIFY2(!summary.isEmpty(), "no summary");
        display.activate(summary);
        display.key(QStringLiteral("F4"));
        QVERIFY(display.waitForWindowGone(QStringLiteral("匯入項目")));
        display.activate(list);
        display.key(QStringLiteral("F12"));
        QCOMPARE(readChildLine(child), QStringLiteral("closed with 4 products"));
        QVERIFY(waitForExit(child));
        QCOMPARE(child.exitCode(), 0);
    }
};

ZQ_REAL_WINDOW_TEST_MAIN(TestCatalogueImportForm, scenarios)
#include "tst_catalogueimportform.moc"
