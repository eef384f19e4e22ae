// The backup and restore window on a real data file: its settings with their
// defaults and close checks, the backup by hand, the next-volume question,
// the restore that ends the program, the folder buttons and help, and F5 in
// the main window.
#include "backupfixture.h"

#include "app/mainform.h"
#include "gui/dialogs.h"
#include "maintenance/backupform.h"
#include "maintenance/backupschedule.h"
#include "support/modalscript.h"
#include "support/testseams.h"

#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

// Queues an expectation that the next modal TYesNoForm shows exactly this text, then closes it
// with F4; any other text fails the comparison inside the handler, so a wrong report fails the
// test where it appears.
void expectInfo(ModalScript& script, const QString& message) {
    script.expect<TYesNoForm>([message](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), message);
        pressKey(f, Qt::Key_F4);
    });
}

// Every file under the folder with its bytes; a link as the path it names.
QMap<QString, QByteArray> filesUnder(const QString& folder) {
    // Keyed by full path, so the before and after snapshots compare file by file and also catch
    // files that were added or removed.
    QMap<QString, QByteArray> files;
    // Hidden and System widen the walk so dot files and links, including links whose target is
    // gone, are listed as well as ordinary files.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // A link is recorded as its target instead of being read through, so the snapshot shows
        // where it points and does not repeat the data file's bytes under a second path.
        files[info.filePath()] = info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : readBytes(info.filePath());
    }
    return files;
}

// Answers the program's real file dialog as a person would: types the name
// and presses Enter. A box the dialog shows instead of closing is recorded
// and closed, and the dialog cancelled, so that the test fails instead of
// waiting for a person.
class FileDialogAnswer : public QObject {
public:
    // The first poll runs 20 ms later, after the caller has gone on to open the dialog and is
    // waiting inside its modal event loop.
    explicit FileDialogAnswer(QString name) : name_(std::move(name)) {
        QTimer::singleShot(20, this, &FileDialogAnswer::poll);
    }
    // Set once the name has been typed and Return sent; stays false if no file dialog ever
    // appeared.
    bool answered = false;
    // Texts of message boxes the dialog showed in place of closing, in the order they came.
    QStringList refusals;

private:
    void poll() {
        // Only Qt's own dialog has a child line edit under this object name; a native dialog or
        // another modal window yields null and keeps the polling going.
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* edit = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit) {
            // At most 500 tries 20 ms apart, about ten seconds; after that polling stops silently
            // and the caller sees answered still false.
            if (++tries_ < 500)
                QTimer::singleShot(20, this, &FileDialogAnswer::poll);
            return;
        }
        edit->setText(name_);
        // Runs only while the dialog is still there.
        QTimer::singleShot(200, dialog, [this, dialog] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                refusals << box->text();
                box->done(QMessageBox::Ok);
            }
            dialog->reject();
        });
        // Set before the key press, because accepting the dialog can hand control back to the code
        // under test before this method returns.
        answered = true;
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QString name_;
    int tries_ = 0;
};

// Returns unzip's exit code: -tqq tests every entry quietly and gives 0 only for a whole, readable
// archive; QProcess::execute gives -2 when unzip cannot be started and -1 when it crashes.
int unzipTest(const QString& archive) {
    return QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), archive});
}

} // namespace

class TestBackupForm : public QObject {
    Q_OBJECT

private slots:
    // The kept count the new settings get depends on the start folder's name: a lower-case "db"
    // ending gives 3, while "DB" in capitals is expected to give 7 like any other name.
    void newSettings_data() {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<int>("kept");
        QTest::newRow("ordinary folder") << "Quote" << 7;
        QTest::newRow("folder ending in db") << "Quotedb" << 3;
        QTest::newRow("DB in capitals") << "QuoteDB" << 7;
    }
    void newSettings() {
        QFETCH(QString, folderName);
        QFETCH(int, kept);
        BackupFolder folder(0, folderName);
        // Every settings row is removed and committed, so the window finds no record and has to
        // create one with its defaults.
        dbCursor<BackupRecord> cursor(dbCursorForUpdate);
        cursor.select();
        cursor.removeAllSelected();
        mainDatabase.commit();
        // With the clock fixed, the default date is that day at midnight, 2024-03-15 00:00, as
        // checked below.
        ScopedClock clock(QDateTime(QDate(2024, 3, 15), QTime(10, 30)));

        // Constructing the window alone writes the defaults; the checks that follow read the
        // record back from the database, and no open transaction means the write was committed.
        TBackupForm form;
        QVERIFY(!mainDatabase.inTransaction());
        const BackupRecord r = storedSettings();
        QCOMPARE(r.lastBackupDate, localTime(2024, 3, 15, 0, 0));
        QVERIFY(r.everyday && !r.everytime && !r.everyhour && !r.backupPath && !r.backupPath2 && !r.isEveryTime);
        QCOMPARE(int(r.hour), 1);
        QCOMPARE(int(r.totalBackup), kept);
        QCOMPARE(int(r.lastBackup), 0);
        QVERIFY(r.path.isEmpty() && r.path2.isEmpty());

        QVERIFY(form.everyday->isChecked() && !form.everytime->isChecked());
        QCOMPARE(form.totalBackup->value(), kept);
        QCOMPARE(form.remainEdit->text(), QString::number(kept));
        QCOMPARE(form.backupTime->text(), QStringLiteral("00:00"));
        QCOMPARE(form.hour->text(), QStringLiteral("1"));
        // The list of files to archive holds only the data file's path.
        QCOMPARE(form.FileListBox1, QStringList{folder.dataFile()});
    }

    void windowLayout() {
        BackupFolder folder;
        TBackupForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("備份"));
        QCOMPARE(form.backup->text(), QStringLiteral("執行備份"));
        QCOMPARE(form.restore->text(), QStringLiteral("執行修復 (會取代現有資料庫)"));
        QCOMPARE(form.NoButton->text(), QStringLiteral("關閉 Esc"));
        QCOMPARE(form.helpButton->text(), QStringLiteral("說明 F1"));
        QCOMPARE(form.helpButton->focusPolicy(), Qt::NoFocus);
        QVERIFY(form.ProgressBar1->isHidden());
        QVERIFY(form.hourPanel->isHidden() && form.timePanel->isHidden());
        QVERIFY(form.remainEdit->isReadOnly());
        // Keep counts run from 1 to 127 and stop at the ends; 127 is also the largest value of a
        // signed 8-bit field.
        QCOMPARE(form.totalBackup->minimum(), 1);
        QCOMPARE(form.totalBackup->maximum(), 127);
        QVERIFY(!form.totalBackup->wrapping());
        QWidget* expected[] = {form.NoButton,   form.backup,      form.restore,    form.everytime,
                               form.everyday,   form.totalBackup, form.backupPath, form.path,
                               form.pathButton, form.backupPath2, form.path2,      form.path2Button};
        // Walks the focus chain from the close button; each expected widget must be the next
        // focusable one reached, in this order.
        QWidget* w = form.NoButton;
        for (QWidget* next : expected) {
            // Labels, and the edit inside the up-down control, stand between.
            while (w != next && (w->focusPolicy() == Qt::NoFocus || w->parentWidget() == form.totalBackup))
                w = w->nextInFocusChain();
            QCOMPARE(w, next);
            w = w->nextInFocusChain();
        }
    }

    void timeOfDay_data() {
        QTest::addColumn<dbDateTime>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<dbDateTime>("expected");
        // Every row starts from this value with 20 seconds; rows whose text is refused expect it
        // back unchanged, seconds included.
        const dbDateTime day = localTime(2024, 3, 10, 8, 15, 20);
        QTest::newRow("hour and minute") << day << "07:30" << localTime(2024, 3, 10, 7, 30);
        // Minute 59 gets 59 seconds, so 23:59 gives 23:59:59 and not 23:59:00.
        QTest::newRow("minute 59 keeps 59 seconds") << day << "23:59" << localTime(2024, 3, 10, 23, 59, 59);
        // The text must have its colon at index 2, so "7:30" without a leading zero is refused.
        QTest::newRow("no colon in third place") << day << "7:30" << day;
        QTest::newRow("letters") << day << "ab:30" << day;
        QTest::newRow("no such hour") << day << "25:00" << day;
        // An unset value takes today's date from the fixed clock, 2024-03-15, with the typed time.
        QTest::newRow("unset becomes today") << dbDateTime() << "06:05" << localTime(2024, 3, 15, 6, 5);
    }
    void timeOfDay() {
        QFETCH(dbDateTime, value);
        QFETCH(QString, text);
        QFETCH(dbDateTime, expected);
        ScopedClock clock(QDateTime(QDate(2024, 3, 15), QTime(10, 30)));
        QCOMPARE(withTimeOfDay(value, text), expected);
        // The shown text drops the seconds: 08:15:20 shows as 08:15, and an unset value shows
        // 00:00.
        QCOMPARE(timeOfDayText(value.isValid() ? value : dbDateTime()), value.isValid() ? "08:15" : "00:00");
    }

    // The settings come from the record and go back to it when the window closes.
    void settingsSavedOnClose() {
        BackupFolder folder;
        const QString one = folder.outside(QStringLiteral("one"));
        const QString two = folder.outside(QStringLiteral("two"));
        QDir().mkpath(one);
        QDir().mkpath(two);
        BackupRecord r;
        r.lastBackupDate = localTime(2024, 3, 10, 8, 15);
        r.everytime = true;
        r.everyday = false;
        r.totalBackup = 12;
        r.lastBackup = 5;
        r.hour = 3;
        r.path = one;
        r.backupPath = true;
        r.isEveryTime = true;
        // A record unlike the defaults, so every field the window shows can be told apart from
        // what it would create.
        storeSettings(r);

        TBackupForm form;
        QVERIFY(form.everytime->isChecked() && !form.everyday->isChecked() && form.backupPath->isChecked());
        QCOMPARE(form.totalBackup->value(), 12);
        QCOMPARE(form.path->text(), one);
        QCOMPARE(form.hour->text(), QStringLiteral("3"));
        QCOMPARE(form.backupTime->text(), QStringLiteral("08:15"));

        form.totalBackup->setValue(20);
        form.everyday->setChecked(true);
        form.backupPath2->setChecked(true);
        // Padded with spaces on both sides; the saved path2 below is expected without them.
        form.path2->setText(QStringLiteral("  ") + two + QStringLiteral(" "));
        // Only the time of day is replaced on save: the record's date, 2024-03-10, stays, giving
        // 23:59:59 on that day.
        form.backupTime->setText(QStringLiteral("23:59"));
        form.show();
        // Escape closes the window, and closing is what writes the settings back.
        pressKey(form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QVERIFY(!mainDatabase.inTransaction());

        const BackupRecord saved = storedSettings();
        QCOMPARE(int(saved.totalBackup), 20);
        // everytime stays on beside the newly ticked everyday; both boxes are saved as they stand.
        QVERIFY(saved.everyday && saved.everytime && saved.backupPath2);
        QCOMPARE(saved.path2, two);
        QCOMPARE(saved.lastBackupDate, localTime(2024, 3, 10, 23, 59, 59));
        // Written only by the automatic backups.
        QCOMPARE(int(saved.lastBackup), 5);
        QVERIFY(saved.isEveryTime);
    }

    void closeChecks_data() {
        QTest::addColumn<bool>("use1");
        QTest::addColumn<QString>("path1");
        QTest::addColumn<bool>("use2");
        QTest::addColumn<QString>("path2");
        QTest::addColumn<bool>("everytime");
        QTest::addColumn<bool>("everyhour");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("message"); // empty: the window closes
        // A checked field gets the focus back so the person can correct it.
        QTest::addColumn<int>("focus");       // 1: path, 2: path2, 0: not checked
        // "@" stands for an existing folder, "@/" for the same with a slash.
        QTest::newRow("first folder missing") << true << "/no/such" << true << "/no/other" << false << true << "0"
                                              << "/no/such資料夾不存在." << 1;
        QTest::newRow("second folder missing") << true << "@" << true << "/no/other" << false << true << "200"
                                               << "/no/other資料夾不存在." << 2;
        // With the first box unticked its blank path is not looked at; the ticked blank second one
        // is reported with an empty path in front of the message, and path2 gets the focus.
        QTest::newRow("blank folder checked") << false << "" << true << "" << false << false << "1"
                                              << "資料夾不存在." << 2;
        QTest::newRow("same folders") << true << "@" << true << "@" << false << true << "200"
                                      << "兩個備份位置不能相同." << 0;
        // 128 is one past the largest hour count a signed 8-bit field holds.
        QTest::newRow("hour 128") << false << "" << false << "" << false << true << "128"
                                  << "每小時必須小過128." << 0;
        QTest::newRow("hourly without exit backup") << false << "" << false << "" << false << true << "0"
                                                    << "如選擇每小時, 必須選擇每次離開" << 0;
        // Hourly with exit backups on but zero hours is refused with its own message.
        QTest::newRow("hourly with no hours") << false << "" << false << "" << true << true << "0"
                                              << "每小時必須輸入-127." << 0;
        // The second folder, written with a trailing slash, is expected to pass the checks, and
        // the window closes.
        QTest::newRow("same folder written differently") << true << "@" << true << "@/" << false << false << "1"
                                                         << "" << 0;
        QTest::newRow("unchecked folders are not checked")
            << false << "/no/such" << false << "/no/such" << false << false << "1"
            << "" << 0;
    }
    void closeChecks() {
        QFETCH(bool, use1);
        QFETCH(QString, path1);
        QFETCH(bool, use2);
        QFETCH(QString, path2);
        QFETCH(bool, everytime);
        QFETCH(bool, everyhour);
        QFETCH(QString, hours);
        QFETCH(QString, message);
        QFETCH(int, focus);
        BackupFolder folder;
        // Replaces "@" with the temporary folder, which exists, so "@/" becomes that folder
        // followed by a slash.
        const auto real = [&](QString p) { return p.replace(QLatin1Char('@'), folder.temporaryFolder()); };
        TBackupForm form;
        form.backupPath->setChecked(use1);
        form.path->setText(real(path1));
        form.backupPath2->setChecked(use2);
        form.path2->setText(real(path2));
        form.everytime->setChecked(everytime);
        form.everyhour->setChecked(everyhour);
        form.hour->setText(hours);
        // 9 marks a save: a window that closes stores it, while one kept open leaves the default 7
        // in the record.
        form.totalBackup->setValue(9);
        form.show();
        {
            ModalScript script;
            if (!message.isEmpty())
                expectInfo(script, message);
            pressKey(form, Qt::Key_Escape);
        }
        QCOMPARE(form.isVisible(), !message.isEmpty());
        QCOMPARE(int(storedSettings().totalBackup), message.isEmpty() ? 9 : 7);
        if (focus)
            QCOMPARE(form.focusWidget(), focus == 1 ? form.path : form.path2);
        // Hidden so an open window from a refused close does not outlive the row.
        form.hide();
    }

    // Backup by hand: the dialog starts in the second folder when the first
    // is not in use, the default extension is added, an existing archive is
    // replaced only after Yes, and the result is reported.
    void backupByHand() {
        BackupFolder folder;
        const QString two = folder.outside(QStringLiteral("two"));
        QDir().mkpath(two);
        TBackupForm form;
        // The first path is filled but its box is unticked, so the save dialog must start in the
        // second folder.
        form.path->setText(folder.temporaryFolder());
        form.path2->setText(two);
        ScopedFileChooser chooser;
        const QString archive = two + QStringLiteral("/mine.zbf");

        // Answered without an extension; the archive is expected under the same name with .zbf
        // added.
        chooser->saveAnswers = {two + QStringLiteral("/mine")};
        {
            ModalScript script;
            expectInfo(script, QStringLiteral("備份完成."));
            form.backup->click();
        }
        QCOMPARE(chooser->calls.size(), 1);
        QCOMPARE(chooser->calls[0].kind, QStringLiteral("save"));
        QCOMPARE(chooser->calls[0].caption, QStringLiteral("請輸入備份檔案"));
        // The dialog is offered the start folder's name inside the second folder as its starting
        // file.
        QCOMPARE(chooser->calls[0].folderOrFile, two + QStringLiteral("/Quote"));
        QCOMPARE(chooser->calls[0].filter, QStringLiteral("備份檔案 (*.zbf)"));
        QCOMPARE(unzipTest(archive), 0);
        QVERIFY(!mainDatabase.inTransaction());
        QVERIFY(form.ProgressBar1->isHidden());

        // An existing file under the chosen name; No must leave these bytes, Yes must replace them
        // with a sound archive.
        writeBytes(archive, "older archive");
        for (const bool replace : {false, true}) {
            chooser->saveAnswers = {archive};
            ModalScript script;
            script.expect<TYesNoForm>([&](TYesNoForm& f) {
                QCOMPARE(f.msg->text(), archive + QStringLiteral("已存在, 取代它嗎?"));
                pressKey(f, replace ? Qt::Key_F4 : Qt::Key_Escape);
            });
            if (replace)
                expectInfo(script, QStringLiteral("備份完成."));
            form.backup->click();
            // Checks that every queued box was shown, including the replace question when No was
            // pressed and no report follows.
            script.verifyDone();
            QCOMPARE(readBytes(archive) == "older archive", !replace);
        }
        QCOMPARE(unzipTest(archive), 0);

        // Cancelled: nothing happens; a folder that does not exist: failure.
        form.backup->click();
        // A name in a folder that does not exist, so writing the archive fails and the failure
        // message is shown.
        chooser->saveAnswers = {folder.outside(QStringLiteral("missing/x.zbf"))};
        {
            ModalScript script;
            expectInfo(script, QStringLiteral("備份失敗."));
            form.backup->click();
        }
        QVERIFY(!mainDatabase.inTransaction());
    }

    // A backup never replaces a file the program needs, however its name is
    // written: the message, no replace question, every file as it was.
    void backupOverProgramFileRefused_data() {
        QTest::addColumn<QString>("target"); // in the temporary folder, which holds the start folder Quote
        QTest::addColumn<QString>("kind");   // "new", "existing", or a link to the data file
        // The data file itself, which exists already.
        QTest::newRow("data file") << "Quote/Quote.zel"
                                   << "";
        // The same data file reached through ".." and "." steps, which must still be recognised.
        QTest::newRow("data file by another path") << "Quote/../Quote/./Quote.zel"
                                                   << "";
        // "new": the journal does not exist yet, and the name is refused anyway.
        QTest::newRow("its journal") << "Quote/Quote.zel-journal"
                                     << "new";
        QTest::newRow("data file kept by a restore") << "Quote/Quote.zel.bak"
                                                     << "existing";
        QTest::newRow("another data file") << "Quote/Old.ZEL"
                                           << "existing";
        QTest::newRow("a server's connection file") << "Quote/Quote.zelconn"
                                                    << "existing";
        QTest::newRow("a printed picture") << "Quote/chop.png"
                                           << "existing";
        // A symbolic link with an archive's name that points at the data file.
        QTest::newRow("link to the data file") << "elsewhere.zbf"
                                               << "symbolic link";
        // A second hard link to the data file, with no name in common with it.
        QTest::newRow("second name of the data file") << "second.zbf"
                                                      << "hard link";
    }
    void backupOverProgramFileRefused() {
        QFETCH(QString, target);
        QFETCH(QString, kind);
        BackupFolder folder;
        const QString chosen = folder.outside(target);
        if (kind == QLatin1String("existing"))
            writeBytes(chosen, "needed");
        else if (kind == QLatin1String("symbolic link"))
            QVERIFY(QFile::link(folder.dataFile(), chosen));
        else if (kind == QLatin1String("hard link"))
            QCOMPARE(::link(QFile::encodeName(folder.dataFile()).constData(), QFile::encodeName(chosen).constData()),
                     0);
        TBackupForm form;
        // Taken after the window exists, so whatever its construction writes is already part of
        // the snapshot.
        const QMap<QString, QByteArray> before = filesUnder(folder.temporaryFolder());
        ScopedFileChooser chooser;
        chooser->saveAnswers = {chosen};
        {
            ModalScript script;
            expectInfo(script, chosen + QStringLiteral("是程式需要的檔案, 不能作為備份檔案."));
            form.backup->click();
        }
        // Byte for byte, with links by their targets: the refusal must leave every file under the
        // temporary folder as it was.
        QCOMPARE(filesUnder(folder.temporaryFolder()), before);
        QVERIFY(!mainDatabase.inTransaction());
        // Nor does the automatic backup's writer ever write there.
        {
            ModalScript script;
            expectInfo(script, QStringLiteral("備份失敗."));
            // The writer used by the automatic backups is called directly with the same name; it
            // must refuse too, report failure and return false.
            QVERIFY(!form.archiveDatabase(chosen));
        }
        QCOMPARE(filesUnder(folder.temporaryFolder()), before);
    }

    void nextVolumeQuestion() {
        BackupFolder folder;
        TBackupForm form;
        // Volume files are named by this base followed by the disk number.
        form.volumeBaseName = folder.file(QStringLiteral("Quote3."));
        // A small limit, so any change made by the question shows afterwards.
        form.BackupFile1.MaxSize = 5;
        for (const bool yes : {true, false}) {
            ModalScript script;
            script.expect<TYesNoForm>([&](TYesNoForm& f) {
                QCOMPARE(f.msg->text(), QStringLiteral("請輸入磁碟片#2"));
                QCOMPARE(f.NoButton->text(), QStringLiteral("取消"));
                QCOMPARE(f.YesButton->text(), QStringLiteral("確定"));
                pressKey(f, yes ? Qt::Key_F4 : Qt::Key_Escape);
            });
            // The answer is the result: F4 gives true and Escape false.
            QCOMPARE(form.BackupFile1.OnNeedDisk(2), yes);
        }
        // After both questions the limit is the one for volume 2's file, named by the base and the
        // number in three digits, 002.
        QCOMPARE(form.BackupFile1.MaxSize, volumeLimitFor(folder.file(QStringLiteral("Quote3.002"))));
    }

    void restoreRefused() {
        BackupFolder folder;
        TBackupForm form;
        form.backupPath->setChecked(true);
        // The first folder is in use but blank, so the open dialog starts in the start folder, as
        // checked below.
        form.path->setText(QStringLiteral("  "));
        form.path2->setText(folder.temporaryFolder());
        ScopedFileChooser chooser;
        // One answer per click: a missing archive first, then the data file, which exists.
        chooser->openAnswers = {folder.file(QStringLiteral("none.zbf")), folder.dataFile()};
        {
            ModalScript script;
            expectInfo(script, QStringLiteral("檔案不存在."));
            form.restore->click();
            // The second click reaches the warning before anything is replaced; Escape declines
            // it.
            script.expect<TWarningForm>([](TWarningForm& f) {
                QCOMPARE(f.msg->text(), QStringLiteral("修復會取代現有的資料庫, 確定嗎?"));
                QVERIFY(f.YesButton->isVisible());
                pressKey(f, Qt::Key_Escape);
            });
            form.restore->click();
        }
        // A blank first folder in use: the start folder.
        QCOMPARE(chooser->calls[0].kind, QStringLiteral("openAny"));
        QCOMPARE(chooser->calls[0].folderOrFile, folder.path() + QStringLiteral("/Quote"));
        QCOMPARE(chooser->calls[0].filter, QStringLiteral("備份檔案 (*.zbf)"));
        // Neither refusal ends the program or closes the database.
        QVERIFY(!form.programMustEnd());
        QVERIFY(mainDatabase.isOpen());
        // No answers are left, so the chooser gives nothing and the restore stops at once.
        form.restore->click(); // cancelled in the dialog
        QVERIFY(mainDatabase.isOpen());
    }

    // The real open dialog lets a missing file through to the program's own
    // message.
    void restoreMissingFileInTheRealDialog() {
        BackupFolder folder;
        TBackupForm form;
        // Shown so that the real dialog has a visible window to open over.
        form.show();
        const QString missing = folder.file(QStringLiteral("none.zbf"));
        // Created before the click, because the click does not return until the dialog has closed;
        // the answer's timer runs inside the dialog's own event loop.
        FileDialogAnswer answer(missing);
        {
            ModalScript script;
            expectInfo(script, QStringLiteral("檔案不存在."));
            form.restore->click();
        }
        QVERIFY(answer.answered);
        // A refusal would mean the dialog itself complained about the missing file instead of
        // passing the name on; the texts are printed on failure.
        QVERIFY2(answer.refusals.isEmpty(), qPrintable(answer.refusals.join(QLatin1Char('\n'))));
        QVERIFY(!form.programMustEnd());
        QVERIFY(mainDatabase.isOpen());
        form.hide();
    }

    void restoreEndsTheProgram_data() {
        QTest::addColumn<bool>("good");
        QTest::newRow("sound archive") << true;
        QTest::newRow("damaged archive") << false;
    }
    void restoreEndsTheProgram() {
        QFETCH(bool, good);
        BackupFolder folder;
        const QStringList before = dumpTables(folder.dataFile());
        const QString archive = folder.file(QStringLiteral("Quote0.zbf"));
        TBackupForm form;
        // The archive is made now, so it holds the tables as dumped just above, without either row
        // added below.
        QVERIFY(form.archiveDatabase(archive));
        if (!good)
            writeBytes(archive, readBytes(archive).left(300));
        insert(Unit{QStringLiteral("後加"), 2});
        mainDatabase.commit();
        // Pending work is committed before the data file is closed.
        insert(Unit{QStringLiteral("未存"), 3});
        QVERIFY(mainDatabase.inTransaction());

        ScopedFileChooser chooser;
        chooser->openAnswers = {archive};
        form.show();
        {
            ModalScript script;
            script.expectKey<TWarningForm>(Qt::Key_F4);
            expectInfo(script, good ? QStringLiteral("修復完成. 請重新執行程式.")
                                    : QStringLiteral("修復失敗. 請重新執行程式."));
            form.restore->click();
        }
        // Either outcome ends the program: the window hides, the database is closed and the
        // progress bar is hidden again.
        QVERIFY(form.programMustEnd());
        QVERIFY(!form.isVisible());
        QVERIFY(!mainDatabase.isOpen());
        QVERIFY(form.ProgressBar1->isHidden());
        const QStringList after = dumpTables(folder.dataFile());
        if (good) {
            // A sound archive brings the tables back to their archived state, so both rows added
            // after it are gone.
            QCOMPARE(after, before);
        } else {
            QVERIFY(
                !after.filter(QRegularExpression(QStringLiteral("^Unit\\|33\\|e69caae5ad98\\|33(\\||$)"))).isEmpty());
            QVERIFY(!QFile::exists(folder.dataFile() + QStringLiteral(".bak")));
        }
    }

    void folderButtons() {
        BackupFolder folder;
        TBackupForm form;
        // A value that must survive the cancelled folder choice.
        form.path2->setText(QStringLiteral("kept"));
        ModalScript script;
        script.expect<TFolderSelectForm>([&](TFolderSelectForm& f) {
            f.setFolder(folder.temporaryFolder());
            // F4 accepts the folder set in the chooser, which then fills the first path.
            pressKey(f, Qt::Key_F4);
        });
        form.pathButton->click();
        QCOMPARE(form.path->text(), folder.temporaryFolder());
        // Escape cancels, so path2 keeps "kept".
        script.expectKey<TFolderSelectForm>(Qt::Key_Escape);
        form.path2Button->click();
        QCOMPARE(form.path2->text(), QStringLiteral("kept"));
    }

    void help() {
        BackupFolder folder;
        // The window's own help page and the server help page are both created, so F1 can open
        // each.
        QDir().mkpath(folder.file(QStringLiteral("help")));
        QDir().mkpath(folder.file(QStringLiteral("server_help")));
        writeBytes(folder.file(QStringLiteral("help/BackupForm.htm")), "<html></html>");
        writeBytes(folder.file(QStringLiteral("server_help/backup.htm")), "<html></html>");
        ScopedShell shell;
        TBackupForm form;
        form.show();
        pressKey(form, Qt::Key_F1);
        // F1 opens the window's page first, then the server page, through the shell.
        QCOMPARE(shell->opened, (QStringList{folder.file(QStringLiteral("help/BackupForm.htm")),
                                             folder.file(QStringLiteral("server_help/backup.htm"))}));
        // Without a browser the first page that fails is said once.
        shell->result = false;
        shell->opened.clear();
        ModalScript script;
        expectInfo(script, QStringLiteral("找不到可開啟說明頁的瀏覽器."));
        pressKey(form, Qt::Key_F1);
        QVERIFY(script.verifyDone());
        QCOMPARE(shell->opened.size(), 1);
        form.hide();
    }

    // F5 opens the window; after a restore the main window closes without
    // the exit question and the program ends with code 0.
    void mainWindowF5() {
        BackupFolder folder;
        const QString archive = folder.file(QStringLiteral("Quote0.zbf"));
        {
            TBackupForm form;
            // Made in its own scope so the window is gone before the database is closed for the
            // main window.
            QVERIFY(form.archiveDatabase(archive));
        }
        // Closed because the main window's start-up opens the database itself from the start
        // folder.
        mainDatabase.close();
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        ScopedShell shell;
        ScopedFileChooser chooser;
        chooser->openAnswers = {archive};
        TMainForm main;
        QVERIFY(main.startUp());
        main.show();
        {
            ModalScript script;
            // The first F5 only opens the window, which Escape closes; the main window stays up.
            script.expectKey<TBackupForm>(Qt::Key_Escape);
            pressKey(main, Qt::Key_F5);
            QVERIFY(main.isVisible());
            // The second F5 restores; no exit question is queued, so the main window must close
            // without asking.
            script.expect<TBackupForm>([](TBackupForm& f) { f.restore->click(); });
            script.expectKey<TWarningForm>(Qt::Key_F4);
            expectInfo(script, QStringLiteral("修復完成. 請重新執行程式."));
            pressKey(main, Qt::Key_F5);
        }
        QVERIFY(!main.isVisible());
        QCOMPARE(main.exitCode(), 0);
        QVERIFY(!mainDatabase.isOpen());
        // The start folder is put back so later tests run from where they began.
        QDir::setCurrent(previous);
    }
};

QTEST_MAIN(TestBackupForm)
#include "tst_backupform.moc"
