// Sending a document the program has just written (a quotation as PDF) to a
// customer in one action: the e-mail window opens addressed to the customer
// with the document attached, and the document's temporary folder goes when
// the window closes.
#pragma once

#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/filenames.h"

#include <QString>

#include <memory>

class QTemporaryDir;
class QWidget;

// Opens the e-mail window modally: mailTo and attention from the customer
// (both empty when there is none; mailTo empty and focused when it has no
// e-mail address), the subject, and folder/fileName as the first attachment.
// The subject and the document are this message's alone: closing the window
// keeps the stored default subject and attachments. The folder, with the
// document, is removed when the window has closed, sent or not. Returns the
// window's result.
int mailDocument(QWidget* owner, dbReference<Customer> customer, const QString& subject,
                 std::unique_ptr<QTemporaryDir> folder, const QString& fileName);
