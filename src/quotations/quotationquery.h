// The quotation list's queries: the quotations of a date range with their
// customer names and amounts, the number proposed for a new quotation, the
// number check, and deleting a quotation with its lines.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/gridtable.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct QuotationFilter {
    dbDateTime from; // inclusive
    dbDateTime to;   // inclusive
    // At most one text criterion, matched literally as a part of the field.
    enum class Field { None, Id, CustomerName, Title } field = Field::None;
    QString text;
};

// The list's columns: identifier, date (short format), number, customer
// name ("非客戶" for none), title, amount (formatFixed, 2 decimals).
std::vector<GridColumn> quotationListColumns();
// Appends the quotations of the filter to the table, newest first.
void fillQuotationList(const QuotationFilter& filter, GridTable& table, zelvoDatabase& db = mainDatabase);

// The amount a list shows: the net amount when above 0, else the sum of the
// stored top-level amounts (markers count nothing).
double quotationListAmount(const Quotation& record, zelvoDatabase& db = mainDatabase);

// The number proposed for a new quotation: the greatest number that is a
// whole number, plus one (compared and counted as numbers of any length);
// year, month and "0001" when there is no quotation at all; none when no
// stored number is a whole number.
std::optional<QString> proposedQuotationNumber(const QDate& today, zelvoDatabase& db = mainDatabase);
// The next number after a number of decimal digits: "0099" gives "100".
QString nextWholeNumber(const QString& digits);

// Whether a quotation has this number.
bool quotationNumberTaken(const QString& id, zelvoDatabase& db = mainDatabase);

// Removes the quotation with every line record of its tree.
void deleteQuotation(dbReference<Quotation> quotation);
