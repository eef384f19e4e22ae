/*
 * A dialog that writes one message and sends it, keeping the server settings and default message
 * in a MailSetup record and named message presets in Mail records. The constructor builds the
 * widgets and fills them from the stored MailSetup. If there is none, it stores the form's
 * defaults as the first record. send validates the fields, composes the message bytes and hands a
 * MailJob to MailSubmission. That object's queued attempt and finished signals drive showAttempt
 * and sendingFinished, while setSending locks the form. Every close passes through done, which
 * stops a running sending, rechecks port and pause, and writes the form back with the password
 * placed by keepMailPassword.
 */
#include "mail/emailform.h"

#include "core/passwordstore.h"
#include "core/startfolder.h"
#include "core/stores/mailstore.h"
#include "gui/appstyle.h"
#include "gui/closequestion.h"
#include "gui/dialogs.h"
#include "gui/formactions.h"
#include "gui/seams.h"
#include "mail/mailpassword.h"
#include "mail/mailsettings.h"
#include "mail/message.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Both checkSettings and formToSetup bound the pause by this value, so the narrowing to
// std::int16_t in formToSetup cannot wrap.
constexpr int maxDelay = 32767; // a 16-bit field

// The desktop theme's icon is preferred and the style's standard pixmap is used when the theme has
// none; the button is parented so it is destroyed with the dialog.
QPushButton* iconButton(QWidget* parent, const char* theme, QStyle::StandardPixmap fallback, const QString& hint) {
    auto* button = new QPushButton(parent);
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(theme), parent->style()->standardIcon(fallback)));
    button->setToolTip(hint);
    return button;
}

// Selecting before focusing lets the next keystroke replace the refused text; each validation
// message that names a field ends with this.
void focusAll(QLineEdit* edit) {
    edit->selectAll();
    edit->setFocus();
}

} // namespace

TEmailForm::TEmailForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("電郵"));
    QFont font = chineseFont(10);
    font.setPixelSize(16);
    setFont(font);

    sendAction = addFormAction(this, QStringLiteral("寄出"), QKeySequence());
    cancelAction = addFormAction(this, QStringLiteral("退出"), QKeySequence());
    helpAction = addFormAction(this, QStringLiteral("說明"), Qt::Key_F1);
    connect(sendAction, &QAction::triggered, this, &TEmailForm::send);
    // closeQuestion_ is only read when the action fires, and by then the end of the constructor
    // has set it.
    connect(cancelAction, &QAction::triggered, this, [this] { closeQuestion_->cancel(); });
    connect(helpAction, &QAction::triggered, this, [] { openHelpPage(QStringLiteral("email.htm")); });

    serverGroup = new QGroupBox(QStringLiteral("伺服器設定"), this);
    smtpServer = new QLineEdit(serverGroup);
    // These defaults "25" and "0" are the same values formToSetup falls back to when the text
    // cannot be read.
    port = new QLineEdit(QStringLiteral("25"), serverGroup);
    username = new QLineEdit(serverGroup);
    password = new QLineEdit(serverGroup);
    password->setEchoMode(QLineEdit::Password);
    delay = new QLineEdit(QStringLiteral("0"), serverGroup);
    dns = new QLineEdit(serverGroup);
    allowPlain = new QCheckBox(QStringLiteral("容許不加密連線"), serverGroup);
    // These default texts are what gets stored as the first MailSetup when the data file has none
    // (the else branch further down).
    mailFrom = new QLineEdit(QStringLiteral("請輸入你的電郵"), this);
    mailTo = new QLineEdit(this);
    subject = new QLineEdit(QStringLiteral("這是主旨"), this);
    attachmentList = new QListWidget(this);
    attachmentList->setFixedHeight(72);
    greetingHead = new QLineEdit(QStringLiteral("親愛的"), this);
    attention = new QLineEdit(this);
    greetingTail = new QLineEdit(QStringLiteral("你好,"), this);
    html = new QCheckBox(QStringLiteral("HTML 內容"), this);
    body = new QPlainTextEdit(QStringLiteral("這是一個測試信件."), this);
    body->setTabChangesFocus(true);
    mailSetting = new QComboBox(this);
    mailSetting->setEditable(false);
    mailSetting->setMinimumWidth(200);

    // The submission must exist before cancelSending is connected to its cancel slot; its signals
    // reach this dialog as queued calls on the GUI thread.
    submission = new MailSubmission(this);
    connect(submission, &MailSubmission::attempt, this, &TEmailForm::showAttempt);
    connect(submission, &MailSubmission::finished, this, &TEmailForm::sendingFinished);
    sendStatus = new QLabel(this);
    cancelSending = new QPushButton(QStringLiteral("取消"), this);
    cancelSending->setCursor(Qt::ArrowCursor);
    // Stays hidden until setSending(true) shows it for the length of a sending.
    cancelSending->hide();
    connect(cancelSending, &QPushButton::clicked, submission, &MailSubmission::cancel);
    sendButton = actionButton(sendAction, this);
    cCancel = actionButton(cancelAction, this);
    helpButton = actionButton(helpAction, this);
    insertAttachment = iconButton(this, "list-add", QStyle::SP_FileDialogNewFolder, QStringLiteral("加入附加檔案"));
    deleteAttachment = iconButton(this, "list-remove", QStyle::SP_TrashIcon, QStringLiteral("刪除附加檔案"));
    insertCategory = iconButton(this, "document-new", QStyle::SP_FileIcon, QStringLiteral("加入新預設"));
    updateCategory = iconButton(this, "document-save", QStyle::SP_DialogSaveButton, QStringLiteral("更改預設"));
    deleteCategory = iconButton(this, "edit-delete", QStyle::SP_DialogDiscardButton, QStringLiteral("刪除預設"));
    connect(insertAttachment, &QPushButton::clicked, this, &TEmailForm::insertAttachmentClick);
    connect(deleteAttachment, &QPushButton::clicked, this, &TEmailForm::deleteAttachmentClick);
    connect(insertCategory, &QPushButton::clicked, this, &TEmailForm::insertCategoryClick);
    connect(updateCategory, &QPushButton::clicked, this, &TEmailForm::updateCategoryClick);
    connect(deleteCategory, &QPushButton::clicked, this, &TEmailForm::deleteCategoryClick);
    // activated fires only on a user's choice, not on setCurrentIndex, which is why
    // insertCategoryClick calls applyPreset itself.
    connect(mailSetting, &QComboBox::activated, this, &TEmailForm::applyPreset);

    // The label literals are UTF-8 source text, hence fromUtf8.
    auto label = [](const char* text, QWidget* parent) { return new QLabel(QString::fromUtf8(text), parent); };

    auto* server = new QGridLayout(serverGroup);
    server->addWidget(label("SMTP 外寄伺服器: ", serverGroup), 0, 0);
    server->addWidget(smtpServer, 0, 1);
    server->addWidget(label("Port:", serverGroup), 0, 2);
    server->addWidget(port, 0, 3);
    server->addWidget(label("帳戶名稱:", serverGroup), 1, 0);
    server->addWidget(username, 1, 1);
    server->addWidget(label("密碼:", serverGroup), 1, 2);
    server->addWidget(password, 1, 3);
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(delay);
    delayRow->addWidget(label("千份之一秒", serverGroup));
    server->addWidget(label("傳送停頓秒鐘:", serverGroup), 2, 0);
    server->addLayout(delayRow, 2, 1);
    server->addWidget(label("直接傳送DNS伺服器:", serverGroup), 3, 0);
    server->addWidget(dns, 3, 1);
    server->addWidget(allowPlain, 3, 2, 1, 2);
    server->setColumnStretch(1, 1);

    auto* message = new QGridLayout;
    int row = 0;
    message->addWidget(label("寄件者:", this), row, 0);
    message->addWidget(mailFrom, row++, 1);
    message->addWidget(label("收件者:", this), row, 0);
    message->addWidget(mailTo, row++, 1);
    message->addWidget(label("主旨:", this), row, 0);
    message->addWidget(subject, row++, 1);
    auto* attachmentButtons = new QVBoxLayout;
    attachmentButtons->addWidget(insertAttachment);
    attachmentButtons->addWidget(deleteAttachment);
    attachmentButtons->addStretch(1);
    auto* attachmentRow = new QHBoxLayout;
    attachmentRow->addWidget(attachmentList, 1);
    attachmentRow->addLayout(attachmentButtons);
    message->addWidget(label("附加檔案:", this), row, 0, Qt::AlignTop);
    message->addLayout(attachmentRow, row++, 1);
    auto* greetingRow = new QHBoxLayout;
    greetingRow->addWidget(greetingHead);
    greetingRow->addWidget(attention);
    greetingRow->addWidget(greetingTail);
    greetingRow->addWidget(html);
    message->addWidget(label("台頭:", this), row, 0);
    message->addLayout(greetingRow, row++, 1);
    message->addWidget(label("內容:", this), row, 0, Qt::AlignTop);
    message->addWidget(body, row++, 1);
    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(mailSetting, 1);
    for (QPushButton* b : {insertCategory, updateCategory, deleteCategory})
        presetRow->addWidget(b);
    message->addWidget(label("預設:", this), row, 0);
    message->addLayout(presetRow, row++, 1);
    message->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    // The status label takes all spare width, so the buttons sit at the right end of the row.
    buttons->addWidget(sendStatus, 1);
    for (QPushButton* b : {cancelSending, sendButton, cCancel, helpButton})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(serverGroup);
    layout->addLayout(message, 1);
    layout->addLayout(buttons);
    resize(720, 640);

    // No button is the default: Enter in a field never sends.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        // Clearing autoDefault as well matters: otherwise a QDialog makes the focused push button
        // the default, and Enter would press it.
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // The stored settings, or the defaults stored as the first ones.
    MailStore store;
    // done only updates an existing record, so the else branch guarantees one exists; formToSetup
    // there reads the constructor defaults (port 25, pause 0).
    if (const std::optional<MailSetup> setup = store.loadSetup()) {
        setupToForm(*setup);
    } else {
        MailSetup record;
        formToSetup(record);
        store.saveSetup(record);
    }
    for (const MailStore::Preset& preset : store.list())
        mailSetting->addItem(preset.name, QVariant::fromValue<qlonglong>(preset.ref.getOid()));
    // Nothing is selected, so update and delete do nothing until the user picks a preset.
    mailSetting->setCurrentIndex(-1);

    // Centred on the screen.
    if (QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // Worked example: an available area of 1920×1040 at (0,0) with the 720×640 window gives
        // (600, 200).
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    // The message is what closing would lose; the server settings are
    // stored as the window closes, and the presets at once.
    closeQuestion_ = new CloseQuestion(this, cancelAction);
    closeQuestion_->leaveOut(serverGroup);
    closeQuestion_->leaveOut(mailSetting);
}

// mailTo and attention are left alone: they come from the opener and are never stored.
void TEmailForm::setupToForm(const MailSetup& setup) {
    smtpServer->setText(setup.smtpServer);
    // portFromStored turns the signed 16-bit field back into 1..65535, so a stored -1 shows as
    // 65535.
    port->setText(QString::number(portFromStored(setup.port)));
    delay->setText(QString::number(setup.delay));
    username->setText(setup.username);
    password->setText(loadMailPassword(setup));
    // The displayed password is recorded so keepMailPassword can tell later whether the user
    // changed it.
    shownPassword_ = password->text();
    mailFrom->setText(setup.sender);
    subject->setText(setup.subject);
    greetingHead->setText(setup.greetingHead);
    greetingTail->setText(setup.greetingTail);
    body->setPlainText(shownLines(setup.body));
    html->setChecked(setup.html);
    dns->setText(setup.dns);
    allowPlain->setChecked(setup.allowPlain);
    setAttachments(splitPaths(setup.attachment));
}

// Expects checked port and pause texts (checkSettings). The password is
// not among them: keepMailPassword decides where it goes.
void TEmailForm::formToSetup(MailSetup& setup) const {
    setup.smtpServer = smtpServer->text();
    // The fallbacks apply only to unchecked text. For example, "65535" passes and is stored by
    // storedPort as -1.
    setup.port = storedPort(wholeNumberIn(port->text(), 1, 65535).value_or(25));
    setup.delay = std::int16_t(wholeNumberIn(delay->text(), 0, maxDelay).value_or(0));
    setup.username = username->text();
    setup.sender = mailFrom->text();
    setup.subject = subject->text();
    setup.greetingHead = greetingHead->text();
    setup.greetingTail = greetingTail->text();
    setup.body = storedLines(body->toPlainText());
    setup.html = html->isChecked();
    setup.dns = dns->text();
    setup.allowPlain = allowPlain->isChecked();
    setup.attachment = joinedPaths(attachments());
    // In document mode the per-document subject and attachments are shown but never stored; the
    // defaults captured by prepareDocument go back instead.
    if (forDocument_) {
        setup.subject = storedSubject_;
        setup.attachment = joinedPaths(storedAttachments_);
    }
}

void TEmailForm::prepareDocument(const QString& subjectText, const QString& path) {
    // Only the first call captures the defaults, so a later document cannot make an earlier
    // document's subject become the stored default.
    if (!forDocument_) {
        forDocument_ = true;
        storedSubject_ = subject->text();
        storedAttachments_ = attachments();
    }
    documentPath_ = path;
    subject->setText(subjectText);
    // The document goes to the top of the list and is selected; any attachments already listed
    // stay below it.
    attachmentList->insertItem(0, path);
    attachmentList->setCurrentRow(0);
}

// The ranges here are the same ones formToSetup and send rely on when they read the texts.
bool TEmailForm::checkSettings() {
    if (!wholeNumberIn(port->text(), 1, 65535)) {
        showInfo(QStringLiteral("Port 必須是 1 至 65535 的整數."), this);
        focusAll(port);
        return false;
    }
    if (!wholeNumberIn(delay->text(), 0, maxDelay)) {
        showInfo(QStringLiteral("傳送停頓秒鐘必須是 0 至 %1 的整數.").arg(maxDelay), this);
        focusAll(delay);
        return false;
    }
    return true;
}

void TEmailForm::done(int result) {
    // stop joins the worker, so no outcome arrives afterwards; setSending(false) re-enables the
    // form for the checks below.
    if (submission->isRunning()) {
        // Closing ends the sending first: its outcome is not shown.
        submission->stop();
        setSending(false);
    }
    // A refused port or pause returns without QDialog::done, so even a cancel leaves the window
    // open until the text is fixed.
    if (!checkSettings())
        return;
    MailStore store;
    if (std::optional<MailSetup> setup = store.loadSetup()) {
        formToSetup(*setup);
        // keepMailPassword may clear or set setup.password before it is saved, so it must run
        // between formToSetup and saveSetup.
        const PasswordKept kept = keepMailPassword(*setup, password->text(), shownPassword_);
        store.saveSetup(*setup);
        // Updating the baseline means a later done compares against what was just kept, not what
        // was shown at opening.
        shownPassword_ = password->text();
        PasswordStore& keyring = passwordStore();
        // toldNoKeyring lives on the shared password store, so the no-keyring notice is shown at
        // most once per store, not once per window.
        if (kept == PasswordKept::InDataFile && !keyring.toldNoKeyring) {
            keyring.toldNoKeyring = true;
            showInfo(QStringLiteral("沒有密碼庫, 密碼會存放在資料檔內."), this);
        }
    }
    QDialog::done(result);
}

// Returns the paths in list order, which is the order joinedPaths stores and the order of the
// message's attachments.
QStringList TEmailForm::attachments() const {
    QStringList paths;
    for (int i = 0; i < attachmentList->count(); ++i)
        paths << attachmentList->item(i)->text();
    return paths;
}

void TEmailForm::setAttachments(const QStringList& paths) {
    attachmentList->clear();
    attachmentList->addItems(paths);
    // The first row is selected so that deleteAttachmentClick has a current, selected item to act
    // on.
    if (!paths.isEmpty())
        attachmentList->setCurrentRow(0);
}

void TEmailForm::insertAttachmentClick() {
    const QString path =
        fileChooser().openFileName(this, QStringLiteral("加入附加檔案"), startFolder(), QStringLiteral("所有檔案 (*)"));
    // An empty path means the chooser was cancelled.
    if (path.isEmpty())
        return;
    attachmentList->addItem(path);
    attachmentList->setCurrentRow(0);
}

void TEmailForm::deleteAttachmentClick() {
    QListWidgetItem* item = attachmentList->currentItem();
    // A current item can exist without being selected; deleting requires both.
    if (!item || !item->isSelected())
        return;
    if (!askYesNo(QStringLiteral("刪除檔案'") + item->text() + QStringLiteral("'嗎?"), this))
        return;
    // takeItem only detaches the item from the list; the delete frees it.
    delete attachmentList->takeItem(attachmentList->row(item));
    if (attachmentList->count() > 0)
        attachmentList->setCurrentRow(0);
}

// Only the message part goes into a preset: no server settings, sender or recipients.
void TEmailForm::presetFromForm(Mail& preset) const {
    preset.subject = subject->text();
    preset.greetingHead = greetingHead->text();
    preset.greetingTail = greetingTail->text();
    preset.body = storedLines(body->toPlainText());
    QStringList paths = attachments();
    if (!documentPath_.isEmpty())
        paths.removeAll(documentPath_); // a temporary file, gone after this message
    preset.attachment = joinedPaths(paths);
    preset.html = html->isChecked();
}

dbReference<Mail> TEmailForm::presetAt(int index) const {
    return dbReference<Mail>(mailSetting->itemData(index).toLongLong());
}

void TEmailForm::applyPreset(int index) {
    // A stale or negative index (for example -1 after a deletion) is ignored; a record that no
    // longer loads is ignored too.
    if (index < 0 || index >= mailSetting->count())
        return;
    const std::optional<Mail> preset = MailStore().load(presetAt(index));
    if (!preset)
        return;
    subject->setText(preset->subject);
    greetingHead->setText(preset->greetingHead);
    greetingTail->setText(preset->greetingTail);
    body->setPlainText(shownLines(preset->body));
    QStringList paths = splitPaths(preset->attachment);
    // This message's document stays; the preset brings its own files.
    if (!documentPath_.isEmpty() && attachments().contains(documentPath_) && !paths.contains(documentPath_))
        paths.prepend(documentPath_);
    setAttachments(paths);
    html->setChecked(preset->html);
}

void TEmailForm::insertCategoryClick() {
    QString name;
    // A cancelled name prompt stores nothing.
    if (!inputString(QStringLiteral("輸入預設名稱:"), name, this))
        return;
    Mail preset;
    preset.name = name;
    presetFromForm(preset);
    const dbReference<Mail> ref = MailStore().save(preset);
    mailSetting->addItem(name, QVariant::fromValue<qlonglong>(ref.getOid()));
    mailSetting->setCurrentIndex(mailSetting->count() - 1);
    // Reapplying reloads what was just saved, so the form shows the stored version (the document
    // path put back in front).
    applyPreset(mailSetting->currentIndex());
}

void TEmailForm::updateCategoryClick() {
    const int index = mailSetting->currentIndex();
    if (index < 0)
        return;
    MailStore store;
    const dbReference<Mail> ref = presetAt(index);
    std::optional<Mail> preset = store.load(ref);
    if (!preset)
        return;
    // The user confirms first, then gets the name prompt prefilled with the old name; cancelling
    // either one changes nothing.
    if (!askYesNo(QStringLiteral("儲存以上設定在 '") + preset->name + QStringLiteral("' 嗎?"), this))
        return;
    QString name = preset->name;
    if (!inputString(QStringLiteral("輸入預設名稱:"), name, this))
        return;
    preset->name = name;
    presetFromForm(*preset);
    // Saving with ref overwrites the existing record instead of adding a new one.
    store.save(*preset, ref);
    mailSetting->setItemText(index, name);
    applyPreset(index);
}

void TEmailForm::deleteCategoryClick() {
    const int index = mailSetting->currentIndex();
    if (index < 0)
        return;
    if (!askYesNo(QStringLiteral("刪除設定'") + mailSetting->itemText(index) + QStringLiteral("'嗎?"), this))
        return;
    MailStore().remove(presetAt(index));
    // After removal no item is selected, so a second delete click does nothing.
    mailSetting->removeItem(index);
    mailSetting->setCurrentIndex(-1);
}

bool TEmailForm::readAddresses(QList<MailAddress>& to, MailAddress& from) {
    // Recipients are read before the sender, so when both are wrong the recipient field gets the
    // message and the focus.
    const AddressReading recipients = readAddressList(mailTo->text());
    if (!recipients.ok) {
        showInfo(addressRefusal(recipients), this);
        focusAll(mailTo);
        return false;
    }
    const AddressReading sender = readMailAddress(mailFrom->text());
    if (!sender.ok) {
        showInfo(addressRefusal(sender), this);
        focusAll(mailFrom);
        return false;
    }
    to = recipients.addresses;
    // The sender field is read as a single address, and its first address becomes the sender.
    from = sender.addresses.first();
    return true;
}

void TEmailForm::send() {
    // The quick '@' checks give a short "enter an e-mail" prompt for an empty field before the
    // full parse in readAddresses.
    if (!mailTo->text().contains(QLatin1Char('@'))) {
        showInfo(QStringLiteral("請輸入電郵."), this);
        focusAll(mailTo);
        return;
    }
    if (!mailFrom->text().contains(QLatin1Char('@'))) {
        showInfo(QStringLiteral("請輸入電郵."), this);
        focusAll(mailFrom);
        return;
    }
    if (!checkSettings())
        return;

    MailContent content;
    if (!readAddresses(content.to, content.from))
        return;
    // A login without a password: the data file came from another computer
    // (a backup restored there), whose keyring has none for it. Asked for
    // here rather than failing at the server; kept as the window closes.
    const bool direct = trimmedOfBlanks(smtpServer->text()).isEmpty();
    if (!direct && !trimmedOfBlanks(username->text()).isEmpty() && password->text().isEmpty()) {
        QString typed;
        if (!inputPassword(QStringLiteral("請輸入電郵密碼."), typed, this))
            return;
        // The typed password goes into the field, so done stores it through keepMailPassword as
        // the window closes.
        password->setText(typed);
    }
    content.subject = subject->text();
    content.greeting = greetingHead->text() + attention->text() + greetingTail->text();
    content.body = body->toPlainText();
    content.html = html->isChecked();
    content.attachments = attachments();
    content.date = currentClock().now();
    QString unreadable;
    // On failure, unreadable names the attachment that could not be opened, and the form stays as
    // it was.
    const std::optional<QByteArray> message = composeMessage(content, &unreadable);
    if (!message) {
        showInfo(QStringLiteral("無法開啟附加檔案'") + unreadable + QStringLiteral("'."), this);
        return;
    }

    MailJob job;
    job.direct = direct;
    job.server.host = smtpServer->text().trimmed();
    // checkSettings has just accepted the port text, so the optional holds a value.
    job.server.port = *wholeNumberIn(port->text(), 1, 65535);
    job.server.username = username->text();
    job.server.password = password->text();
    job.server.allowPlain = allowPlain->isChecked();
    job.dnsServer = dns->text();
    job.from = content.from;
    job.to = content.to;
    job.message = *message;
    // These three fields let sendingFinished word its result after the fields may have been
    // edited.
    sendingTo_ = content.to;
    typedTo_ = mailTo->text();
    sendingDirect_ = job.direct;
    // start refuses while another sending runs; the form then stays enabled.
    if (submission->start(std::move(job)))
        setSending(true);
}

void TEmailForm::setSending(bool sending) {
    if (sending)
        focusBeforeSending_ = focusWidget();
    // Only direct children are walked: disabling serverGroup disables the fields inside it.
    // Status, "取消", close and help stay usable during a sending.
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != sendStatus && w != cancelSending && w != cCancel && w != helpButton)
            w->setEnabled(!sending);
    // The action is disabled separately because its shortcut works apart from the button.
    sendAction->setEnabled(!sending);
    cancelSending->setVisible(sending);
    sendStatus->clear();
    if (sending) {
        setCursor(Qt::BusyCursor);
        cancelSending->setFocus();
    } else {
        unsetCursor();
        // focusBeforeSending_ is a QPointer, so a widget destroyed meanwhile reads as null here.
        if (focusBeforeSending_ && focusBeforeSending_->isEnabled())
            focusBeforeSending_->setFocus();
    }
}

void TEmailForm::showAttempt(int attempt, int attempts, const QString& server) {
    // Example: the second of three attempts at a server reads "第 2 次, 共 3 次".
    sendStatus->setText(QStringLiteral("正在連線 %1 (第 %2 次, 共 %3 次)...").arg(server).arg(attempt).arg(attempts));
}

void TEmailForm::sendingFinished(const MailOutcome& outcome) {
    setSending(false);
    // A failure: the window's message, and under it the reason.
    QString failure;
    switch (outcome.status) {
    case MailOutcome::Sent:
        break;
    case MailOutcome::Cancelled:
        // A cancel only shows a status line and leaves the window open with the message intact.
        sendStatus->setText(QStringLiteral("已取消傳送."));
        return;
    case MailOutcome::NoConnection:
        failure = QStringLiteral("無法連線.\n") + outcome.reason;
        break;
    case MailOutcome::NoExchanger:
        failure = QStringLiteral("找不到 ") + outcome.domain + QStringLiteral(" 的IP.");
        break;
    case MailOutcome::Failed:
        // For direct delivery, when every recipient failed the field is quoted as typed; otherwise
        // only the failed addresses are listed.
        if (!sendingDirect_)
            failure = QStringLiteral("無法傳送.\n") + outcome.reason;
        else
            failure = QStringLiteral("無法傳送給 ") +
                      (outcome.notSent == sendingTo_ ? typedTo_ : addressesText(outcome.notSent)) + QLatin1Char('\n') +
                      outcome.reason;
        break;
    }
    if (!failure.isEmpty()) {
        // Trimming drops the trailing newline left when reason is empty, as in "無法連線.\n" followed
        // by nothing.
        showInfo(failure.trimmed(), this);
        return;
    }
    showInfo(QStringLiteral("電郵已成功傳送給 ") + addressesText(sendingTo_), this);
    // accept passes through done, so the settings are stored before the window closes.
    accept();
}
