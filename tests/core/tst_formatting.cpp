// The number formatting helpers: rounding, separators, and the texts for
// values too small, too large or not a number; the short date shown in a
// Chinese document under any system language.
#include "core/formatting.h"

#include <QDate>
#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>
#include <random>

class TestFormatting : public QObject {
    Q_OBJECT

private slots:
    void helpers_data();
    void helpers();
    void conversionErrorNamesTheText();
    void textsThatAreNoNumberAreRefused_data();
    void textsThatAreNoNumberAreRefused();
    void amountIsTheGroupedFixedText();
    void compactIsTheFixedTextWithoutAZeroFraction();
    void datesInChinese_data();
    void datesInChinese();
};

namespace {

// The NaN rows use this quiet NaN. Because NaN never equals itself, results are compared as the
// text evaluate returns.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
// What evaluate() gives when the helper raised a conversion error.
const QString throws = QStringLiteral("<throws>");

// Runs one helper; a conversion error gives the marker text `throws`.
QString evaluate(const QString& call, double value, double arg, const QString& text) {
    // Dispatches on the helper's name so that one data table covers every helper. arg carries the
    // decimal count for formatFixed, cast back to int, and the second amount for amountsEqual.
    // text feeds the text helpers. Only NumberConversionError is turned into the marker; any other
    // exception leaves the test.
    try {
        if (call == QLatin1String("formatFixed"))
            return formatFixed(value, int(arg));
        if (call == QLatin1String("formatCompact"))
            return formatCompact(value);
        if (call == QLatin1String("formatAmount"))
            return formatAmount(value);
        if (call == QLatin1String("amountsEqual"))
            return amountsEqual(value, arg) ? QStringLiteral("true") : QStringLiteral("false");
        if (call == QLatin1String("groupThousands"))
            return groupThousands(text);
        if (call == QLatin1String("groupNumberText"))
            return groupNumberText(text);
        if (call == QLatin1String("reformatNumberText"))
            return reformatNumberText(text);
        // The parsed double is printed with 17 significant digits, so a result off in its last
        // binary place still shows in the comparison. For example, 1234.5 prints as "1234.5".
        if (call == QLatin1String("parseNumberText"))
            return QString::number(parseNumberText(text), 'g', 17);
    } catch (const NumberConversionError&) {
        return throws;
    }
    // A name no branch matches means a data row is misspelt. qFatal stops the run instead of
    // letting that row compare some arbitrary text.
    qFatal("unknown helper %s", qPrintable(call));
}

} // namespace

void TestFormatting::helpers_data() {
    QTest::addColumn<QString>("call");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("arg"); // decimals, or the second amount
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The decimal count travels as a double in the arg column, and evaluate turns it back into an
    // int.
    auto fixed = [](const char* name, double v, int decimals, const char* expected) {
        QTest::newRow(name) << "formatFixed" << v << double(decimals) << QString() << QString::fromUtf8(expected);
    };
    // Values under half a cent show as a bare "0", with no decimals. For a tiny negative value
    // there is no minus sign either.
    fixed("fixed tiny positive", 0.00005, 2, "0");
    fixed("fixed tiny negative", -0.00005, 2, "0");
    fixed("fixed -0.5", -0.5, 2, "-0.50");
    // 1.005 and 2.675 are held in binary just below their written value, so rounding the double
    // directly would give 1.00 and 2.67. These rows expect rounding half up from the decimals as
    // written.
    fixed("fixed 1.005 rounds up", 1.005, 2, "1.01");
    fixed("fixed 2.675 rounds up", 2.675, 2, "2.68");
    fixed("fixed 0.995 carries", 0.995, 2, "1.00");
    fixed("fixed 12", 12, 2, "12.00");
    fixed("fixed 0.05", 0.05, 2, "0.05");
    fixed("fixed 9.9999 carries", 9.9999, 2, "10.00");
    // A decimal count of -1 gives two decimals, as 1234.5 becoming "1234.50" shows.
    fixed("fixed -1 is default", 1234.5, -1, "1234.50");
    fixed("fixed no exponent below 1e15", 123456789012.0, 2, "123456789012.00");
    // From 1e15 up the text switches to a general form with an exponent ("1E15"). 123456789012
    // still stays plain digits.
    fixed("fixed general form from 1e15", 1e15, 0, "1E15");
    fixed("fixed 1 decimal 12.05", 12.05, 1, "12.1");
    fixed("fixed 1 decimal 12.04", 12.04, 1, "12.0");
    fixed("fixed 1 decimal 0.96 carries", 0.96, 1, "1.0");
    fixed("fixed 0 decimals 3.5", 3.5, 0, "4");
    fixed("fixed 0 decimals 3.49", 3.49, 0, "3");
    // With three decimals, a value that rounds to a whole number drops its fraction (5 and 5.0004
    // both give "5"). Otherwise all three decimals show, as in "5.500".
    fixed("fixed 3 decimals 5", 5, 3, "5");
    fixed("fixed 3 decimals 5.5", 5.5, 3, "5.500");
    fixed("fixed 3 decimals 5.0004", 5.0004, 3, "5");
    fixed("fixed 3 decimals 0.0123 cuts", 0.0123, 3, "0.012");
    fixed("fixed 4 decimals 1.2345", 1.2345, 4, "1.2345");
    fixed("fixed 4 decimals 0.00015", 0.00015, 4, "0.0001");
    fixed("fixed 5 decimals", 123.456, 5, "0");
    fixed("fixed -2 decimals", 123.456, -2, "0");
    fixed("fixed nan", notANumber, 2, "Nan");

    // Two decimals, with a fraction that rounds to zero dropped entirely. 12.004 gives "12" and
    // 0.999 gives "1", but 12.5 keeps both decimals as "12.50".
    auto compact = [](const char* name, double v, const char* expected) {
        QTest::newRow(name) << "formatCompact" << v << 0.0 << QString() << QString::fromUtf8(expected);
    };
    compact("compact 12", 12, "12");
    compact("compact 12.5", 12.5, "12.50");
    compact("compact 12.004", 12.004, "12");
    compact("compact 0.999", 0.999, "1");
    compact("compact 0.05", 0.05, "0.05");
    compact("compact -12.5", -12.5, "-12.50");
    compact("compact tiny", -0.00009, "0");
    compact("compact 2.094", 2.094, "2.09");
    // 2.094 gives 2.09 and 2.095 gives 2.10, so half-up rounding applies to the thousandths as
    // written.
    compact("compact 2.095 rounds up", 2.095, "2.10");
    // Unlike formatAmount, formatCompact inserts no thousands separators.
    compact("compact 1234567.5 ungrouped", 1234567.5, "1234567.50");

    auto text = [](const char* name, const char* call, const char* input, const char* expected) {
        QTest::newRow(name) << call << 0.0 << 0.0 << QString::fromUtf8(input) << QString::fromUtf8(expected);
    };
    // A comma goes before every group of three digits counted from the right: "1234" becomes
    // "1,234", "123456" becomes "123,456", and "123" stays as it is.
    text("group 1234567", "groupThousands", "1234567", "1,234,567");
    text("group 123", "groupThousands", "123", "123");
    text("group 1234", "groupThousands", "1234", "1,234");
    text("group 123456", "groupThousands", "123456", "123,456");
    // The text is read as a number, commas allowed, then regrouped with two decimals: "1,234"
    // becomes "1,234.00". Zero gives "0" without decimals, and text that does not parse gives the
    // conversion error.
    text("groupNumber -1,234.5", "groupNumberText", "-1,234.5", "-1,234.50");
    text("groupNumber 1,234", "groupNumberText", "1,234", "1,234.00");
    text("groupNumber 1234567.891", "groupNumberText", "1234567.891", "1,234,567.89");
    text("groupNumber zero", "groupNumberText", "0", "0");
    text("groupNumber not a number", "groupNumberText", "12x", "<throws>");
    // Gives the ungrouped two-decimal form of the parsed text. Empty text counts as 0 here, as it
    // does for parseNumberText.
    text("reformat 1,234.567", "reformatNumberText", "1,234.567", "1234.57");
    text("reformat empty", "reformatNumberText", "", "0");
    text("reformat not a number", "reformatNumberText", "abc", "<throws>");
    // Empty text gives 0, commas vanish, blanks around are trimmed, a bare leading or trailing
    // point is accepted, and so is an exponent. The rows after this one expect every other form to
    // be refused, including infinities, NaN and overflow to infinity.
    text("parse empty", "parseNumberText", "", "0");
    text("parse commas", "parseNumberText", "1,234.5", "1234.5");
    text("parse blanks around", "parseNumberText", " 12.5 ", "12.5");
    text("parse negative", "parseNumberText", "-3", "-3");
    text("parse leading point", "parseNumberText", ".5", "0.5");
    text("parse trailing point", "parseNumberText", "5.", "5");
    text("parse exponent", "parseNumberText", "1.5e3", "1500");
    text("parse letters", "parseNumberText", "abc", "<throws>");
    text("parse trailing letters", "parseNumberText", "12abc", "<throws>");
    text("parse two points", "parseNumberText", "1.2.3", "<throws>");
    text("parse decimal comma", "parseNumberText", "12;5", "<throws>");
    text("parse sign alone", "parseNumberText", "-", "<throws>");
    text("parse only commas", "parseNumberText", ",", "<throws>");
    text("parse only blanks", "parseNumberText", "  ", "<throws>");
    text("parse inf", "parseNumberText", "inf", "<throws>");
    text("parse nan", "parseNumberText", "nan", "<throws>");
    text("parse overflow", "parseNumberText", "1e999", "<throws>");
    // What a Chinese input method types: full-width digits, point, comma, minus.
    text("parse full-width", "parseNumberText", "１２３．５", "123.5");
    text("parse full-width minus and comma", "parseNumberText", "－１，２３４", "-1234");
    // The ideographic space U+3000 and the no-break space U+00A0 are trimmed here like ASCII
    // blanks.
    text("parse ideographic blanks", "parseNumberText", "\u3000１２\u00a0", "12");
    text("group full-width", "groupNumberText", "１２３４．５", "1,234.50");
    // A negative zero keeps its minus sign and, as zero, shows no decimals.
    text("groupNumber negative zero keeps its sign", "groupNumberText", "-0.00", "-0");
    text("groupNumber blank before the sign", "groupNumberText", " -123", "-123.00");

    auto amount = [](const char* name, double v, const char* expected) {
        QTest::newRow(name) << "formatAmount" << v << 0.0 << QString() << QString::fromUtf8(expected);
    };
    // Grouped, with two decimals. The rows place the largest magnitude shown as digits between
    // 1e14 and 2e14; beyond that, as for NaN, the text is "NAN".
    amount("amount 1234567.8", 1234567.8, "1,234,567.80");
    amount("amount -0.5", -0.5, "-0.50");
    amount("amount -1234.567", -1234.567, "-1,234.57");
    amount("amount 2e14", 2e14, "NAN");
    amount("amount -2e14", -2e14, "NAN");
    amount("amount 1e14", 1e14, "100,000,000,000,000.00");
    amount("amount 0.00009", 0.00009, "0");
    // 0.003 rounds to 0.00 and so shows as "0", while 0.005 rounds half up to "0.01".
    amount("amount 0.003 rounds to zero", 0.003, "0");
    amount("amount 0.005", 0.005, "0.01");
    amount("amount 999.995", 999.995, "1,000.00");
    amount("amount nan", notANumber, "NAN");

    auto equal = [](const char* name, double a, double b, bool expected) {
        QTest::newRow(name) << "amountsEqual" << a << b << QString()
                            << (expected ? QStringLiteral("true") : QStringLiteral("false"));
    };
    // A difference of 0.0009 either way counts as equal and 0.002 does not, so the tolerance lies
    // between the two.
    equal("equal 297 297.0009", 297, 297.0009, true);
    equal("equal 297 296.9991", 297, 296.9991, true);
    equal("equal 297 297.002", 297, 297.002, false);
    equal("equal 297 296.998", 297, 296.998, false);
}

void TestFormatting::helpers() {
    QFETCH(QString, call);
    QFETCH(double, value);
    QFETCH(double, arg);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(evaluate(call, value, arg, text), expected);
}

void TestFormatting::conversionErrorNamesTheText() {
    try {
        parseNumberText(QStringLiteral("abc"));
        QFAIL("no conversion error");
    } catch (const NumberConversionError& e) {
        // message() holds a Chinese line naming the text, a line break, then detail(); what() must
        // give the same message encoded as UTF-8.
        QCOMPARE(e.message(), QStringLiteral("「abc」不是有效的數字.\n'abc' is not a valid floating point value."));
        QCOMPARE(e.detail(), QStringLiteral("'abc' is not a valid floating point value."));
        QCOMPARE(QString::fromUtf8(e.what()), e.message());
    }
}

// Texts with several signs, an exponent without digits, or of the greatest
// length an edit holds: every helper refuses them as it refuses any text that
// is not a number, without deep recursion (a stack overflow) or backtracking.
void TestFormatting::textsThatAreNoNumberAreRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("--2") << QStringLiteral("--2");
    QTest::newRow("- -4") << QStringLiteral("- -4");
    QTest::newRow("+-1") << QStringLiteral("+-1");
    QTest::newRow("-+1") << QStringLiteral("-+1");
    QTest::newRow("1e") << QStringLiteral("1e");
    QTest::newRow("1e999") << QStringLiteral("1e999");
    QTest::newRow("-1e999") << QStringLiteral("-1e999");
    QTest::newRow("32,767 digits and x") << QString(32767, QLatin1Char('9')) + QLatin1Char('x');
    QTest::newRow("32,767 digits") << QString(32767, QLatin1Char('9'));
    QTest::newRow("32,766 dashes and a digit") << QString(32766, QLatin1Char('-')) + QLatin1Char('1');
    QTest::newRow("32,766 commas and a dash") << QString(32766, QLatin1Char(',')) + QLatin1Char('-');
}

void TestFormatting::textsThatAreNoNumberAreRefused() {
    QFETCH(QString, text);
    for (const char* call : {"parseNumberText", "reformatNumberText", "groupNumberText"})
        QVERIFY2(evaluate(QString::fromLatin1(call), 0, 0, text) == throws, call);
    // groupThousands takes any text as plain characters: it groups even this one.
    const QString grouped = groupThousands(text);
    // n characters gain (n-1)/3 commas: for "1234", 4 + 1 = 5 characters, as in "1,234". The next
    // check shows that apart from commas no character is lost or added.
    QCOMPARE(grouped.size(), text.size() + (text.size() - 1) / 3);
    QCOMPARE(QString(grouped).remove(QLatin1Char(',')).size(), text.size() - text.count(QLatin1Char(',')));
}

// formatAmount groups the fixed text in one pass; it must give exactly what
// grouping that text as a number (groupNumberText) gives, over every
// magnitude an amount can have, for prices with few decimals and for sums.
void TestFormatting::amountIsTheGroupedFixedText() {
    // A fixed seed draws the same values on every run, so a failure repeats.
    std::mt19937_64 random(20240315);
    // Each decade from 1e-4 to 1e14 gets 2000 values. Every odd draw is rounded to thousandths,
    // like a price, and every third draw is negated.
    for (int exponent = -4; exponent < 14; ++exponent) {
        std::uniform_real_distribution<double> values(std::pow(10.0, exponent), std::pow(10.0, exponent + 1));
        for (int i = 0; i < 2000; ++i) {
            double v = values(random);
            if (i % 2)
                v = std::round(v * 1000) / 1000;
            if (i % 3 == 0)
                v = -v;
            // Expected value from the two-step route: the fixed text at the default decimals, then
            // grouping that text as a number.
            const QString expected = groupNumberText(formatFixed(v, -1));
            QVERIFY2(formatAmount(v) == expected,
                     qPrintable(
                         QStringLiteral("%1: %2, not %3").arg(QString::number(v, 'g', 17), formatAmount(v), expected)));
        }
    }
}

// A quantity shows as its two-decimal text, a zero fraction without
// decimals: checked against that form, written independently here, over
// quantities of every size with up to three decimals.
void TestFormatting::compactIsTheFixedTextWithoutAZeroFraction() {
    std::mt19937_64 random(20261212);
    for (int exponent = -3; exponent < 12; ++exponent) {
        std::uniform_real_distribution<double> values(std::pow(10.0, exponent), std::pow(10.0, exponent + 1));
        for (int i = 0; i < 2000; ++i) {
            double v = values(random);
            if (i % 2)
                v = std::round(v * 1000) / 1000;
            if (i % 3 == 0)
                v = -v;
            // Cents rounded half up from the thousandths as written (plus a
            // ten-thousandth against binary fractions held just below).
            const long double magnitude = std::fabs(static_cast<long double>(v));
            // Example: 2.095 times 1000 is just under 2095. Adding 0.1 and taking the floor gives
            // 2095, and (2095 + 5) / 10 is 210 cents, so the text is "2.10". For 12.004 the cents
            // are 1200, which show as "12" with no fraction.
            const auto thousandths = static_cast<long long>(std::floor(magnitude * 1000 + 0.1L));
            const long long cents = (thousandths + 5) / 10;
            QString expected = QString::number(cents / 100);
            if (cents % 100 != 0)
                expected += QStringLiteral(".%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
            if (v < 0) // a negative quantity that rounds to zero shows as "-0"
                expected.prepend(QLatin1Char('-'));
            QVERIFY2(
                formatCompact(v) == expected,
                qPrintable(
                    QStringLiteral("%1: %2, not %3").arg(QString::number(v, 'g', 17), formatCompact(v), expected)));
        }
    }
}

void TestFormatting::datesInChinese_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("december");
    QTest::addColumn<QString>("january");
    // Other languages take Traditional Chinese's format; a Chinese one keeps its own.
    QTest::newRow("English (UK)") << "en_GB"
                                  << "2026/12/13"
                                  << "2026/1/5";
    QTest::newRow("English (US)") << "en_US"
                                  << "2026/12/13"
                                  << "2026/1/5";
    QTest::newRow("C") << "C"
                       << "2026/12/13"
                       << "2026/1/5";
    QTest::newRow("German") << "de_DE"
                            << "2026/12/13"
                            << "2026/1/5";
    QTest::newRow("Taiwan") << "zh_TW"
                            << "2026/12/13"
                            << "2026/1/5";
    QTest::newRow("Hong Kong") << "zh_HK"
                               << "13/12/2026"
                               << "5/1/2026";
}

void TestFormatting::datesInChinese() {
    QFETCH(QString, locale);
    QFETCH(QString, december);
    QFETCH(QString, january);
    // The default locale is restored before any QCOMPARE. A failing comparison returns from the
    // function and would otherwise leave the changed default for the rows that follow.
    const QLocale saved;
    QLocale::setDefault(QLocale(locale));
    const QString shownDecember = shortDateText(QDate(2026, 12, 13));
    const QString shownJanuary = shortDateText(QDate(2026, 1, 5));
    // Reading the shown text back with shortDateFormat checks that the text and the format agree,
    // so a date shown in a document can be parsed again.
    const QDate readBack = QDate::fromString(shownDecember, shortDateFormat());
    QLocale::setDefault(saved);
    QCOMPARE(shownDecember, december);
    QCOMPARE(shownJanuary, january);
    QCOMPARE(readBack, QDate(2026, 12, 13));
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestFormatting)
#include "tst_formatting.moc"
