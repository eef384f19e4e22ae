/*
 * Reads the addresses the user typed and builds the e-mail message. Address texts become
 * MailAddress lists, or are refused with the part that stopped the reading. Header texts and
 * display names are encoded so that the header stays ASCII and within its line lengths, with line
 * breaks and tabs turned into blanks. composeMessage reads every attachment first, then writes the
 * header lines, then either a single base64 text part or a multipart/mixed body split by a random
 * boundary.
 */
#include "mail/message.h"

#include "core/blanks.h"
#include "core/linebreaks.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

namespace {

const QByteArray crlf = QByteArrayLiteral("\r\n");

// True only for characters 0x20 to 0x7E; an empty text counts as printable.
bool isPrintableAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// Only CR, LF and tab are replaced, one blank each, so the text keeps its length.
QString withoutLineBreaks(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return out;
}

// Base64 in lines of 76 characters, each ended by CR LF.
QByteArray base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // Room for the encoding, a CR LF after each full line and one after the last. Example: 100
    // bytes encode to 136 characters, written as lines of 76 and 60, which makes 140 bytes. Empty
    // data gives an empty result.
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        out += encoded.mid(i, 76);
        out += crlf;
    }
    return out;
}

// Every line break of the text as CR LF, as SMTP requires.
QString crlfLines(const QString& text) {
    // Each LF left by lfLineBreaks becomes CR LF.
    return lfLineBreaks(text).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// Characters special in a header phrase; blanks are not among them, so "Chan Tai Man" goes out
// unquoted.
bool needsQuoting(const QString& name) {
    for (QChar c : name) {
        if (QStringLiteral("()<>[]:;@\\,.\"").contains(c))
            return true;
    }
    return false;
}

// Each character is narrowed to one byte, so callers pass printable ASCII only (headerAddress and
// fileNameParameter check first). Example: Chan "T" becomes "Chan \"T\"".
QByteArray quoted(const QString& text) {
    QByteArray out = "\"";
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += '\\';
        out += char(c.unicode());
    }
    return out + '"';
}

// Two random 64-bit numbers in hex after a fixed prefix; since "_" is no base64 character, no
// base64 line of a part can match the boundary.
QByteArray randomBoundary() {
    return QByteArrayLiteral("=_zq_") + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
           QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

} // namespace

namespace {

// Category Other_Control covers C0, DEL and C1; U+2028 and U+2029 are added.
bool isControl(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029);
}

// ASCII comma and semicolon, and their full-width forms.
bool isSeparator(QChar c) {
    return c == QLatin1Char(',') || c == QLatin1Char(';') || c == QChar(0xFF0C) || c == QChar(0xFF1B);
}

// "local@domain": one "@", both sides present, no blanks and none of the
// characters that delimit addresses.
bool isAddressSpec(const QString& text) {
    // Exactly one "@": "a@b@c" and "ab" are refused.
    if (text.count(QLatin1Char('@')) != 1)
        return false;
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    const QString domain = text.mid(at + 1);
    if (at == 0 || domain.isEmpty() || domain.startsWith(QLatin1Char('.')) || domain.endsWith(QLatin1Char('.')) ||
        domain.contains(QLatin1String("..")))
        return false;
    // Checked over the whole text, so a blank or delimiter on either side of the "@" refuses it.
    for (QChar c : text) {
        if (isBlank(c) || QStringLiteral("<>()[]\\,;:\"").contains(c) || isSeparator(c))
            return false;
    }
    return true;
}

AddressReading refused(const QString& part) {
    AddressReading r;
    r.ok = false;
    r.part = part;
    return r;
}

// A part holding a control character, named with its line breaks: only
// the blanks that are not control characters are dropped around it.
AddressReading refusedForControl(const QString& part) {
    // Only blanks that are not control characters are trimmed, so a line break at either end stays
    // in the part for visibleControls to show. Example: " a\n " gives "a\n".
    qsizetype begin = 0, end = part.size();
    auto plainBlank = [](QChar c) { return c.isSpace() && !isControl(c); };
    while (begin < end && plainBlank(part[begin]))
        ++begin;
    while (end > begin && plainBlank(part[end - 1]))
        --end;
    AddressReading r = refused(part.mid(begin, end - begin));
    r.controlCharacter = true;
    return r;
}

} // namespace

// An empty text has none.
bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(), isControl);
}

QString visibleControls(const QString& text) {
    QString out;
    for (QChar c : text) {
        // C0 characters map by offset into the control pictures: 0x0D gives U+240D, 0x0A gives
        // U+240A. DEL gives U+2421. Other control characters give a hex code padded to four
        // digits, e.g. <U+0085>.
        if (c.unicode() < 0x20)
            out += QChar(0x2400 + c.unicode()); // the control pictures: ␍ ␊ ␉ ...
        else if (c.unicode() == 0x7f)
            out += QChar(0x2421);
        else if (isControl(c))
            out += QStringLiteral("<U+%1>").arg(QString::number(c.unicode(), 16).toUpper(), 4, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString addressRefusal(const AddressReading& reading) {
    if (reading.controlCharacter)
        return QStringLiteral("電郵地址不可含有換行或控制字元:\n") + visibleControls(reading.part);
    return QStringLiteral("無法讀取這個電郵地址:\n") + reading.part;
}

AddressReading readMailAddress(const QString& text) {
    // Checked before any trimming, so a control character at either end is refused rather than
    // trimmed away.
    if (hasControlCharacter(text))
        return refusedForControl(text);
    const QString t = trimmedOfBlanks(text);
    MailAddress result;
    qsizetype i = 0;
    QString name;
    // Three forms: a quoted name then <address>, a bare address, or an unquoted name then
    // <address>.
    if (t.startsWith(QLatin1Char('"'))) {
        // A quoted name, with \" and \\ inside.
        bool closed = false;
        for (i = 1; i < t.size(); ++i) {
            // A backslash keeps the next character without itself; a trailing backslash is kept,
            // and the quote then stays unclosed.
            if (t[i] == QLatin1Char('\\') && i + 1 < t.size()) {
                name += t[++i];
            } else if (t[i] == QLatin1Char('"')) {
                closed = true;
                ++i;
                break;
            } else {
                name += t[i];
            }
        }
        if (!closed)
            return refused(t);
        // Only blanks may come between the closing quote and the "<".
        while (i < t.size() && isBlank(t[i]))
            ++i;
        if (i >= t.size() || t[i] != QLatin1Char('<'))
            return refused(t);
    } else {
        // Without "<" the whole trimmed text must be a bare address, and the name stays empty.
        const qsizetype open = t.indexOf(QLatin1Char('<'));
        if (open < 0) {
            if (!isAddressSpec(t))
                return refused(t);
            result.address = t;
            AddressReading r;
            r.addresses << result;
            return r;
        }
        name = t.left(open);
        // A quote or ">" before the "<" means the text is not a single unquoted name.
        if (name.contains(QLatin1Char('"')) || name.contains(QLatin1Char('>')))
            return refused(t);
        name = trimmedOfBlanks(name);
        i = open;
    }
    // At the "<" of the address.
    const qsizetype close = t.indexOf(QLatin1Char('>'), i);
    if (close < 0)
        return refused(t);
    result.address = trimmedOfBlanks(t.mid(i + 1, close - i - 1));
    result.name = name;
    if (!isAddressSpec(result.address))
        return refused(t);
    const QString rest = trimmedOfBlanks(t.mid(close + 1));
    if (!rest.isEmpty())
        return refused(rest); // a second address without a separator, or text after the address
    AddressReading r;
    r.addresses << result;
    return r;
}

// Splits the text at separators outside quotes and brackets and reads each entry with
// readMailAddress. The first refused entry replaces the whole reading, and the loop condition
// stops the scan.
AddressReading readAddressList(const QString& text) {
    AddressReading list;
    QString entry;
    bool inQuotes = false;
    bool inBrackets = false;
    auto flush = [&] {
        // Checked before the blank test, so a lone line break between two commas still refuses the
        // list.
        if (list.ok && hasControlCharacter(entry))
            list = refusedForControl(entry);
        if (list.ok && !trimmedOfBlanks(entry).isEmpty()) {
            const AddressReading one = readMailAddress(entry);
            if (one.ok)
                list.addresses << one.addresses;
            else
                list = one;
        }
        entry.clear();
    };
    for (qsizetype i = 0; i < text.size() && list.ok; ++i) {
        const QChar c = text[i];
        // A backslash and its next character are copied as a pair, so an escaped quote does not
        // toggle inQuotes; readMailAddress unescapes it later.
        if (c == QLatin1Char('\\') && inQuotes && i + 1 < text.size()) {
            entry += c;
            entry += text[++i];
            continue;
        }
        // A quote inside brackets does not toggle, and a bracket inside quotes does not count; a
        // ">" without "<" only clears the flag.
        if (c == QLatin1Char('"') && !inBrackets)
            inQuotes = !inQuotes;
        else if (c == QLatin1Char('<') && !inQuotes)
            inBrackets = true;
        else if (c == QLatin1Char('>') && !inQuotes)
            inBrackets = false;
        else if (isSeparator(c) && !inQuotes && !inBrackets) {
            // The separator itself is not copied into either entry.
            flush();
            continue;
        }
        entry += c;
    }
    // The last entry has no separator after it; an empty text reads as ok with no addresses.
    flush();
    return list;
}

QString domainOf(const QString& address) {
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QString() : address.mid(at + 1).trimmed().toLower();
}

// Display names are left out.
QString addressesText(const QList<MailAddress>& list) {
    QStringList out;
    for (const MailAddress& a : list)
        out << a.address;
    return out.join(QStringLiteral(", "));
}

QByteArray encodedHeaderText(const QString& text) {
    const QString clean = withoutLineBreaks(text);
    // ASCII holding "=?" is encoded too, so it cannot be read as an encoded word.
    if (isPrintableAscii(clean) && !clean.contains(QLatin1String("=?")))
        return clean.toLatin1();
    // "=?UTF-8?B?" + 56 base64 characters + "?=" is 68 characters, so that
    // "Subject: " and a word stay within 78: each word carries up to 42
    // bytes of UTF-8, cut between characters.
    constexpr qsizetype maxBytes = 42;
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < clean.size();) {
        // A surrogate pair is taken whole, so no character is split between words.
        const qsizetype n = clean[i].isHighSurrogate() && i + 1 < clean.size() ? 2 : 1;
        const QByteArray bytes = clean.mid(i, n).toUtf8();
        // Example: a Chinese character is 3 bytes of UTF-8, so 14 fit in 42 and a 20-character
        // subject gives words of 14 and 6 characters.
        if (chunk.size() + bytes.size() > maxBytes) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
        i += n;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QByteArray out;
    for (const QByteArray& w : words) {
        // Each word after the first starts a folded line: CR LF and a blank.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QByteArray headerAddress(const MailAddress& address) {
    // The address always goes in angle brackets as UTF-8.
    const QByteArray bracketed = '<' + withoutLineBreaks(address.address).trimmed().toUtf8() + '>';
    const QString name = withoutLineBreaks(address.name).trimmed();
    if (name.isEmpty())
        return bracketed;
    if (!isPrintableAscii(name) || name.contains(QLatin1String("=?"))) {
        // The address on a line of its own when the name's last word leaves
        // no room for it.
        const QByteArray words = encodedHeaderText(name);
        const qsizetype lastLine = words.size() - (words.lastIndexOf('\n') + 1);
        return words + (lastLine + bracketed.size() > 70 ? "\r\n " : " ") + bracketed;
    }
    // Example: "Chan, T.M." goes out quoted, "Chan Tai Man" bare.
    if (needsQuoting(name))
        return quoted(name) + ' ' + bracketed;
    return name.toLatin1() + ' ' + bracketed;
}

QByteArray fileNameParameter(const QString& name) {
    const QString clean = withoutLineBreaks(name);
    // Printable ASCII of up to 60 characters stays a quoted plain parameter.
    if (isPrintableAscii(clean) && clean.size() <= 60)
        return "filename=" + quoted(clean);
    // Long or non-ASCII names in numbered sections of UTF-8 with %XX escapes,
    // one section a line, never splitting an escape.
    const QByteArray encoded = clean.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
    QList<QByteArray> sections;
    qsizetype start = 0;
    while (start < encoded.size()) {
        // Sections take up to 54 bytes, pulled back when the cut would split an escape. Example:
        // "a" then Chinese characters: the escape at 52 spans 52 to 54, so the first section ends
        // at 52.
        qsizetype end = std::min(start + 54, encoded.size());
        if (end < encoded.size()) {
            if (encoded[end - 1] == '%')
                end -= 1;
            else if (end >= 2 && encoded[end - 2] == '%')
                end -= 2;
        }
        sections << encoded.mid(start, end - start);
        start = end;
    }
    // More sections become filename*0*, filename*1* and so on, and only the first carries the
    // UTF-8'' prefix.
    if (sections.size() == 1)
        return "filename*=UTF-8''" + sections[0];
    QByteArray out;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (i > 0)
            out += ";\r\n ";
        out +=
            "filename*" + QByteArray::number(i) + "*=" + (i == 0 ? QByteArray("UTF-8''") : QByteArray()) + sections[i];
    }
    return out;
}

std::optional<QByteArray> composeMessage(const MailContent& content, QString* unreadable) {
    // The attachments are read first: a file that cannot be read stops the
    // composition before anything is sent.
    struct Part {
        QString name;
        QString type;
        QByteArray data;
    };
    QList<Part> parts;
    QMimeDatabase types;
    // Each attachment is read whole into memory, its type found by QMimeDatabase; the first path
    // that cannot be opened is reported and nothing is returned.
    for (const QString& path : content.attachments) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (unreadable)
                *unreadable = path;
            return std::nullopt;
        }
        const QFileInfo info(path);
        parts.push_back({info.fileName(), types.mimeTypeForFile(info).name(), file.readAll()});
    }

    QByteArray to;
    // One recipient per folded line, separated by commas.
    for (const MailAddress& a : content.to) {
        if (!to.isEmpty())
            to += ",\r\n ";
        to += headerAddress(a);
    }
    QByteArray message;
    message += "Date: " + content.date.toString(Qt::RFC2822Date).toLatin1() + crlf;
    message += "From: " + headerAddress(content.from) + crlf;
    message += "To: " + to + crlf;
    message += "Subject: " + encodedHeaderText(content.subject) + crlf;
    // The Message-ID goes out as Latin-1, so an empty or non-ASCII sender domain is replaced by
    // "localhost".
    QString domain = domainOf(content.from.address);
    if (domain.isEmpty() || !isPrintableAscii(domain))
        domain = QStringLiteral("localhost");
    message +=
        "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + domain.toLatin1() + '>' + crlf;
    message += "MIME-Version: 1.0" + crlf;

    const QByteArray textType = content.html ? "text/html" : "text/plain";
    // The greeting, then the body on the next line; base64 carries the UTF-8, so the text needs no
    // other encoding.
    const QString text = crlfLines(content.greeting + QLatin1Char('\n') + content.body);
    const QByteArray textPart = "Content-Type: " + textType + "; charset=UTF-8" + crlf +
                                "Content-Transfer-Encoding: base64" + crlf + crlf + base64Lines(text.toUtf8());
    // Without attachments the text part's headers follow the message headers, making a single-part
    // message.
    if (parts.isEmpty()) {
        message += textPart;
        return message;
    }
    const QByteArray boundary = randomBoundary();
    message += "Content-Type: multipart/mixed;" + crlf + " boundary=\"" + boundary + '"' + crlf + crlf;
    message += "This is a multi-part message in MIME format." + crlf;
    // Each part opens with "--" and the boundary; "--" boundary "--" after the last one closes the
    // body.
    message += "--" + boundary + crlf + textPart;
    for (const Part& p : parts) {
        message += "--" + boundary + crlf;
        message += "Content-Type: " + p.type.toLatin1() + crlf;
        message += "Content-Transfer-Encoding: base64" + crlf;
        message += "Content-Disposition: attachment;" + crlf + ' ' + fileNameParameter(p.name) + crlf + crlf;
        message += base64Lines(p.data);
    }
    message += "--" + boundary + "--" + crlf;
    return message;
}
