/*
 * Opens the e-mail form modally, addressed to the customer with the document attached, then
 * deletes the document's temporary folder once the form closes.
 */
#include "mail/documentmail.h"

#include "core/stores/quotationstore.h"
#include "gui/seams.h"
#include "mail/emailform.h"

#include <QLineEdit>
#include <QTemporaryDir>

int mailDocument(QWidget* owner, dbReference<Customer> customer, const QString& subject,
                 std::unique_ptr<QTemporaryDir> folder, const QString& fileName) {
    TEmailForm form(owner);
    form.prepareDocument(subject, folder->filePath(fileName));
    if (const auto addressee = QuotationStore().customer(customer)) {
        form.mailTo->setText(addressee->email.trimmed());
        form.attention->setText(addressee->name);
    }
    if (form.mailTo->text().isEmpty())
        form.mailTo->setFocus();
    const int result = execModal(form);
    // The attachment path must stay valid while the form is open, so the folder is only released
    // after execModal returns.
    folder.reset(); // the document goes with its folder
    return result;
}
