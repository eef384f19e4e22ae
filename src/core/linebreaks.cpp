#include "core/linebreaks.h"

#include "core/big5.h"

namespace {
// The longest description a delete question shows, in Big5 bytes.
constexpr int questionNameBytes = 60;
} // namespace

QString lfLineBreaks(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString joinedLines(QString text) {
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

QString questionName(const QString& description) {
    QString name = joinedLines(description);
    if (big5Length(name) > questionNameBytes)
        name = big5Left(name, questionNameBytes) + QStringLiteral("......");
    return name;
}

QString storedLines(const QString& shown) {
    // Whatever breaks the text came with (CR LF from Windows, a lone CR from
    // an old Mac program), it is stored with CR LF pairs only.
    return lfLineBreaks(shown).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

QString shownLines(const QString& stored) {
    return lfLineBreaks(stored);
}
