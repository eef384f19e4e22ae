// E-mailing a quotation to its customer in one action: laid out with the
// print layout, written as a PDF into a temporary folder and attached in the
// e-mail window, which is addressed to the customer.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"
#include "quotations/quotationprint.h"

class ItemTree;
class QWidget;

// "報價單 <number> <title>".
QString quotationMailSubject(const QString& id, const QString& title);

enum class MailResult {
    NotOpened, // the PDF could not be written (reported)
    Closed,    // the window closed without sending
    Sent,      // the message went out
};

// Writes "<number> <title>.pdf" into a temporary folder and opens the e-mail
// window for the document's customer with it; the file is gone when the window has
// closed. A PDF that cannot be written is reported and no window opens.
MailResult mailQuotation(QWidget* owner, const QuotationDocument& document, const ItemTree& tree);
