// The statistics window's keys as a window system delivers them, under Xvfb
// with the openbox window manager: F11 opens the print preview, F5 writes the
// workbook and the picture and asks to open them, F1 opens the help page,
// F12 closes; and F6 in the running program's main window opens the window.
// The window runs in a child process (a scenario of this executable, or the
// program itself) and the keys come from xdotool through the X server.
#include "gui/seams.h"
#include "quotationfixture.h"
#include "quotations/statisticsform.h"
#include "support/realwindow.h"
#include "support/testseams.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

const QString windowTitle = QStringLiteral("報價統計");
const QString questionTitle = QStringLiteral("信息");

void report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The child's windows are answered by the person at the (virtual) keyboard.
struct RealDialogs {
    ModalHandler previous = setModalHandler({});
    ~RealDialogs() { setModalHandler(std::move(previous)); }
};

// The window on a file with two quotations; the export goes to the folder
// given as the argument. Reports how it closed, what the shell was asked to
// open and which files the export wrote.
int statisticsWindow(const QStringList& args) {
    QuotationFixture data;
    if (!data.open() || args.isEmpty())
        return 2;
    Quotation q;
    q.id = QStringLiteral("Q1");
    q.transDate = dbDateTime::fromDateTime(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    q.customer = data.chan;
    q.status = static_cast<std::int8_t>(QuotationStatus::Accepted);
    q.discount = 1200;
    insert(q);
    mainDatabase.commit();
    QDir().mkpath(data.dir->filePath(QStringLiteral("help")));
    QFile page(data.dir->filePath(QStringLiteral("help/statistics.htm")));
    page.open(QIODevice::WriteOnly);
    page.close();

    RealDialogs dialogs;
    ScopedShell shell;
    shell->result = true;
    ScopedFileChooser chooser;
    const QString base = args[0] + QStringLiteral("/統計");
    chooser->saveAnswers.push_back(base);
    {
        TStatisticsForm form;
        const int result = execModal(form);
        report(QStringLiteral("closed %1").arg(result));
    }
    QStringList opened;
    for (const QString& path : shell->opened)
        opened << QFileInfo(path).fileName();
    report(QStringLiteral("opened ") + opened.join(QLatin1Char(',')));
    report(QStringLiteral("files %1 %2")
               .arg(QFile::exists(base + QStringLiteral(".xlsx")))
               .arg(QFile::exists(base + QStringLiteral(".png"))));
    data.close();
    return 0;
}

const RealWindowScenarios scenarios{{QStringLiteral("statistics"), statisticsWindow}};

} // namespace

class TestStatisticsWindowKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(display.error().isEmpty(), qPrintable(display.error())); }
    void functionKeys();
    void f6InMainWindow();

private:
    RealDisplay display;
};

void TestStatisticsWindowKeys::functionKeys() {
    QTemporaryDir out;
    QProcess child;
    display.startScenario(child, QStringLiteral("statistics"), {out.path()});
    const QString window = display.waitForWindow(windowTitle);
    QVERIFY2(!window.isEmpty(), "the statistics window never appeared");

    display.activate(window);
    display.key(QStringLiteral("F11"));
    const QString preview = display.waitForWindow(QStringLiteral("列印報表"));
    QVERIFY2(!preview.isEmpty(), "F11 showed no print preview");
    display.activate(preview);
    display.key(QStringLiteral("Escape"));
    QVERIFY(display.waitForWindowGone(QStringLiteral("列印報表")));

    display.activate(window);
    display.key(QStringLiteral("F5"));
    const QString question = display.waitForWindow(questionTitle);
    QVERIFY2(!question.isEmpty(), "F5 asked nothing");
    display.activate(question);
    display.key(QStringLiteral("y")); // open the workbook
    QVERIFY(display.waitForWindowGone(questionTitle));

    display.activate(window);
    display.key(QStringLiteral("F1"));
    display.key(QStringLiteral("F12"));
    QCOMPARE(readChildLine(child), QStringLiteral("closed 0"));
    QCOMPARE(readChildLine(child), QStringLiteral("opened 統計.xlsx,statistics.htm"));
    QCOMPARE(readChildLine(child), QStringLiteral("files 1 1"));
    QVERIFY(waitForExit(child));
}

// The program itself: F6 opens the statistics window, F12 closes it.
void TestStatisticsWindowKeys::f6InMainWindow() {
    const TestDataFile start(QStringLiteral("Quote"), TestDataFile::Folder::Named, TestDataFile::Open::Later);
    QProcess app;
    const QString mainWindow = display.startProgram(app, QStringLiteral(ZQ_APP_BINARY), start);
    QVERIFY2(!mainWindow.isEmpty(), "the main window never appeared");
    display.activate(mainWindow);
    display.key(QStringLiteral("F6"));
    const QString window = display.waitForWindow(windowTitle, 5000);
    QVERIFY2(!window.isEmpty(), "F6 opened no statistics window");
    display.activate(window);
    display.key(QStringLiteral("F12"));
    QVERIFY(display.waitForWindowGone(windowTitle));
    display.activate(mainWindow);
    display.key(QStringLiteral("F12"));
    const QString question = display.waitForWindow(questionTitle);
    QVERIFY2(!question.isEmpty(), "the exit question never appeared");
    display.activate(question);
    display.key(QStringLiteral("y"));
    QVERIFY(waitForExit(app));
    QCOMPARE(app.exitCode(), 0);
}

ZQ_REAL_WINDOW_TEST_MAIN(TestStatisticsWindowKeys, scenarios)
#include "tst_statisticswindowkeys.moc"
