// The automatic backups at start and exit on real databases, run by the
// service without any window: the daily test by calendar day, the shared
// counter and its rotation, the folders with the start folder as fallback;
// and the main window's two calls with its busy window. The same on a data
// file and on a server's database (ZQ_TEST_BACKEND=postgres), whose archives
// hold its dump.
#include "backupfixture.h"

#include "app/mainform.h"
#include "gui/dialogs.h"
#include "maintenance/archivecontents.h"
#include "maintenance/automaticbackup.h"
#include "maintenance/backupbusywindow.h"
#include "support/modalscript.h"
#include "support/testseams.h"

#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

QStringList archivesIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.zbf")}, QDir::Files, QDir::Name);
}

// The counter as committed to the database, read by a connection of its own.
int committedCounter(const TestDataFile& data) {
    if (TestDataFile::onServer())
        return TestDataFile::serverQuery(data.serverConnection().database,
                                         QStringLiteral("select lastBackup from BackupRecord"))
            .toInt();
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    int n = -1;
    if (sqlite3_open_v2(QFile::encodeName(data.dataFile()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db, "select lastBackup from BackupRecord", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

// A whole zip archive of the database of the backend in use.
bool validArchive(const QString& path) {
    const ArchiveKind kind = TestDataFile::onServer() ? ArchiveKind::ServerDatabase : ArchiveKind::DataFile;
    return QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), path}) == 0 &&
           archiveKindOf(path) == kind;
}

const QDateTime today(QDate(2024, 3, 15), QTime(10, 30));

// Settings for the daily backup: last done yesterday at the 07:30 backup time.
BackupRecord dailySettings(int lastBackup, int total) {
    BackupRecord r;
    r.lastBackupDate = localTime(2024, 3, 14, 7, 30);
    r.everyday = true;
    r.lastBackup = std::int8_t(lastBackup);
    r.totalBackup = std::int8_t(total);
    r.hour = 1;
    return r;
}

// Runs a main window in the start folder: its start-up, then its close. On
// the server the start folder gets the connection file that names the
// test's database.
class MainWindowRun {
public:
    explicit MainWindowRun(const TestDataFile& data) : previous_(QDir::currentPath()) {
        mainDatabase.close();
        if (TestDataFile::onServer())
            TestDataFile::writeConnectionFile(data.filePath(data.name() + QStringLiteral(".zelconn")),
                                              data.serverConnection());
        QDir::setCurrent(data.path());
    }
    ~MainWindowRun() { QDir::setCurrent(previous_); }

private:
    QString previous_;
};

} // namespace

class TestAutoBackup : public QObject {
    Q_OBJECT

private slots:
    // The first start of a day writes D + n + ".zbf" into the start folder,
    // moves the counter round and dates the record today, keeping its
    // backup time; a second start that day writes nothing; a clock set back
    // a day backs up again.
    void dailyBackupAtStart() {
        BackupFolder folder;
        storeSettings(dailySettings(6, 7));
        ScopedClock clock(today);
        ScopedShell shell;
        {
            MainWindowRun run(folder);
            TMainForm main;
            QVERIFY(main.startUp());
            QCOMPARE(archivesIn(folder.path()), QStringList{"Quote6.zbf"});
            QVERIFY(validArchive(folder.file(QStringLiteral("Quote6.zbf"))));
            QVERIFY(!mainDatabase.inTransaction());
        }
        BackupRecord r = storedSettings();
        QCOMPARE(int(r.lastBackup), 0);
        QCOMPARE(r.lastBackupDate, localTime(2024, 3, 15, 7, 30));
        QVERIFY(!r.isEveryTime);

        QFile::remove(folder.file(QStringLiteral("Quote6.zbf")));
        clock->current = today.addSecs(6 * 3600);
        AutomaticBackup().runStart();
        QCOMPARE(archivesIn(folder.path()), QStringList());
        QCOMPARE(storedSettings().lastBackupDate, r.lastBackupDate);
        QCOMPARE(int(storedSettings().lastBackup), 0);

        clock->current = today.addDays(-1);
        AutomaticBackup().runStart();
        QCOMPARE(archivesIn(folder.path()), QStringList{"Quote0.zbf"});
        QCOMPARE(int(storedSettings().lastBackup), 1);
        QCOMPARE(storedSettings().lastBackupDate, localTime(2024, 3, 14, 7, 30));
    }

    void noDailyBackupWhenOff() {
        BackupFolder folder;
        BackupRecord r = dailySettings(2, 7);
        r.everyday = false;
        r.everytime = false;
        storeSettings(r);
        ScopedClock clock(today);
        AutomaticBackup().runStart();
        AutomaticBackup().runExit();
        QCOMPARE(archivesIn(folder.path()), QStringList());
        QCOMPARE(int(storedSettings().lastBackup), 2);
        QCOMPARE(storedSettings().lastBackupDate, r.lastBackupDate);
    }

    // A new data file gets its settings dated today: no archive at its first start.
    void firstStartOfNewDatabase() {
        TestDataFile fresh(QStringLiteral("Quote"), TestDataFile::Folder::Named, TestDataFile::Open::Later);
        ScopedClock clock(today);
        ScopedShell shell;
        MainWindowRun run(fresh);
        TMainForm main;
        QVERIFY(main.startUp());
        QCOMPARE(archivesIn(fresh.path()), QStringList());
        QCOMPARE(storedSettings().lastBackupDate, localTime(2024, 3, 15, 0, 0));
        QVERIFY(storedSettings().everyday);
        mainDatabase.close();
    }

    // Closing the main window backs up into both folders under one number,
    // with the busy panel and the window showing while it works.
    void exitBackupIntoTwoFolders() {
        BackupFolder folder;
        const QString one = folder.outside(QStringLiteral("one"));
        const QString two = folder.outside(QStringLiteral("two"));
        QDir().mkpath(one);
        QDir().mkpath(two);
        BackupRecord r = dailySettings(2, 7);
        r.lastBackupDate = localTime(2024, 3, 15, 0, 0);
        r.everytime = true;
        r.backupPath = true;
        r.path = one;
        r.backupPath2 = true;
        r.path2 = two + QStringLiteral(" ");
        storeSettings(r);
        ScopedClock clock(today);
        ScopedShell shell;
        MainWindowRun run(folder);
        TMainForm main;
        QVERIFY(main.startUp());
        main.show();
        {
            ModalScript script;
            script.expectKey<TYesNoForm>(Qt::Key_F4); // 關閉系統?
            main.close();
        }
        QVERIFY(!main.isVisible());
        QVERIFY(!mainDatabase.inTransaction());
        QCOMPARE(main.exitCode(), 0);
        QCOMPARE(archivesIn(one), QStringList{"Quote2T.zbf"});
        QCOMPARE(archivesIn(two), QStringList{"Quote2T.zbf"});
        QCOMPARE(archivesIn(folder.path()), QStringList());
        QVERIFY(validArchive(one + QStringLiteral("/Quote2T.zbf")));
        QVERIFY(validArchive(two + QStringLiteral("/Quote2T.zbf")));
        QCOMPARE(int(storedSettings().lastBackup), 3);
        QVERIFY(storedSettings().isEveryTime);
        mainDatabase.close();
    }

    // While the archive is written the caller hears of it (busy first, then
    // the progress from 0 to 100 on its own thread from within its event
    // loop, so that a window showing it can paint), and the moved counter
    // is already committed.
    void progressWhileWorking() {
        BackupFolder folder(200000);
        BackupRecord r = dailySettings(0, 7);
        r.everytime = true;
        storeSettings(r);
        AutomaticBackup backup;
        QStringList events;
        bool inEventLoop = true;
        bool onCallerThread = true;
        QList<int> percents;
        int counter = -1;
        backup.onBusy = [&] { events << QStringLiteral("busy"); };
        backup.onProgress = [&](int percent) {
            events << QStringLiteral("progress");
            inEventLoop = inEventLoop && QThread::currentThread()->loopLevel() > 0;
            onCallerThread = onCallerThread && QThread::currentThread() == thread();
            percents << percent;
            counter = committedCounter(folder);
        };
        backup.onMessage = [&](const QString& message) { events << message; };
        backup.runExit();
        QVERIFY(!percents.isEmpty());
        QCOMPARE(events.first(), QStringLiteral("busy"));
        QCOMPARE(events.filter(QStringLiteral("busy")).size(), 1);
        QVERIFY(!events.contains(QStringLiteral("備份失敗.")));
        QVERIFY(inEventLoop);
        QVERIFY(onCallerThread);
        QCOMPARE(percents.first(), 0);
        QCOMPARE(percents.last(), 100);
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        QCOMPARE(counter, 1);
        QVERIFY(validArchive(folder.file(QStringLiteral("Quote0T.zbf"))));

        // Nothing due: no busy call, no progress.
        events.clear();
        r = storedSettings();
        r.everytime = false;
        storeSettings(r);
        backup.runExit();
        QVERIFY(events.isEmpty());
    }

    // The main window's exit backup shows its busy window (the text and the
    // progress) while the main window itself is hidden, and frees it after.
    void busyWindowAtExit() {
        BackupFolder folder(200000);
        BackupRecord r = dailySettings(0, 7);
        r.lastBackupDate = localTime(2024, 3, 15, 0, 0);
        r.everytime = true;
        storeSettings(r);
        ScopedClock clock(today);
        ScopedShell shell;
        MainWindowRun run(folder);
        TMainForm main;
        QVERIFY(main.startUp());
        main.show();
        QVERIFY(main.findChildren<TBackupBusyWindow*>().isEmpty()); // nothing due at start
        QStringList seen;
        int highest = -1;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (TBackupBusyWindow* w : main.findChildren<TBackupBusyWindow*>()) {
                if (w->isVisible() && !main.isVisible() && w->windowTitle() == QStringLiteral("備份"))
                    seen << w->autoBackupPanel->text();
                highest = std::max(highest, w->ProgressBar1->value());
            }
        });
        watch.start();
        {
            ModalScript script;
            script.expectKey<TYesNoForm>(Qt::Key_F4); // 關閉系統?
            main.close();
        }
        watch.stop();
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.first(), QStringLiteral("資料庫備份中，請稍後.... "));
        QVERIFY(highest > 0);
        QVERIFY(main.findChildren<TBackupBusyWindow*>().isEmpty());
        QVERIFY(validArchive(folder.file(QStringLiteral("Quote0T.zbf"))));
        mainDatabase.close();
    }

    // Folders in use but missing or blank are skipped, and so are existing
    // folders whose box is unticked; with none left the start folder takes
    // the archive. A folder whose archive cannot be written is reported and
    // the other folder still gets its copy.
    void folders_data() {
        QTest::addColumn<bool>("use1");
        QTest::addColumn<QString>("path1");
        QTest::addColumn<bool>("use2");
        QTest::addColumn<QString>("path2");
        QTest::addColumn<QStringList>("written"); // folder names relative to the temporary folder
        QTest::addColumn<bool>("failure");
        QTest::newRow("both missing") << true << "gone" << true << "also gone" << QStringList{"Quote"} << false;
        QTest::newRow("blank and missing") << true << "  " << true << "gone" << QStringList{"Quote"} << false;
        QTest::newRow("one exists") << true << "gone" << true << "two" << QStringList{"two"} << false;
        QTest::newRow("both exist") << true << "one" << true << "two" << QStringList{"one", "two"} << false;
        QTest::newRow("first unticked") << false << "one" << true << "two" << QStringList{"two"} << false;
        QTest::newRow("second unticked") << true << "one" << false << "two" << QStringList{"one"} << false;
        QTest::newRow("both unticked") << false << "one" << false << "two" << QStringList{"Quote"} << false;
        QTest::newRow("first cannot be written") << true << "blocked" << true << "two" << QStringList{"two"} << true;
    }
    void folders() {
        QFETCH(bool, use1);
        QFETCH(QString, path1);
        QFETCH(bool, use2);
        QFETCH(QString, path2);
        QFETCH(QStringList, written);
        QFETCH(bool, failure);
        BackupFolder folder;
        QDir().mkpath(folder.outside(QStringLiteral("one")));
        QDir().mkpath(folder.outside(QStringLiteral("two")));
        // An existing folder in the archive's place: the archive cannot be written there.
        QDir().mkpath(folder.outside(QStringLiteral("blocked/Quote4T.zbf")));
        const auto at = [&](const QString& p) { return p.trimmed().isEmpty() ? p : folder.outside(p); };
        BackupRecord r = dailySettings(4, 7);
        r.everytime = true;
        r.backupPath = use1;
        r.path = at(path1);
        r.backupPath2 = use2;
        r.path2 = at(path2);
        storeSettings(r);
        AutomaticBackup backup;
        QStringList messages;
        backup.onMessage = [&](const QString& message) { messages << message; };
        backup.runExit();
        QCOMPARE(messages, failure ? QStringList{QStringLiteral("備份失敗.")} : QStringList());
        for (const QString& name : {QStringLiteral("Quote"), QStringLiteral("one"), QStringLiteral("two")})
            QCOMPARE(archivesIn(folder.outside(name)),
                     written.contains(name) ? QStringList{"Quote4T.zbf"} : QStringList());
        QCOMPARE(int(storedSettings().lastBackup), 5);
    }

    // A keep count lowered below the counter: the counter's number is used
    // once more, then the numbers wrap within the new count.
    void rotationAfterLoweringTheCount() {
        BackupFolder folder;
        BackupRecord r = dailySettings(5, 3);
        r.everytime = true;
        storeSettings(r);
        QStringList names;
        for (int run = 0; run < 4; ++run) {
            const QStringList before = archivesIn(folder.path());
            AutomaticBackup().runExit();
            for (const QString& name : archivesIn(folder.path()))
                if (!before.contains(name))
                    names << name;
        }
        QCOMPARE(names, (QStringList{"Quote5T.zbf", "Quote0T.zbf", "Quote1T.zbf", "Quote2T.zbf"}));
        QCOMPARE(int(storedSettings().lastBackup), 0);

        // The start backup draws from the same counter.
        ScopedClock clock(today);
        AutomaticBackup().runStart();
        QVERIFY(archivesIn(folder.path()).contains(QStringLiteral("Quote0.zbf")));
        QCOMPARE(int(storedSettings().lastBackup), 1);
    }
};

QTEST_MAIN(TestAutoBackup)
#include "tst_autobackup.moc"
