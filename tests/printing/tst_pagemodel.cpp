// The page model: units, the canvas state carried into each object, pages
// and their navigation, updates announced once, zoom limits, line breaking,
// and pages written to a real PDF read back with poppler (texts where they
// were placed, right-aligned texts ending where measured, Chinese searchable
// in embedded font subsets).
#include "printing/pagemodel.h"

#include "support/pdftext.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Tests for PageModel, which stores what is drawn on its pages and writes them to PDF. Units are
// converted to millimetres on entry, and the current font and pen are copied into each object as
// it is added. Pages can be added, moved between and cleared. Changes are reported to a handler in
// batches. Zoom and paper size are kept within limits, and text is measured and wrapped, with
// breaks that respect punctuation. The PDF tests read the written file back through the pdftext
// helpers, so positions are checked as a viewer sees them. initTestCase runs before every slot,
// because the width and PDF checks use chineseFontFamily.
class TestPageModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { installChineseFonts(); }
    void measurements_data();
    void measurements();
    void canvasStateAndPages();
    void updatesAnnouncedOnce();
    void zoomLimits();
    void paperSizes();
    void wrapping_data();
    void wrapping();
    void punctuationAtBreaks_data();
    void punctuationAtBreaks();
    void widthsAsDrawn();
    void pdfPositionsAndText();
};

void TestPageModel::widthsAsDrawn() {
    // Widths are summed from cached character advances; they must equal what
    // Qt's shaping (which draws the text) gives, in every style used.
    PageModel model;
    for (const CanvasFont& f : {CanvasFont{chineseFontFamily, 12, false, false, Qt::black},
                                CanvasFont{chineseFontFamily, 14, true, true, Qt::black},
                                CanvasFont{chineseFontFamily, 20, true, false, Qt::black}}) {
        model.font = f;
        const QFontMetricsF shaped(pageFont(f));
        // The samples include kerning pairs, a ligature, a combining accent, a character outside
        // the BMP (a surrogate pair) and a tab. These are the cases where adding up advances one
        // character at a time could differ from shaping the whole string.
        for (const QString& text :
             {QStringLiteral("1,234,567.89"), QStringLiteral("報價編號: Q2024-001"),
              QStringLiteral("office fit AV To WA ffi"), QStringLiteral("供應及安裝（不銹鋼）洗手盆，連龍頭"),
              QStringLiteral("e\u0301 𠀋 tab\there")}) {
            // The font from pageFont measures at 100 times the model's width unit, so the advance
            // is divided by 100 before comparing.
            const double expected = shaped.horizontalAdvance(text) / 100;
            QVERIFY2(
                qAbs(model.textWidth(text) - expected) < 1e-6,
                qPrintable(QStringLiteral("%1: %2 against %3").arg(text).arg(model.textWidth(text)).arg(expected)));
        }
    }
}

void TestPageModel::measurements_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("millimetres");
    // Each row pairs a value with its millimetres. 2970 units are 29.7 mm, so one unit is a
    // hundredth of a millimetre. Pixels are 96 per inch, so 96 pixels are 25.4 mm; 1440 twips are
    // also one inch.
    QTest::newRow("units") << int(gmUnits) << 2970.0 << 29.7;
    QTest::newRow("pixels") << int(gmPixels) << 96.0 << 25.4;
    QTest::newRow("millimetres") << int(gmMillimeters) << 12.5 << 12.5;
    QTest::newRow("centimetres") << int(gmCentimeters) << 2.1 << 21.0;
    QTest::newRow("inches") << int(gmInches) << 8.5 << 215.9;
    QTest::newRow("twips") << int(gmTwips) << 1440.0 << 25.4;
}

void TestPageModel::measurements() {
    QFETCH(int, unit);
    QFETCH(double, value);
    QFETCH(double, millimetres);
    // The data column holds the unit as an int, so it is cast back here.
    const auto m = Measurement(unit);
    QVERIFY(qAbs(toMillimetres(value, m) - millimetres) < 1e-9);
    QVERIFY(qAbs(fromMillimetres(millimetres, m) - value) < 1e-9);

    // A position given in any unit lands at the same millimetres.
    PageModel model;
    model.textOutLeft(value, value, QStringLiteral("x"), m);
    model.line(0, value, value, 0, m);
    // Both the text anchor and the line end are stored in millimetres, whatever unit they were
    // given in.
    QCOMPARE(model.objects(1)[0].from, QPointF(millimetres, millimetres));
    QCOMPARE(model.objects(1)[1].to, QPointF(millimetres, 0));
    // The font size is set so the width is not zero. Converting the width measured in unit m back
    // to millimetres must equal the width measured directly.
    model.font.size = 12;
    QVERIFY(qAbs(toMillimetres(model.textWidth(QStringLiteral("報價"), m), m) -
                 model.textWidth(QStringLiteral("報價"))) < 1e-9);
}

void TestPageModel::canvasStateAndPages() {
    // A new model already has one empty page, and that page is current.
    PageModel model;
    QCOMPARE(model.numPages(), 1);
    QCOMPARE(model.currentPageNum(), 1);

    // Objects keep the font and pen as they were when added. Turning bold off later leaves the
    // first text bold.
    model.font.size = 14;
    model.font.bold = true;
    model.textOutLeft(12, 36, QStringLiteral("工程: 甲"));
    model.font.bold = false;
    model.pen.width = 2;
    model.line(12, 70, 194, 70);
    // newPage adds a page and makes it current, so later output lands on page 2.
    model.newPage();
    QCOMPARE(model.numPages(), 2);
    QCOMPARE(model.currentPageNum(), 2);
    model.font.underline = true;
    model.textOutLeft(12, 50, QStringLiteral("第二頁"));
    QImage picture(96, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // At scale 1, a 96 × 48 pixel picture at (120, 245) takes a box of 25.4 × 12.7 mm.
    model.draw(120, 245, picture, 1);
    // A null image adds no object, so page 2 ends up with two.
    model.draw(120, 245, QImage(), 1); // nothing

    const auto& first = model.objects(1);
    QCOMPARE(first.size(), std::size_t(2));
    QCOMPARE(first[0].text, QStringLiteral("工程: 甲"));
    QVERIFY(first[0].font.bold && first[0].font.size == 14);
    QCOMPARE(first[1].kind, PageObject::Line);
    QCOMPARE(first[1].pen.width, 2.0);
    const auto& second = model.objects(2);
    QCOMPARE(second.size(), std::size_t(2));
    QVERIFY(second[0].font.underline && !second[0].font.bold);
    QCOMPARE(second[1].box, QRectF(120, 245, 25.4, 12.7)); // 96 × 48 pixels at 96 per inch

    // Navigation stays within the pages.
    model.nextPage();
    // Navigation stops at the ends. nextPage on the last page and prevPage on the first change
    // nothing, and page 3 of 2 is refused, leaving page 1 current.
    QCOMPARE(model.currentPageNum(), 2);
    model.firstPage();
    model.prevPage();
    QCOMPARE(model.currentPageNum(), 1);
    model.setCurrentPageNum(3);
    QCOMPARE(model.currentPageNum(), 1);
    model.lastPage();
    QCOMPARE(model.currentPageNum(), 2);

    // clear goes back to a single empty page.
    model.clear();
    QCOMPARE(model.numPages(), 1);
    QVERIFY(model.objects(1).empty());
}

void TestPageModel::updatesAnnouncedOnce() {
    PageModel model;
    int changes = 0;
    model.setChangedHandler([&] { ++changes; });
    model.beginUpdate();
    // beginUpdate calls nest. Only the outermost endUpdate reports, and only once, however many
    // objects and pages were added.
    model.beginUpdate();
    for (int i = 0; i < 5; ++i) {
        model.textOutLeft(10, 10 + i, QStringLiteral("x"));
        model.newPage();
    }
    model.endUpdate();
    QCOMPARE(changes, 0);
    model.endUpdate();
    QCOMPARE(changes, 1);
    // An endUpdate with no open batch is ignored. A batch that changes nothing is not reported.
    model.endUpdate(); // unbalanced: nothing
    model.beginUpdate();
    model.endUpdate(); // nothing changed: nothing announced
    QCOMPARE(changes, 1);
    // Outside a batch, a page change is reported at once.
    model.prevPage();
    QCOMPARE(changes, 2);
}

void TestPageModel::zoomLimits() {
    PageModel model;
    for (const auto& [asked, kept] :
         std::initializer_list<std::pair<int, int>>{{80, 80}, {4, 5}, {-10, 5}, {400, 400}, {401, 400}}) {
        // Zoom is clamped to between 5 and 400: 4 and -10 become 5, and 401 becomes 400.
        model.setZoom(asked);
        QCOMPARE(model.zoom(), kept);
    }
}

void TestPageModel::paperSizes() {
    PageModel model;
    // The default is A4: 210 × 297 mm, or about 1122.5 pixels high.
    QCOMPARE(model.paperSize(), paperA4);
    QCOMPARE(model.pageWidth(), 210.0);
    QCOMPARE(model.pageHeight(gmPixels), 297 / 25.4 * 96);
    model.setPaperSize(paperLegal);
    QCOMPARE(model.pageHeight(), 355.6);
    QCOMPARE(model.qPageSize().id(), QPageSize::Legal);
    // Switching to paperCustom keeps Legal's 355.6 mm. setCustomPageSize gives 10 × 15 cm as 100 ×
    // 150 mm and marks the size custom.
    model.setPaperSize(paperCustom); // keeps the dimensions
    QCOMPARE(model.pageHeight(), 355.6);
    model.setCustomPageSize(10, 15, gmCentimeters);
    QCOMPARE(model.paperSize(), paperCustom);
    QCOMPARE(model.pageWidth(), 100.0);
    QCOMPARE(model.qPageSize().size(QPageSize::Millimeter), QSizeF(100, 150));
    model.setPaperSize(paperB5);
    QVERIFY(qAbs(model.qPageSize().size(QPageSize::Millimeter).height() - 249.936) < 0.01);
}

void TestPageModel::wrapping_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("minLines");
    QTest::addColumn<int>("maxLines");
    // The line counts are ranges because word breaks depend on the font's widths. Only typed
    // breaks give an exact count. 105.8 mm is close to 400 pixels. A word longer than the box must
    // be split inside itself, and empty text still gives one line.
    QTest::newRow("short") << QStringLiteral("水喉工程") << 105.8 << 1 << 1;
    QTest::newRow("typed breaks, CR LF and blank line")
        << QStringLiteral("第一行\r\n\r\n第三行\n第四行") << 105.8 << 4 << 4;
    QTest::newRow("Chinese breaks anywhere") << QStringLiteral("鋁").repeated(40) << 105.8 << 2 << 2;
    QTest::newRow("words") << QStringLiteral("supply and install stainless steel sink ").repeated(5) << 105.8 << 2 << 6;
    QTest::newRow("one long word") << QStringLiteral("X").repeated(120) << 50.0 << 3 << 12;
    QTest::newRow("empty") << QString() << 105.8 << 1 << 1;
}

void TestPageModel::wrapping() {
    QFETCH(QString, text);
    QFETCH(double, width);
    QFETCH(int, minLines);
    QFETCH(int, maxLines);
    PageModel model;
    model.font.size = 12;
    const QStringList lines = model.wrapText(text, width);
    // If the count is out of range, the message shows the lines joined by "|".
    QVERIFY2(lines.size() >= minLines && lines.size() <= maxLines, qPrintable(lines.join(QLatin1Char('|'))));
    QString rejoined;
    for (const QString& l : lines) {
        QVERIFY2(model.textWidth(l) <= width + 1e-6, qPrintable(l));
        rejoined += l;
    }
    // Only the typed breaks and the blanks at the breaks are gone.
    QString expected = text;
    // Joining the lines must give the text back without CR, LF and spaces. So nothing else is
    // dropped, and the order is kept.
    expected.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char(' '));
    QCOMPARE(rejoined.remove(QLatin1Char(' ')), expected);
    // The pixel width at the 400-pixel box is the same as in millimetres.
    QCOMPARE(model.wrapText(text, 400, gmPixels), model.wrapText(text, 400 * 25.4 / 96));
    // Only the typed-breaks row contains a newline. CR LF counts as one break, and the blank line
    // stays as an empty string.
    if (text.contains(QLatin1Char('\n')))
        QCOMPARE(lines, (QStringList{"第一行", "", "第三行", "第四行"}));
}

void TestPageModel::punctuationAtBreaks_data() {
    QTest::addColumn<QString>("text");
    // The box is the width of "fits" plus 0.01, so a plain break would come right after that text.
    QTest::addColumn<QString>("fits"); // the width is that of this text, just
    QTest::addColumn<QStringList>("lines");
    // An opening bracket or quote goes to the next line with what it opens.
    QTest::newRow("（ at the end") << "供應及安裝（包括物料）"
                                   << "供應及安裝（" << QStringList{"供應及安裝", "（包括物料）"};
    QTest::newRow("「 at the end") << "請按照圖則「甲款」"
                                   << "請按照圖則「" << QStringList{"請按照圖則", "「甲款」"};
    QTest::newRow("《 at the end") << "按照屋宇署《作業備考》"
                                   << "按照屋宇署《" << QStringList{"按照屋宇署", "《作業備考》"};
    QTest::newRow("( after Chinese") << "全屋油漆(兩底)"
                                     << "全屋油漆(" << QStringList{"全屋油漆", "(兩底)"};
    // Closing punctuation stays with the character before it.
    QTest::newRow("， at the start") << "供應及安裝物料，包括運輸"
                                     << "供應及安裝物料" << QStringList{"供應及安裝物", "料，包括運輸"};
    QTest::newRow("） at the start") << "拆除舊地台（連運走）"
                                     << "拆除舊地台（連運走" << QStringList{"拆除舊地台（連運", "走）"};
    QTest::newRow("。 at the start") << "以上價格已包括人工。"
                                     << "以上價格已包括人工" << QStringList{"以上價格已包括人", "工。"};
}

void TestPageModel::punctuationAtBreaks() {
    QFETCH(QString, text);
    QFETCH(QString, fits);
    QFETCH(QStringList, lines);
    PageModel model;
    model.font.size = 12;
    QCOMPARE(model.wrapText(text, model.textWidth(fits) + 0.01), lines);
}

void TestPageModel::pdfPositionsAndText() {
    QTemporaryDir dir;
    PageModel model;
    model.font.size = 20;
    model.font.bold = true;
    const QString company = QStringLiteral("利達工程有限公司");
    // (210 − width) / 2 centres the title on A4, so its middle should read back near 105 mm. In
    // the same way, the number's right edge should be at 194 mm.
    model.textOutLeft((210 - model.textWidth(company)) / 2, 10, company);
    model.font.size = 14;
    const QString number = QStringLiteral("報價編號: Q2024-001");
    model.textOutLeft(194 - model.textWidth(number), 36, number);
    model.font.bold = false;
    model.font.size = 12;
    model.textOutLeft(12, 58, QStringLiteral("Supply 不銹鋼 sink"));
    model.line(12, 70, 194, 70);
    model.newPage();
    model.textOutLeft(12, 50, QStringLiteral("第二頁 page two"));

    const QString file = dir.filePath(QStringLiteral("pages.pdf"));
    QString error;
    // An empty page list writes every page.
    QVERIFY2(model.writePdf(file, {}, &error), qPrintable(error));
    QCOMPARE(pdfPageCount(file), 2);

    const QList<PdfWord> words = pdfWords(file);
    const PdfWord title = pdfWord(words, company);
    QCOMPARE(title.page, 1);
    QVERIFY2(qAbs(title.box.center().x() - 105) < 0.5, qPrintable(QString::number(title.box.center().x())));
    QVERIFY(qAbs(title.box.top() - 10) < 1);
    const PdfWord q = pdfWord(words, QStringLiteral("Q2024-001"));
    QVERIFY2(qAbs(q.box.right() - 194) < 0.5, qPrintable(QString::number(q.box.right())));
    QVERIFY(qAbs(q.box.top() - 36) < 1);
    const PdfWord supply = pdfWord(words, QStringLiteral("Supply"));
    QVERIFY(qAbs(supply.box.left() - 12) < 0.3);
    QCOMPARE(pdfWord(words, QStringLiteral("第二頁"), 2).page, 2);

    // Only the pages asked for, in the order asked.
    const QString back = dir.filePath(QStringLiteral("back.pdf"));
    // Pages can be listed in any order. Here page two comes before page one, so its text is found
    // first in the file.
    QVERIFY(model.writePdf(back, {2, 1}));
    const QString text = pdfText(back);
    QVERIFY(text.indexOf(QStringLiteral("第二頁")) >= 0);
    QVERIFY(text.indexOf(QStringLiteral("第二頁")) < text.indexOf(company));

    // Every font is embedded with a Unicode map; only the glyphs used are
    // embedded (the Chinese font file alone is megabytes).
    const QStringList fonts = pdfFonts(file);
    QVERIFY(!fonts.isEmpty());
    for (const QString& f : fonts)
        QVERIFY2(f.contains(QRegularExpression(QStringLiteral("yes\\s+(yes|no)\\s+yes"))), qPrintable(f));
    QVERIFY2(QFileInfo(file).size() < 100000, qPrintable(QString::number(QFileInfo(file).size())));

    // A folder that does not exist: reported, nothing left behind.
    QVERIFY(!model.writePdf(dir.filePath(QStringLiteral("none/x.pdf")), {}, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(TestPageModel)
#include "tst_pagemodel.moc"
