// How the quotation windows read and show prices, quantities and the net
// amount: one reading for every number field and its check, and the text a
// chosen product's price is shown with.
#pragma once

#include <QString>

// Prices, quantities and the amount of a line stay below 1e12 (in size):
// beyond it the figures no longer show their cents and sums lose them.
bool isTooLarge(double value);

// Reads a number as the user typed it: "." as the decimal point, optional
// sign and exponent, full-width forms as plain ones, no thousands
// separators. Empty text, anything else, and values that are not finite or
// too large are no number: false, value unchanged.
bool readNumber(const QString& text, double& value);

// The shortest plain decimal text that reads back to the value, no exponent
// and no separators: 12.3 gives "12.3", 1000000 gives "1000000". A price
// narrowed to single precision by an earlier version shows as it was typed.
QString generalNumberText(double value);

// The text an edit is prefilled with for a stored quantity: at most two
// decimals ("2", "2.5"), or every decimal it has when two would round it
// ("0.125"), so that saving it unchanged keeps the quantity.
QString quantityEditText(double quantity);
