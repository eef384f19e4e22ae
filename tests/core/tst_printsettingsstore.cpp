// The print settings store on a real data file: nothing before the first
// save, each setting written over the last, kept across a reopen once
// committed and gone with a roll-back, read back only through the store.
#include "core/stores/printsettingsstore.h"

#include "support/testdatafile.h"

#include <QTest>

class TestPrintSettingsStore : public QObject {
    Q_OBJECT
private slots:
    void settingsAreWrittenOverAndKept();
};

void TestPrintSettingsStore::settingsAreWrittenOverAndKept() {
    TestDataFile file;
    QVERIFY(file.isOpen());
    PrintSettingsStore store;
    QVERIFY(!store.columnWidths());
    QVERIFY(!store.quotationConfig());
    QVERIFY(!store.previewSetup());

    store.save(TreeColumnWidth{470, 80, 50, 80, 80});
    store.save(QuotationConfig{QStringLiteral("九龍'觀塘'道1號\r\n電話"), true, false, true, false});
    store.save(PrintPreviewSetup{1, 297, 210});
    mainDatabase.commit();
    // Written over, not added: the second of each is what is read.
    store.save(TreeColumnWidth{300, 3, 32767, 1, 2});
    store.save(QuotationConfig{QStringLiteral("新公司"), false, true, false, true});
    store.save(PrintPreviewSetup{4, 100.5, 50.25});
    mainDatabase.commit();
    file.close();
    QVERIFY(file.reopen());

    const auto widths = store.columnWidths();
    QVERIFY(widths);
    QCOMPARE((std::vector<int>{widths->col0, widths->col1, widths->col2, widths->col3, widths->col4}),
             (std::vector<int>{300, 3, 32767, 1, 2}));
    const auto config = store.quotationConfig();
    QVERIFY(config);
    QCOMPARE(config->company, QStringLiteral("新公司"));
    QCOMPARE((std::vector<bool>{config->menu, config->signature, config->main, config->sub}),
             (std::vector<bool>{false, true, false, true}));
    const auto paper = store.previewSetup();
    QVERIFY(paper);
    QCOMPARE(int(paper->pageSize), 4);
    QCOMPARE(paper->pageHeight, 100.5);
    QCOMPARE(paper->pageWidth, 50.25);

    // Left to the caller's transaction: a roll-back keeps the committed ones.
    store.save(QuotationConfig{QStringLiteral("未儲存"), true, true, true, true});
    store.save(PrintPreviewSetup{0, 1, 1});
    QCOMPARE(store.quotationConfig()->company, QStringLiteral("未儲存"));
    mainDatabase.rollback();
    QCOMPARE(store.quotationConfig()->company, QStringLiteral("新公司"));
    QCOMPARE(int(store.previewSetup()->pageSize), 4);
}

QTEST_GUILESS_MAIN(TestPrintSettingsStore)
#include "tst_printsettingsstore.moc"
