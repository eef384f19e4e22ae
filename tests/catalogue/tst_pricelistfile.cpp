// Reading price lists: workbooks and CSV files written by LibreOffice, the
// program's own workbook writer, CSV by RFC 4180 in UTF-8 and Big5, cell
// types and number formats of hand-made workbooks, and damaged or hostile
// files, each refused with a message.
#include "catalogue/pricelistfile.h"
#include "printing/fileexport.h"
#include "workbookfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Joins the compile-time test data directory literal with the pricelists subfolder, so fixtures
// are found wherever the tests are run from.
QString fixture(const QString& name) {
    return QStringLiteral(ZQ_TEST_DATA_DIR "/pricelists/") + name;
}

// The sheet as "row:cell|cell" lines.
QStringList rowsOf(const PriceListSheet& sheet) {
    // Each line starts with the row's own number, not its index, so rows the reader drops show as
    // gaps, such as 5 to 7 in the workbook case.
    QStringList lines;
    for (const SheetRow& row : sheet.rows)
        lines << QString::number(row.number) + QLatin1Char(':') + sheet.cells(row).join(QLatin1Char('|'));
    return lines;
}

// The refusal's message; empty (and a failure) when the file was read.
QString refusal(const QString& file, const PriceListOptions& options = {}) {
    // A file read without error falls through to the empty string, which never equals an expected
    // refusal, so the comparing test fails.
    try {
        readPriceList(file, options);
    } catch (const PriceListError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

// Qt Test runs each private slot as a case; a slot ending in _data fills a table whose rows drive
// the slot of the same name once per row, read back through QFETCH.
class TestPriceListFile : public QObject {
    Q_OBJECT

private slots:
    void readsLibreOfficeWorkbook() {
        // With default options the first sheet is read, and the format and encoding are detected
        // from the file.
        const PriceListSheet sheet = readPriceList(fixture(QStringLiteral("pricelist.xlsx")));
        QCOMPARE(sheet.format, PriceListFormat::Workbook);
        QCOMPARE(sheet.sheetNames, (QStringList{QStringLiteral("價目表"), QStringLiteral("舊價")}));
        QCOMPARE(sheet.sheet, 0);
        // The title merged over four columns stays in its first cell; the
        // category merged down three rows belongs to each of them; the empty
        // row 6 is not there; a grouped number reads as its value, a date as
        // a date, a boolean LibreOffice writes as a number as that number.
        const QStringList expected = {
            QStringLiteral("1:永昌五金 2026 價目表"),
            QStringLiteral("2:描述|類別|單位|價格|更新日期|有貨"),
            QStringLiteral("3:不銹鋼螺絲 M6|五金|盒|1234.5|2026/12/13|1"),
            QStringLiteral("4:喉管接頭\n(兩吋)|五金|個|HK$1,200"),
            QStringLiteral("5:銅閘掣|五金|個|３５０"),
            QStringLiteral("7:光油|油漆|罐|88"),
            QStringLiteral("8:|油漆|罐|50"),
            QStringLiteral("9:乳膠漆|油漆|罐|待定"),
        };
        QCOMPARE(rowsOf(sheet), expected);
        // The header row has six cells and is the widest row; columnCount matches it even though
        // most data rows end earlier.
        QCOMPARE(sheet.columnCount, 6);

        PriceListOptions second;
        // Sheet indexes count from zero, so 1 picks the second of the two sheet names checked
        // above.
        second.sheet = 1;
        QCOMPARE(rowsOf(readPriceList(fixture(QStringLiteral("pricelist.xlsx")), second)),
                 (QStringList{QStringLiteral("1:description|price"), QStringLiteral("2:舊款水龍頭|75.25")}));
    }

    void readsLibreOfficeCsvInUtf8AndBig5() {
        const PriceListSheet utf8 = readPriceList(fixture(QStringLiteral("pricelist-utf8.csv")));
        const PriceListSheet big5 = readPriceList(fixture(QStringLiteral("pricelist-big5.csv")));
        QCOMPARE(utf8.format, PriceListFormat::CommaSeparated);
        QCOMPARE(utf8.encoding, TextEncoding::Utf8);
        QCOMPARE(big5.encoding, TextEncoding::Big5);
        // Both files hold the same table, so once each encoding is guessed right they must give
        // identical rows.
        QCOMPARE(rowsOf(big5), rowsOf(utf8));
        // Index 3 is the fourth row, numbered 4; its category cell is empty here, since a comma
        // separated file has no merges to fill it as the workbook did.
        QCOMPARE(rowsOf(utf8).at(3), QStringLiteral("4:喉管接頭\n(兩吋)||個|HK$1,200"));

        // The user's choice overrides the guess: the Big5 bytes read as UTF-8
        // are no longer the text, and the UTF-8 file read as UTF-8 is.
        PriceListOptions asUtf8;
        asUtf8.encoding = TextEncoding::Utf8;
        const PriceListSheet forced = readPriceList(fixture(QStringLiteral("pricelist-big5.csv")), asUtf8);
        QCOMPARE(forced.encoding, TextEncoding::Utf8);
        // Only inequality is checked, since what the wrong decoding produces depends on the
        // decoder.
        QVERIFY(rowsOf(forced) != rowsOf(utf8));
        PriceListOptions asBig5;
        asBig5.encoding = TextEncoding::Big5;
        QCOMPARE(rowsOf(readPriceList(fixture(QStringLiteral("pricelist-big5.csv")), asBig5)), rowsOf(utf8));
    }

    void keepsQuotedLineBreaksCommasAndQuotes() {
        const PriceListSheet sheet = readPriceList(fixture(QStringLiteral("crlf.csv")));
        // Four records, although the file spans more lines, because line breaks inside quotes
        // belong to the field.
        QCOMPARE(sheet.rows.size(), std::size_t(4));
        // The quoted break stays as CR LF and is not turned into LF.
        QCOMPARE(sheet.cell(sheet.rows[1], 0), QStringLiteral("雙層玻璃窗\r\n(鋁框)"));
        QCOMPARE(sheet.cell(sheet.rows[1], 3), QStringLiteral("2,380.00"));
        QCOMPARE(sheet.cell(sheet.rows[2], 0), QStringLiteral("門鉸, 不銹鋼"));
        QCOMPARE(sheet.cell(sheet.rows[3], 0), QStringLiteral("他說\"好\""));
        // Records are numbered as a spreadsheet numbers its rows.
        QCOMPARE(sheet.rows[3].number, 4);
    }

    void splitsByRfc4180_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("last record without break") << QStringLiteral("a,b\r\nc,d") << QStringList{"1:a|b", "2:c|d"};
        // Each lone LF or CR ends a record, giving three one-field rows.
        QTest::newRow("lone LF and CR") << QStringLiteral("a\nb\rc") << QStringList{"1:a", "2:b", "3:c"};
        // Traced: the records are "a", an empty one, ",," with three empty fields, and "b";
        // records 2 and 3 are dropped as empty but b keeps number 4, and the final CR LF starts no
        // fifth record.
        QTest::newRow("empty records keep their numbers")
            << QStringLiteral("a\r\n\r\n,,\r\nb\r\n") << QStringList{"1:a", "4:b"};
        QTest::newRow("empty and quoted empty fields")
            << QStringLiteral("\"\",x,\r\n,\"\",y") << QStringList{"1:|x", "2:||y"};
        QTest::newRow("quote inside an unquoted field is text")
            << QStringLiteral("5\" pipe,1") << QStringList{"1:5\" pipe|1"};
        // The quote opened at the start never closes, so the comma and the LF stay inside a single
        // field.
        QTest::newRow("unclosed quote runs to the end") << QStringLiteral("\"a,\nb") << QStringList{"1:a,\nb"};
        // Fields are written back into the text they were read from: quoted
        // ones shrink, CR LF leaves a byte behind, every later field moves.
        QTest::newRow("fields moved within the text")
            << QStringLiteral("\"a\"\"b\",c\r\n\"x\"y,\"\",z\r\nlast") << QStringList{"1:a\"b|c", "2:xy||z", "3:last"};
    }
    // Splits the text directly, without reading a file or decoding bytes.
    void splitsByRfc4180() {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        QCOMPARE(rowsOf(splitCommaSeparated(text)), rows);
    }

    void decodesUtf8WithAndWithoutMark() {
        const QByteArray text = QStringLiteral("描述,價格").toUtf8();
        TextEncoding used = TextEncoding::Automatic;
        // The same text once with the UTF-8 mark in front and once without; both must decode to
        // the same string and report Utf8 through the out parameter.
        QCOMPARE(decodeText("\xEF\xBB\xBF" + text, TextEncoding::Automatic, &used), QStringLiteral("描述,價格"));
        QCOMPARE(used, TextEncoding::Utf8);
        QCOMPARE(decodeText(text, TextEncoding::Automatic, &used), QStringLiteral("描述,價格"));
        QCOMPARE(used, TextEncoding::Utf8);
        // "五金" in Big5, and 𨋢 ("lift", U+282E2), a character of Hong Kong's
        // extension of Big5.
        QCOMPARE(decodeText(QByteArray("\xA4\xAD\xAA\xF7"), TextEncoding::Automatic, &used), QStringLiteral("五金"));
        QCOMPARE(used, TextEncoding::Big5);
        // Big5 is given explicitly here, and no out parameter is passed.
        QCOMPARE(decodeText(QByteArray("\x9D\xF2"), TextEncoding::Big5), QString::fromUcs4(U"\U000282E2", 1));
    }

    void readsCellTypesAndNumberFormats() {
        QTemporaryDir dir;
        // The first entry holds an escaped CR before a literal LF, expected back as CR LF; the
        // second is split into rich text runs that are joined, while its phonetic run is left out.
        const QByteArray shared = "<?xml version=\"1.0\"?><sst "
                                  "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                  "<si><t>第一行_x000D_\n第二行</t></si>"
                                  "<si><r><t>粗</t></r><r><t>體</t></r><rPh><t>ふりがな</t></rPh></si></sst>";
        // Styles: 0 general, 1 built-in date 14, 2 custom "yyyy\"年\"m\"月\"", 3 time 20,
        // 4 custom "[Red]#,##0.00" (no date), 5 built-in 22 date and time.
        const QByteArray styles =
            "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;\"/>"
            "<numFmt numFmtId=\"165\" formatCode=\"[Red]#,##0.00\"/></numFmts>"
            "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
            "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"20\"/>"
            "<xf numFmtId=\"165\"/><xf numFmtId=\"22\"/></cellXfs></styleSheet>";
        // The two cells with serial 46369, under a built-in and a custom date format, must read as
        // the same date; 0.75 of a day under the time style is 18 hours, 18:00:00; the custom
        // format without date parts leaves 1234.5 bare. Row 3 has no r attributes, so it follows
        // row 2 and its cells fill A and B, and the empty E3 adds nothing.
        const QByteArray rows =
            "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
            "<c r=\"C1\" t=\"inlineStr\"><is><t>內嵌</t></is></c><c r=\"D1\" t=\"str\"><f>A1</f><v>算式</v></c>"
            "<c r=\"E1\" t=\"b\"><v>1</v></c><c r=\"F1\" t=\"b\"><v>0</v></c><c r=\"G1\" "
            "t=\"e\"><v>#DIV/0!</v></c></row>"
            "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>46369</v></c><c r=\"B2\" s=\"2\"><v>46369</v></c>"
            "<c r=\"C2\" s=\"3\"><v>0.75</v></c><c r=\"D2\" s=\"4\"><v>1234.5</v></c>"
            "<c r=\"E2\" s=\"5\"><v>46369.5</v></c><c r=\"F2\"><v>1E-3</v></c><c r=\"H2\"><v>1000000</v></c></row>"
            "<row><c><v>7</v></c><c t=\"s\"><v>1</v></c><c r=\"E3\"/></row>"
            // A NUL has no place in a cell's text; a character beyond the
            // first 65,536 is escaped as two halves.
            "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>a_x0000_b</t></is></c>"
            "<c r=\"B4\" t=\"str\"><v>&#x1F600;_xD83D__xDE00_</v></c></row>";
        const QString file = dir.filePath(QStringLiteral("types.xlsx"));
        // The dimension A1:H4 covers every cell written, since a cell outside it is refused as
        // damaged.
        QVERIFY(writeZip(file, oneSheetWorkbook(sheetXml(rows, "A1:H4"), shared, styles)));
        const PriceListSheet sheet = readPriceList(file);
        // G2 is absent, so an empty field sits between 0.001 and 1000000; the formula cell shows
        // its cached value, and in row 4 the NUL escape is dropped while the numeric reference and
        // the escaped halves each give the same character.
        QCOMPARE(rowsOf(sheet),
                 (QStringList{
                     QStringLiteral("1:第一行\r\n第二行|粗體|內嵌|算式|TRUE|FALSE|#DIV/0!"),
                     QStringLiteral("2:2026/12/13|2026/12/13|18:00:00|1234.5|2026/12/13 12:00|0.001||1000000"),
                     QStringLiteral("3:7|粗體"),
                     QStringLiteral("4:ab|😀😀"),
                 }));
        // Some writers give the spreadsheet namespace a prefix.
        const QString prefixed = dir.filePath(QStringLiteral("prefixed.xlsx"));
        QVERIFY(writeZip(prefixed,
                         oneSheetWorkbook("<?xml version=\"1.0\"?><x:worksheet "
                                          "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                          "<x:sheetData><x:row r=\"2\"><x:c r=\"B2\" t=\"inlineStr\"><x:is><x:t>螺絲"
                                          "</x:t></x:is></x:c><x:c r=\"C2\"><x:v>12.5</x:v></x:c></x:row>"
                                          "</x:sheetData></x:worksheet>")));
        // The row starts at B2 and the sheet has no dimension element; the missing A column reads
        // as an empty first cell.
        QCOMPARE(rowsOf(readPriceList(prefixed)), QStringList{QStringLiteral("2:|螺絲|12.5")});
        // The 1904 date system counts from 1904-01-01.
        const QString file1904 = dir.filePath(QStringLiteral("1904.xlsx"));
        // The workbook is built for the 1904 date system; serial 0 under date style 1 must read as
        // that system's first day.
        QVERIFY(writeZip(file1904, oneSheetWorkbook(sheetXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c></row>"), {},
                                                    styles, true)));
        QCOMPARE(rowsOf(readPriceList(file1904)), QStringList{QStringLiteral("1:1904/01/01")});
    }

    // The program's own workbook writer keeps every text in its shared
    // strings: a table of more than 2 MB of them is read whole.
    void readsLargeSharedStringsTable() {
        QTemporaryDir dir;
        WorksheetData sheet;
        sheet.name = QStringLiteral("項目");
        // Thirty copies of one character make every string long, so 24,000 of them push the shared
        // strings part past the 2 MB checked below.
        const QString filler = QString(30, QChar(u'貨'));
        for (int i = 0; i < 24000; ++i) {
            WorkbookCell text;
            text.kind = WorkbookCell::text;
            text.value = QStringLiteral("%1 第 %2 號").arg(filler).arg(i);
            WorkbookCell price;
            price.kind = WorkbookCell::number;
            // The fraction makes each price a non-integer; the last row gets 23999.25.
            price.amount = i + 0.25;
            sheet.rows.push_back({text, price});
        }
        const QString file = dir.filePath(QStringLiteral("large.xlsx"));
        // Written by the program's own export code rather than taken from a fixture, so the test
        // follows that writer's layout.
        writeWorkbook(file, {sheet});
        QVERIFY(unzipMember(file, QStringLiteral("xl/sharedStrings.xml")).size() > 2 * 1024 * 1024);
        const PriceListSheet read = readPriceList(file);
        QCOMPARE(read.rows.size(), std::size_t(24000));
        // No header row is written, so index 23999 is the 24,000th row, numbered from 1.
        QCOMPARE(read.rows[23999].number, 24000);
        QCOMPARE(read.cells(read.rows[23999]),
                 (QStringList{QStringLiteral("%1 第 23999 號").arg(filler), QStringLiteral("23999.25")}));
        // The first row is checked too, so the table must be read from its start and not only its
        // tail.
        QCOMPARE(read.cell(read.rows[0], 0), QStringLiteral("%1 第 0 號").arg(filler));
    }

    void refusesDamagedAndHostileFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("sheet");
        QTest::addColumn<QString>("message");

        // Static, so the directory and its files outlive this function and still exist when each
        // row runs; a local one would be deleted on return.
        static QTemporaryDir dir;
        const auto path = [](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
        const QByteArray good = [] {
            QFile f(fixture(QStringLiteral("pricelist.xlsx")));
            // Empty when the fixture cannot be opened, in which case the truncated file written
            // below is empty as well.
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const auto write = [](const QString& file, const QByteArray& bytes) {
            QFile f(file);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        // Several rows share this message, so different kinds of damage give the user the same
        // refusal.
        const QString damaged = QStringLiteral("檔案不是完整的 .xlsx 試算表 (已損壞或不完整), 無法讀取.");

        // Keeps the first half of a valid archive, losing the end where a zip keeps its central
        // directory.
        QVERIFY(write(path("truncated.xlsx"), good.left(good.size() / 2)));
        QTest::newRow("truncated zip") << path("truncated.xlsx") << 0 << damaged;

        // Sheet index 2 is the third sheet; the message counts from one and gives the total of
        // two.
        QTest::newRow("no such sheet") << fixture(QStringLiteral("pricelist.xlsx")) << 2
                                       << QStringLiteral("試算表沒有第 3 張工作表 (共 2 張).");

        WorkbookParts noSheet = oneSheetWorkbook(sheetXml(""));
        // Dropping the last part leaves a workbook that names its sheet without the sheet's
        // content, the case the row's message describes.
        noSheet.pop_back();
        QVERIFY(writeZip(path("nosheet.xlsx"), noSheet));
        QTest::newRow("sheet part missing")
            << path("nosheet.xlsx") << 0 << QStringLiteral("試算表缺少工作表「工作表1」的內容, 檔案已損壞, 無法讀取.");

        // Cell C9 lies outside the declared range A1:B3 in both its row and its column.
        QVERIFY(writeZip(path("outside.xlsx"),
                         oneSheetWorkbook(sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c>"
                                                   "</row><row r=\"9\"><c r=\"C9\"><v>1</v></c></row>",
                                                   "A1:B3"))));
        QTest::newRow("cell past the dimension")
            << path("outside.xlsx") << 0
            << QStringLiteral("試算表的儲存格 C9 在工作表的範圍 A1:B3 以外, 檔案已損壞, 無法讀取.");

        // The row element is never closed, so the XML is not well formed.
        QVERIFY(writeZip(path("badxml.xlsx"), oneSheetWorkbook("<worksheet><sheetData><row></sheetData>")));
        QTest::newRow("malformed XML") << path("badxml.xlsx") << 0 << damaged;

        // Index 5 refers to a shared string, but no shared strings table is given.
        QVERIFY(writeZip(path("badstring.xlsx"),
                         oneSheetWorkbook(sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>"))));
        QTest::newRow("shared string that is not there") << path("badstring.xlsx") << 0 << damaged;

        // 50 MB of nested elements, a few hundred kilobytes packed.
        QByteArray bomb = "<?xml version=\"1.0\"?><worksheet><sheetData>";
        // Each level costs 7 bytes, "<a>" plus "</a>", so depth is 52,428,800 / 7 = 7,489,828
        // levels, about 50 MB unpacked and far past the 64 levels the message names.
        const int depth = 50 * 1024 * 1024 / 7;
        // The extra 100 bytes cover the opening text; reserving once avoids repeated growth while
        // millions of tags are appended.
        bomb.reserve(qsizetype(depth) * 7 + 100);
        for (int i = 0; i < depth; ++i)
            bomb += "<a>";
        for (int i = 0; i < depth; ++i)
            bomb += "</a>";
        QVERIFY(writeZip(path("bomb.xlsx"), oneSheetWorkbook(bomb)));
        QTest::newRow("XML bomb of nested elements")
            << path("bomb.xlsx") << 0 << QStringLiteral("試算表的內容層次過深 (超過 64 層), 檔案不正常, 無法讀取.");

        QTest::newRow("old .xls workbook")
            << fixture(QStringLiteral("pricelist.xls")) << 0
            << QStringLiteral(
                   "這是舊式的 Excel 檔案 (.xls), 無法讀取. 請先在試算表程式中另存為 .xlsx 或 .csv, 再匯入.");
        // A workbook with a password is an OLE compound file holding an
        // EncryptionInfo stream (its directory names it in UTF-16).
        QByteArray encrypted("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        // Zeros pad the first 8 bytes to 512, then the 28-byte UTF-16 name and 484 more zeros
        // bring the file to 1,024 bytes.
        encrypted += QByteArray(504, '\0');
        encrypted += QByteArray("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0", 28);
        encrypted += QByteArray(484, '\0');
        QVERIFY(write(path("password.xlsx"), encrypted));
        QTest::newRow("workbook with a password")
            << path("password.xlsx") << 0
            << QStringLiteral("這個試算表有密碼保護, 無法讀取. 請先在試算表程式中取消密碼, 再匯入.");

        // Five bytes with a NUL in the middle, so the file is read neither as a zip nor as text.
        QVERIFY(write(path("binary.csv"), QByteArray("a,b\0c", 5)));
        QTest::newRow("binary file") << path("binary.csv") << 0
                                     << QStringLiteral(
                                            "檔案不是試算表 (.xlsx) 也不是逗號分隔的文字檔 (.csv), 無法讀取.");
        // Nothing is written at this path, and the expected message names the full path.
        QTest::newRow("missing file") << path("none.csv") << 0
                                      << QStringLiteral("無法開啟檔案 %1.").arg(path("none.csv"));
    }
    void refusesDamagedAndHostileFiles() {
        QFETCH(QString, file);
        QFETCH(int, sheet);
        QFETCH(QString, message);
        PriceListOptions options;
        // Each row's sheet index reaches the reader through the options.
        options.sheet = sheet;
        QCOMPARE(refusal(file, options), message);
    }
};

// Runs the tests without a GUI application object, since none of them shows a window.
QTEST_GUILESS_MAIN(TestPriceListFile)
#include "tst_pricelistfile.moc"
