// One quotation as it goes out or is kept: what the printout, the e-mail
// and the data file take, with its amounts as numbers, and the one check a
// quotation passes before it is saved, sent or printed.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"

#include <QDateTime>
#include <QString>

class ItemTree;

struct QuotationDocument {
    QString companyName; // printed first on every page
    QString company;     // the company line under it
    QString id;          // 報價編號
    dbReference<Customer> customer;
    QString customerName;
    QDateTime transDate;
    QString title;          // 工程
    QString remark;         // printed line by line as typed
    double total = 0;       // the sum of the top-level amounts
    double netAmount = 0;   // 折實額; 0 for none
    bool menu = false;      // 列印目錄: an index part first
    bool signature = false; // 列印簽署: the terms and signature block
    bool main = false;      // 列印主價: index amounts and heading subtotals
    bool sub = false;       // 列印子價: unit price and amount of each line
    // Where "signature.bmp" and "chop.bmp" (or ".png") are looked for; the
    // process's current folder when empty.
    QString pictureFolder;
};

// What keeps a quotation from being saved, sent or printed; the first found.
enum class QuotationFault {
    None,
    Number,    // the number is blank
    NoLines,   // not one line
    NetAmount, // the net amount typed is no number (readNumber)
};

// The check of a quotation as entered: its number, whether it has lines,
// and the net amount as typed, which on success is read into
// document.netAmount.
QuotationFault checkQuotation(QuotationDocument& document, bool hasLines, const QString& netAmountText);

// A stored quotation as its editor would show it: the customer's name, the
// company line and the four print options as last saved, the company name,
// the total of `tree` (the quotation's lines) and the stored net amount.
// Reads the data file.
QuotationDocument quotationDocument(const Quotation& record, const ItemTree& tree);

// The header of the quotation record as the document has it: number,
// customer, date, title, remark (stored with CR LF breaks) and net amount.
// The lines are staged apart (QuotationStore::stageLines).
void storeHeader(const QuotationDocument& document, Quotation& record);
