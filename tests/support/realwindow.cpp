/*
 * RealDisplay starts a private X server and a window manager and drives windows on them through
 * xdotool, so tests can run the program under xcb with real input events; a failed setup leaves
 * its reason in error_ and stops. Each xdotool call and child program gets environment(), which
 * points DISPLAY at that server. Scenarios let the test binary run itself as a child:
 * startScenario passes the flag and the name, and runScenarioIfAsked in the child calls the
 * matching function. tellParent and readChildLine carry lines over the child's stdout.
 */
#include "realwindow.h"

#include "support/testdatafile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

namespace {

const QString scenarioFlag = QStringLiteral("--real-window-scenario");

QString tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

} // namespace

RealDisplay::RealDisplay() {
    const QString xvfb = tool("Xvfb");
    const QString openbox = tool("openbox");
    if (xvfb.isEmpty() || openbox.isEmpty() || tool("xdotool").isEmpty()) {
        error_ = QStringLiteral("Xvfb, openbox and xdotool are needed (scripts/install-deps.sh installs them)");
        return;
    }
    xvfb_ = std::make_unique<QProcess>();
    // -displayfd lets the server choose a free display and say which.
    xvfb_->start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
    // With -displayfd 1 the server writes its display number to stdout, so "5" becomes display
    // ":5".
    if (!xvfb_->waitForReadyRead(20000)) {
        error_ = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(xvfb_->readAllStandardError());
        return;
    }
    display_ = QLatin1Char(':') + QString::fromLatin1(xvfb_->readLine().trimmed());

    windowManager_ = std::make_unique<QProcess>();
    // openbox needs DISPLAY, so the display must be known before it starts.
    windowManager_->setProcessEnvironment(environment());
    windowManager_->start(openbox, {QStringLiteral("--sm-disable")});
    if (!windowManager_->waitForStarted(10000)) {
        error_ = QStringLiteral("openbox did not start");
        return;
    }
    // The window manager is ready once it answers for its desktops.
    QElapsedTimer clock;
    clock.start();
    while (xdo({QStringLiteral("get_num_desktops")}).toInt() < 1) {
        if (clock.elapsed() > 20000) {
            error_ = QStringLiteral("openbox never managed the display");
            return;
        }
        QTest::qWait(50);
    }
}

RealDisplay::~RealDisplay() {
    // The window manager is stopped before the X server it runs on; each gets five seconds after
    // SIGTERM before it is killed.
    for (auto* p : {windowManager_.get(), xvfb_.get()}) {
        if (p && p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished();
        }
    }
}

QProcessEnvironment RealDisplay::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

QString RealDisplay::xdo(const QStringList& args) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(tool("xdotool"), args);
    p.waitForFinished(10000);
    // A failed or timed-out xdotool gives an empty string, which callers read as no window or,
    // through toInt, as 0.
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

QString RealDisplay::waitForWindow(const QString& title, int timeoutMs) const {
    QElapsedTimer clock;
    clock.start();
    do {
        // The title is escaped and anchored so that only a window with exactly that name matches;
        // when several match, the first id is taken.
        const QString id = xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')})
                               .section(QLatin1Char('\n'), 0, 0);
        if (!id.isEmpty())
            return id;
        QTest::qWait(50);
    } while (clock.elapsed() < timeoutMs);
    return QString();
}

bool RealDisplay::waitForWindowGone(const QString& title, int timeoutMs) const {
    QElapsedTimer clock;
    clock.start();
    do {
        if (xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                 QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')})
                .isEmpty())
            return true;
        QTest::qWait(50);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

void RealDisplay::activate(const QString& windowId) const {
    xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowId});
    // Let the application take the focus change before the next key.
    QTest::qWait(100);
}

void RealDisplay::key(const QString& keys) const {
    xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"), keys});
    QTest::qWait(100);
}

void RealDisplay::type(const QString& text) const {
    xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    QTest::qWait(100);
}

void RealDisplay::mouseMove(const QString& windowId, int x, int y) const {
    xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), windowId,
         QString::number(x), QString::number(y)});
}

void RealDisplay::mouseDown(int button) const {
    xdo({QStringLiteral("mousedown"), QString::number(button)});
}

void RealDisplay::mouseUp(int button) const {
    xdo({QStringLiteral("mouseup"), QString::number(button)});
}

void RealDisplay::click(const QString& windowId, int x, int y, int button) const {
    mouseMove(windowId, x, y);
    QTest::qWait(50);
    mouseDown(button);
    QTest::qWait(50);
    mouseUp(button);
    QTest::qWait(100);
}

void RealDisplay::drag(const QString& windowId, int fromX, int fromY, int toX, int toY) const {
    mouseMove(windowId, fromX, fromY);
    QTest::qWait(100);
    mouseDown();
    QTest::qWait(100);
    // Twelve intermediate moves: going from x 0 to 120 passes through 10, 20, … 120, so the
    // application sees motion and not a jump; integer division rounds each step toward zero.
    constexpr int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        mouseMove(windowId, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
        QTest::qWait(40);
    }
    QTest::qWait(200);
    mouseUp();
    QTest::qWait(200);
}

QString RealDisplay::startProgram(QProcess& process, const QString& binary, const TestDataFile& startFolder) const {
    const QString folder = startFolder.path();
    // On a server, the connection file is written into the start folder before the program starts
    // there.
    if (TestDataFile::onServer())
        TestDataFile::writeConnectionFile(startFolder.filePath(startFolder.name() + QStringLiteral(".zelconn")),
                                          startFolder.serverConnection());
    start(process, binary, {}, folder);
    // The main window's title is the fixed prefix followed by the start folder's path.
    const QString mainWindow = waitForWindow(QStringLiteral("報價系統 - ") + folder);
    if (mainWindow.isEmpty() || TestDataFile::onServer())
        return mainWindow;
    // With local data the program gets up to ten seconds (100 × 100 ms) to create its data file;
    // the window id is returned whether or not the file appeared.
    for (int i = 0; i < 100 && !QFile::exists(startFolder.dataFile()); ++i)
        QTest::qWait(100);
    return mainWindow;
}

void RealDisplay::start(QProcess& process, const QString& program, const QStringList& args,
                        const QString& workingFolder) const {
    process.setProcessEnvironment(environment());
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, args);
    process.waitForStarted();
}

void RealDisplay::startScenario(QProcess& process, const QString& scenario, const QStringList& args,
                                const QString& workingFolder) const {
    start(process, QCoreApplication::applicationFilePath(), QStringList{scenarioFlag, scenario} + args, workingFolder);
}

void tellParent(const QString& line) {
    // Flushed at once because stdout to a pipe is block buffered, and the parent is waiting for
    // this line.
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString readChildLine(QProcess& process, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // An empty result means a timeout, or a child that ended without a full line left.
    while (!process.canReadLine()) {
        if (clock.elapsed() > timeoutMs || process.state() == QProcess::NotRunning)
            return QString();
        process.waitForReadyRead(100);
    }
    QString line = QString::fromUtf8(process.readLine());
    if (line.endsWith(QLatin1Char('\n')))
        line.chop(1);
    return line;
}

bool waitForExit(QProcess& process, int timeoutMs) {
    // The state is checked again after the wait because waitForFinished also returns false for a
    // process that had already ended.
    return process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs) ||
           process.state() == QProcess::NotRunning;
}

int runScenarioIfAsked(int argc, char* argv[], const RealWindowScenarios& scenarios) {
    // -1 means this run is not a scenario and 99 means an unknown name; otherwise the scenario
    // runs with the arguments after its name, so "prog --real-window-scenario save a b" calls
    // scenarios["save"] with {"a", "b"}.
    if (argc < 3 || QString::fromLocal8Bit(argv[1]) != scenarioFlag)
        return -1;
    const auto found = scenarios.find(QString::fromLocal8Bit(argv[2]));
    if (found == scenarios.end())
        return 99;
    QStringList args;
    for (int i = 3; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return found->second(args);
}
