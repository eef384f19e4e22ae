// The backup settings through their store on a real data file: every field
// reads back as written, the defaults are stored only when there are no
// settings, a save changes the one record, and nothing is committed by the
// store.
#include "core/stores/backupsettingsstore.h"
#include "support/testdatafile.h"

#include <QTest>

#include <atomic>
#include <thread>

namespace {

QStringList fields(const BackupRecord& r) {
    return {QString::number(r.lastBackupDate.stamp),
            QString::number(r.everytime),
            QString::number(r.everyday),
            QString::number(r.lastBackup),
            QString::number(r.totalBackup),
            r.path,
            r.path2,
            QString::number(r.backupPath),
            QString::number(r.backupPath2),
            QString::number(r.everyhour),
            QString::number(r.hour),
            QString::number(r.isEveryTime)};
}

BackupRecord sample() {
    BackupRecord r;
    r.lastBackupDate = dbDateTime(1710469800);
    r.everytime = true;
    r.everyday = false;
    r.lastBackup = 126;
    r.totalBackup = 127;
    r.path = QStringLiteral("/mnt/備份 'a'");
    r.path2 = QStringLiteral("/mnt/\"b\"\n%_");
    r.backupPath = true;
    r.backupPath2 = false;
    r.everyhour = true;
    r.hour = -1;
    r.isEveryTime = true;
    return r;
}

} // namespace

class TestBackupSettingsStore : public QObject {
    Q_OBJECT

private slots:
    void init() {
        data_ = std::make_unique<TestDataFile>();
        QVERIFY(data_->isOpen());
    }
    void cleanup() { data_.reset(); }

    void defaultsOnlyWhenNone() {
        BackupSettingsStore store;
        QVERIFY(!store.load());
        BackupRecord defaults;
        defaults.everyday = true;
        defaults.totalBackup = 7;
        QCOMPARE(fields(store.loadOrInsert(defaults)), fields(defaults));
        QCOMPARE(fields(*store.load()), fields(defaults));
        // Stored settings win over other defaults.
        QCOMPARE(fields(store.loadOrInsert(sample())), fields(defaults));
        QCOMPARE(fields(*store.load()), fields(defaults));
    }

    void saveRoundTripAndUpdate() {
        BackupSettingsStore store;
        store.save(sample());
        QCOMPARE(fields(*store.load()), fields(sample()));
        BackupRecord changed = sample();
        changed.lastBackup = 0;
        changed.path.clear();
        changed.lastBackupDate = dbDateTime();
        store.save(changed); // the same record, not a second one
        QCOMPARE(fields(*store.load()), fields(changed));
        mainDatabase.commit();
        QVERIFY(data_->reopen());
        QCOMPARE(fields(*BackupSettingsStore().load()), fields(changed));
    }

    // The store leaves its writes pending: the caller commits or rolls back.
    void writesStayPending() {
        BackupSettingsStore store;
        store.save(sample());
        mainDatabase.commit();
        BackupRecord changed = sample();
        changed.totalBackup = 3;
        store.save(changed);
        QVERIFY(mainDatabase.inTransaction());
        mainDatabase.rollback();
        QCOMPARE(fields(*store.load()), fields(sample()));
        QCOMPARE(int(BackupSettingsStore().loadOrInsert(changed).totalBackup), 127);
    }

    // Two seats of a server starting at the same moment take turns at the
    // settings: the second waits for the first's commit and then finds what
    // it stored (here the first settings ever, and the next archive number),
    // instead of making the same day's backup or archive number again.
    void seatsTakeTurnsAtTheSettings() {
        if (!TestDataFile::onServer())
            QSKIP("one seat per data file");
        BackupSettingsStore first;
        BackupRecord claimed = first.loadForChange(sample());
        zelvoDatabase other;
        QVERIFY(other.openServer(QStringLiteral("t"), data_->serverConnection()));
        std::atomic<bool> done = false;
        BackupRecord seen;
        std::thread second([&] {
            BackupSettingsStore store(other);
            seen = store.loadForChange(BackupRecord{});
            other.commit();
            done = true;
        });
        QTest::qWait(300);
        const bool waited = !done;
        claimed.lastBackup = 5;
        first.save(claimed);
        mainDatabase.commit();
        second.join();
        other.close();
        QVERIFY(waited);
        QCOMPARE(int(seen.lastBackup), 5);
        QCOMPARE(fields(seen), fields(claimed));
    }

private:
    std::unique_ptr<TestDataFile> data_;
};

QTEST_MAIN(TestBackupSettingsStore)
#include "tst_backupsettingsstore.moc"
