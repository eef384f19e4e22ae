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
    void eachSeatKeepsItsOwnWidthsAndPaper();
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

// Seats of one server database: the column widths and the paper are each
// seat's own, starting from those the data file had (no seat's); the print
// options are the company's, one for all.
void TestPrintSettingsStore::eachSeatKeepsItsOwnWidthsAndPaper() {
    TestDataFile file;
    QVERIFY(file.isOpen());
    PrintSettingsStore store;
    mainDatabase.setSeat(QString());
    store.save(TreeColumnWidth{470, 80, 50, 80, 80});
    store.save(PrintPreviewSetup{1, 297, 210});
    store.save(QuotationConfig{QStringLiteral("公司"), true, false, true, false});
    mainDatabase.commit();

    mainDatabase.setSeat(QStringLiteral("甲"));
    QCOMPARE(store.columnWidths()->col0, 470);
    store.save(TreeColumnWidth{300, 3, 3, 1, 2});
    store.save(PrintPreviewSetup{4, 100.5, 50.25});
    store.save(QuotationConfig{QStringLiteral("新公司"), true, false, true, false});
    mainDatabase.setSeat(QStringLiteral("乙"));
    QCOMPARE(store.columnWidths()->col0, 470);
    QCOMPARE(int(store.previewSetup()->pageSize), 1);
    QCOMPARE(store.quotationConfig()->company, QStringLiteral("新公司"));
    store.save(TreeColumnWidth{200, 3, 3, 1, 2});
    mainDatabase.commit();

    const std::pair<const char*, int> seats[] = {{"甲", 300}, {"乙", 200}, {"", 470}};
    for (const auto& [seat, col0] : seats) {
        mainDatabase.setSeat(QString::fromUtf8(seat));
        QCOMPARE(store.columnWidths()->col0, col0);
    }
    mainDatabase.setSeat(QStringLiteral("甲"));
    QCOMPARE(store.previewSetup()->pageWidth, 50.25);
}

QTEST_GUILESS_MAIN(TestPrintSettingsStore)
#include "tst_printsettingsstore.moc"
