// The shared dialogs through which every window informs and asks the user:
// a centred message with large buttons whose captions name their keys, and
// the folder chooser of the backup window.
#pragma once

#include <QDialog>
#include <QString>

class QAction;
class QEvent;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTreeView;

// A dialog's result when it closed with "No" (as opposed to the close box,
// which gives QDialog::Rejected). OK is QDialog::Accepted.
constexpr int modalResultNo = 2;

// A fixed-size modal dialog centred on the screen.
class CentredDialog : public QDialog {
    Q_OBJECT
public:
    explicit CentredDialog(QWidget* owner, int width, int height);

protected:
    void showEvent(QShowEvent* event) override;
};

// "信息": a message with Yes (F4, Y) and No (Esc, N).
class TYesNoForm : public CentredDialog {
    Q_OBJECT
public:
    explicit TYesNoForm(QWidget* owner = nullptr);

    QLabel* msg;
    QPushButton* NoButton;
    QPushButton* YesButton;
    QAction* YesAction; // F4: close with OK
    QAction* NoAction;  // Esc: close with No
    QAction* Action1;   // Y: as YesAction
    QAction* Action2;   // N: as NoAction

private:
    void YesActionExecute();
    void NoActionExecute();
};

// "警告信息": a warning, confirmed with F4 or dismissed with Esc. The Yes
// button is hidden unless the caller shows it; F4 works either way.
class TWarningForm : public CentredDialog {
    Q_OBJECT
public:
    explicit TWarningForm(QWidget* owner = nullptr);

    QLabel* msg;
    QPushButton* YesButton;
    QPushButton* NoButton;
    QAction* YesAction; // F4: close with OK
    QAction* noAction;  // Esc: close with Cancel

protected:
    void showEvent(QShowEvent* event) override;

private:
    void YesActionExecute();
    void noActionExecute();
};

// "輸入字串": one line of text. OK needs a non-blank text unless allowEmpty.
class TInputForm : public CentredDialog {
    Q_OBJECT
public:
    explicit TInputForm(QWidget* owner = nullptr);

    QLabel* msg;
    QLineEdit* inputText;
    QPushButton* NoButton;
    QPushButton* YesButton;
    QAction* YesAction; // F4
    QAction* NoAction;  // Esc: close with Cancel
    bool allowEmpty = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void YesActionExecute();
    void NoActionExecute();
};

// "資料": chooses a folder in a tree of the whole file system, starting at the
// process's current folder. After OK the caller reads the text of `folder`.
class TFolderSelectForm : public CentredDialog {
    Q_OBJECT
public:
    explicit TFolderSelectForm(QWidget* owner = nullptr);

    // Selects the folder in the tree, opening the branches down to it.
    void setFolder(const QString& path);

    QTreeView* DirectoryListBox1;
    QLabel* folder; // full path of the folder selected in the tree
    QPushButton* saveButton;
    QPushButton* exitButton;
    QAction* saveAction; // F4: close with OK
    QAction* exitAction; // Esc: close with Cancel
    QAction* helpAction; // F1: no help page for this dialog

private:
    void saveActionExecute();
    void exitActionExecute();
    void currentFolderChanged();

    QFileSystemModel* model_;
};

// A message with one "確定" button; any way of closing ends it.
void showInfo(const QString& message, QWidget* owner);
// True only when the user answers Yes (F4, Y, the Yes button). With yesFirst
// the Yes button has the focus, so Enter answers Yes.
bool askYesNo(const QString& question, QWidget* owner, bool yesFirst = false);
// True only when the warning is confirmed (F4, or the Yes button when shown).
bool confirmWarning(const QString& message, QWidget* owner, bool showYes);
// Asks for one line of text; on OK stores it untrimmed into text.
bool inputString(const QString& prompt, QString& text, QWidget* owner, bool allowEmpty = false);
// Asks for a password: the same dialog, its text shown as "*" and never
// offered; a blank password is not accepted.
bool inputPassword(const QString& prompt, QString& text, QWidget* owner);
