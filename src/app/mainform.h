// The main window: the launcher, the start-up on first show and the exit.
#pragma once

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);

    QLabel* regName;
    QLabel* Label2;
    QPushButton* accCatButton;
    QPushButton* exitButton;
    QPushButton* addGeneralLedgerButton;
    QPushButton* helpButton;
    QPushButton* backupButton;
    QPushButton* BitBtn2;
    QPushButton* statisticsButton;

    QAction* helpAction;
    QAction* productAction;
    QAction* customerAction;
    QAction* quotationAction;
    QAction* systemAction;
    QAction* statisticsAction; // F6: 報價統計
    QAction* exitAction;

    // Runs the start-up in the current folder. False when the data file could
    // not be opened; the window then closes and the program ends with an error.
    bool startUp();
    bool startUpDone() const { return startUpDone_; }
    // The program's exit code: non-zero after a failed open.
    int exitCode() const { return exitCode_; }

    void helpActionExecute();
    void productActionExecute();
    void customerActionExecute();
    void quotationActionExecute();
    void systemActionExecute();
    void statisticsActionExecute();
    void exitActionExecute();
    // Lets the user put the business's own name in place of the sample name.
    void changeCompanyName();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(const QString& caption, Qt::Key key, void (TMainForm::*handler)());
    // Opens the data file, or tells why it cannot and sets the exit code;
    // a file that can only be read is said so once.
    bool openDataFile(const QString& base, const QString& file);
    // Opens the office's database on the server that <base>.zelconn names,
    // asking for the password when the server wants one; or tells why it
    // cannot and sets the exit code.
    bool openServerDatabase(const QString& base, const QString& connectionFile);
    // The automatic backup of the start or the exit, its busy window shown
    // while an archive is written.
    void runAutomaticBackup(bool atExit);
    static constexpr int companyNamePointSize = 22;
    void showCompanyName(const QString& name);
    bool shownOnce_ = false;
    bool startUpDone_ = false;
    int exitCode_ = 0;
};
