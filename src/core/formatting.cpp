#include "core/formatting.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>

NumberConversionError::NumberConversionError(const QString& message)
    : message_(message), what_(message.toStdString()) {}

namespace {

// The general float-to-text form of an integral value: plain digits below
// 10^15, a mantissa and exponent ("1E15") above, "INF" for infinity.
QString integralText(long double g) {
    if (std::isinf(g))
        return g < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    const double d = static_cast<double>(g);
    if (std::fabs(d) < 1e15)
        return QString::number(d, 'f', 0);
    QString s = QString::number(d, 'g', 15);
    s.replace(QLatin1String("e+"), QLatin1String("E"));
    s.replace(QLatin1String("e-"), QLatin1String("E-"));
    return s;
}

// Thousandths of a non-negative value, in extended precision. The added
// 0.0001 makes values that binary floating point holds slightly below the
// written value (1.005, 2.675) round up.
long long thousandths(long double v, long double g) {
    return static_cast<long long>(std::trunc((v - g + 0.0001L) * 1000.0L));
}

long long tenThousandths(long double v, long double g) {
    return static_cast<long long>(std::trunc((v - g + 0.00001L) * 10000.0L));
}

bool nearZero(double value) {
    return -0.0001 < value && value < 0.0001;
}

QString digits(long long n) {
    return QString::number(n);
}

} // namespace

QString groupThousands(const QString& s) {
    if (s.size() < 4)
        return s;
    return groupThousands(s.left(s.size() - 3)) + QLatin1Char(',') + s.right(3);
}

QString formatFixed(double value, int decimals) {
    if (nearZero(value))
        return QStringLiteral("0");
    if (std::isnan(value))
        return QStringLiteral("Nan");
    if (value < 0)
        return QLatin1Char('-') + formatFixed(-value, decimals);
    if (decimals == -1)
        decimals = defaultDecimals;
    const long double v = value;
    const long double g = std::floor(v);
    if (std::isinf(value))
        return integralText(g);
    const long long t = thousandths(v, g);
    switch (decimals) {
    case 0:
        return integralText(t + 500 > 999 ? g + 1 : g);
    case 1: {
        const long long u = t + 50;
        if (u <= 99)
            return integralText(g) + QStringLiteral(".0");
        if (u <= 999)
            return integralText(g) + QLatin1Char('.') + digits(u / 100);
        return integralText(g + 1) + QStringLiteral(".0");
    }
    case 2: {
        const long long u = t + 5;
        if (u < 10)
            return integralText(g) + QStringLiteral(".00");
        if (u <= 99)
            return integralText(g) + QStringLiteral(".0") + digits(u / 10);
        if (u <= 999)
            return integralText(g) + QLatin1Char('.') + digits(u / 10);
        return integralText(g + 1) + QStringLiteral(".00");
    }
    case 3:
        if (t < 1)
            return integralText(g);
        if (t <= 9)
            return integralText(g) + QStringLiteral(".00") + digits(t);
        if (t <= 99)
            return integralText(g) + QStringLiteral(".0") + digits(t);
        if (t <= 999)
            return integralText(g) + QLatin1Char('.') + digits(t);
        return integralText(g + 1);
    case 4: {
        const long long m = tenThousandths(v, g);
        if (m < 1)
            return integralText(g);
        if (m <= 9)
            return integralText(g) + QStringLiteral(".000") + digits(m);
        if (m <= 99)
            return integralText(g) + QStringLiteral(".00") + digits(m);
        if (m <= 999)
            return integralText(g) + QStringLiteral(".0") + digits(m);
        if (m <= 9999)
            return integralText(g) + QLatin1Char('.') + digits(m);
        return integralText(g + 1);
    }
    default:
        return QStringLiteral("0");
    }
}

QString formatCompact(double value) {
    if (nearZero(value))
        return QStringLiteral("0");
    // Shown as formatFixed shows it.
    if (std::isnan(value))
        return QStringLiteral("Nan");
    if (value < 0)
        return QLatin1Char('-') + formatCompact(-value);
    const long double v = value;
    const long double g = std::floor(v);
    if (std::isinf(value))
        return integralText(g);
    const long long u = thousandths(v, g) + 5;
    if (u <= 9)
        return integralText(g);
    if (u <= 99)
        return integralText(g) + QStringLiteral(".0") + digits(u / 10);
    if (u <= 999)
        return integralText(g) + QLatin1Char('.') + digits(u / 10);
    return integralText(g + 1);
}

double parseNumberText(const QString& text) {
    if (text.isEmpty())
        return 0;
    QString s = text;
    s.remove(QLatin1Char(','));
    // What a person types: an optional sign, digits with "." as the decimal
    // point, an optional exponent; blanks around it are ignored. QString's own
    // conversion would also take "inf" and "nan", which are not numbers here.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    bool ok = number.match(s).hasMatch();
    double value = 0;
    if (ok)
        value = s.trimmed().toDouble(&ok); // always "." as the decimal point
    if (!ok)
        throw NumberConversionError(QStringLiteral("'%1' is not a valid floating point value.").arg(text));
    return value;
}

QString reformatNumberText(const QString& text) {
    return formatFixed(parseNumberText(text), -1);
}

QString groupNumberText(const QString& text) {
    if (text.size() > 1 && text.startsWith(QLatin1Char('-')))
        return QLatin1Char('-') + groupNumberText(text.mid(1));
    const QString r = reformatNumberText(text);
    const qsizetype dot = r.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        return groupThousands(r.left(dot)) + r.mid(dot);
    return groupThousands(r);
}

QString formatAmount(double value) {
    if (nearZero(value))
        return QStringLiteral("0");
    if (value > 1e14 || value < -1e14 || std::isnan(value))
        return QStringLiteral("NAN");
    // A grid lists thousands of prices, so the text is written in one buffer
    // with one allocation: the digits formatFixed(value, 2) gives (the same
    // rounding, below), the integral part grouped by threes. Reading the
    // text back as a number (as groupNumberText does) would turn "0.00" into
    // "0" and "-0.00" into "-0"; so does this.
    static_assert(defaultDecimals == 2, "formatAmount writes two decimals");
    const bool negative = value < 0;
    const long double v = negative ? -static_cast<long double>(value) : static_cast<long double>(value);
    const long double g = std::floor(v);
    const long long u = thousandths(v, g) + 5;
    long long whole = static_cast<long long>(g); // exact: at most 10^14
    long long cents = 0;
    if (u >= 10 && u <= 999)
        cents = u / 10;
    else if (u > 999)
        ++whole;
    if (whole == 0 && cents == 0)
        return negative ? QStringLiteral("-0") : QStringLiteral("0");
    char16_t text[32];
    char16_t* p = std::end(text);
    *--p = char16_t(u'0' + cents % 10);
    *--p = char16_t(u'0' + cents / 10);
    *--p = u'.';
    int written = 0;
    do {
        if (written > 0 && written % 3 == 0)
            *--p = u',';
        *--p = char16_t(u'0' + whole % 10);
        whole /= 10;
        ++written;
    } while (whole > 0);
    if (negative)
        *--p = u'-';
    return QString(reinterpret_cast<const QChar*>(p), std::end(text) - p);
}

bool amountsEqual(double a, double b) {
    constexpr double tolerance = defaultDecimals <= 2 ? 0.001 : 0.0001;
    return a - tolerance < b && b < a + tolerance;
}
