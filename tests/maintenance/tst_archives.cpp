// Backup archives on real files: writing, volumes, reading back, the restore
// that never leaves a damaged data file, and a full disk.
#include "backupfixture.h"

#include "gui/dialogs.h"
#include "maintenance/backupfile.h"
#include "maintenance/backupform.h"
#include "maintenance/restore.h"
#include "support/modalscript.h"
#include "support/testseams.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files in a folder, hidden ones included, sorted.
QStringList filesIn(const QString& folder) {
    // QDir::System is added to Hidden so that sockets, pipes and broken links would also be
    // listed; the listings are sorted by name and compared whole, so any leftover file of any kind
    // makes a test fail.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Lets the outside unzip program check every entry of the archive with "-t". It waits up to a
// minute and returns unzip's exit code, which is 0 when every entry tests good, or -1 when the
// process did not exit normally.
int unzipTest(const QString& archive) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
    p.waitForFinished(60000);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// "-Z1" prints only the entry names, one per line. trimmed() drops the final newline, so an
// archive with one entry compares equal to its bare name, such as "Quote.zel".
QString unzipList(const QString& archive) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Queues a check for the next TYesNoForm the code under test opens: its text must be exactly
// `message`, and the script answers it by pressing F4.
void expectInfo(ModalScript& script, const QString& message) {
    script.expect<TYesNoForm>([message](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), message);
        pressKey(f, Qt::Key_F4);
    });
}

// A tmpfs of the given size mounted for the guard's life (root only).
class SmallFileSystem {
public:
    // The mount point is made first. Only an exit code of 0 from mount counts as mounted, so after
    // a failed mount the destructor runs no umount. A size of 128 becomes "size=128k".
    explicit SmallFileSystem(const QString& folder, int kilobytes) : folder_(folder) {
        QDir().mkpath(folder);
        mounted_ = QProcess::execute(QStringLiteral("mount"),
                                     {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                      QStringLiteral("size=%1k").arg(kilobytes), QStringLiteral("tmpfs"), folder}) == 0;
    }
    // Unmounting when the guard goes out of scope also throws away everything written there. This
    // happens even when a QVERIFY returns early from the test.
    ~SmallFileSystem() {
        if (mounted_)
            QProcess::execute(QStringLiteral("umount"), {folder_});
    }
    bool mounted() const { return mounted_; }

private:
    QString folder_;
    bool mounted_ = false;
};

} // namespace

class TestArchives : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs an archive with its second volume. The file name is cut at its first dot,
    // while dots in folder names stay, and a name without a dot just gets ".002" appended.
    void volumeNames_data() {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("second");
        QTest::newRow("plain") << "/backup/Quote3.zbf"
                               << "/backup/Quote3.002";
        QTest::newRow("dot in a folder name") << "/home/a.b/Quote3.zbf"
                                              << "/home/a.b/Quote3.002";
        QTest::newRow("two dots in the name") << "/x/Quote.v2.zbf"
                                              << "/x/Quote.002";
        QTest::newRow("no dot") << "/x/Quote"
                                << "/x/Quote.002";
    }
    void volumeNames() {
        QFETCH(QString, archive);
        QFETCH(QString, second);
        // Checks both volume 2 and volume 13. Chopping "002" off the expected second volume and
        // adding "013" shows that the number is always padded to three digits.
        QCOMPARE(volumePath(volumeBaseNameOf(archive), 2), second);
        QCOMPARE(volumePath(volumeBaseNameOf(archive), 13), second.chopped(3) + QStringLiteral("013"));
    }

    // The window's archive holds the data file under its name, opens in any
    // unzip program, and restores every table as it was when it was written.
    void archiveRoundTripsEveryTable() {
        BackupFolder folder;
        // This dump of the committed file is what the restore must bring back, row for row.
        const QStringList before = dumpTables(folder.dataFile());
        // Exactly one Quotation row shows that the fixture filled the tables before the backup.
        QCOMPARE(before.filter(QStringLiteral("Quotation|")).size(), 1);
        const QString archive = folder.file(QStringLiteral("Quote0.zbf"));
        {
            TBackupForm form;
            QVERIFY(form.archiveDatabase(archive));
            // Writing the archive must not leave a transaction open on the main database.
            QVERIFY(!mainDatabase.inTransaction());
        }
        QCOMPARE(unzipTest(archive), 0);
        QCOMPARE(unzipList(archive), QStringLiteral("Quote.zel"));

        // Changes after the backup are undone by the restore and kept in .bak.
        insert(Unit{QStringLiteral("後加"), 2});
        mainDatabase.commit();
        const QStringList changed = dumpTables(folder.dataFile());
        // The database is closed because the restore replaces the data file on disk.
        mainDatabase.close();

        TBackupFile reader;
        // After this, the file holds the archive's tables and the file as it was before is kept
        // with ".bak" added.
        QVERIFY(restoreDataFile(reader, archive, folder.dataFile(), QStringLiteral("Quote.zel")));
        QCOMPARE(dumpTables(folder.dataFile()), before);
        QCOMPARE(dumpTables(folder.dataFile() + QStringLiteral(".bak")), changed);
        QVERIFY(zelvoDatabase::isSoundDataFile(folder.dataFile()));
        // Exactly these three files are there, so the restore leaves no temporary file behind.
        QCOMPARE(filesIn(folder.path()), (QStringList{"Quote.zel", "Quote.zel.bak", "Quote0.zbf"}));
        // The restored file must open again through the program's own layer.
        QVERIFY(folder.reopen());
    }

    // The restored data file keeps the permissions the data file had.
    void restoreKeepsPermissions_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("shared with the group") << 0640;
        QTest::newRow("written by the group") << 0664;
        QTest::newRow("owner only") << 0600;
    }
    void restoreKeepsPermissions() {
        QFETCH(int, mode);
        BackupFolder folder;
        const QString archive = folder.file(QStringLiteral("Quote0.zbf"));
        {
            TBackupForm form;
            QVERIFY(form.archiveDatabase(archive));
        }
        mainDatabase.close();
        // The mode is set after the archive was written and the database closed, so only the data
        // file on disk carries it into the restore.
        QCOMPARE(::chmod(QFile::encodeName(folder.dataFile()).constData(), mode_t(mode)), 0);
        TBackupFile reader;
        QVERIFY(restoreDataFile(reader, archive, folder.dataFile(), QStringLiteral("Quote.zel")));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder.dataFile()).constData(), &st), 0);
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file type bits that st_mode also holds.
        QCOMPARE(int(st.st_mode & 07777), mode);
    }

    // An archive taken from another start folder holds another name; its
    // one data file is still what the restore brings back.
    void restoreTakesTheDataFileOfAnotherName() {
        BackupFolder folder;
        const QStringList before = dumpTables(folder.dataFile());
        mainDatabase.close();
        const QString archive = folder.file(QStringLiteral("other.zbf"));
        TBackupFile file;
        writeBytes(folder.file(QStringLiteral("readme.txt")), "not data");
        // A text entry comes ahead of the data file, which is stored as "Office.zel". The restore
        // must pass over the text and take the data file although its name differs from
        // "Quote.zel".
        QVERIFY(file.Backup({{folder.file(QStringLiteral("readme.txt")), QStringLiteral("readme.txt")},
                             {folder.dataFile(), QStringLiteral("Office.zel")}},
                            archive));
        // An empty data file stands for a new one that has nothing of its own to keep.
        writeBytes(folder.dataFile(), QByteArray()); // an empty, new data file
        QVERIFY(restoreDataFile(file, archive, folder.dataFile(), QStringLiteral("Quote.zel")));
        QCOMPARE(dumpTables(folder.dataFile()), before);
    }

    // An archive with several data files: the one named after the data file
    // is restored wherever it stands; without it, the first one.
    void restoreChoosesAmongDataFiles_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("restored");
        QTest::newRow("named first") << QStringList{"Quote.zel", "Other.zel", "Third.zel"} << "Quote.zel";
        QTest::newRow("named between") << QStringList{"Other.zel", "Quote.zel", "Third.zel"} << "Quote.zel";
        QTest::newRow("named last") << QStringList{"Other.zel", "Third.zel", "Quote.zel"} << "Quote.zel";
        // The earlier "quote.zel" differs only in case, yet "Quote.zel" is chosen, so the name has
        // to match exactly, case included.
        QTest::newRow("name in other letters") << QStringList{"quote.zel", "Quote.zel"} << "Quote.zel";
        QTest::newRow("none named") << QStringList{"Other.zel", "Third.zel"} << "Other.zel";
    }
    void restoreChoosesAmongDataFiles() {
        QFETCH(QStringList, entries);
        QFETCH(QString, restored);
        BackupFolder folder;
        mainDatabase.close();
        // Each entry a whole data file of its own, told apart by a unit named after it.
        QList<TBackupFile::Entry> files;
        QMap<QString, QStringList> tables;
        // Each entry's copy gets one extra Unit row named after the entry, written with SQLite
        // directly, so the dumps of the candidates differ and the test can see which one was
        // restored.
        for (const QString& name : entries) {
            const QString source = folder.outside(QStringLiteral("source-") + name);
            QVERIFY(QFile::copy(folder.dataFile(), source));
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(source).constData(), &db), SQLITE_OK);
            const QByteArray sql = "insert into Unit(name, position) values('" + name.toUtf8() + "', 9)";
            QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
            files.append({source, name});
            tables[name] = dumpTables(source);
        }
        const QString archive = folder.file(QStringLiteral("several.zbf"));
        TBackupFile file;
        QVERIFY(file.Backup(files, archive));
        QVERIFY(restoreDataFile(file, archive, folder.dataFile(), QStringLiteral("Quote.zel")));
        QCOMPARE(dumpTables(folder.dataFile()), tables[restored]);
    }

    // Volumes of at most MaxSize bytes, each asked for; read back in order.
    void volumes() {
        // 60000 bytes of random text keep the archive above 30000 bytes, because compression
        // cannot shrink them much.
        BackupFolder folder(60000);
        const QStringList before = dumpTables(folder.dataFile());
        mainDatabase.close();
        const QList<TBackupFile::Entry> entries{{folder.dataFile(), QStringLiteral("Quote.zel")}};

        TBackupFile single;
        QVERIFY(single.Backup(entries, folder.file(QStringLiteral("one.zbf"))));
        const qint64 size = QFileInfo(folder.file(QStringLiteral("one.zbf"))).size();
        QVERIFY2(size > 30000, "random text must not compress away");

        TBackupFile split;
        // One third of the single archive's size plus one byte means three volumes. For example,
        // 45000 gives 15001, so two full volumes hold 30002 bytes and the rest goes into a third.
        split.MaxSize = size / 3 + 1;
        QList<int> asked;
        QList<int> percents;
        // Called with the number of each volume after the first; returning true goes on writing.
        split.OnNeedDisk = [&](int disk) {
            asked << disk;
            return true;
        };
        split.OnProgress = [&](const QString&, int percent) { percents << percent; };
        const QString archive = folder.file(QStringLiteral("Quote3.zbf"));
        QVERIFY(split.Backup(entries, archive));
        QCOMPARE(asked, (QList<int>{2, 3}));
        QCOMPARE(filesIn(folder.path()).filter(QStringLiteral("Quote3")),
                 (QStringList{"Quote3.002", "Quote3.003", "Quote3.zbf"}));
        // The first and second volumes are filled to exactly MaxSize. The last one holds only what
        // is left.
        QCOMPARE(QFileInfo(archive).size(), split.MaxSize);
        QCOMPARE(QFileInfo(folder.file(QStringLiteral("Quote3.002"))).size(), split.MaxSize);
        // Progress never goes backwards and ends at 100.
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
        QCOMPARE(percents.last(), 100);

        const QString restored = folder.file(QStringLiteral("restored.zel"));
        TBackupFile reader;
        QVERIFY(restoreDataFile(reader, archive, restored, QStringLiteral("Quote.zel")));
        QCOMPARE(dumpTables(restored), before);

        // Without its last volume the archive is incomplete.
        QFile::rename(folder.file(QStringLiteral("Quote3.003")), folder.file(QStringLiteral("away")));
        writeBytes(restored, "untouched");
        // With the third volume renamed away, the restore fails, and the target keeps its bytes
        // "untouched".
        QVERIFY(!restoreDataFile(reader, archive, restored, QStringLiteral("Quote.zel")));
        QCOMPARE(readBytes(restored), QByteArray("untouched"));

        // Refusing a volume ends the run and leaves no part of the archive.
        TBackupFile refused;
        refused.MaxSize = size / 3 + 1;
        asked.clear();
        // Volume 2 is accepted and volume 3 refused. The run still asks for both, then fails, and
        // no Quote4 volume of any number stays on disk.
        refused.OnNeedDisk = [&](int disk) {
            asked << disk;
            return disk < 3;
        };
        QVERIFY(!refused.Backup(entries, folder.file(QStringLiteral("Quote4.zbf"))));
        QCOMPARE(asked, (QList<int>{2, 3}));
        QCOMPARE(filesIn(folder.path()).filter(QStringLiteral("Quote4")), QStringList());
    }

    void badArchiveLeavesDataFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("random bytes") << "random";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("no data file inside") << "noData";
        QTest::newRow("damaged data file inside") << "damaged";
    }
    void badArchiveLeavesDataFile() {
        QFETCH(QString, kind);
        BackupFolder folder(20000);
        const QString archive = folder.file(QStringLiteral("bad.zbf"));
        {
            TBackupForm form;
            QVERIFY(form.archiveDatabase(archive));
        }
        mainDatabase.close();
        const QByteArray good = readBytes(archive);
        const QByteArray data = readBytes(folder.dataFile());
        TBackupFile file;
        if (kind == QLatin1String("truncated")) {
            // Keeping two thirds of the bytes cuts off the end of the zip, where its central
            // directory stands.
            writeBytes(archive, good.left(good.size() * 2 / 3));
        } else if (kind == QLatin1String("random")) {
            QByteArray noise(good.size(), Qt::Uninitialized);
            for (char& c : noise)
                c = char(QRandomGenerator::global()->bounded(256));
            writeBytes(archive, noise);
        } else if (kind == QLatin1String("empty")) {
            writeBytes(archive, QByteArray());
        } else if (kind == QLatin1String("noData")) {
            writeBytes(folder.file(QStringLiteral("note.txt")), "hello");
            QVERIFY(file.Backup({{folder.file(QStringLiteral("note.txt")), QStringLiteral("note.txt")}}, archive));
            QFile::remove(folder.file(QStringLiteral("note.txt")));
        } else {
            // A data file cut short: its pages are not all there.
            writeBytes(folder.file(QStringLiteral("part")), data.left(data.size() / 2));
            QVERIFY(file.Backup({{folder.file(QStringLiteral("part")), QStringLiteral("Quote.zel")}}, archive));
            QFile::remove(folder.file(QStringLiteral("part")));
        }
        // Whatever is wrong with the archive, the restore fails, the data file stays byte for byte
        // as it was, and the folder shows no ".bak" or temporary file.
        QVERIFY(!restoreDataFile(file, archive, folder.dataFile(), QStringLiteral("Quote.zel")));
        QCOMPARE(readBytes(folder.dataFile()), data);
        QCOMPARE(filesIn(folder.path()), (QStringList{"Quote.zel", "bad.zbf"}));
    }

    // An archive that does not fit on its file system fails as a whole; the
    // volume size comes from the target's file system, not the data file's.
    void fullDisk() {
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        // 400000 random bytes make an archive far larger than the 128 KiB file system.
        BackupFolder folder(400000);
        const QString target = folder.outside(QStringLiteral("small"));
        SmallFileSystem small(target, 128);
        if (!small.mounted())
            QSKIP("tmpfs could not be mounted here");
        // For the tmpfs the limit is its 131072 bytes less 1024, that is 130048.
        QCOMPARE(volumeLimitFor(target + QStringLiteral("/Quote0.zbf")), 128 * 1024 - 1024);
        // The start folder's own file system gives a larger limit, so the limit follows the target
        // path.
        QVERIFY(volumeLimitFor(folder.file(QStringLiteral("Quote0.zbf"))) > 128 * 1024);

        TBackupForm form;
        {
            ModalScript script;
            expectInfo(script, QStringLiteral("備份失敗."));
            // Writing to the small file system fails as a whole and shows "備份失敗.".
            QVERIFY(!form.archiveDatabase(target + QStringLiteral("/Quote0.zbf")));
        }
        QCOMPARE(filesIn(target), QStringList());
        QVERIFY(!mainDatabase.inTransaction());
        // The failed run leaves nothing on the tmpfs, no open transaction, and nothing beside the
        // data file in the start folder.
        QCOMPARE(filesIn(folder.path()), QStringList{"Quote.zel"});

        // By hand the first volume fills what the file system has free; the
        // next one is asked for, and No ends the run leaving nothing.
        ScopedFileChooser chooser;
        // The file chooser answers the save dialog with this path, so the click below takes the
        // by-hand route to the tmpfs.
        chooser->saveAnswers = {target + QStringLiteral("/Quote3.zbf")};
        {
            ModalScript script;
            script.expect<TYesNoForm>([](TYesNoForm& f) {
                QCOMPARE(f.msg->text(), QStringLiteral("請輸入磁碟片#2"));
                // Escape answers the request for disk 2 with No, which ends the run. The failure
                // message follows, and the tmpfs stays empty.
                pressKey(f, Qt::Key_Escape);
            });
            expectInfo(script, QStringLiteral("備份失敗."));
            form.backup->click();
        }
        QCOMPARE(filesIn(target), QStringList());
    }
};

// Runs every private slot as a test; each slot ending in "_data" feeds its rows to the slot of the
// same name.
QTEST_MAIN(TestArchives)
#include "tst_archives.moc"
