// The customer list's queries: the customers with their category name and
// quotation count in one statement, newest change first.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/gridtable.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the list is filtered by. Texts are used as given (the window trims
// them); an empty text or a null category sets no condition.
struct CustomerFilter {
    dbReference<CustomerCategory> category;
    QString name;
    QString remark;
    QString email;
};

// The condition of a filter, without "where", with its "?" parameters
// appended to params: category, then name, remark and e-mail as LIKE
// searches that take the user's text literally. Empty when nothing filters.
QString customerCondition(const CustomerFilter& filter, dbParams& params);

// The grid columns of the customer list: identifier, category name, name,
// telephone, e-mail, number of quotations.
std::vector<GridColumn> customerListColumns();
// Appends the customers the filter selects to a table of those columns, the
// most recently saved customer first (customers saved in the same second:
// the later added first).
void fillCustomerList(const CustomerFilter& filter, GridTable& table, zelvoDatabase& db = mainDatabase);

// Whether some customer has exactly this e-mail address.
bool customerEmailExists(const QString& email, zelvoDatabase& db = mainDatabase);

// Whether any quotation refers to the customer.
bool customerHasQuotations(dbReference<Customer> customer, zelvoDatabase& db = mainDatabase);
