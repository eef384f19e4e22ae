// How the quotation windows show prices and quantities: the text a chosen
// product's price and a stored quantity are shown with. Typed numbers are
// read with readNumber (core/formatting).
#pragma once

#include "core/formatting.h"

#include <QString>

// The shortest plain decimal text that reads back to the value, no exponent
// and no separators: 12.3 gives "12.3", 1000000 gives "1000000". A price
// narrowed to single precision by an earlier version shows as it was typed.
QString generalNumberText(double value);

// The text an edit is prefilled with for a stored quantity: at most two
// decimals ("2", "2.5"), or every decimal it has when two would round it
// ("0.125"), so that saving it unchanged keeps the quantity.
QString quantityEditText(double quantity);
