// Quotation lines and quotations as the tests write them.
#pragma once

#include "core/db/schema.h"

#include <QString>

// A line of a quotation: its description, quantity, price and unit.
inline QuotationItem quotationLine(const QString& description, double quantity = 0, double price = 0,
                                   const QString& unit = QString()) {
    QuotationItem l;
    l.description = description;
    l.quantity = quantity;
    l.price = price;
    l.unit = unit;
    return l;
}
