// The text of written PDFs as a viewer copies and searches it: ideographs,
// never the Kangxi radicals that share their glyphs.
#include "printing/pagemodel.h"
#include "printing/pdfunicode.h"

#include "support/pdftext.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestPdfUnicode : public QObject {
    Q_OBJECT

private slots:
    void mapsRewrittenInPlace();
    void writtenTextSearchable();
};

// Destinations only, at the same length; glyph numbers, other characters
// and ranges that count up stay as they are.
void TestPdfUnicode::mapsRewrittenInPlace() {
    QByteArray pdf = "stream\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                     "2 beginbfchar\n<2F2F> <2F2F>\n<0003> <2FD3>\nendbfchar\n"
                     "4 beginbfrange\n<0000> <0000> <0000>\n<0001> <0004> [<9805> <2F54> <5589> <2e80>]\n"
                     "<0005> <0005> <2F45>\n<0006> <000F> <2F00>\nendbfrange\nendstream\n";
    const QByteArray expected = "stream\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                                "2 beginbfchar\n<2F2F> <5DE5>\n<0003> <9F8D>\nendbfchar\n"
                                "4 beginbfrange\n<0000> <0000> <0000>\n<0001> <0004> [<9805> <6C34> <5589> <2e80>]\n"
                                "<0005> <0005> <65B9>\n<0006> <000F> <2F00>\nendbfrange\nendstream\n";
    QCOMPARE(unifyRadicalsInToUnicodeMaps(pdf), 4);
    QCOMPARE(pdf, expected);
}

void TestPdfUnicode::writtenTextSearchable() {
    QTemporaryDir dir;
    PageModel model;
    model.font.size = 12;
    const QString text = QStringLiteral("水電工程 九龍灣 方米 身 工人");
    model.textOutLeft(12, 20, text);
    const QString file = dir.filePath(QStringLiteral("t.pdf"));
    QString error;
    QVERIFY2(model.writePdf(file, {}, &error), qPrintable(error));
    const QString read = pdfText(file);
    QVERIFY2(read.contains(text), qPrintable(read));

    // The fonts are named as subsets, and every cross-reference entry still
    // points at its object after the names grew (poppler would quietly
    // rebuild a broken table; stricter readers refuse the file).
    const QStringList fonts = pdfFonts(file);
    QVERIFY(!fonts.isEmpty());
    for (const QString& font : fonts)
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+\\S+.*\\byes\\s+yes\\s+yes\\b")).match(font).hasMatch(),
                 qPrintable(font));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    QVERIFY(startxref > 0);
    const qsizetype table = pdf.mid(startxref + 9).trimmed().split('\n').first().toLongLong();
    QCOMPARE(pdf.mid(table, 5), QByteArray("xref\n"));
    const qsizetype headEnd = pdf.indexOf('\n', table + 5);
    const QList<QByteArray> head = pdf.mid(table + 5, headEnd - table - 5).split(' ');
    QCOMPARE(head.size(), 2);
    int checked = 0;
    for (qsizetype e = 0, entry = headEnd + 1; e < head[1].toLongLong(); ++e, entry += 20) {
        if (pdf[entry + 17] != 'n')
            continue;
        const qsizetype offset = pdf.mid(entry, 10).toLongLong();
        const QByteArray object = QByteArray::number(head[0].toLongLong() + e) + " 0 obj";
        QVERIFY2(pdf.mid(offset, object.size()) == object, object.constData());
        ++checked;
    }
    QVERIFY(checked > 5);
}

QTEST_MAIN(TestPdfUnicode)
#include "tst_pdfunicode.moc"
