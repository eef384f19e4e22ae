#include "quotations/itemnumbers.h"

bool readNumber(const QString& text, double& value) {
    // The shared conversion ignores commas; here a thousands separator makes
    // the text no number, as it would for the user's typed "1,000" anywhere
    // else a single number is expected.
    if (text.trimmed().isEmpty() || text.contains(QLatin1Char(',')))
        return false;
    double v = 0;
    try {
        v = parseNumberText(text);
    } catch (const NumberConversionError&) {
        return false;
    }
    if (!std::isfinite(v) || std::fabs(v) >= 1e12)
        return false;
    value = v;
    return true;
}
