// The start folder the command line and the user's settings choose, the
// main window's title that names it, and where help pages are read from,
// on real folders in a temporary folder.
#include "core/startfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Each slot calls the start-folder functions (parseStartCommand, chooseStartFolder,
// makeStartFolder, keepStartFolder and keptStartFolder, mainWindowTitle, helpPagePath) directly,
// on folders made fresh in temporary folders, so no slot depends on the machine's real home or
// settings.
class TestStartFolder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The user's own settings stay out of reach of the test.
        QVERIFY(settingsDir_.isValid());
        // This must happen before any slot runs: QSettings objects made later in user scope read
        // and write under settingsDir_, which keptFolderLastsToTheNextStart relies on when it
        // opens the file there by path.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
    }

    void commandLine_data();
    void commandLine();
    void choice_data();
    void choice();
    void folderIsMadeOnlyWhereItCanBe();
    void keptFolderLastsToTheNextStart();
    void titleNamesAFolderOtherThanTheDefault();
    void helpPagesComeFromTheStartFolderFirst_data();
    void helpPagesComeFromTheStartFolderFirst();

private:
    // Kept as a member so the redirected settings folder exists for the whole run, not just for
    // initTestCase.
    QTemporaryDir settingsDir_;
};

void TestStartFolder::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<QString>("folder");
    // The kind column is an int, so the enum values are taken as ints here and compared as ints in
    // commandLine.
    const int run = StartCommand::Run, invalid = StartCommand::Invalid;
    QTest::newRow("terminal") << QStringList{} << run << false << QString();
    QTest::newRow("menu") << QStringList{"--menu"} << run << true << QString();
    // The folder name is passed through unchanged, with no resolving against the current folder;
    // that happens later, in chooseStartFolder.
    QTest::newRow("folder") << QStringList{"--folder", "/srv/公司乙"} << run << false << QStringLiteral("/srv/公司乙");
    QTest::newRow("folder joined") << QStringList{"--folder=Quote"} << run << false << QStringLiteral("Quote");
    QTest::newRow("menu and folder") << QStringList{"--menu", "--folder", "B"} << run << true << QStringLiteral("B");
    // Naming the same folder twice, once in each spelling, is accepted; naming two different
    // folders is refused.
    QTest::newRow("same folder twice") << QStringList{"--folder", "B", "--folder=B"} << run << false
                                       << QStringLiteral("B");
    QTest::newRow("folder without a name") << QStringList{"--folder"} << invalid << false << QString();
    QTest::newRow("folder empty") << QStringList{"--folder="} << invalid << false << QString();
    QTest::newRow("two folders") << QStringList{"--folder", "A", "--folder", "B"} << invalid << false
                                 << QStringLiteral("B");
    QTest::newRow("unknown option") << QStringList{"--menu", "--fodler", "B"} << invalid << true << QString();
    QTest::newRow("stray word") << QStringList{"Quote"} << invalid << false << QString();
    // --help gives Help even though --bogus comes first, so the order of arguments does not decide
    // it.
    QTest::newRow("help wins over a mistake")
        << QStringList{"--bogus", "--help"} << int(StartCommand::Help) << false << QString();
    QTest::newRow("version") << QStringList{"--version"} << int(StartCommand::Version) << false << QString();
}

void TestStartFolder::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, kind);
    const StartCommand command = parseStartCommand(arguments);
    QCOMPARE(int(command.kind), kind);
    // For refused command lines only a non-empty error is required; the fromMenu and folder
    // columns of those rows, such as the "B" in "two folders", are never compared.
    if (kind == StartCommand::Invalid) {
        QVERIFY(!command.error.isEmpty());
    } else {
        QTEST(command.fromMenu, "fromMenu");
        QTEST(command.folder, "folder");
    }
}

void TestStartFolder::choice_data() {
    QTest::addColumn<QStringList>("arguments");
    // An empty kept value means no folder was kept; otherwise it is joined onto the temporary
    // folder, as with "gone", which is never created.
    QTest::addColumn<QString>("kept"); // relative to the temporary folder
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("missing");
    QTest::newRow("terminal keeps the current folder") << QStringList{} << "B"
                                                       << "work" << false << false;
    QTest::newRow("menu, first start") << QStringList{"--menu"} << ""
                                       << "home/ZelQuotation" << true << false;
    QTest::newRow("menu, kept folder") << QStringList{"--menu"} << "B"
                                       << "B" << true << false;
    QTest::newRow("menu, kept folder gone") << QStringList{"--menu"} << "gone"
                                            << "home/ZelQuotation" << false << true;
    // "sub/../C" is resolved against the current folder work, giving work/C, even though neither
    // sub nor C exists.
    QTest::newRow("folder relative to the current one") << QStringList{"--folder", "sub/../C"} << ""
                                                        << "work/C" << true << false;
    QTest::newRow("folder wins over the menu's") << QStringList{"--menu", "--folder", "../B"} << "gone"
                                                 << "B" << true << false;
}

void TestStartFolder::choice() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, kept);
    QFETCH(QString, folder);
    QTemporaryDir tmp;
    // Only home, work and B exist, so a kept "gone" tests a folder that has vanished since it was
    // kept.
    for (const char* made : {"home", "work", "B"})
        QVERIFY(QDir(tmp.path()).mkpath(QLatin1String(made)));
    const StartFolderChoice choice =
        chooseStartFolder(parseStartCommand(arguments), tmp.filePath(QStringLiteral("work")),
                          tmp.filePath(QStringLiteral("home")), kept.isEmpty() ? QString() : tmp.filePath(kept));
    QCOMPARE(choice.folder, tmp.filePath(folder));
    QTEST(choice.remember, "remember");
    QFETCH(bool, missing);
    // missingFolder names the kept folder only when it was chosen but no longer exists; in every
    // other row it must be empty.
    QCOMPARE(choice.missingFolder, missing ? tmp.filePath(kept) : QString());
}

// Made with its parents; an existing folder is used as it is; a file in
// the way is refused with a reason, and nothing is made in its place.
void TestStartFolder::folderIsMadeOnlyWhereItCanBe() {
    QTemporaryDir tmp;
    QString error;
    const QString nested = tmp.filePath(QStringLiteral("a/b/ZelQuotation"));
    QVERIFY(makeStartFolder(nested, error));
    QVERIFY(QFileInfo(nested).isDir());
    // A second call on the now existing folder succeeds again and leaves error empty.
    QVERIFY(makeStartFolder(nested, error));
    QVERIFY(error.isEmpty());

    QFile file(tmp.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Both the file itself and a folder beneath it are refused, since a file blocks any path
    // through it.
    for (const QString& blocked : {file.fileName(), file.fileName() + QStringLiteral("/Quote")}) {
        error.clear();
        QVERIFY2(!makeStartFolder(blocked, error), qPrintable(blocked));
        QVERIFY(!error.isEmpty());
    }
    // The refused calls must not have replaced or removed the file.
    QVERIFY(QFileInfo(file.fileName()).isFile());
}

// The folder kept by one start is what the settings hold for the next one,
// read by a settings object of its own, as the next process would.
void TestStartFolder::keptFolderLastsToTheNextStart() {
    // Empty only because settingsDir_ is new and no earlier slot keeps a folder.
    QCOMPARE(keptStartFolder(), QString());
    keepStartFolder(QStringLiteral("/srv/公司乙"));
    // A separate settings object opened on the file by its path proves the value was written to
    // disk, not just held in memory.
    const QSettings next(settingsDir_.filePath(QStringLiteral("ZelQuotation/ZelQuotation.conf")), QSettings::IniFormat);
    QCOMPARE(next.value(QStringLiteral("startFolder")).toString(), QStringLiteral("/srv/公司乙"));
    QCOMPARE(keptStartFolder(), QStringLiteral("/srv/公司乙"));
}

void TestStartFolder::titleNamesAFolderOtherThanTheDefault() {
    QTemporaryDir tmp;
    // Only home/ZelQuotation is the default folder here; any other folder is named in the title.
    const QString home = tmp.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/ZelQuotation")));
    const QString title = QStringLiteral("報價系統");
    QCOMPARE(mainWindowTitle(home + QStringLiteral("/ZelQuotation"), home), title);
    // A default folder that does not exist yet, and a home reached through
    // a symbolic link, are still the default.
    QCOMPARE(mainWindowTitle(QStringLiteral("/nowhere/ZelQuotation"), QStringLiteral("/nowhere")), title);
    // The link points at home, so home reached through the link must still count as the same home.
    QVERIFY(QFile::link(home, tmp.filePath(QStringLiteral("link"))));
    QCOMPARE(mainWindowTitle(home + QStringLiteral("/ZelQuotation"), tmp.filePath(QStringLiteral("link"))), title);
    // Each of these differs from the default, e.g. home itself gives "報價系統 - " followed by the
    // home path.
    for (const QString& other : {home, home + QStringLiteral("/Quote"), QStringLiteral("/")})
        QCOMPARE(mainWindowTitle(other, home), title + QStringLiteral(" - ") + other);
}

// Rows cover each combination: the start folder's help subfolder wins whenever it has the page,
// the installed folder is used next, and neither gives an empty result.
void TestStartFolder::helpPagesComeFromTheStartFolderFirst_data() {
    QTest::addColumn<bool>("inStartFolder");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both") << true << true << "start/help/index.htm";
    QTest::newRow("start folder only") << true << false << "start/help/index.htm";
    QTest::newRow("installed only") << false << true << "installed/index.htm";
    QTest::newRow("neither") << false << false << "";
}

void TestStartFolder::helpPagesComeFromTheStartFolderFirst() {
    QFETCH(bool, inStartFolder);
    QFETCH(bool, installed);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("start/help")));
    QVERIFY(QDir(tmp.path()).mkpath(QStringLiteral("installed")));
    // Another page in each folder: a page is looked for by its own name.
    for (const QString& page : {QStringLiteral("start/help/item.htm"), QStringLiteral("installed/item.htm")}) {
        QFile f(tmp.filePath(page));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    if (inStartFolder) {
        // The page is created empty: only whether it exists matters, not its content.
        QFile f(tmp.filePath(QStringLiteral("start/help/index.htm")));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    if (installed) {
        QFile f(tmp.filePath(QStringLiteral("installed/index.htm")));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString found = helpPagePath(tmp.filePath(QStringLiteral("start")), tmp.filePath(QStringLiteral("installed")),
                                       QStringLiteral("index.htm"));
    QCOMPARE(found, expected.isEmpty() ? QString() : tmp.filePath(expected));
    // A program run from its build folder has no installed pages.
    if (!inStartFolder)
        QCOMPARE(helpPagePath(tmp.filePath(QStringLiteral("start")), QString(), QStringLiteral("index.htm")),
                 QString());
}

// No GUI application object is needed, since every function tested works on paths and settings
// only.
QTEST_GUILESS_MAIN(TestStartFolder)
#include "tst_startfolder.moc"
