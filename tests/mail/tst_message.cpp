// Message composition without a server: the addresses as users write them,
// header texts that every mail program decodes, file name parameters, and a
// composed message that SMTP carries unchanged.
#include "mail/message.h"

#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The text of a header value made of encoded words (or plain ASCII), read
// back: folds removed, each word's base64 decoded as strict UTF-8.
QString decodedHeader(const QByteArray& value, bool* wellFormed) {
    *wellFormed = true;
    // A value not opening an encoded word is taken as plain text and counts as well formed, which
    // is how the plain rows of headerText read back.
    if (!value.startsWith("=?"))
        return QString::fromLatin1(value);
    QByteArray utf8;
    // Folded lines end in CR and go on with a blank; trimmed() drops both, so each piece is one
    // bare encoded word.
    for (const QByteArray& word : value.split('\n')) {
        const QByteArray w = word.trimmed();
        // A malformed word marks the value as bad but is skipped rather than stopping the read, so
        // the comparison still shows what the other words decoded to; 75 characters is the
        // encoded-word limit of RFC 2047.
        if (!w.startsWith("=?UTF-8?B?") || !w.endsWith("?=") || w.size() > 75) {
            *wellFormed = false;
            continue;
        }
        // The payload lies between the 10-character prefix and the 2-character "?=": a 16-byte
        // word gives the 4 bytes at positions 10 to 13.
        const QByteArray bytes = QByteArray::fromBase64(w.mid(10, w.size() - 12));
        // Each word must stand alone as UTF-8: no character cut in two.
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)QString(strict(bytes));
        // A stateless decoder cannot carry a partial sequence into the next word, so a character
        // cut at a word's end shows up here as an error.
        if (strict.hasError())
            *wellFormed = false;
        // Bytes are joined before decoding, so the returned text stays whole even when a word was
        // flagged.
        utf8 += bytes;
    }
    return QString::fromUtf8(utf8);
}

} // namespace

// Each slot is declared here and defined below; QTest pairs every slot with its _data slot, which
// supplies the rows.
class TestMessage : public QObject {
    Q_OBJECT

private slots:
    void addressList_data();
    void addressList();
    void refusedAddresses_data();
    void refusedAddresses();
    void headerText_data();
    void headerText();
    void addressHeader();
    void fileNames_data();
    void fileNames();
    void composedMessage();
    void unreadableAttachment();
};

void TestMessage::addressList_data() {
    QTest::addColumn<QString>("text");
    // An empty name gives "|address", as for a bare address.
    QTest::addColumn<QStringList>("parsed"); // "name|address"
    QTest::addColumn<QString>("domains");
    // Blanks around are dropped and the address keeps its case, while domainOf gives the domain in
    // lower case.
    QTest::newRow("bare") << " chan@Test.Example " << QStringList{"|chan@Test.Example"} << "test.example";
    QTest::newRow("name, blank before the bracket")
        << "陳大文 <chan@test.example >" << QStringList{"陳大文|chan@test.example"} << "test.example";
    QTest::newRow("several, empty entries skipped")
        << "a@x.com, ,陳大文<chan@y.hk>,  " << QStringList{"|a@x.com", "陳大文|chan@y.hk"} << "x.com,y.hk";
    QTest::newRow("comma inside quotes") << "\"Chan, T.M.\" <chan@x.com>, b@y.com"
                                         << QStringList{"Chan, T.M.|chan@x.com", "|b@y.com"} << "x.com,y.com";
    QTest::newRow("brackets only") << "<a@x.com>" << QStringList{"|a@x.com"} << "x.com";
    QTest::newRow("escaped quote") << "\"A \\\"B\\\"\" <a@x.com>" << QStringList{"A \"B\"|a@x.com"} << "x.com";
    // Comma, semicolon and their full-width forms all part entries, and repeated domains stay in
    // the list in order.
    QTest::newRow("semicolons and full-width separators")
        << "a@x.com; 陳大文 <chan@y.hk>，b@z.org；c@x.com"
        << QStringList{"|a@x.com", "陳大文|chan@y.hk", "|b@z.org", "|c@x.com"} << "x.com,y.hk,z.org,x.com";
    QTest::newRow("separators inside quotes")
        << "\"陳；李，何; Ltd\" <a@x.com>" << QStringList{"陳；李，何; Ltd|a@x.com"} << "x.com";
    // U+3000, the ideographic space, is trimmed like an ASCII blank.
    QTest::newRow("full-width blanks around")
        << "\u3000a@x.com\u3000，\u3000b@y.com" << QStringList{"|a@x.com", "|b@y.com"} << "x.com,y.com";
}

void TestMessage::addressList() {
    QFETCH(QString, text);
    QFETCH(QStringList, parsed);
    QFETCH(QString, domains);
    QStringList got, gotDomains;
    const AddressReading reading = readAddressList(text);
    QVERIFY(reading.ok);
    for (const MailAddress& a : reading.addresses) {
        got << a.name + QLatin1Char('|') + a.address;
        gotDomains << domainOf(a.address);
    }
    QCOMPARE(got, parsed);
    // Domains are compared as one joined string, so order and repeats both count.
    QCOMPARE(gotDomains.join(QLatin1Char(',')), domains);
}

// A list that does not read completely is refused as a whole, naming the
// part that stopped it; a control character anywhere refuses it too.
void TestMessage::refusedAddresses_data() {
    QTest::addColumn<QString>("text");
    // The entry where reading stopped; for the control rows it is given as visibleControls shows
    // it: CR, LF and tab as symbols, other controls as <U+XXXX>.
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("control");
    // An unclosed quote swallows all that follows, so the stopping part is the whole text.
    QTest::newRow("unclosed quote") << "\"Chan <chan@example.com>, lee@example.org"
                                    << "\"Chan <chan@example.com>, lee@example.org" << false;
    // Without a comma the first entry reads, and the reader stops at the second name.
    QTest::newRow("comma missing") << "陳大文 <chan@example.com> 李小明 <lee@example.org>"
                                   << "李小明 <lee@example.org>" << false;
    QTest::newRow("unclosed bracket") << "a@x.com, 陳大文 <chan@example.com"
                                      << "陳大文 <chan@example.com" << false;
    QTest::newRow("name without an address") << "陳大文, chan@example.com"
                                             << "陳大文" << false;
    QTest::newRow("blank inside an address") << "chan@exa mple.com"
                                             << "chan@exa mple.com" << false;
    QTest::newRow("two at signs") << "b@y.com; chan@@example.com"
                                  << "chan@@example.com" << false;
    QTest::newRow("line break and a command") << "chan@example.com>\r\nRCPT TO:evil@evil.example"
                                              << "chan@example.com>␍␊RCPT TO:evil@evil.example" << true;
    // Only the entry after the last comma is named, here just the line break.
    QTest::newRow("line break alone at the end") << "a@x.com,\n"
                                                 << "␊" << true;
    QTest::newRow("tab inside a name") << "陳\t大文 <chan@example.com>"
                                       << "陳␉大文 <chan@example.com>" << true;
    QTest::newRow("next line (C1)") << "chan@example.com\u0085b@x.com"
                                    << "chan@example.com<U+0085>b@x.com" << true;
    QTest::newRow("line separator") << "chan@example.com\u2028"
                                    << "chan@example.com<U+2028>" << true;
}

void TestMessage::refusedAddresses() {
    QFETCH(QString, text);
    QFETCH(QString, part);
    QFETCH(bool, control);
    const AddressReading reading = readAddressList(text);
    QVERIFY(!reading.ok);
    QCOMPARE(reading.controlCharacter, control);
    QCOMPARE(control ? visibleControls(reading.part) : reading.part, part);
    // The expected message appends `part` from the data, so for control rows the user sees the
    // visible form, not the raw character.
    QCOMPARE(addressRefusal(reading), (control ? QStringLiteral("電郵地址不可含有換行或控制字元:\n")
                                               : QStringLiteral("無法讀取這個電郵地址:\n")) +
                                          part);
    // The sender is one address: the same text is refused there too.
    QVERIFY(!readMailAddress(text).ok);
}

void TestMessage::headerText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack");
    // False when the text goes out as encoded words.
    QTest::addColumn<bool>("plain"); // sent as it is
    QTest::newRow("ASCII") << "Quotation Q-1 (revised)"
                           << "Quotation Q-1 (revised)" << true;
    // ASCII opening with "=?" is still encoded, or a reader could take it for an encoded word.
    QTest::newRow("ASCII that looks encoded") << "=?x?= odd"
                                              << "=?x?= odd" << false;
    QTest::newRow("Chinese") << "報價單 Q-1 九龍灣工程"
                             << "報價單 Q-1 九龍灣工程" << false;
    const QString longText =
        QStringLiteral("報價單 Q-2024-001 九龍灣商業大廈（第二期）機電、裝修及消防工程 😀 連附件清單共三份");
    // The length forces several encoded words, and the 4-byte UTF-8 of the emoji must not be split
    // between two of them.
    QTest::newRow("long, with a character beyond the BMP") << longText << longText << false;
    // CR and LF each become a blank (two blanks here), so no new header can start.
    QTest::newRow("line breaks cannot start a header") << "報價\r\nBcc: all@x.com"
                                                       << "報價  Bcc: all@x.com" << false;
    QTest::newRow("ASCII line breaks") << "a\r\nBcc: all@x.com"
                                       << "a  Bcc: all@x.com" << true;
}

void TestMessage::headerText() {
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    QFETCH(bool, plain);
    const QByteArray value = encodedHeaderText(text);
    QCOMPARE(value.startsWith("=?"), !plain);
    bool wellFormed = false;
    QCOMPARE(decodedHeader(value, &wellFormed), readBack);
    QVERIFY(wellFormed);
    // The header name is prefixed so the first line's length counts "Subject: " too.
    const QList<QByteArray> lines = ("Subject: " + value).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The extra 1 is the CR left on each line by splitting at LF only.
        QVERIFY2(lines[i].size() <= 78 + 1, lines[i].constData());
        // Every line but the first is a continuation.
        QVERIFY(i == 0 || lines[i].startsWith(' '));
        QVERIFY(i == lines.size() - 1 || lines[i].endsWith('\r'));
    }
}

void TestMessage::addressHeader() {
    // An empty name gives the address in angle brackets alone; a plain ASCII name stays unquoted.
    QCOMPARE(headerAddress({QString(), QStringLiteral("a@x.com")}), QByteArray("<a@x.com>"));
    QCOMPARE(headerAddress({QStringLiteral("Chan Tai Man"), QStringLiteral("a@x.com")}),
             QByteArray("Chan Tai Man <a@x.com>"));
    // A comma or quote in the name brings quoting, with inner quotes escaped.
    QCOMPARE(headerAddress({QStringLiteral("Chan, \"TM\""), QStringLiteral("a@x.com")}),
             QByteArray("\"Chan, \\\"TM\\\"\" <a@x.com>"));
    // A backslash is escaped inside the quotes, or a reader drops it.
    const AddressReading sender = readMailAddress(QStringLiteral("Chan\\Lee, Ltd <a@x.com>"));
    QVERIFY(sender.ok);
    // The C++ literal is Chan\Lee; inside the quotes the backslash is doubled.
    QCOMPARE(headerAddress(sender.addresses.first()), QByteArray("\"Chan\\\\Lee, Ltd\" <a@x.com>"));
    // A non-ASCII name becomes one encoded word of its UTF-8 in base64, before the bracketed
    // address.
    QCOMPARE(headerAddress({QStringLiteral("陳大文"), QStringLiteral("a@x.com")}),
             "=?UTF-8?B?" + QStringLiteral("陳大文").toUtf8().toBase64() + "?= <a@x.com>");
}

void TestMessage::fileNames_data() {
    QTest::addColumn<QString>("name");
    // Quotes in an ASCII name exercise the quoted-string form; the Chinese rows the extended form,
    // the long one over several sections.
    QTest::newRow("ASCII") << "price list \"2024\".pdf";
    QTest::newRow("Chinese") << "報價單.pdf";
    QTest::newRow("long Chinese") << "報價單 Q-2024-001 九龍灣商業大廈（第二期）機電及裝修工程 修訂本.pdf";
}

// The parameter read back by its rules gives the name again, in lines of at
// most 78 characters.
void TestMessage::fileNames() {
    QFETCH(QString, name);
    const QByteArray parameter = fileNameParameter(name);
    QByteArray value;
    for (const QByteArray& line : parameter.split('\n')) {
        QVERIFY(line.size() <= 78);
        // trimmed() drops the CR and the folding blank before the section is split at '='.
        const QByteArray section = line.trimmed();
        const qsizetype equals = section.indexOf('=');
        QByteArray v = section.mid(equals + 1);
        if (v.endsWith(';'))
            v.chop(1);
        // A name ending in '*' is the RFC 2231 extended form: percent-encoded UTF-8, with the
        // charset prefix only on the first section.
        if (section.left(equals).endsWith('*')) {
            if (v.startsWith("UTF-8''"))
                v = v.mid(7);
            value += QByteArray::fromPercentEncoding(v);
        } else {
            // Otherwise the value is a quoted string: outer quotes stripped, escaped quotes and
            // backslashes undone.
            value += v.mid(1, v.size() - 2).replace("\\\"", "\"").replace("\\\\", "\\");
        }
    }
    QCOMPARE(QString::fromUtf8(value), name);
}

// CR LF line ends only, no line beyond 78 characters, headers in order, and
// the greeting on the first line of the text.
void TestMessage::composedMessage() {
    QTemporaryDir dir;
    // A long non-ASCII name makes the attachment's filename parameter span several lines.
    const QString path = dir.filePath(QStringLiteral("報價單 Q-2024-001 九龍灣商業大廈（第二期）機電及裝修工程.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A part copied unencoded would put bare LFs into the message, which the line loop below
    // refuses.
    file.write(QByteArray(5000, '\n'));
    file.close();

    MailContent content;
    content.from = {QStringLiteral("陳記工程"), QStringLiteral("info@office.example")};
    content.to = readAddressList(QStringLiteral("陳大文 <chan@test.example>, lee@other.example")).addresses;
    // Checked at the first QVERIFY after composing: the LF must not let a Bcc header through.
    content.subject = QStringLiteral("報價\nBcc: all@x.com");
    content.greeting = QStringLiteral("親愛的陳大文你好,");
    // LF, CR and CR LF endings together; all must come out as CR LF.
    content.body = QStringLiteral("一\n二\r三\r\n");
    content.attachments = {path};
    content.date = QDateTime(QDate(2024, 3, 15), QTime(10, 30));
    const std::optional<QByteArray> message = composeMessage(content);
    QVERIFY(message);
    const QByteArray& m = *message;
    QVERIFY(!m.contains("\nBcc:"));
    qsizetype start = 0;
    // Every LF needs a CR before it, each line holds at most 78 characters without the CR, and no
    // CR stands alone; text after the last LF is not checked.
    for (;;) {
        const qsizetype lf = m.indexOf('\n', start);
        if (lf < 0)
            break;
        QVERIFY2(lf > 0 && m[lf - 1] == '\r', "a line break without CR");
        QVERIFY2(lf - 1 - start <= 78, m.mid(start, lf - start).constData());
        QVERIFY(!m.mid(start, lf - 1 - start).contains('\r'));
        start = lf + 1;
    }
    QVERIFY(m.startsWith("Date: "));
    QVERIFY(m.contains("\r\nMIME-Version: 1.0\r\n"));
    QVERIFY(m.contains("Content-Type: text/plain; charset=UTF-8\r\n"));
    // The text part is found by its content type and base64 encoding; its body starts after the
    // blank line.
    const qsizetype text = m.indexOf("charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n");
    QVERIFY(text > 0);
    const qsizetype textStart = m.indexOf("\r\n\r\n", text) + 4;
    // Base64 never contains '-', so the first "--" after the body is the boundary.
    const QByteArray textBase64 = m.mid(textStart, m.indexOf("--", textStart) - textStart);
    // The greeting comes first on its own line, and each body line ends in CR LF.
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(textBase64)),
             QStringLiteral("親愛的陳大文你好,\r\n一\r\n二\r\n三\r\n"));
}

void TestMessage::unreadableAttachment() {
    QTemporaryDir dir;
    MailContent content;
    content.to = {{QString(), QStringLiteral("a@x.com")}};
    // The file is never created in the fresh directory, so it cannot be read.
    content.attachments = {dir.filePath(QStringLiteral("gone.pdf"))};
    QString unreadable;
    // Composing fails as a whole and reports the unreadable path through the out parameter,
    // exactly as given.
    QVERIFY(!composeMessage(content, &unreadable));
    QCOMPARE(unreadable, content.attachments[0]);
}

QTEST_MAIN(TestMessage)
#include "tst_message.moc"
