// "備份": the database maintenance window. Backs the database (a data file, or
// a server's) up into an archive and restores it by hand, and keeps the
// settings of the automatic backups (which run without a window, see
// automaticbackup.h).
#pragma once

#include "maintenance/backupfile.h"

#include <QDialog>
#include <QStringList>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QWidget;

// "請輸入磁碟片#n" with 取消 and 確定: whether the user has the next volume
// ready.
bool askForDisk(int disk, QWidget* owner);

// A server's database cannot be restored while other seats are connected to
// it: what the user is told then.
QString otherSeatsMessage();

class TBackupForm : public QDialog {
    Q_OBJECT
public:
    // Loads the settings, or creates them with their defaults, and commits.
    explicit TBackupForm(QWidget* owner = nullptr);

    QPushButton* NoButton;
    QPushButton* backup;
    QPushButton* restore;
    QProgressBar* ProgressBar1;
    QGroupBox* GroupBox4;
    QCheckBox* everytime;
    QCheckBox* everyday;
    QLineEdit* remainEdit;
    QSpinBox* totalBackup; // the up-down control beside remainEdit, 1 ... 127
    QCheckBox* backupPath;
    QLineEdit* path;
    QPushButton* pathButton;
    QCheckBox* backupPath2;
    QLineEdit* path2;
    QPushButton* path2Button;
    QWidget* hourPanel; // hidden
    QCheckBox* everyhour;
    QLineEdit* hour;
    QWidget* timePanel; // hidden
    QLineEdit* backupTime;
    QLabel* Label1;
    QPushButton* helpButton;

    QAction* helpAction;
    QAction* NoAction;

    TBackupFile BackupFile1;
    QString volumeBaseName;   // the archive being written, up to its name's first "."
    QStringList FileListBox1; // what every backup archives: the data file; on a server its dump instead

    // Writes one archive of the database at archivePath; shows "備份失敗."
    // when it cannot. True on success.
    bool archiveDatabase(const QString& archivePath);

    // After a restore, successful or not, the program has to end: the
    // database was closed. The window has closed itself without saving.
    bool programMustEnd() const { return programMustEnd_; }

    void backupClick();
    void restoreClick();
    void pathButtonClick();
    void path2ButtonClick();
    void helpActionExecute();
    void NoActionExecute();

public slots:
    // Esc and the close box: closes only when the settings pass their checks,
    // which are then saved.
    void reject() override;

private:
    void loadSettings();
    bool settingsValid();
    void saveSettings();
    bool needDisk(int disk);
    // Why the archive cannot be restored into the open database (empty when
    // it can): it holds the other kind of database, or other seats are at
    // work on the server's.
    QString restoreRefusal(const QString& archivePath);
    void chooseFolder(QLineEdit* target);

    bool programMustEnd_ = false;
};
