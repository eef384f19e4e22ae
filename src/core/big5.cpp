#include "core/big5.h"

#include <QStringEncoder>

namespace {

// Bytes of one character (one code point, given as its UTF-16 units).
int characterLength(QStringView ch) {
    if (ch.size() == 1 && ch.front().unicode() < 0x80)
        return 1;
    // The encoder keeps no state between calls that matters for Big5, but
    // its error flag must start clean for each character.
    thread_local QStringEncoder encoder("Big5");
    if (!encoder.isValid())
        return 2; // no codec: every non-ASCII character as a double byte
    encoder.resetState();
    const QByteArray bytes = encoder.encode(ch);
    if (encoder.hasError() || bytes.isEmpty())
        return 2;
    return int(bytes.size());
}

// Length in UTF-16 units of the character starting at i.
qsizetype characterUnits(const QString& text, qsizetype i) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return 2;
    return 1;
}

} // namespace

int big5Length(const QString& text) {
    int total = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = characterUnits(text, i);
        total += characterLength(QStringView(text).mid(i, n));
        i += n;
    }
    return total;
}

QString big5Left(const QString& text, int maxBytes) {
    int total = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype n = characterUnits(text, i);
        const int len = characterLength(QStringView(text).mid(i, n));
        if (total + len > maxBytes)
            break;
        total += len;
        i += n;
    }
    return text.left(i);
}
