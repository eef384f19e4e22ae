/*
 * Builds a quotation's e-mail subject and sends a quotation as a PDF. The PDF is written into a
 * fresh temporary folder, which is moved into mailDocument, so the folder goes with the e-mail
 * window rather than with this function; the window's result becomes a MailResult.
 */
#include "quotations/quotationmail.h"

#include "gui/dialogs.h"
#include "mail/documentmail.h"

#include <QDialog>
#include <QTemporaryDir>

QString quotationMailSubject(const QString& id, const QString& title) {
    return QStringLiteral("報價單 ") + id + QLatin1Char(' ') + title;
}

MailResult mailQuotation(QWidget* owner, const QuotationDocument& fields, const ItemTree& tree) {
    auto folder = std::make_unique<QTemporaryDir>();
    const QString name = documentFileName(fields.id + QLatin1Char(' ') + fields.title, QStringLiteral("pdf"));
    QString error;
    bool written = false;
    if (folder->isValid())
        written = writeQuotationPdf(fields, tree, folder->filePath(name), &error);
    else
        error = folder->errorString();
    // A folder that could not be made and a PDF that failed to write both end here, with the
    // reason in error.
    if (!written) {
        showInfo(QStringLiteral("無法建立PDF檔案: ") + error, owner);
        return MailResult::NotOpened;
    }
    // The e-mail window closes with OK only after a message went out.
    return mailDocument(owner, fields.customer, quotationMailSubject(fields.id, fields.title), std::move(folder),
                        name) == QDialog::Accepted
               ? MailResult::Sent
               : MailResult::Closed;
}
