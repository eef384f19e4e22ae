// Number formatting of amounts, prices and quantities: fixed decimals with
// half-up rounding, thousands separators, and the texts shown for values that
// are too small, too large or not a number. Always "." and ",", whatever the
// locale says.
#pragma once

#include <QString>

class QDate;

#include <exception>
#include <string>

// The number of decimals amounts are shown with; no window changes it.
constexpr int defaultDecimals = 2;

// Raised when a text that should hold a number does not.
// A text that does not read as a number. Its message says so in Chinese,
// quoting the text, with the conversion's own English wording on the next
// line ("'abc' is not a valid floating point value.").
class NumberConversionError : public std::exception {
public:
    enum class Kind { Number, Integer };
    NumberConversionError(Kind kind, const QString& text);
    const QString& message() const { return message_; }
    const QString& detail() const { return detail_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    QString detail_;
    std::string what_;
};

// "1234567" -> "1,234,567". Plain characters: the text must not carry a sign.
QString groupThousands(const QString& digits);
// Two decimals, rounded half up, no decimals when they round to zero: 12, 12.50.
QString formatCompact(double value);
// decimals 0..2 round half up and always show that many decimals; 3 and 4 cut
// off and drop an all-zero fraction; -1 means defaultDecimals; others give "0".
QString formatFixed(double value, int decimals);
// Parses the text (commas ignored) and formats it with defaultDecimals.
QString reformatNumberText(const QString& text);
// The text with full-width digits, point, comma, plus and minus (as a
// Chinese input method types them) turned into their plain forms.
QString asciiNumberText(const QString& text);
// Empty text is 0; commas, and blanks around the number, are ignored;
// full-width forms count as plain ones. Throws NumberConversionError for
// anything else that is not a finite number, several signs included.
double parseNumberText(const QString& text);
// Prices, quantities and the amount of a line stay below 1e12 (in size):
// beyond it the figures no longer show their cents and sums lose them.
bool isTooLarge(double value);

// Reads a number as the user typed it in a field (every number field of the
// program reads its text so): "." as the decimal point, optional
// sign and exponent, full-width forms as plain ones, no thousands
// separators. Empty text, anything else, and values that are not finite or
// too large are no number: false, value unchanged.
bool readNumber(const QString& text, double& value);

// "-1,234.5" -> "-1,234.50": reformatted with defaultDecimals and grouped.
// Throws NumberConversionError as parseNumberText does.
QString groupNumberText(const QString& text);
// The same for a value: -1234.5 -> "-1,234.50"; 0 shows as "0.00".
QString formatGrouped(double value);
// The text an edit shows for a stored value: every decimal it has, at least
// defaultDecimals, no separators ("0.125", "12.50", "150000.01"), so that
// saving it unchanged keeps the value. A value narrowed to single precision
// by an earlier version shows as it was typed ("12.30").
QString formatEditText(double value);
// The display form of an amount in grids and printouts: "1,234,567.80".
QString formatAmount(double value);
// Equal to within what the shown decimals can tell apart.
bool amountsEqual(double a, double b);

// Dates in lists, date fields and printouts: the short date format of the
// user's language when it is Chinese, otherwise that of Traditional Chinese
// (2026/12/13), so that a Chinese document never shows "13 Dec 2026".
QString shortDateFormat();
QString shortDateText(const QDate& date);
