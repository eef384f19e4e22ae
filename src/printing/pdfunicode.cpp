#include "printing/pdfunicode.h"

#include <QList>
#include <QString>

#include <algorithm>

namespace {

// The ideograph a CJK radical stands for, or 0 when it stands for none.
char16_t ideographOf(char16_t radical) {
    if (radical < 0x2E80 || radical > 0x2FDF)
        return 0;
    const QString unified = QString(QChar(radical)).normalized(QString::NormalizationForm_KC);
    if (unified.size() != 1 || unified[0].unicode() == radical)
        return 0;
    return unified[0].unicode();
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Rewrites the 4-digit hex token starting at `open` ('<') when it is a
// radical; true when it did.
bool rewriteToken(QByteArray& pdf, qsizetype open) {
    if (open + 5 >= pdf.size() || pdf[open + 5] != '>')
        return false;
    int code = 0;
    for (int i = 1; i <= 4; ++i) {
        const int v = hexValue(pdf[open + i]);
        if (v < 0)
            return false;
        code = code * 16 + v;
    }
    const char16_t ideograph = ideographOf(char16_t(code));
    if (!ideograph)
        return false;
    const QByteArray hex = QByteArray::number(int(ideograph), 16).toUpper().rightJustified(4, '0');
    for (int i = 0; i < 4; ++i)
        pdf[open + 1 + i] = hex[i];
    return true;
}

// The positions of the '<' of each hex token in [from, to).
QList<qsizetype> tokens(const QByteArray& pdf, qsizetype from, qsizetype to) {
    QList<qsizetype> out;
    for (qsizetype i = pdf.indexOf('<', from); i >= 0 && i < to; i = pdf.indexOf('<', i + 1))
        out << i;
    return out;
}

} // namespace

int unifyRadicalsInToUnicodeMaps(QByteArray& pdf) {
    int rewritten = 0;
    // "<glyph> <text>" pairs: every second token is text.
    for (qsizetype at = pdf.indexOf("beginbfchar"); at >= 0; at = pdf.indexOf("beginbfchar", at + 1)) {
        const qsizetype end = pdf.indexOf("endbfchar", at);
        if (end < 0)
            break;
        const QList<qsizetype> t = tokens(pdf, at, end);
        for (qsizetype i = 1; i < t.size(); i += 2)
            rewritten += rewriteToken(pdf, t[i]);
    }
    // "<first> <last> [<text> ...]" lines: every token in the brackets is
    // text. "<first> <last> <text>" counts up from <text>; only a range of
    // one glyph can be rewritten.
    for (qsizetype at = pdf.indexOf("beginbfrange"); at >= 0; at = pdf.indexOf("beginbfrange", at + 1)) {
        const qsizetype end = pdf.indexOf("endbfrange", at);
        if (end < 0)
            break;
        qsizetype line = pdf.indexOf('\n', at) + 1;
        while (line > 0 && line < end) {
            qsizetype next = pdf.indexOf('\n', line);
            if (next < 0 || next > end)
                next = end;
            const qsizetype bracket = pdf.indexOf('[', line);
            const QList<qsizetype> t = tokens(pdf, line, next);
            if (bracket >= 0 && bracket < next) {
                for (qsizetype p : t)
                    if (p > bracket)
                        rewritten += rewriteToken(pdf, p);
            } else if (t.size() == 3 && pdf.mid(t[0], 6) == pdf.mid(t[1], 6)) {
                rewritten += rewriteToken(pdf, t[2]);
            }
            line = next + 1;
        }
    }
    return rewritten;
}

namespace {

bool isNameDelimiter(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '/' || c == '<' || c == '>' || c == '[' ||
           c == ']' || c == '(' || c == ')';
}

// The name that starts at `at`, up to the next delimiter.
QByteArray nameAt(const QByteArray& pdf, qsizetype at) {
    qsizetype end = at;
    while (end < pdf.size() && !isNameDelimiter(pdf[end]))
        ++end;
    return pdf.mid(at, end - at);
}

} // namespace

int tagFontSubsetNames(QByteArray& pdf) {
    // The tagged names, from the font descriptors: "QNAAAA+UMingTW" for "UMingTW".
    static const QByteArray fontNameKey("/FontName /");
    static const QByteArray baseFontKey("/BaseFont /");
    QList<QByteArray> plain, tagged;
    for (qsizetype at = pdf.indexOf(fontNameKey); at >= 0; at = pdf.indexOf(fontNameKey, at + 1)) {
        const QByteArray name = nameAt(pdf, at + fontNameKey.size());
        const bool isTagged = name.size() > 7 && name[6] == '+' &&
                              std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
        if (isTagged && !plain.contains(name.mid(7))) {
            plain.append(name.mid(7));
            tagged.append(name);
        }
    }
    if (plain.isEmpty())
        return 0;

    // The file again with the tags put before the fonts' base names; each
    // insertion noted to move the cross-reference offsets after it.
    QByteArray out;
    out.reserve(pdf.size() + 64);
    QList<std::pair<qsizetype, qsizetype>> inserted; // (position in the old file, bytes added there)
    qsizetype copied = 0;
    int count = 0;
    for (qsizetype at = pdf.indexOf(baseFontKey); at >= 0; at = pdf.indexOf(baseFontKey, at + 1)) {
        const qsizetype nameStart = at + baseFontKey.size();
        const qsizetype i = plain.indexOf(nameAt(pdf, nameStart));
        if (i < 0)
            continue;
        out.append(pdf.constData() + copied, nameStart - copied);
        const QByteArray tag = tagged[i].left(7);
        out.append(tag);
        inserted.append({nameStart, tag.size()});
        copied = nameStart;
        ++count;
    }
    if (count == 0)
        return 0;
    out.append(pdf.constData() + copied, pdf.size() - copied);
    const auto moved = [&inserted](qsizetype offset) {
        qsizetype shift = 0;
        for (const auto& [position, bytes] : inserted)
            if (position < offset)
                shift += bytes;
        return offset + shift;
    };

    // The cross-reference table: every entry in use and startxref moved by
    // what was inserted before it. Entries keep their 20-byte width.
    const qsizetype startKey = out.lastIndexOf("startxref");
    if (startKey < 0)
        return 0;
    qsizetype numberStart = startKey + 9;
    while (numberStart < out.size() &&
           (out[numberStart] == '\n' || out[numberStart] == '\r' || out[numberStart] == ' '))
        ++numberStart;
    qsizetype numberEnd = numberStart;
    while (numberEnd < out.size() && out[numberEnd] >= '0' && out[numberEnd] <= '9')
        ++numberEnd;
    bool ok = false;
    const qsizetype oldTable = out.mid(numberStart, numberEnd - numberStart).toLongLong(&ok);
    if (!ok)
        return 0;
    const qsizetype table = moved(oldTable);
    if (out.mid(table, 4) != "xref")
        return 0;
    qsizetype line = out.indexOf('\n', table) + 1;
    const qsizetype trailer = out.indexOf("trailer", table);
    while (line > 0 && line < trailer) {
        // A subsection: "first count", then count entries of 20 bytes.
        const qsizetype headEnd = out.indexOf('\n', line);
        const QList<QByteArray> head = out.mid(line, headEnd - line).trimmed().split(' ');
        if (head.size() != 2)
            return 0;
        const qsizetype entries = head[1].toLongLong();
        line = headEnd + 1;
        for (qsizetype e = 0; e < entries && line + 20 <= out.size(); ++e, line += 20) {
            if (out[line + 17] != 'n')
                continue;
            const qsizetype offset = out.mid(line, 10).toLongLong(&ok);
            if (ok)
                out.replace(line, 10, QByteArray::number(moved(offset)).rightJustified(10, '0'));
        }
    }
    out.replace(numberStart, numberEnd - numberStart, QByteArray::number(table));
    pdf = out;
    return count;
}
