// The scanner a workbook's sheet and shared strings are read with: the same
// tags, attributes and texts however the bytes are cut into pieces as they
// unpack (a tag, an entity or a CDATA section cut in two), and XML that is
// not whole, or built to blow the reading up, refused.
#include "catalogue/xmlscanner.h"

#include <QTest>

#include <string>

namespace {

// Every event as a line: "<name a=1 b=2>", "</name>", "text"; the pieces of
// one text (which may cut a character in two) are joined.
class Recorder : public XmlScanner::Handler {
public:
    XmlScanner scanner{*this, 4};
    QStringList events;

    void startElement(std::string_view name) override {
        endText();
        QString line = QLatin1Char('<') + qs(name);
        for (const XmlScanner::Attribute& a : scanner.attributes())
            line += QLatin1Char(' ') + qs(a.name) + QLatin1Char('=') + qs(a.value);
        events << line + QLatin1Char('>');
    }
    void endElement(std::string_view name) override {
        endText();
        events << QStringLiteral("</") + qs(name) + QLatin1Char('>');
    }
    void text(std::string_view utf8) override { text_ += utf8; }

    // The document fed in pieces cut at the given places.
    void feed(const std::string& document, const std::vector<std::size_t>& cuts) {
        std::size_t from = 0;
        for (const std::size_t cut : cuts) {
            scanner.feed(document.data() + from, qint64(cut - from));
            from = cut;
        }
        scanner.feed(document.data() + from, qint64(document.size() - from));
        scanner.feed(nullptr, 0);
    }

private:
    static QString qs(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }
    void endText() {
        if (!text_.empty())
            events << qs(text_);
        text_.clear();
    }
    std::string text_;
};

// What an XML document fed whole raises: -1 nothing.
int refusal(const std::string& document) {
    Recorder r;
    try {
        r.feed(document, {});
    } catch (const XmlScanner::Error& e) {
        return e.kind;
    }
    return -1;
}

} // namespace

class TestXmlScanner : public QObject {
    Q_OBJECT

private slots:
    void readsTheSameHoweverTheBytesAreCut() {
        const std::string document =
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- a workbook part -->"
            "<x:sst xmlns:x=\"urn:s\" count='2'><x:si><x:t xml:space=\"preserve\"> 喉管 &amp; 接頭&#x41;&#66;</x:t>"
            "</x:si><x:si><x:t><![CDATA[<b>&amp;</b>]]></x:t><x:rPh sb=\"a&lt;&quot;b\"/></x:si>"
            "<?pi in the middle?></x:sst>\n";
        const QStringList expected = {
            QStringLiteral("<sst xmlns:x=urn:s count=2>"),
            QStringLiteral("<si>"),
            QStringLiteral("<t xml:space=preserve>"),
            QStringLiteral(" 喉管 & 接頭AB"),
            QStringLiteral("</t>"),
            QStringLiteral("</si>"),
            QStringLiteral("<si>"),
            QStringLiteral("<t>"),
            QStringLiteral("<b>&amp;</b>"),
            QStringLiteral("</t>"),
            QStringLiteral("<rPh sb=a<\"b>"),
            QStringLiteral("</rPh>"),
            QStringLiteral("</si>"),
            QStringLiteral("</sst>"),
        };
        Recorder whole;
        whole.feed(document, {});
        QCOMPARE(whole.events, expected);
        QVERIFY(whole.scanner.finished());

        // Cut in two at every byte, and a byte at a time.
        for (std::size_t cut = 0; cut <= document.size(); ++cut) {
            Recorder r;
            r.feed(document, {cut});
            QVERIFY2(r.events == expected && r.scanner.finished(), qPrintable(QStringLiteral("cut at %1").arg(cut)));
        }
        std::vector<std::size_t> everyByte;
        for (std::size_t cut = 1; cut < document.size(); ++cut)
            everyByte.push_back(cut);
        Recorder bytes;
        bytes.feed(document, everyByte);
        QCOMPARE(bytes.events, expected);
    }

    void refusesXmlThatIsNotWhole_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("kind");
        const int malformed = XmlScanner::Error::Malformed;
        const int tooDeep = XmlScanner::Error::TooDeep;
        QTest::newRow("crossed tags") << QByteArray("<a><b></a></b>") << malformed;
        QTest::newRow("end tag never opened") << QByteArray("<a></b>") << malformed;
        QTest::newRow("unknown entity") << QByteArray("<a>&nbsp;</a>") << malformed;
        QTest::newRow("entity without end") << QByteArray("<a>AT&T</a>") << malformed;
        QTest::newRow("NUL by reference") << QByteArray("<a>&#0;</a>") << malformed;
        QTest::newRow("character beyond Unicode") << QByteArray("<a>&#x110000;</a>") << malformed;
        QTest::newRow("'<' in an attribute") << QByteArray("<a b=\"<\"/>") << malformed;
        QTest::newRow("attribute without quotes") << QByteArray("<a b=1/>") << malformed;
        QTest::newRow("document type") << QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>") << malformed;
        QTest::newRow("second root") << QByteArray("<a/><b/>") << malformed;
        QTest::newRow("text after the root") << QByteArray("<a/>x") << malformed;
        QTest::newRow("text before the root") << QByteArray("x<a/>") << malformed;
        QTest::newRow("tag cut off") << QByteArray("<a><b") << malformed;
        QTest::newRow("tag of more than 4 MB") << "<a b=\"" + QByteArray(5 * 1024 * 1024, 'x') << malformed;
        QTest::newRow("four levels") << QByteArray("<a><b><c><d/></c></b></a>") << -1;
        QTest::newRow("five levels") << QByteArray("<a><b><c><d><e/></d></c></b></a>") << tooDeep;
    }
    void refusesXmlThatIsNotWhole() {
        QFETCH(QByteArray, document);
        QFETCH(int, kind);
        QCOMPARE(refusal(document.toStdString()), kind);
    }

    // Elements left open at the end are no whole document, but no error
    // until the reader asks.
    void unclosedDocumentIsNotFinished() {
        Recorder r;
        r.feed("<a><b></b>", {});
        QVERIFY(!r.scanner.finished());
    }
};

QTEST_GUILESS_MAIN(TestXmlScanner)
#include "tst_xmlscanner.moc"
