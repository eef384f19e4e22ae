// "zelquotation --import-catalogue": the program itself, run in a start
// folder, imports a price list into that folder's data file, prints the rows
// in error and the summary, and refuses a damaged list, a list without a
// heading and a wrong command line without touching the data file.
#include "core/db/schema.h"
#include "core/stores/cataloguestore.h"
#include "support/testdatafile.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// Built from ZQ_SOURCE_DIR by string-literal concatenation, so the price lists are read from the
// source tree wherever the test binary runs.
QString fixture(const QString& name) {
    return QStringLiteral(ZQ_SOURCE_DIR "/tests/catalogue/pricelists/") + name;
}

// exitCode keeps -1 when runImport gives up, so no QCOMPARE against 0, 1 or 2 can pass by
// accident.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The working directory is the data folder, so the program works on that folder's data file and
// resolves relative file names there; standard output and standard error are kept apart and
// trimmed, which drops the final newline.
Run runImport(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(ZQ_APP_BINARY), QStringList{QStringLiteral("--import-catalogue")} + arguments);
    Run run;
    // On a timeout after 60 seconds or a crash, the Run stays as default: exit code -1 and both
    // texts empty.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return run;
}

// The products of the data file as "category|description|unit|price".
QStringList products() {
    QStringList lines;
    // Reads the data file the test has open, so the caller must reopen it after the program has
    // written it; columns 1 to 4 give the four fields joined below.
    const GridTable table = CatalogueStore().list(ProductFilter());
    for (int row = 0; row < table.rowCount(); ++row)
        lines << QStringList{table.text(1, row), table.text(2, row), table.text(3, row), table.text(4, row)}.join(
            QLatin1Char('|'));
    return lines;
}

} // namespace

class TestImportCommand : public QObject {
    Q_OBJECT

private slots:
    // Worked counts: the first sheet has 6 rows, 4 good and 2 in error, reported on standard error
    // with their row numbers; the second sheet adds 1, giving the 5 products checked at the end.
    void importsIntoTheFoldersDataFile() {
        // Open::Later leaves the data file closed, so only the child process writes it until
        // reopen() below.
        TestDataFile data(QStringLiteral("Quote"), TestDataFile::Folder::Named, TestDataFile::Open::Later);
        const Run first = runImport(data.path(), {fixture(QStringLiteral("pricelist.xlsx"))});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.out, QStringLiteral("已匯入 4 項, 更新 0 項, 略過 2 項."));
        QCOMPARE(first.err, QStringLiteral("第 8 列: 請輸入項目\n第 9 列: 價格錯誤."));

        // The second sheet, English headings; then the first again: its
        // products are there, and are updated when asked.
        const Run second = runImport(
            data.path(), {fixture(QStringLiteral("pricelist.xlsx")), QStringLiteral("--sheet"), QStringLiteral("2")});
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.out, QStringLiteral("已匯入 1 項, 更新 0 項, 略過 0 項."));
        const Run again = runImport(data.path(), {fixture(QStringLiteral("pricelist.xlsx"))});
        // All 6 rows of the first sheet are skipped: the 4 already present by default, and the 2
        // in error as before.
        QCOMPARE(again.out, QStringLiteral("已匯入 0 項, 更新 0 項, 略過 6 項."));
        const Run update = runImport(data.path(), {fixture(QStringLiteral("pricelist.xlsx")),
                                                   QStringLiteral("--duplicates"), QStringLiteral("update")});
        // With update, the 4 matching products are rewritten and only the 2 rows in error are
        // skipped.
        QCOMPARE(update.out, QStringLiteral("已匯入 0 項, 更新 4 項, 略過 2 項."));

        // Opens the file the child processes wrote so products() sees their work.
        QVERIFY(data.reopen());
        // Listed by category record: the product without a category first.
        QCOMPARE(products(),
                 (QStringList{QStringLiteral("|舊款水龍頭||75.25"), QStringLiteral("五金|不銹鋼螺絲 M6|盒|1,234.50"),
                              QStringLiteral("五金|喉管接頭\r\n(兩吋)|個|1,200.00"),
                              QStringLiteral("五金|銅閘掣|個|350.00"), QStringLiteral("油漆|光油|罐|88.00")}));
    }

    // Exit code 1 marks a file that cannot be read; 2 marks a wrong command line and prints the
    // usage line instead.
    void refusesWithoutTouchingTheDataFile_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("old .xls") << QStringList{fixture(QStringLiteral("pricelist.xls"))} << 1
                                  << QStringLiteral("zelquotation: 這是舊式的 Excel 檔案 (.xls), 無法讀取. "
                                                    "請先在試算表程式中另存為 .xlsx 或 .csv, 再匯入.");
        QTest::newRow("no such sheet") << QStringList{fixture(QStringLiteral("pricelist.xlsx")),
                                                      QStringLiteral("--sheet"), QStringLiteral("3")}
                                       << 1 << QStringLiteral("zelquotation: 試算表沒有第 3 張工作表 (共 2 張).");
        // A relative name, found only because runImport starts the program in the data folder
        // where the test writes this file.
        QTest::newRow("no heading") << QStringList{QStringLiteral("noheading.csv")} << 1
                                    << QStringLiteral("zelquotation: 找不到標題列: 須有一欄名為「描述」(或 "
                                                      "description) 的標題, 其他欄可為「類別」「單位」「價格」"
                                                      "(category, unit, price).");
        QTest::newRow("no file named") << QStringList{} << 2
                                       << QStringLiteral("usage: zelquotation --import-catalogue FILE [--sheet N] "
                                                         "[--duplicates skip|update|add]");
        // Sheets are counted from 1: 0 is a usage error, while 3 above passes the command line and
        // fails only against the file's 2 sheets.
        QTest::newRow("sheet 0") << QStringList{fixture(QStringLiteral("pricelist.xlsx")), QStringLiteral("--sheet"),
                                                QStringLiteral("0")}
                                 << 2
                                 << QStringLiteral("usage: zelquotation --import-catalogue FILE [--sheet N] "
                                                   "[--duplicates skip|update|add]");
    }
    void refusesWithoutTouchingTheDataFile() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        TestDataFile data(QStringLiteral("Quote"), TestDataFile::Folder::Named, TestDataFile::Open::Later);
        // Written for every row but named only by the "no heading" row; its single data line has
        // no 描述 or description heading.
        QFile noHeading(data.filePath(QStringLiteral("noheading.csv")));
        QVERIFY(noHeading.open(QIODevice::WriteOnly));
        noHeading.write(QStringLiteral("螺絲,五金,盒,12\r\n").toUtf8());
        noHeading.close();
        const Run run = runImport(data.path(), arguments);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.err, message);
        // Nothing on standard output and no data file afterwards: every refusal happens before the
        // data file is created.
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFile::exists(data.dataFile()));
    }
};

// No GUI is needed, since the test only starts the program and reads the data file.
QTEST_GUILESS_MAIN(TestImportCommand)
#include "tst_importcommand.moc"
