/*
 * Plain conversions between form text and stored fields: range-checked whole numbers, ports kept
 * in a signed 16-bit field, and attachment lists joined by CR LF and split back.
 */
#include "mail/mailsettings.h"

#include "core/formatting.h"
#include "core/linebreaks.h"
#include "gui/formactions.h"

std::optional<int> wholeNumberIn(const QString& text, int low, int high) {
    bool ok = false;
    // Full-width digits and blanks, as a Chinese input method types them,
    // read as plain ones.
    const int value = asciiNumberText(trimmedOfBlanks(text)).toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

std::int16_t storedPort(int port) {
    // For example, 65535 becomes uint16 65535, which becomes int16 -1; portFromStored(-1) gives
    // 65535 again.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(port));
}

int portFromStored(std::int16_t stored) {
    return static_cast<std::uint16_t>(stored);
}

QString joinedPaths(const QStringList& paths) {
    return paths.join(QStringLiteral("\r\n"));
}

QStringList splitPaths(const QString& stored) {
    // Line breaks are normalised to LF first, and empty lines are dropped, so an empty string
    // gives an empty list.
    return lfLineBreaks(stored).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
