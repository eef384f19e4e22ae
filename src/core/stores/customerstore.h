// The customers and their categories. Lists the customers for the customer
// list, loads, saves and removes them, and keeps the category table. A
// customer that quotations refer to is never removed. Nothing here commits:
// the windows decide.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/gridtable.h"
#include "core/stores/lookupstore.h"

#include <QString>

#include <optional>
#include <vector>

// What the customer list is filtered by. Texts are used as given (the window
// trims them) and matched literally as parts of the field; an empty text or
// a null category sets no condition.
struct CustomerFilter {
    dbReference<CustomerCategory> category;
    QString name;
    QString remark;
    QString email;
};

class CustomerStore {
public:
    explicit CustomerStore(zelvoDatabase& db = mainDatabase) : db_(db) {}

    LookupStore<CustomerCategory> categories() const { return LookupStore<CustomerCategory>(db_); }

    // The customer; nothing when it is gone (or the reference is null).
    std::optional<Customer> load(dbReference<Customer> ref) const;

    // The grid columns of the customer list: identifier, category name, name,
    // telephone, e-mail, number of quotations.
    static std::vector<GridColumn> listColumns();
    // Appends the customers the filter selects to a table of those columns,
    // the most recently saved customer first (customers saved in the same
    // second: the later added first).
    void list(const CustomerFilter& filter, GridTable& table) const;
    GridTable list(const CustomerFilter& filter) const;

    // With a null reference inserts the customer, otherwise updates that
    // customer, as it was read (its rowVersion): a customer another seat
    // changed or removed since is refused (dbRecordChanged, the transaction
    // rolled back). Returns its reference.
    dbReference<Customer> save(const Customer& customer, dbReference<Customer> ref = {});
    // Whether any quotation refers to the customer.
    bool inUse(dbReference<Customer> ref) const;
    // Removes the customer; false (nothing removed) when it is gone or in use.
    // With the version it was read at, one changed since is refused as by
    // save().
    bool remove(dbReference<Customer> ref, std::optional<std::int32_t> readVersion = std::nullopt);

    // Whether some customer has exactly this e-mail address.
    bool emailExists(const QString& email) const;

private:
    zelvoDatabase& db_;
};
