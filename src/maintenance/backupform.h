// "備份": the database maintenance window. Backs the data file up into an
// archive and restores it by hand, keeps the automatic backup settings, and
// runs the automatic backups at start and exit on a hidden instance.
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
    QLabel* autoBackupPanel; // covers the window during an automatic backup

    QAction* helpAction;
    QAction* NoAction;

    TBackupFile BackupFile1;
    QString volumeBaseName;   // the archive being written, up to its name's first "."
    QStringList FileListBox1; // what every backup archives: the data file

    // Writes one archive of the data file at archivePath; shows "備份失敗."
    // when it cannot. True on success.
    bool archiveDatabase(const QString& archivePath);
    // The daily backup at the first start of a day, when it is on.
    void runStartBackup();
    // The backup at every exit, when it is on.
    void runExitBackup();

    // After a restore, successful or not, the program has to end: the data
    // file was closed. The window has closed itself without saving.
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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadSettings();
    bool settingsValid();
    void saveSettings();
    bool needDisk(int disk);
    // Archives the data file through a consistent copy; false on any failure.
    bool writeArchive(const QString& archivePath);
    void chooseFolder(QLineEdit* target);
    // Shows the busy panel on the window, shown without modality.
    void showBusyPanel();
    // Writes the archive of that name into each folder in use (see below).
    void writeAutomaticArchives(const QString& name);
    // The folders in use that exist; the start folder when there is none.
    QStringList automaticFolders() const;

    bool programMustEnd_ = false;
};
