/*
 * Makes a file name from user text: forbidden characters become "_", blanks and dots go from both
 * ends, and the base shrinks until base plus suffix fit 200 UTF-8 bytes.
 */
#include "core/filenames.h"

QString documentFileName(const QString& base, const QString& extension) {
    QString name = base;
    for (QChar& c : name) {
        if (c.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    auto blankOrDot = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.'); };
    while (!name.isEmpty() && blankOrDot(name.back()))
        name.chop(1);
    while (!name.isEmpty() && blankOrDot(name.front()))
        name.remove(0, 1);
    const QString suffix = QLatin1Char('.') + extension;
    while (name.toUtf8().size() + suffix.toUtf8().size() > 200) {
        // A low surrogate at the end is removed together with its high surrogate, so a cut never
        // splits a character.
        name.chop(name.size() >= 2 && name[name.size() - 1].isLowSurrogate() ? 2 : 1);
        while (!name.isEmpty() && blankOrDot(name.back()))
            name.chop(1);
    }
    if (name.isEmpty())
        name = QStringLiteral("_");
    return name + suffix;
}
