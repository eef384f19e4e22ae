/*
 * Trims blanks from both ends by walking two indexes inward; a text of only blanks comes back
 * empty.
 */
#include "core/blanks.h"

bool isBlank(QChar c) {
    return c.unicode() <= 32 || c.isSpace();
}

QString trimmedOfBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}
