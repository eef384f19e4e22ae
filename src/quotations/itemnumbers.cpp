#include "quotations/itemnumbers.h"

#include "core/formatting.h"

#include <charconv>
#include <cmath>

namespace {
// The shortest fixed-point text that reads back to exactly this value of
// its own type.
template <class Real> QString shortestText(Real value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(double(value), 'g', 15);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}
} // namespace

QString generalNumberText(double value) {
    if (!std::isfinite(value))
        return formatFixed(value, -1);
    QString text = shortestText(value);
    // Files of earlier versions hold prices narrowed to single precision:
    // 12.3 came back as 12.300000190734863. Such a value shows as typed.
    const auto narrowed = static_cast<float>(value);
    if (static_cast<double>(narrowed) == value) {
        const QString typed = shortestText(narrowed);
        if (typed.size() < text.size())
            text = typed;
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString quantityEditText(double quantity) {
    const QString compact = formatCompact(quantity);
    double back = 0;
    if (readNumber(compact, back) && back == quantity)
        return compact;
    return generalNumberText(quantity);
}
