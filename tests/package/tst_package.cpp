// The Debian package as a user gets it: scripts/package.sh builds it (and
// fails on a lint error), the package holds exactly the files the desktop
// needs, and the program unpacked from it starts from its menu entry's
// command line on a real display with a fresh home folder.
#include "support/realwindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a command to its end and returns its standard output; a failure
// fails the calling test with the command's error output.
QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {}) {
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s %s failed:\n%s\n%s", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
                 p.readAllStandardOutput().constData(), p.readAllStandardError().constData());
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A desktop entry's keys of its main group, unlocalized ones only.
QMap<QString, QString> desktopEntry(const QString& path) {
    QMap<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !line.left(eq).contains(QLatin1Char('[')))
            keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

} // namespace

class TestPackage : public QObject {
    Q_OBJECT

private slots:
    void packageInstallsAndStartsFromTheMenu();
};

void TestPackage::packageInstallsAndStartsFromTheMenu() {
    if (QStandardPaths::findExecutable(QStringLiteral("dpkg-deb")).isEmpty())
        QSKIP("dpkg-deb is missing: a Debian package cannot be built on this system");

    // The package build has its own Release tree beside the test build.
    QProcessEnvironment buildEnv = QProcessEnvironment::systemEnvironment();
    buildEnv.insert(QStringLiteral("ZQ_BUILD_DIR"), QStringLiteral(ZQ_BINARY_DIR));
    const QString output = run(QStringLiteral(ZQ_SOURCE_DIR "/scripts/package.sh"), {}, buildEnv);
    QVERIFY2(!output.isEmpty(), "scripts/package.sh failed");
    const QString deb = output.trimmed().split(QLatin1Char('\n')).last();
    QVERIFY2(deb.endsWith(QLatin1String("_amd64.deb")) && QFile::exists(deb), qPrintable(deb));

    // Control fields: the libraries come from the binary, the plugin and
    // the fonts it loads by name are added.
    const QString depends = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")});
    for (const char* needed :
         {"libqt6widgets6", "libqt6printsupport6", "libsqlite3-0", "libcurl4", "libarchive13", "libxlsxwriter4",
          "qt6-qpa-plugins", "fonts-arphic-uming | fonts-noto-cjk", "libqt6keychain1", "libsecret-1-0"})
        QVERIFY2(depends.contains(QLatin1String(needed)),
                 qPrintable(QStringLiteral("Depends lacks %1: %2").arg(QLatin1String(needed), depends)));
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Package")}).trimmed(),
             QStringLiteral("zelquotation"));

    // The files: exactly these, every help page of the sources among them.
    const QString id = QStringLiteral("hk.zelquotation.ZelQuotation");
    QSet<QString> expected{
        QStringLiteral("usr/bin/zelquotation"),
        QStringLiteral("usr/share/applications/%1.desktop").arg(id),
        QStringLiteral("usr/share/metainfo/%1.metainfo.xml").arg(id),
        QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg").arg(id),
        QStringLiteral("usr/share/icons/hicolor/48x48/apps/%1.png").arg(id),
        QStringLiteral("usr/share/icons/hicolor/256x256/apps/%1.png").arg(id),
        QStringLiteral("usr/share/man/man1/zelquotation.1.gz"),
        QStringLiteral("usr/share/doc/zelquotation/copyright"),
        QStringLiteral("usr/share/doc/zelquotation/changelog.gz"),
        QStringLiteral("usr/share/lintian/overrides/zelquotation"),
    };
    for (const QString& page : QDir(QStringLiteral(ZQ_SOURCE_DIR "/help")).entryList(QDir::Files))
        expected.insert(QStringLiteral("usr/share/zelquotation/help/") + page);
    QSet<QString> listed;
    static const QRegularExpression entry(QStringLiteral("^(\\S+) root/root +\\d+ \\S+ \\S+ \\./(.*)$"));
    for (const QString& line : run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb}).split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch m = entry.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(QStringLiteral("not owned by root: ") + line));
        if (m.captured(1).startsWith(QLatin1Char('-'))) {
            const bool program = m.captured(2) == QLatin1String("usr/bin/zelquotation");
            QCOMPARE(m.captured(1), program ? QStringLiteral("-rwxr-xr-x") : QStringLiteral("-rw-r--r--"));
            listed.insert(m.captured(2));
        }
    }
    QCOMPARE(listed, expected);

    // Unpacked, the menu entry's command and icon lead to the package's files.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root.path()});
    const auto desktop = desktopEntry(root.filePath(QStringLiteral("usr/share/applications/%1.desktop").arg(id)));
    QCOMPARE(desktop.value(QStringLiteral("Icon")), id);
    for (const int size : {48, 256}) {
        const QImage icon(root.filePath(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(id)));
        QCOMPARE(icon.size(), QSize(size, size));
        QVERIFY(icon.hasAlphaChannel());
    }
    QStringList exec = desktop.value(QStringLiteral("Exec")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QVERIFY2(exec.size() >= 2, "the menu starts the program with an argument that says so");
    const QString bin = root.filePath(QStringLiteral("usr/bin"));
    const QString program = QStandardPaths::findExecutable(exec.takeFirst(), {bin});
    QCOMPARE(program, bin + QStringLiteral("/zelquotation"));

    // Started as the menu starts it: in the home folder, with a home of its
    // own and no browser on the path.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    RealDisplay display;
    QVERIFY2(display.error().isEmpty(), qPrintable(display.error()));
    QProcessEnvironment env = display.environment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("PATH"), bin);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "BROWSER"})
        env.remove(QLatin1String(name));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(home.path());
    app.start(program, exec);
    const QString mainWindow = display.waitForWindow(QStringLiteral("報價系統"));
    QVERIFY2(!mainWindow.isEmpty(), "the main window never appeared");
    const QString dataFile = home.filePath(QStringLiteral("ZelQuotation/ZelQuotation.zel"));
    for (int i = 0; i < 100 && !QFile::exists(dataFile); ++i)
        QTest::qWait(100);
    QVERIFY2(QFile::exists(dataFile), "no data file in ~/ZelQuotation");
    QTest::qWait(500);

    // Help without a browser says so instead of doing nothing.
    display.activate(mainWindow);
    display.key(QStringLiteral("F1"));
    const QString noBrowser = display.waitForWindow(QStringLiteral("信息"));
    QVERIFY2(!noBrowser.isEmpty(), "F1 without a browser showed no message");
    display.activate(noBrowser);
    display.key(QStringLiteral("Escape"));
    QVERIFY(display.waitForWindowGone(QStringLiteral("信息")));

    display.activate(mainWindow);
    display.key(QStringLiteral("F12"));
    const QString question = display.waitForWindow(QStringLiteral("信息"));
    QVERIFY2(!question.isEmpty(), "the exit question never appeared");
    display.activate(question);
    display.key(QStringLiteral("y"));
    QVERIFY(waitForExit(app));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    // The menu's folder is kept for the next start from the menu.
    const QSettings settings(home.filePath(QStringLiteral(".config/ZelQuotation/ZelQuotation.conf")),
                             QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("startFolder")).toString(), home.filePath(QStringLiteral("ZelQuotation")));
}

int main(int argc, char* argv[]) {
    // The first package build compiles the whole program, which takes longer
    // than Qt Test lets one test function run by default; CTest's timeout
    // still bounds it.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
    QApplication app(argc, argv);
    TestPackage test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_package.moc"
