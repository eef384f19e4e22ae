#include "core/formatting.h"

#include <QDate>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>

NumberConversionError::NumberConversionError(Kind kind, const QString& text) {
    // The message quotes the text; a very long one only by its beginning.
    constexpr qsizetype quoted = 60;
    const QString shown = text.size() > quoted ? text.left(quoted) + QStringLiteral("...") : text;
    const bool integer = kind == Kind::Integer;
    detail_ = (integer ? QStringLiteral("'%1' is not a valid integer value.")
                       : QStringLiteral("'%1' is not a valid floating point value."))
                  .arg(shown);
    message_ =
        (integer ? QStringLiteral("「%1」不是有效的整數.") : QStringLiteral("「%1」不是有效的數字.")).arg(shown) +
        QLatin1Char('\n') + detail_;
    what_ = message_.toStdString();
}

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
    // Left to right in one pass: a comma before every group of three counted
    // from the end.
    QString out;
    out.reserve(s.size() + s.size() / 3);
    const qsizetype lead = s.size() % 3 == 0 ? 3 : s.size() % 3;
    out += QStringView(s).left(lead);
    for (qsizetype i = lead; i < s.size(); i += 3) {
        out += QLatin1Char(',');
        out += QStringView(s).mid(i, 3);
    }
    return out;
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

namespace {
// The plain form of a character typed with a Chinese input method:
// full-width digits, point, comma, plus and minus.
char16_t plainChar(char16_t c) {
    if (c >= u'\uFF10' && c <= u'\uFF19')
        return char16_t(u'0' + (c - u'\uFF10'));
    switch (c) {
    case u'\uFF0E':
        return u'.';
    case u'\uFF0C':
        return u',';
    case u'\uFF0D':
    case u'\u2212': // minus sign
        return u'-';
    case u'\uFF0B':
        return u'+';
    default:
        return c;
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// What a person types: an optional sign, digits with "." as the decimal point,
// an optional exponent. One pass over the text, so that even the longest text
// an edit holds is decided at once.
bool isNumberText(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < n && isDigit(s[i]))
        ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponent = 0;
        while (i < n && isDigit(s[i]))
            ++i, ++exponent;
        if (exponent == 0)
            return false;
    }
    return i == n;
}

[[noreturn]] void refuseNumberText(const QString& text) {
    throw NumberConversionError(NumberConversionError::Kind::Number, text);
}
} // namespace

QString asciiNumberText(const QString& text) {
    QString s = text;
    for (qsizetype i = 0; i < s.size(); ++i)
        if (const char16_t c = plainChar(s[i].unicode()); c != s[i].unicode())
            s[i] = QChar(c);
    return s;
}

double parseNumberText(const QString& text) {
    if (text.isEmpty())
        return 0;
    // Commas are dropped, full-width forms read as plain ones, blanks of any
    // kind around the number ignored. QString's own conversion would also
    // take "inf" and "nan", which are not numbers here, and a value beyond the
    // range of a double is none either.
    std::string plain;
    plain.reserve(std::size_t(text.size()));
    for (QChar ch : text) {
        const char16_t c = plainChar(ch.unicode());
        if (c == u',')
            continue;
        if (ch.isSpace())
            plain += ' ';
        else
            plain += c < 128 ? char(c) : '?';
    }
    std::string_view s(plain);
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (!isNumberText(s))
        refuseNumberText(text);
    if (s.front() == '+')
        s.remove_prefix(1); // from_chars takes no plus sign
    double value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        refuseNumberText(text);
    return value;
}

bool isTooLarge(double value) {
    return !(std::fabs(value) < 1e12); // not a number is too large too
}

bool readNumber(const QString& text, double& value) {
    // The shared conversion ignores commas; in a field that holds one number
    // a thousands separator makes the text no number, as "1,000" or
    // "1，000" typed in place of 1000.
    const QString plain = asciiNumberText(text);
    if (plain.trimmed().isEmpty() || plain.contains(QLatin1Char(',')))
        return false;
    double v = 0;
    try {
        v = parseNumberText(plain);
    } catch (const NumberConversionError&) {
        return false;
    }
    if (isTooLarge(v))
        return false;
    value = v;
    return true;
}

QString reformatNumberText(const QString& text) {
    return formatFixed(parseNumberText(text), -1);
}

QString groupNumberText(const QString& text) {
    // The sign is the value's: a text with more than one is no number and is
    // refused by the parse. "-0.001" keeps its "-" in front of the "0".
    return formatGrouped(parseNumberText(text));
}

QString formatGrouped(double value) {
    const QString r = formatFixed(std::fabs(value), -1);
    const qsizetype dot = r.indexOf(QLatin1Char('.'));
    const QString grouped = dot >= 0 ? groupThousands(r.left(dot)) + r.mid(dot) : groupThousands(r);
    return std::signbit(value) ? QLatin1Char('-') + grouped : grouped;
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

QString formatEditText(double value) {
    if (!std::isfinite(value))
        return formatFixed(value, -1);
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // Files of earlier versions hold prices narrowed to single precision:
    // 12.3 came back as 12.300000190734863. Such a value shows as typed.
    const auto narrowed = static_cast<float>(value);
    if (std::isfinite(narrowed) && static_cast<double>(narrowed) == value) {
        char digits[64];
        const auto written = std::to_chars(digits, digits + sizeof digits, narrowed, std::chars_format::fixed);
        const QString typed = QString::fromLatin1(digits, written.ptr - digits);
        if (typed.size() < text.size())
            text = typed;
    }
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const qsizetype decimals = dot < 0 ? 0 : text.size() - dot - 1;
    if (dot < 0)
        text += QLatin1Char('.');
    if (decimals < defaultDecimals)
        text += QString(defaultDecimals - decimals, QLatin1Char('0'));
    return text;
}

QString shortDateFormat() {
    const QLocale user;
    if (user.language() == QLocale::Chinese)
        return user.dateFormat(QLocale::ShortFormat);
    return QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
        .dateFormat(QLocale::ShortFormat);
}

QString shortDateText(const QDate& date) {
    return date.toString(shortDateFormat());
}
