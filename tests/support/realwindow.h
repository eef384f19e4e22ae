// A real X display for the tests of what only a window system delivers (keys
// from the keyboard, the mouse, focus, painting): Xvfb with the openbox window
// manager, as a desktop has one, xdotool for keys and the pointer, and child
// processes (the program itself, or a scenario of the test executable) that
// run on it under the xcb platform. Events from xdotool go through the X
// server to the focused window; events sent to a window id are ignored by Qt.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

class TestDataFile;

class RealDisplay {
public:
    // Starts Xvfb (1024×768, 24 bits) and openbox; error() says what failed.
    RealDisplay();
    ~RealDisplay();
    RealDisplay(const RealDisplay&) = delete;
    RealDisplay& operator=(const RealDisplay&) = delete;

    // Empty when the display and its window manager are running.
    QString error() const { return error_; }
    // The system environment with DISPLAY set and the xcb platform chosen.
    QProcessEnvironment environment() const;

    // Runs xdotool with args and returns what it printed, trimmed.
    QString xdo(const QStringList& args) const;
    // The first visible window whose title is exactly title, waiting up to
    // timeoutMs for it to appear; empty when it never did.
    QString waitForWindow(const QString& title, int timeoutMs = 20000) const;
    // True once no visible window has that title (within timeoutMs).
    bool waitForWindowGone(const QString& title, int timeoutMs = 20000) const;
    // Gives the window the focus through the window manager and waits for it.
    void activate(const QString& windowId) const;
    // Presses and releases keys (xdotool's names: "Escape", "F12", "Return",
    // "KP_Enter", "alt+Down") on the focused window.
    void key(const QString& keys) const;
    // Types text on the focused window.
    void type(const QString& text) const;
    // Moves the pointer to (x, y) in the window's coordinates.
    void mouseMove(const QString& windowId, int x, int y) const;
    void mouseDown(int button = 1) const;
    void mouseUp(int button = 1) const;
    void click(const QString& windowId, int x, int y, int button = 1) const;
    // Drags with the left button from one point of the window to another in
    // small steps, as a hand does, so that a drag starts and follows the pointer.
    void drag(const QString& windowId, int fromX, int fromY, int toX, int toY) const;

    // Starts a child process on the display: the program itself or any command.
    void start(QProcess& process, const QString& program, const QStringList& args = {},
               const QString& workingFolder = QString()) const;
    // Starts the program in the start folder of `start` (a Named one the
    // test has not opened) and returns its main window once the window shows
    // and the program has made its data file; empty when the window never
    // appeared. On the server backend the start folder holds a connection
    // file to start's own server database instead, which the program lays
    // out before its window shows.
    QString startProgram(QProcess& process, const QString& binary, const TestDataFile& start) const;
    // Starts a scenario of this test executable (see RealWindowScenarios) in
    // a child process on the display.
    void startScenario(QProcess& process, const QString& scenario, const QStringList& args = {},
                       const QString& workingFolder = QString()) const;

private:
    QString error_;
    QString display_;
    std::unique_ptr<QProcess> xvfb_;
    std::unique_ptr<QProcess> windowManager_;
};

// Waits up to timeoutMs for a line of the child's standard output and returns
// it without its line break; empty when none came. A scenario reports what it
// sees (for example where a row is on the screen, or a model's state) this way.
QString readChildLine(QProcess& process, int timeoutMs = 20000);
// The child's side: one line on its standard output, flushed at once.
void tellParent(const QString& line);

// True once the child has ended, within timeoutMs. Unlike
// QProcess::waitForFinished it is also true when the child ended while the
// test was waiting for something else (the harness's waits run the event loop).
bool waitForExit(QProcess& process, int timeoutMs = 20000);

// The scenarios a test executable can run as a child on a real display: the
// name given to startScenario and a function of its arguments that returns
// the child's exit code. Used through ZQ_REAL_WINDOW_TEST_MAIN.
using RealWindowScenarios = std::map<QString, std::function<int(const QStringList&)>>;

// When the executable was started as a scenario, runs it and returns its exit
// code; otherwise returns -1.
int runScenarioIfAsked(int argc, char* argv[], const RealWindowScenarios& scenarios);

// main() of a Qt Test executable that also has real-window scenarios: a child
// started with startScenario runs its scenario (on the xcb platform the
// display's environment chose); otherwise the test object runs as usual.
#define ZQ_REAL_WINDOW_TEST_MAIN(TestObject, scenarios)                                                                \
    int main(int argc, char* argv[]) {                                                                                 \
        QApplication app(argc, argv);                                                                                  \
        if (const int scenarioResult = runScenarioIfAsked(argc, argv, scenarios); scenarioResult >= 0)                 \
            return scenarioResult;                                                                                     \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
