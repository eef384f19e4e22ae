/*
 * Builds a QuotationDocument from a stored quotation and its item tree, checks a document before
 * it goes out, and copies its header fields back into the record; the lines are not touched here.
 */
#include "quotations/quotationdocument.h"

#include "core/blanks.h"
#include "core/linebreaks.h"
#include "core/startfolder.h"
#include "core/startup.h"
#include "core/stores/printsettingsstore.h"
#include "core/stores/quotationstore.h"
#include "quotations/itemnumbers.h"
#include "quotations/itemtree.h"

QuotationFault checkQuotation(QuotationDocument& document, bool hasLines, const QString& netAmountText) {
    // The checks run in the order of QuotationFault and return the first failure;
    // document.netAmount is written only when all of them pass.
    if (trimmedOfBlanks(document.id).isEmpty())
        return QuotationFault::Number;
    if (!hasLines)
        return QuotationFault::NoLines;
    // A net amount that is no number would stop a save half way and lose
    // what was entered, and would print as something else than it says.
    double net = 0;
    if (!readNumber(netAmountText, net))
        return QuotationFault::NetAmount;
    document.netAmount = net;
    return QuotationFault::None;
}

QuotationDocument quotationDocument(const Quotation& record, const ItemTree& tree) {
    QuotationDocument d;
    d.companyName = companyName;
    d.id = record.id;
    d.customer = record.customer;
    // customerName stays empty when the customer is not found, and transDate stays a null
    // QDateTime when the stored date is invalid.
    if (const auto customer = QuotationStore().customer(record.customer))
        d.customerName = customer->name;
    if (record.transDate.isValid())
        d.transDate = record.transDate.toDateTime();
    d.title = record.title;
    d.remark = record.remark;
    d.total = tree.total();
    d.netAmount = record.discount;
    // Without a stored print configuration, the company line stays empty and all four print
    // options stay false.
    if (const auto config = PrintSettingsStore().quotationConfig()) {
        d.company = config->company;
        d.menu = config->menu;
        d.signature = config->signature;
        d.main = config->main;
        d.sub = config->sub;
    }
    d.pictureFolder = startFolder();
    return d;
}

void storeHeader(const QuotationDocument& document, Quotation& record) {
    record.id = document.id;
    record.customer = document.customer;
    record.transDate = dbDateTime::fromDateTime(document.transDate);
    // The remark goes in through storedLines; the other text fields are copied as they are.
    record.remark = storedLines(document.remark);
    record.title = document.title;
    record.discount = document.netAmount;
}
