// The quotations and their item lines in the data file: the list of a date
// range, one quotation with the lines of its body, saving (the new lines
// written before the old ones are deleted), removing, the number proposed
// for a new quotation and the customer details a quotation shows. Every
// method runs inside the open transaction; committing or rolling back stays
// the caller's. A reference whose record is missing raises dbException.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/gridtable.h"
#include "core/quotationstatus.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// The customer as a quotation names and addresses it.
struct QuotationCustomer {
    QString name;
    QString email;
    bool removed = false;
};

struct QuotationFilter {
    dbDateTime from; // inclusive
    dbDateTime to;   // inclusive
    // At most one text criterion, matched literally as a part of the field.
    enum class Field { None, Id, CustomerName, Title } field = Field::None;
    QString text;
    std::optional<QuotationStatus> status; // none: every status
};

// What the statistics read of one quotation.
struct QuotationFact {
    dbDateTime transDate;
    oid_t customer = 0; // 0: no customer, or its record is gone
    QuotationStatus status = QuotationStatus::New;
    double amount = 0; // as the list shows it (listAmount)
};
struct QuotationFacts {
    std::vector<QuotationFact> quotations; // in date order
    // The name and removed mark of every customer the quotations name.
    std::unordered_map<oid_t, QuotationCustomer> customers;
};

// One entry of a quotation's body as stored, in display order: each entry
// is followed by the entries under it, one level deeper.
struct QuotationLine {
    enum class Kind : std::uint8_t {
        Line,      // a record of its own
        BlankLine, // the marker 0 in a reference array
        NewPage,   // the marker 1
    };
    Kind kind = Kind::Line;
    // Read from a record that lists sub-lines: a heading, even when every
    // sub-line it lists was passed over (see lines()).
    bool heading = false;
    int level = 0; // 0 for the top level
    double price = 0;
    double quantity = 0;
    QString description;
    QString unit;
};
using QuotationLines = std::vector<QuotationLine>;

class QuotationStore {
public:
    explicit QuotationStore(zelvoDatabase& db = mainDatabase) : db_(db) {}

    // The record; none when it is gone.
    std::optional<Quotation> load(dbReference<Quotation> quotation) const;
    // The body of the record in display order. A stored line is read once:
    // an entry that lists it again (a loop in damaged data, or a second
    // place) is passed over. Lines nested deeper than 64 levels raise
    // dbException (damaged data).
    QuotationLines lines(const Quotation& record) const;
    // One stored line with the lines under it, at level 0; nothing more for
    // the markers 0 and 1.
    QuotationLines line(dbReference<QuotationItem> reference) const;

    // The list's columns: identifier, date (short format), number, customer
    // name ("非客戶" for none), title, status, amount (formatFixed, 2 decimals).
    static std::vector<GridColumn> listColumns();
    // Appends the quotations of the filter to the table, newest first.
    void list(const QuotationFilter& filter, GridTable& table) const;
    // The amount a list shows: the net amount when above 0, else the sum of
    // the stored top-level amounts (markers count nothing).
    double listAmount(const Quotation& record) const;

    // Sets the status and the day it changed; false, writing nothing, when
    // the quotation is gone.
    bool setStatus(dbReference<Quotation> quotation, QuotationStatus status, dbDateTime changed);
    // After the quotation was e-mailed: the status statusAfterSending gives,
    // dated `sent` when it is 已發出; none when the quotation is gone.
    std::optional<QuotationStatus> markSent(dbReference<Quotation> quotation, dbDateTime sent);

    // The quotations dated from `from` to `to` (inclusive), with their
    // status and amount; of one customer category only when category is not
    // 0 (then quotations without a customer are left out).
    QuotationFacts facts(dbDateTime from, dbDateTime to, oid_t category = 0) const;

    // Writes the lines as new records into record.quotationItems and deletes
    // the records the array held before (new before old, so that a new line
    // never takes the identifier of one it replaces). The record itself is
    // not written.
    void stageLines(const QuotationLines& lines, Quotation& record);
    // Inserts the record (a null reference) or updates the stored one, its
    // lines as the record lists them (staged before); returns its reference.
    // The record to update is the one read (its rowVersion): a quotation
    // another seat changed or removed since is refused (dbRecordChanged),
    // and the transaction, staged lines included, rolled back.
    dbReference<Quotation> save(const Quotation& record, dbReference<Quotation> quotation = {});
    // Removes the quotation with every line record of its body; nothing when
    // it is gone. With the version it was read at, one changed since is
    // refused as by save().
    void remove(dbReference<Quotation> quotation, std::optional<std::int32_t> readVersion = std::nullopt);
    // Writes one line with the lines under it (the following entries of a
    // deeper level) as new records; the reference an array lists for it (0
    // and 1 for the markers).
    dbReference<QuotationItem> storeLine(const QuotationLines& lines, std::size_t first = 0);
    // Removes stored lines with everything under them, each record once even
    // when listed twice; nothing for the markers.
    void removeLines(const dbArray<dbReference<QuotationItem>>& lines);

    // The number proposed for a new quotation: the greatest number that is a
    // whole number, plus one (compared and counted as numbers of any length);
    // year, month and "0001" when there is no quotation at all; none when no
    // stored number is a whole number.
    std::optional<QString> nextNumber(const QDate& today) const;
    // Whether a quotation has this number.
    bool numberTaken(const QString& id) const;
    // Seats that store a quotation number wait here for each other until
    // the transaction that stores it ends (nothing to wait for in a data
    // file), so each sees the numbers the others stored. Begins the
    // transaction if needed; its commit or roll back releases the wait.
    void lockNumbers();
    // The number a new quotation is stored with, after lockNumbers(): the
    // wanted number when no quotation has it; when another seat took it
    // meanwhile and it is the number that was proposed, the next free one;
    // none when the user's own number is taken.
    std::optional<QString> claimNumber(const QString& wanted, const QString& proposal, const QDate& today);
    // Whether a quotation is made out to the customer.
    bool customerInUse(dbReference<Customer> customer) const;
    // The customer's name and address, a removed one included; none when
    // there is no such record.
    std::optional<QuotationCustomer> customer(dbReference<Customer> customer) const;
    // A product as a quotation line takes it: its name as description, the
    // name of its unit (empty when none), its price and the quantity 1; none
    // when the product is gone.
    std::optional<QuotationItem> productLine(dbReference<Product> product) const;

private:
    void holdCustomer(dbReference<Customer> customer);

    zelvoDatabase& db_;
};

// The next number after a number of decimal digits: "0099" gives "100".
QString nextWholeNumber(const QString& digits);
