#include "printing/pdfunicode.h"

#include <QList>
#include <QString>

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
