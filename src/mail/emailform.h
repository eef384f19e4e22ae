// "電郵": writes and sends one message to one customer. Keeps the server
// settings and the default message in MailSetup and named presets of the
// message in Mail.
#pragma once

#include "core/db/schema.h"
#include "mail/mailsubmission.h"

#include <QDialog>
#include <QPointer>

class CloseQuestion;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TEmailForm : public QDialog {
    Q_OBJECT
public:
    // Fills the fields from MailSetup, or stores the defaults there when the
    // table is empty; lists the presets, none selected.
    explicit TEmailForm(QWidget* owner = nullptr);

    // Sends the message ("寄出"): the checks and the composition, then the
    // delivery on the submission's thread, through the server when one is
    // entered, else directly. The window stays responsive meanwhile: it
    // shows each attempt, and "取消" ends the sending at once. The outcome
    // is shown when it comes; a message sent closes the window.
    void send();
    bool isSending() const { return submission->isRunning(); }
    // Applies the preset at the list position to the message fields.
    void applyPreset(int index);
    // A message about one document: the subject and the document (first in
    // the attachment list, selected) belong to it alone, so closing keeps
    // the stored default subject and attachments as they were. The document
    // is a temporary file: a preset never stores it, and applying a preset
    // keeps it first in the list.
    void prepareDocument(const QString& subjectText, const QString& path);

    QGroupBox* serverGroup; // "伺服器設定"
    QLineEdit* smtpServer;
    QLineEdit* port;
    QLineEdit* username;
    QLineEdit* password;
    QLineEdit* delay; // milliseconds
    QLineEdit* dns;
    QCheckBox* allowPlain; // "容許不加密連線": a login may go without TLS
    QLineEdit* mailFrom;
    QLineEdit* mailTo; // set by the opener; not stored
    QLineEdit* subject;
    QListWidget* attachmentList;
    QLineEdit* greetingHead;
    QLineEdit* attention; // set by the opener; not stored
    QLineEdit* greetingTail;
    QCheckBox* html;
    QPlainTextEdit* body;
    QComboBox* mailSetting; // each entry's data: its Mail record's identifier

    QLabel* sendStatus;         // which attempt the sending is on
    QPushButton* cancelSending; // "取消": shown while sending
    QPushButton* sendButton;
    QPushButton* cCancel;
    QPushButton* helpButton;
    QPushButton* insertAttachment;
    QPushButton* deleteAttachment;
    QPushButton* insertCategory;
    QPushButton* updateCategory;
    QPushButton* deleteCategory;

    QAction* sendAction;   // "寄出"
    QAction* cancelAction; // "退出": close with Cancel
    QAction* helpAction;   // F1

    MailSubmission* submission; // the window's sendings, one at a time

public slots:
    // Every way of closing stores the settings first, committed apart from
    // whatever the opener has pending (so that cancelling the opener keeps
    // them); a port or pause that is not a whole number in range keeps the
    // window open instead.
    void done(int result) override;

private:
    void insertAttachmentClick();
    void deleteAttachmentClick();
    void insertCategoryClick();
    void updateCategoryClick();
    void deleteCategoryClick();

    void setupToForm(const MailSetup& setup);
    void formToSetup(MailSetup& setup) const;
    // Shows "message" and puts the focus on the field when its text is not
    // acceptable; false then.
    bool checkSettings();
    // Reads the recipients and the sender; shows why and focuses the field
    // when one cannot be read.
    bool readAddresses(QList<MailAddress>& to, MailAddress& from);
    void showAttempt(int attempt, int attempts, const QString& server);
    void sendingFinished(const MailOutcome& outcome);
    // While sending, the fields and "寄出" are disabled and "取消" shown.
    void setSending(bool sending);
    QStringList attachments() const;
    void setAttachments(const QStringList& paths);
    void presetFromForm(Mail& preset) const;
    // The preset of a list position.
    dbReference<Mail> presetAt(int index) const;

    CloseQuestion* closeQuestion_ = nullptr;
    QString shownPassword_;        // the password as the window showed it at the opening
    QList<MailAddress> sendingTo_; // the recipients of the sending under way
    QString typedTo_;              // and the recipient field as it was
    bool sendingDirect_ = false;   // and whether it goes to the exchangers
    QPointer<QWidget> focusBeforeSending_;
    bool forDocument_ = false;
    QString documentPath_;          // for a document: the temporary file
    QString storedSubject_;         // for a document: the default subject to keep
    QStringList storedAttachments_; // for a document: the default attachments to keep
};
