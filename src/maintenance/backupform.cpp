/*
 * The backup dialog: a manual backup to a chosen file, a restore that replaces the database, and
 * the automatic backup settings. The constructor builds the widgets, loads the BackupRecord into
 * them, and routes BackupFile1's progress to ProgressBar1 and its disk requests to needDisk.
 * backupClick and archiveDatabase set volumeBaseName and MaxSize before writeBackupArchive, which
 * needDisk relies on for later volumes. restoreClick closes the database and sets programMustEnd_,
 * after which reject closes at once. Otherwise reject checks the settings with settingsValid and
 * stores them with saveSettings before closing.
 */
#include "maintenance/backupform.h"

#include "core/db/schema.h"
#include "core/startfolder.h"
#include "core/startup.h"
#include "core/stores/backupsettingsstore.h"
#include "gui/dialogs.h"
#include "gui/formactions.h"
#include "gui/seams.h"
#include "maintenance/archivecontents.h"
#include "maintenance/automaticbackup.h"
#include "maintenance/backupschedule.h"
#include "maintenance/backuptarget.h"
#include "maintenance/restore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString backupFilter = QStringLiteral("備份檔案 (*.zbf)");

// The busy cursor for the length of a run.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { restore(); }
    // active_ lets the cursor be restored once only: a run restores it before its message, and the
    // destructor calls restore again.
    void restore() {
        if (active_)
            QApplication::restoreOverrideCursor();
        active_ = false;
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool active_ = true;
};

// A spin box whose number cannot be typed over, only stepped: the up-down
// control with its read-only edit.
class UpDown : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // lineEdit is protected in QSpinBox; this makes it reachable so the constructor can make it
    // read-only.
    QLineEdit* edit() const { return lineEdit(); }
};

} // namespace

QString otherSeatsMessage() {
    return QStringLiteral("其他使用者正在使用資料庫, 請他們先離開程式再修復.");
}

bool askForDisk(int disk, QWidget* owner) {
    TYesNoForm form(owner);
    // True only when the dialog is accepted; focus starts on the confirming button.
    form.msg->setText(QStringLiteral("請輸入磁碟片#") + QString::number(disk));
    form.NoButton->setText(QStringLiteral("取消"));
    form.YesButton->setText(QStringLiteral("確定"));
    form.YesButton->setFocus();
    return execModal(form) == QDialog::Accepted;
}

TBackupForm::TBackupForm(QWidget* owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("備份"));

    helpAction = addFormAction(this, QStringLiteral("說明 F1"), Qt::Key_F1);
    NoAction = addFormAction(this, QStringLiteral("關閉 Esc"), Qt::Key_Escape);
    connect(helpAction, &QAction::triggered, this, &TBackupForm::helpActionExecute);
    connect(NoAction, &QAction::triggered, this, &TBackupForm::NoActionExecute);

    NoButton = actionButton(NoAction, this);
    backup = new QPushButton(QStringLiteral("執行備份"), this);
    backup->setAutoDefault(false);
    backup->setMinimumHeight(56);
    QFont large = backup->font();
    large.setPointSize(large.pointSize() + 4);
    large.setBold(true);
    backup->setFont(large);
    restore = new QPushButton(QStringLiteral("執行修復 (會取代現有資料庫)"), this);
    restore->setAutoDefault(false);
    connect(backup, &QPushButton::clicked, this, &TBackupForm::backupClick);
    connect(restore, &QPushButton::clicked, this, &TBackupForm::restoreClick);

    GroupBox4 = new QGroupBox(QStringLiteral("自動備份"), this);
    everytime = new QCheckBox(QStringLiteral("每次離開"), GroupBox4);
    everyday = new QCheckBox(QStringLiteral("每日"), GroupBox4);
    auto* upDown = new UpDown(GroupBox4);
    totalBackup = upDown;
    // 1 to 127 fits the signed 8-bit field saveSettings stores it in; without wrapping, the value
    // stops at either end.
    totalBackup->setRange(1, 127);
    totalBackup->setWrapping(false);
    remainEdit = upDown->edit();
    remainEdit->setReadOnly(true);
    auto* remainLabel = new QLabel(QStringLiteral("保留數目:"), GroupBox4);
    remainLabel->setBuddy(totalBackup);
    backupPath = new QCheckBox(QStringLiteral("備份位置一:"), GroupBox4);
    path = new QLineEdit(GroupBox4);
    pathButton = new QPushButton(QStringLiteral("..."), GroupBox4);
    pathButton->setAutoDefault(false);
    backupPath2 = new QCheckBox(QStringLiteral("備份位置二:"), GroupBox4);
    path2 = new QLineEdit(GroupBox4);
    path2Button = new QPushButton(QStringLiteral("..."), GroupBox4);
    path2Button->setAutoDefault(false);
    connect(pathButton, &QPushButton::clicked, this, &TBackupForm::pathButtonClick);
    connect(path2Button, &QPushButton::clicked, this, &TBackupForm::path2ButtonClick);

    // Stored and checked, but not offered: no run acts on them.
    hourPanel = new QWidget(GroupBox4);
    everyhour = new QCheckBox(QStringLiteral("定時"), hourPanel);
    hour = new QLineEdit(hourPanel);
    auto* hourLayout = new QHBoxLayout(hourPanel);
    hourLayout->setContentsMargins(0, 0, 0, 0);
    hourLayout->addWidget(everyhour);
    hourLayout->addWidget(new QLabel(QStringLiteral("每小時:"), hourPanel));
    hourLayout->addWidget(hour);
    hourPanel->hide();
    timePanel = new QWidget(GroupBox4);
    backupTime = new QLineEdit(timePanel);
    auto* timeLayout = new QHBoxLayout(timePanel);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    timeLayout->addWidget(new QLabel(QStringLiteral("備份時間:"), timePanel));
    timeLayout->addWidget(backupTime);
    timePanel->hide();

    auto* group = new QGridLayout(GroupBox4);
    group->addWidget(everytime, 0, 0);
    group->addWidget(everyday, 0, 1);
    auto* remain = new QHBoxLayout;
    remain->addWidget(remainLabel);
    remain->addWidget(totalBackup);
    remain->addStretch();
    group->addLayout(remain, 0, 2, 1, 2);
    group->addWidget(backupPath, 1, 0);
    group->addWidget(path, 1, 1, 1, 2);
    group->addWidget(pathButton, 1, 3);
    group->addWidget(backupPath2, 2, 0);
    group->addWidget(path2, 2, 1, 1, 2);
    group->addWidget(path2Button, 2, 3);
    group->addWidget(hourPanel, 3, 0, 1, 4);
    group->addWidget(timePanel, 4, 0, 1, 4);
    group->setColumnStretch(1, 1);
    group->setColumnStretch(2, 1);

    Label1 = new QLabel(QStringLiteral("如果選擇兩個備份位置, 自動備份會建立兩份備份檔在兩個位置. "
                                       "如果兩個都不選擇, 自動備份會在資料庫位置建立一份備份."),
                        this);
    Label1->setWordWrap(true);
    helpButton = actionButton(helpAction, this);
    helpButton->setFocusPolicy(Qt::NoFocus);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(helpButton);
    buttons->addStretch();
    buttons->addWidget(NoButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(backup);
    layout->addWidget(restore);
    layout->addWidget(GroupBox4);
    layout->addWidget(Label1);
    layout->addLayout(buttons);
    layout->addWidget(ProgressBar1);

    setTabOrder(NoButton, backup);
    setTabOrder(backup, restore);
    setTabOrder(restore, everytime);
    setTabOrder(everytime, everyday);
    setTabOrder(everyday, totalBackup);
    setTabOrder(totalBackup, backupPath);
    setTabOrder(backupPath, path);
    setTabOrder(path, pathButton);
    setTabOrder(pathButton, backupPath2);
    setTabOrder(backupPath2, path2);
    setTabOrder(path2, path2Button);

    // Sized to its content height, then centred on the primary screen.
    resize(560, sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Set once here; backupClick and archiveDatabase rely on needDisk to size each further volume.
    BackupFile1.OnNeedDisk = [this](int disk) { return needDisk(disk); };
    BackupFile1.OnProgress = [this](const QString&, int percent) {
        ProgressBar1->setValue(percent);
        if (ProgressBar1->isVisible())
            ProgressBar1->repaint();
    };

    loadSettings();
    mainDatabase.commit();
    // Taken once: the data file for a local database, an empty list for a server.
    FileListBox1 = archivedFiles();
    NoButton->setFocus();
}

void TBackupForm::loadSettings() {
    const BackupRecord r = BackupSettingsStore().loadOrInsert(defaultBackupSettings());
    everytime->setChecked(r.everytime);
    everyday->setChecked(r.everyday);
    everyhour->setChecked(r.everyhour);
    hour->setText(QString::number(r.hour));
    totalBackup->setValue(r.totalBackup);
    path->setText(r.path);
    path2->setText(r.path2);
    // Only the time of day of lastBackupDate is shown; saveSettings writes the edited text back
    // into the same date.
    backupTime->setText(timeOfDayText(r.lastBackupDate));
    backupPath->setChecked(r.backupPath);
    backupPath2->setChecked(r.backupPath2);
}

bool TBackupForm::archiveDatabase(const QString& archivePath) {
    // Unlike backupClick, the first volume gets largestVolume whatever the free space.
    BackupFile1.MaxSize = largestVolume;
    volumeBaseName = volumeBaseNameOf(archivePath);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    const bool ok = writeBackupArchive(BackupFile1, FileListBox1, archivePath);
    if (!ok)
        showInfo(QStringLiteral("備份失敗."), this);
    ProgressBar1->hide();
    return ok;
}

void TBackupForm::backupClick() {
    // The starting folder is location one when its box is ticked, otherwise location two, ticked
    // or not; blank text means the start folder.
    const QString folder = trimmedOfBlanks((backupPath->isChecked() ? path : path2)->text());
    const QString initialFolder = folder.isEmpty() ? startFolder() : folder;
    QString chosen = fileChooser().saveFileName(this, QStringLiteral("請輸入備份檔案"),
                                                pathInFolder(initialFolder, mainDatabase.databaseName), backupFilter);
    if (chosen.isEmpty())
        return;
    // Example: "/b/Quote" becomes "/b/Quote.zbf", while a name with any suffix keeps it.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".zbf");
    // Refused before the overwrite question, so the user is never asked to replace a file the
    // program needs.
    if (isProgramFile(chosen, startFolder(), dataFilePath())) {
        showInfo(chosen + QStringLiteral("是程式需要的檔案, 不能作為備份檔案."), this);
        return;
    }
    // The old archive is kept until the new one has replaced it.
    if (QFileInfo::exists(chosen) && !askYesNo(chosen + QStringLiteral("已存在, 取代它嗎?"), this))
        return;

    BusyCursor busy;
    // The first volume is sized to the free space of the chosen folder, so a full disk asks for
    // volume 2 rather than failing.
    BackupFile1.MaxSize = volumeLimitFor(chosen);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    // Set before writing, since needDisk builds the next volume's path from it.
    volumeBaseName = volumeBaseNameOf(chosen);
    const bool ok = writeBackupArchive(BackupFile1, FileListBox1, chosen);
    ProgressBar1->hide();
    // The cursor is restored before the message, so the message box is not shown under a busy
    // cursor.
    busy.restore();
    showInfo(ok ? QStringLiteral("備份完成.") : QStringLiteral("備份失敗."), this);
}

bool TBackupForm::needDisk(int disk) {
    if (!askForDisk(disk, this))
        return false;
    // The limit for volume n comes from the free space of its own folder and is set before the
    // writer starts that volume.
    BackupFile1.MaxSize = volumeLimitFor(volumePath(volumeBaseName, disk));
    return true;
}

void TBackupForm::restoreClick() {
    const QString folderText = trimmedOfBlanks((backupPath->isChecked() ? path : path2)->text());
    const QString folder = folderText.isEmpty() ? startFolder() : folderText;
    const QString chosen =
        fileChooser().openAnyFileName(this, QString(), pathInFolder(folder, mainDatabase.databaseName), backupFilter);
    if (chosen.isEmpty())
        return;
    // The dialog lets a missing file through, so that the user is told here.
    if (!QFileInfo::exists(chosen)) {
        showInfo(QStringLiteral("檔案不存在."), this);
        return;
    }
    // An archive of the other kind of database is refused, and a server's
    // database others are at work on is left alone, before anything closes.
    if (const QString refusal = restoreRefusal(chosen); !refusal.isEmpty()) {
        showInfo(refusal, this);
        return;
    }
    if (!confirmWarning(QStringLiteral("修復會取代現有的資料庫, 確定嗎?"), this, true))
        return;

    BusyCursor busy;
    // No limit; reading does not use MaxSize.
    BackupFile1.MaxSize = 0;
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    // Whatever is pending is committed before the database is closed.
    mainDatabase.beginSharedTransaction();
    QString message = QStringLiteral("修復失敗. 請重新執行程式.");
    if (mainDatabase.isServer()) {
        mainDatabase.commit();
        // The connection is copied before the database is closed, then passed on with the database
        // name.
        const dbServerConnection connection = mainDatabase.serverConnection();
        mainDatabase.close();
        switch (restoreServerArchive(BackupFile1, chosen, connection, mainDatabase.databaseName, startFolder())) {
        case ServerRestoreResult::Restored:
            message = QStringLiteral("修復完成. 請重新執行程式.");
            break;
        case ServerRestoreResult::InUse:
            // The failure message is kept and the other-users message is added on a new line.
            message += QLatin1Char('\n') + otherSeatsMessage();
            break;
        case ServerRestoreResult::Failed:
            break;
        }
    } else {
        const QString dataFile = dataFilePath();
        mainDatabase.close();
        // The last argument is the database name with dataFileSuffix appended.
        if (restoreDataFile(BackupFile1, chosen, dataFile, mainDatabase.databaseName + dataFileSuffix))
            message = QStringLiteral("修復完成. 請重新執行程式.");
    }
    ProgressBar1->hide();
    busy.restore();
    showInfo(message, this);
    // The database is closed: the program ends without saving anything more.
    programMustEnd_ = true;
    // QDialog::reject is called directly, so the settings are neither checked nor saved on a
    // closed database.
    QDialog::reject();
}

QString TBackupForm::restoreRefusal(const QString& archivePath) {
    // A server refuses a data-file archive, and any archive while other sessions are open; a local
    // database refuses a server archive. Any other case gets an empty string, which lets the
    // restore go ahead.
    const ArchiveKind kind = archiveKindOf(archivePath);
    if (mainDatabase.isServer()) {
        if (kind == ArchiveKind::DataFile)
            return QStringLiteral("這個備份檔案是單機資料檔的備份, 不能修復到伺服器資料庫.");
        if (mainDatabase.otherSessions() > 0)
            return otherSeatsMessage();
    } else if (kind == ArchiveKind::ServerDatabase) {
        return QStringLiteral("這個備份檔案是伺服器資料庫的備份, 不能修復到單機資料檔.");
    }
    return QString();
}

void TBackupForm::chooseFolder(QLineEdit* target) {
    TFolderSelectForm form(this);
    // The edit changes only when the folder dialog is accepted.
    if (execModal(form) == QDialog::Accepted)
        target->setText(form.folder->text());
}

void TBackupForm::pathButtonClick() {
    chooseFolder(path);
}
void TBackupForm::path2ButtonClick() {
    chooseFolder(path2);
}

void TBackupForm::helpActionExecute() {
    // The pages of help/ may come from the installed help folder.
    for (const QString& file :
         {helpPagePath(QStringLiteral("BackupForm.htm")), helpPagePath(QStringLiteral("install.htm")),
          pathInFolder(startFolder(), QStringLiteral("server_help/backup.htm"))}) {
        // Each existing page is opened in turn; the first that fails to open shows the no-browser
        // message and ends the loop. Empty paths are skipped.
        if (!file.isEmpty() && QFileInfo::exists(file) && !shell().open(file)) {
            showInfo(noBrowserMessage(), this);
            return;
        }
    }
}

void TBackupForm::NoActionExecute() {
    reject();
}

void TBackupForm::reject() {
    // After a restore the database is closed, so neither checking nor saving may run.
    if (programMustEnd_) {
        QDialog::reject();
        return;
    }
    // Invalid settings keep the dialog open; settingsValid has already shown the message.
    if (!settingsValid())
        return;
    saveSettings();
    QDialog::reject();
}

bool TBackupForm::settingsValid() {
    const auto folderMissing = [this](QCheckBox* use, QLineEdit* edit) {
        // A location is checked only when its box is ticked: its trimmed text must name an
        // existing folder, and on failure the edit gets the focus.
        if (!use->isChecked() || QFileInfo(trimmedOfBlanks(edit->text())).isDir())
            return false;
        showInfo(edit->text() + QStringLiteral("資料夾不存在."), this);
        edit->setFocus();
        return true;
    };
    if (folderMissing(backupPath, path) || folderMissing(backupPath2, path2))
        return false;
    const auto refuse = [this](const QString& message) {
        showInfo(message, this);
        return false;
    };
    if (backupPath->isChecked() && backupPath2->isChecked() &&
        trimmedOfBlanks(path->text()) == trimmedOfBlanks(path2->text()))
        return refuse(QStringLiteral("兩個備份位置不能相同."));
    if (totalBackup->value() >= 128)
        return refuse(QStringLiteral("保留數目必須小過128."));
    // Text that is not a number reads as 0.
    const int hours = hour->text().toInt();
    if (hours >= 128)
        return refuse(QStringLiteral("每小時必須小過128."));
    // The hourly backup may be ticked only together with the backup at every exit.
    if (everyhour->isChecked() && !everytime->isChecked())
        return refuse(QStringLiteral("如選擇每小時, 必須選擇每次離開"));
    if (everyhour->isChecked() && hours <= 0)
        return refuse(QStringLiteral("每小時必須輸入-127."));
    return true;
}

void TBackupForm::saveSettings() {
    BackupSettingsStore store;
    // Starts from the stored record, or a default one, so fields the form does not show, such as
    // lastBackup and isEveryTime, keep their values.
    BackupRecord r = store.load().value_or(BackupRecord());
    r.everytime = everytime->isChecked();
    r.everyday = everyday->isChecked();
    r.everyhour = everyhour->isChecked();
    r.totalBackup = static_cast<std::int8_t>(totalBackup->value());
    r.hour = static_cast<std::int8_t>(hour->text().toInt());
    r.path = trimmedOfBlanks(path->text());
    r.path2 = trimmedOfBlanks(path2->text());
    r.backupPath = backupPath->isChecked();
    r.backupPath2 = backupPath2->isChecked();
    r.lastBackupDate = withTimeOfDay(r.lastBackupDate, backupTime->text());
    store.save(r);
    // Committed at once rather than left pending.
    mainDatabase.commit();
}
