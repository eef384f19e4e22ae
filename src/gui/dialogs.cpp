/*
 * Builds the shared message, question, text-input and folder dialogs, and the free functions that
 * fill, show and read them. Each dialog is a CentredDialog of fixed size that centres itself on
 * its screen at every showing. Its keys are QActions made by dialogAction, and its buttons, made
 * by actionButton, fire those same actions, so a key and its button always run one handler.
 * Handlers end the dialog with done(), and callers compare the result of execModal with
 * QDialog::Accepted, so No, Cancel and the close box all count as refusal.
 */
#include "gui/dialogs.h"

#include "core/big5.h"
#include "gui/appstyle.h"
#include "gui/formactions.h"
#include "gui/seams.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>

namespace {

constexpr int messageFontSize = 12;
constexpr int buttonFontSize = 12;

// An action of the dialog, fired by its key while the dialog is the active
// window (Esc: when the key reaches the dialog).
QAction* dialogAction(QWidget* dialog, const QString& caption, const QKeySequence& key,
                      const QString& hint = QString()) {
    // The action is a child of the dialog and is deleted with it. Esc goes to bindEscape, which
    // answers the key only once it reaches the window itself; every other key becomes a shortcut
    // of the dialog's window.
    auto* action = new QAction(caption, dialog);
    if (key == QKeySequence(Qt::Key_Escape)) {
        bindEscape(dialog, action);
    } else {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    if (!hint.isEmpty())
        action->setToolTip(hint);
    // A shortcut fires only for an action added to a widget; without this, F4, F1, Y and N would
    // do nothing.
    dialog->addAction(action);
    return action;
}

// A button that shows its action's caption and hint and fires it when clicked.
QPushButton* actionButton(QAction* action, QWidget* dialog, const QRect& place, const QString& hint = QString()) {
    // The caption is copied once, so a later setText on the button (as showInfo and TWarningForm
    // do) changes the button alone. Clicking goes through trigger, so a click runs the same
    // connected handler as the key.
    auto* button = new QPushButton(action->text(), dialog);
    button->setGeometry(place);
    button->setFont(chineseFont(buttonFontSize));
    if (!hint.isEmpty())
        button->setToolTip(hint);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

QLabel* messageLabel(QWidget* dialog, const QRect& place) {
    auto* label = new QLabel(dialog);
    // Messages often carry names the user typed; "<" in them is text, not markup.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(chineseFont(messageFontSize));
    return label;
}

} // namespace

CentredDialog::CentredDialog(QWidget* owner, int width, int height) : QDialog(owner) {
    setFixedSize(width, height);
    setFont(chineseFont(10));
}

void CentredDialog::showEvent(QShowEvent* event) {
    // Centred on the screen, not over the owner.
    if (QScreen* s = screen()) {
        // Example: an available area of 0,0 1920×1040 and a 553×208 dialog give x = (1920−553)/2 =
        // 683 and y = (1040−208)/2 = 416. This runs before QDialog::showEvent at each showing, so
        // a dialog shown again is centred again.
        const QRect area = s->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------------------

TYesNoForm::TYesNoForm(QWidget* owner) : CentredDialog(owner, 553, 208) {
    setWindowTitle(QStringLiteral("信息"));
    msg = messageLabel(this, QRect(32, 24, 489, 113));

    YesAction = dialogAction(this, QStringLiteral("是 F4 (&Y)"), Qt::Key_F4);
    NoAction = dialogAction(this, QStringLiteral("否 Esc (&N)"), Qt::Key_Escape);
    // Action1 and Action2 have no caption and no button; they only add the plain Y and N keys to
    // the same two handlers, next to the Alt mnemonics in the button captions.
    Action1 = dialogAction(this, QString(), Qt::Key_Y);
    Action2 = dialogAction(this, QString(), Qt::Key_N);
    connect(YesAction, &QAction::triggered, this, &TYesNoForm::YesActionExecute);
    connect(NoAction, &QAction::triggered, this, &TYesNoForm::NoActionExecute);
    connect(Action1, &QAction::triggered, this, &TYesNoForm::YesActionExecute);
    connect(Action2, &QAction::triggered, this, &TYesNoForm::NoActionExecute);

    NoButton = actionButton(NoAction, this, QRect(293, 155, 120, 33));
    YesButton = actionButton(YesAction, this, QRect(157, 155, 120, 33));
    // Tab moves from No to Yes; askYesNo reverses this order when yesFirst is set.
    setTabOrder(NoButton, YesButton);
}

void TYesNoForm::YesActionExecute() {
    done(QDialog::Accepted);
}
void TYesNoForm::NoActionExecute() {
    // modalResultNo keeps a No answer apart from the close box's Rejected.
    done(modalResultNo);
}

// ---------------------------------------------------------------------------

TWarningForm::TWarningForm(QWidget* owner) : CentredDialog(owner, 553, 208) {
    setWindowTitle(QStringLiteral("警告信息"));
    msg = messageLabel(this, QRect(32, 24, 489, 113));

    YesAction = dialogAction(this, QStringLiteral("是, 確定 F4"), Qt::Key_F4);
    noAction = dialogAction(this, QStringLiteral("不是, 取消 Esc"), Qt::Key_Escape);
    connect(YesAction, &QAction::triggered, this, &TWarningForm::YesActionExecute);
    connect(noAction, &QAction::triggered, this, &TWarningForm::noActionExecute);

    YesButton = actionButton(YesAction, this, QRect(157, 155, 120, 33));
    YesButton->setText(QStringLiteral("是, 確認 F4"));
    YesButton->hide();
    NoButton = actionButton(noAction, this, QRect(293, 155, 120, 33));
    setTabOrder(YesButton, NoButton);
}

void TWarningForm::showEvent(QShowEvent* event) {
    // Once when the warning comes up, not again when a minimised window is restored.
    if (!event->spontaneous())
        QApplication::beep();
    // Example: with Yes hidden, No moves to x 216, and with its width of 120 its centre lands at
    // 276, the middle of the 553-wide dialog. The caption also changes, because the button now
    // only closes the message.
    if (YesButton->isHidden()) {
        // A lone button closes the message; it sits in the middle.
        NoButton->setText(QStringLiteral("關閉 Esc"));
        NoButton->move(216, NoButton->y());
    }
    CentredDialog::showEvent(event);
}

void TWarningForm::YesActionExecute() {
    done(QDialog::Accepted);
}
void TWarningForm::noActionExecute() {
    done(QDialog::Rejected);
}

// ---------------------------------------------------------------------------

TInputForm::TInputForm(QWidget* owner) : CentredDialog(owner, 553, 180) {
    setWindowTitle(QStringLiteral("輸入字串"));
    msg = messageLabel(this, QRect(32, 16, 489, 50));
    msg->setText(QStringLiteral("請輸入字串:"));
    inputText = new QLineEdit(this);
    inputText->setGeometry(32, 76, 489, 30);
    inputText->setFont(chineseFont(messageFontSize));
    // Enter in the edit has its own rule; it must not reach the default button.
    inputText->installEventFilter(this);

    // F4 goes through YesActionExecute, which applies allowEmpty; Enter inside the edit is taken
    // earlier by eventFilter.
    YesAction = dialogAction(this, QStringLiteral("確定 F4"), Qt::Key_F4);
    NoAction = dialogAction(this, QStringLiteral("取消 Esc"), Qt::Key_Escape);
    connect(YesAction, &QAction::triggered, this, &TInputForm::YesActionExecute);
    connect(NoAction, &QAction::triggered, this, &TInputForm::NoActionExecute);

    NoButton = actionButton(NoAction, this, QRect(293, 128, 120, 33));
    YesButton = actionButton(YesAction, this, QRect(157, 128, 120, 33));
    setTabOrder(inputText, NoButton);
    setTabOrder(NoButton, YesButton);
    inputText->setFocus();
}

bool TInputForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inputText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter takes a non-blank text whatever allowEmpty says.
            if (!inputText->text().trimmed().isEmpty())
                done(QDialog::Accepted);
            // Enter is swallowed either way: with a blank or all-space text it does nothing, even
            // when allowEmpty is true, and the dialog stays open.
            return true;
        }
    }
    return CentredDialog::eventFilter(watched, event);
}

void TInputForm::YesActionExecute() {
    // Example: the text "  " trims to empty, so F4 is ignored unless allowEmpty is set; with
    // allowEmpty, the dialog closes with OK and the caller gets "  " exactly as typed.
    if (!allowEmpty && inputText->text().trimmed().isEmpty())
        return;
    done(QDialog::Accepted);
}

void TInputForm::NoActionExecute() {
    done(QDialog::Rejected);
}

// ---------------------------------------------------------------------------

TFolderSelectForm::TFolderSelectForm(QWidget* owner) : CentredDialog(owner, 420, 460) {
    setWindowTitle(QStringLiteral("資料"));

    auto* treeLabel = new QLabel(QStringLiteral("資料夾:"), this);
    treeLabel->setGeometry(12, 8, 396, 22);

    model_ = new QFileSystemModel(this);
    // There is no Files flag, so the tree lists only folders and drives; the root path "/" makes
    // the model load from the top.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setRootPath(QStringLiteral("/"));
    DirectoryListBox1 = new QTreeView(this);
    DirectoryListBox1->setGeometry(12, 32, 396, 310);
    DirectoryListBox1->setModel(model_);
    DirectoryListBox1->setHeaderHidden(true);
    // The columns after the first (size, type, date) are hidden, leaving only the names.
    for (int column = 1; column < model_->columnCount(); ++column)
        DirectoryListBox1->hideColumn(column);
    treeLabel->setBuddy(DirectoryListBox1);

    auto* chosenLabel = new QLabel(QStringLiteral("選擇:"), this);
    chosenLabel->setGeometry(12, 352, 50, 22);
    folder = new QLabel(this);
    folder->setTextFormat(Qt::PlainText);
    folder->setGeometry(62, 352, 346, 44);
    folder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    folder->setWordWrap(true);

    saveAction = dialogAction(this, QStringLiteral("確定 F4"), Qt::Key_F4, QStringLiteral("確定"));
    exitAction = dialogAction(this, QStringLiteral("取消 Esc"), Qt::Key_Escape, QStringLiteral("取消"));
    helpAction = dialogAction(this, QStringLiteral("說明 F1"), Qt::Key_F1);
    connect(saveAction, &QAction::triggered, this, &TFolderSelectForm::saveActionExecute);
    connect(exitAction, &QAction::triggered, this, &TFolderSelectForm::exitActionExecute);

    saveButton = actionButton(saveAction, this, QRect(166, 410, 115, 33), QStringLiteral("確定"));
    exitButton = actionButton(exitAction, this, QRect(293, 410, 115, 33), QStringLiteral("取消"));

    // This is connected after setModel, which gives the view a new selection model, and before
    // setFolder, so the label is already filled for the starting folder.
    connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFolderSelectForm::currentFolderChanged);
    setFolder(QDir::currentPath());
    DirectoryListBox1->setFocus();
}

void TFolderSelectForm::setFolder(const QString& path) {
    const QModelIndex index = model_->index(path);
    // A path the model cannot resolve gives an invalid index; then nothing changes, and `folder`
    // keeps its text (empty on the first call).
    if (!index.isValid())
        return;
    // Walks from the folder up to the root and expands each level, including the folder's own
    // branch.
    for (QModelIndex up = index; up.isValid(); up = up.parent())
        DirectoryListBox1->expand(up);
    DirectoryListBox1->setCurrentIndex(index);
    DirectoryListBox1->scrollTo(index);
}

void TFolderSelectForm::currentFolderChanged() {
    folder->setText(model_->filePath(DirectoryListBox1->currentIndex()));
}

void TFolderSelectForm::saveActionExecute() {
    done(QDialog::Accepted);
}
void TFolderSelectForm::exitActionExecute() {
    done(QDialog::Rejected);
}

// ---------------------------------------------------------------------------

void showInfo(const QString& message, QWidget* owner) {
    TYesNoForm form(owner);
    form.msg->setText(message);
    // The No button is hidden, but Esc and N still fire NoAction; the result is never read, so
    // every way out just closes. Yes moves to x 220, which puts its centre at 280.
    form.NoButton->hide();
    form.YesButton->setText(QStringLiteral("確定"));
    form.YesButton->move(220, form.YesButton->y());
    form.YesButton->setFocus();
    execModal(form);
}

bool askYesNo(const QString& question, QWidget* owner, bool yesFirst) {
    TYesNoForm form(owner);
    form.msg->setText(question);
    // A short question is one line: it sits in the middle of the message box.
    if (big5Length(question) < 50)
        form.msg->move(form.msg->x(), 40);
    // Without yesFirst the focus is on No, so Enter, which presses the focused button, answers No.
    if (yesFirst) {
        QWidget::setTabOrder(form.YesButton, form.NoButton);
        form.YesButton->setFocus();
    } else {
        form.NoButton->setFocus();
    }
    // Only Accepted counts: both No (modalResultNo) and the close box (Rejected) give false.
    return execModal(form) == QDialog::Accepted;
}

bool confirmWarning(const QString& message, QWidget* owner, bool showYes) {
    TWarningForm form(owner);
    form.msg->setText(message);
    // This is set before exec, so TWarningForm::showEvent sees the final visibility when it places
    // the lone button.
    form.YesButton->setVisible(showYes);
    return execModal(form) == QDialog::Accepted;
}

bool inputString(const QString& prompt, QString& text, QWidget* owner, bool allowEmpty) {
    TInputForm form(owner);
    form.msg->setText(prompt);
    // The edit starts with the caller's text; on Cancel that text is left unchanged.
    form.inputText->setText(text);
    form.allowEmpty = allowEmpty;
    if (execModal(form) != QDialog::Accepted)
        return false;
    text = form.inputText->text();
    return true;
}

bool inputPassword(const QString& prompt, QString& text, QWidget* owner) {
    TInputForm form(owner);
    form.msg->setText(prompt);
    // The edit is never filled from `text`, and allowEmpty stays false, so a blank password cannot
    // be confirmed.
    form.inputText->setEchoMode(QLineEdit::Password);
    if (execModal(form) != QDialog::Accepted)
        return false;
    text = form.inputText->text();
    return true;
}
