// The help pages the program ships, read as a strict reader would: UTF-8,
// the page skeleton the windows' pages share, every element closed in the
// order it was opened, no stray "<" or "&" in the text, unique ids, every
// link leading to a page of the folder (and to an id on it), and every page
// reachable from the index. The checker is shown to catch each fault on
// small broken folders first.
#include "support/externalreader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Prints one line per fault: "<page>: <what>"; nothing for a sound folder.
const char* const checker = R"PY(
import html.parser, os, re, sys

folder = sys.argv[1]
VOID = {"meta", "br", "hr", "img", "link", "input", "col", "wbr"}
KNOWN = VOID | {"html", "head", "title", "style", "body", "h1", "h2", "h3", "h4", "p", "ul", "ol", "li",
                "table", "thead", "tbody", "tr", "th", "td", "a", "code", "kbd", "b", "i", "em",
                "strong", "span", "div", "dl", "dt", "dd", "pre", "small", "sup", "sub", "caption"}
faults = []

class Page(html.parser.HTMLParser):
    def __init__(self, name):
        super().__init__(convert_charrefs=False)
        self.name, self.stack, self.ids, self.links = name, [], set(), []
        self.title, self.lang, self.charset, self.in_title = "", None, None, False

    def fault(self, what):
        faults.append("%s: %s (line %d)" % (self.name, what, self.getpos()[0]))

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag not in KNOWN:
            self.fault("unknown element <%s>" % tag)
        if tag == "html":
            self.lang = attrs.get("lang")
        if tag == "meta" and "charset" in attrs:
            self.charset = attrs["charset"]
        if "id" in attrs:
            if attrs["id"] in self.ids:
                self.fault("id '%s' twice" % attrs["id"])
            self.ids.add(attrs["id"])
        if tag == "a" and "href" in attrs:
            self.links.append((attrs["href"], self.getpos()[0]))
        if tag == "title":
            self.in_title = True
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.stack.pop()

    def handle_endtag(self, tag):
        if tag in VOID:
            self.fault("end tag of empty element </%s>" % tag)
        elif not self.stack or self.stack[-1] != tag:
            self.fault("</%s> closes <%s>" % (tag, self.stack[-1] if self.stack else "nothing"))
            if tag in self.stack:
                del self.stack[len(self.stack) - 1 - self.stack[::-1].index(tag):]
        else:
            self.stack.pop()
        if tag == "title":
            self.in_title = False

    def handle_data(self, data):
        if self.in_title:
            self.title += data
        if "<" in data and self.stack and self.stack[-1] != "style":
            self.fault("a bare '<' in the text")

    def handle_entityref(self, name):
        if name not in ("lt", "gt", "amp", "quot", "nbsp"):
            self.fault("unknown entity &%s;" % name)

pages = {}
for name in sorted(os.listdir(folder)):
    if not name.endswith(".htm"):
        continue
    raw = open(os.path.join(folder, name), "rb").read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        faults.append("%s: not UTF-8 (%s)" % (name, e))
        continue
    page = Page(name)
    if not text.startswith("<!DOCTYPE html>"):
        page.fault("does not start with <!DOCTYPE html>")
    if re.search(r"&(?!(?:[a-zA-Z]+|#[0-9]+|#x[0-9a-fA-F]+);)", text):
        page.fault("a bare '&' in the text")
    page.feed(text)
    page.close()
    if page.stack:
        page.fault("unclosed <%s>" % ">, <".join(page.stack))
    if page.lang != "zh-Hant":
        page.fault("html lang is %r" % page.lang)
    if (page.charset or "").lower() != "utf-8":
        page.fault("no utf-8 charset")
    if not page.title.strip():
        page.fault("no title")
    pages[name] = page

for name, page in pages.items():
    for href, line in page.links:
        if re.match(r"[a-z]+:", href):
            continue
        target, _, fragment = href.partition("#")
        target = target or name
        if target not in pages:
            faults.append("%s: link to missing page %s (line %d)" % (name, href, line))
        elif fragment and fragment not in pages[target].ids:
            faults.append("%s: link to missing id %s (line %d)" % (name, href, line))

if "index.htm" not in pages:
    faults.append("index.htm: missing")
else:
    reached, todo = {"index.htm"}, ["index.htm"]
    while todo:
        for href, _ in pages[todo.pop()].links:
            target = href.partition("#")[0]
            if target in pages and target not in reached:
                reached.add(target)
                todo.append(target)
    for name in sorted(set(pages) - reached):
        faults.append("%s: not reachable from index.htm" % name)

for fault in faults:
    print(fault)
)PY";

// Passes the script text and the folder to runPython and splits the text it returns into lines.
// Empty lines are dropped, so a folder without faults gives an empty list. Each fault line ends
// with "(line N)" where the checker knows a line.
QStringList faultsOf(const QString& folder) {
    const QString out = QString::fromUtf8(runPython(QString::fromUtf8(checker), {folder}));
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Builds the skeleton the checker demands: doctype first, html lang zh-Hant, a utf-8 charset and a
// non-empty title. With that in place, a fault planted in the body is the only one. The body is
// inserted unescaped.
QByteArray page(const QByteArray& title, const QByteArray& body) {
    return "<!DOCTYPE html>\n<html lang=\"zh-Hant\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
           "</title>\n</head>\n<body>\n" + body + "\n</body>\n</html>\n";
}

} // namespace

class TestHelpPages : public QObject {
    Q_OBJECT

private slots:
    void checkerFindsEachFault_data();
    void checkerFindsEachFault();
    void shippedPagesAreSound();
};

// A sound index linking a sound page, then one fault planted in the page.
void TestHelpPages::checkerFindsEachFault_data() {
    QTest::addColumn<QByteArray>("body");
    // The fault is matched as a prefix, since the checker may append "(line N)".
    QTest::addColumn<QString>("fault"); // empty: none expected

    QTest::newRow("sound") << QByteArray("<h2 id=\"a\">甲</h2><p><a href=\"#a\">甲</a> &lt;b&gt; &amp;</p>")
                           << QString();
    // With html, body, table, tr and td open, </tr> meets td on top and is reported. The checker
    // then cuts the stack back to below tr, so </table> closes cleanly and only one fault appears.
    QTest::newRow("cell left open") << QByteArray("<table><tr><td>一</tr></table>")
                                    << QStringLiteral("page.htm: </tr> closes <td>");
    // </body> arrives with p still open. After the report the stack is cut at body, so no
    // "unclosed" fault follows.
    QTest::newRow("paragraph left open") << QByteArray("<p>一") << QStringLiteral("page.htm: </body> closes <p>");
    QTest::newRow("link to no page") << QByteArray("<p><a href=\"preview.htm\">預覽</a></p>")
                                     << QStringLiteral("page.htm: link to missing page preview.htm");
    // index.htm exists but has no element with id "quotation", so the id check, not the page
    // check, fires.
    QTest::newRow("link to no id") << QByteArray("<p><a href=\"index.htm#quotation\">報價</a></p>")
                                   << QStringLiteral("page.htm: link to missing id index.htm#quotation");
    QTest::newRow("id twice") << QByteArray("<h2 id=\"a\">一</h2><h2 id=\"a\">二</h2>")
                              << QStringLiteral("page.htm: id 'a' twice");
    // The non-ASCII "<電郵>" does not start a tag; it reaches handle_data as text containing "<".
    QTest::newRow("bare <") << QByteArray("<p>名稱 <電郵></p>") << QStringLiteral("page.htm: a bare '<' in the text");
    // The bare "&" is found by the checker's regular expression over the raw text, before the
    // parser runs.
    QTest::newRow("bare &") << QByteArray("<p>A & B</p>") << QStringLiteral("page.htm: a bare '&' in the text");
    QTest::newRow("misspelt element") << QByteArray("<tabel></tabel>")
                                      << QStringLiteral("page.htm: unknown element <tabel>");
}

void TestHelpPages::checkerFindsEachFault() {
    QFETCH(QByteArray, body);
    QFETCH(QString, fault);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The QFile closes when each call returns, so the content is on disk before the checker reads
    // the folder.
    auto write = [&dir](const char* name, const QByteArray& text) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // The index links page.htm; without that link every row would also report page.htm as
    // unreachable.
    write("index.htm", page("說明", "<p><a href=\"page.htm\">頁</a></p>"));
    write("page.htm", page("頁", body));
    const QStringList faults = faultsOf(dir.path());
    if (fault.isEmpty()) {
        QCOMPARE(faults, QStringList());
    } else {
        // Exactly one fault is expected, so a planted fault must not set off others; on failure
        // every fault line is printed.
        QVERIFY2(faults.size() == 1 && faults[0].startsWith(fault), qPrintable(faults.join(QLatin1Char('\n'))));
    }
    // A page no link leads to is a fault of its own.
    write("orphan.htm", page("孤", "<p>一</p>"));
    QVERIFY(faultsOf(dir.path()).contains(QStringLiteral("orphan.htm: not reachable from index.htm")));
}

void TestHelpPages::shippedPagesAreSound() {
    // The help folder under ZQ_SOURCE_DIR, joined by literal concatenation. Checking for index.htm
    // first makes a wrong path fail plainly.
    const QString folder = QStringLiteral(ZQ_SOURCE_DIR "/help");
    QVERIFY(QDir(folder).exists(QStringLiteral("index.htm")));
    const QStringList faults = faultsOf(folder);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestHelpPages)
#include "tst_helppages.moc"
