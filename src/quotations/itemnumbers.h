// How the quotation windows read and show prices, quantities and the net
// amount: one reading for every number field and its check, and the texts a
// price is shown with in the item dialog.
#pragma once

#include "core/formatting.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <type_traits>

// Reads a number as the user typed it: "." as the decimal point, optional
// sign and exponent, no thousands separators. Empty text, anything else, and
// values that are not finite or of 1e12 or more are no number: false, value
// unchanged.
bool readNumber(const QString& text, double& value);

// The shortest plain decimal text that reads back to exactly this value of
// the field's own type, with no exponent and no thousands separators: 12.3
// (single or double precision) gives "12.3", 1000000 gives "1000000".
template <class Real> QString generalNumberText(Real value) {
    static_assert(std::is_floating_point_v<Real>);
    if (!std::isfinite(value))
        return QString::number(double(value));
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return QString::number(double(value), 'g', 15);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// The price as the item dialog is prefilled with it for a change: two
// decimals ("12.50"), or every decimal the price has when two would round it
// ("0.125"), so that saving the unchanged dialog keeps the price.
template <class Real> QString priceFieldText(Real price) {
    const QString fixed = formatFixed(double(price), -1);
    double back = 0;
    if (readNumber(fixed, back) && Real(back) == price)
        return fixed;
    return generalNumberText(price);
}
