// The automatic backup's busy window under a real X display with a window
// manager: the program itself backs up a large data file at its start, and
// the window's pixels, grabbed from the X server while the archive is being
// written, show the busy text and the progress instead of a black window.
#include "backupfixture.h"

#include "core/startfolder.h"
#include "support/realwindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>

namespace {

// What a grabbed frame of the window shows, in percent of its pixels: black
// (nothing painted), light (the panel's background), dark text in the middle
// band where the busy text stands, and the progress bar's highlight colour.
struct FrameShares {
    double black = 0;
    double light = 0;
    double middleDark = 0;
    int highlight = 0;
};

FrameShares sharesOf(const QImage& frame) {
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    FrameShares shares;
    qint64 black = 0;
    qint64 light = 0;
    qint64 middle = 0;
    qint64 middleDark = 0;
    for (int y = 0; y < image.height(); ++y) {
        const bool inMiddle = y > image.height() / 3 && y < image.height() * 2 / 3;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            black += r < 16 && g < 16 && b < 16;
            light += r > 200 && g > 200 && b > 200;
            shares.highlight += b > 120 && b > r + 60;
            if (inMiddle) {
                ++middle;
                middleDark += r < 100 && g < 100 && b < 100;
            }
        }
    }
    const double all = double(image.width()) * image.height();
    shares.black = 100.0 * double(black) / all;
    shares.light = 100.0 * double(light) / all;
    shares.middleDark = middle ? 100.0 * double(middleDark) / double(middle) : 0;
    return shares;
}

// Child scenario: grabs the window (argument 1, an X window id) from the X
// server every 100 ms until the archive (argument 2) exists, printing for
// each frame whether the archive was already written after the grab and
// what the frame showed.
int grabBackupWindow(const QStringList& args) {
    if (args.size() < 2)
        return 2;
    const WId window = args[0].toULongLong();
    QScreen* screen = QGuiApplication::primaryScreen();
    for (int i = 0; i < 600; ++i) {
        const QImage frame = screen->grabWindow(window).toImage();
        const bool written = QFile::exists(args[1]);
        if (frame.isNull() || frame.width() < 50)
            break;
        const FrameShares s = sharesOf(frame);
        std::printf("%d %.1f %.1f %.2f %d\n", int(written), s.black, s.light, s.middleDark, s.highlight);
        std::fflush(stdout);
        if (written)
            break;
        QThread::msleep(100);
    }
    std::printf("end\n");
    std::fflush(stdout);
    return 0;
}

const RealWindowScenarios scenarios{{QStringLiteral("grab"), grabBackupWindow}};

} // namespace

class TestBackupWindow : public QObject {
    Q_OBJECT

private slots:
    void busyWindowPaintedDuringStartBackup() {
        RealDisplay display;
        QVERIFY2(display.error().isEmpty(), qPrintable(display.error()));
        // A data file of some 100 MB of text that compresses little, so that
        // its archive takes seconds; the daily backup last ran two days ago.
        TestDataFile data(QStringLiteral("Quote"), TestDataFile::Folder::Named);
        QVERIFY(data.isOpen());
        const QString start = data.path();
        BackupFolder::fill(0);
        QByteArray noise(1 << 20, Qt::Uninitialized);
        QRandomGenerator random(7);
        Product p;
        p.price = 1;
        for (int i = 0; i < 100; ++i) {
            for (char& c : noise)
                c = char(33 + random.bounded(90));
            p.name = QString::fromLatin1(noise);
            p.position = 10 + i;
            insert(p);
        }
        BackupRecord r = storedSettings();
        r.everyday = true;
        r.everytime = false;
        r.lastBackup = 0;
        r.totalBackup = 7;
        r.lastBackupDate = dbDateTime::fromDateTime(QDateTime::currentDateTime().addDays(-2));
        storeSettings(r);
        data.close();
        const QString archive = start + QStringLiteral("/Quote0.zbf");

        QProcess app;
        display.start(app, QStringLiteral(ZQ_APP_BINARY), {}, start);
        const QString window = display.waitForWindow(QStringLiteral("備份"));
        QVERIFY2(!window.isEmpty(), "the backup window never appeared");
        QProcess grab;
        display.startScenario(grab, QStringLiteral("grab"), {window, archive});

        // Frames grabbed while the archive was still being written.
        int frames = 0;
        bool painted = false;
        bool textShown = false;
        bool progressShown = false;
        QStringList seen;
        for (QString line = readChildLine(grab, 60000); !line.isEmpty() && line != QLatin1String("end");
             line = readChildLine(grab, 60000)) {
            seen << line;
            const QStringList f = line.split(QLatin1Char(' '));
            if (f.size() != 5 || f[0] != QLatin1String("0"))
                continue;
            ++frames;
            const bool frameLight = f[1].toDouble() < 50 && f[2].toDouble() > 50;
            painted = painted || frameLight;
            textShown = textShown || (frameLight && f[3].toDouble() > 0.2);
            progressShown = progressShown || (frameLight && f[4].toInt() > 0);
        }
        QVERIFY(waitForExit(grab, 60000));
        const QString frameList = seen.join(QLatin1Char('\n'));
        QVERIFY2(frames > 0, qPrintable(QStringLiteral("no frame while the archive was written:\n") + frameList));
        QVERIFY2(painted, qPrintable(QStringLiteral("the window stayed unpainted:\n") + frameList));
        QVERIFY2(textShown, qPrintable(QStringLiteral("no busy text:\n") + frameList));
        QVERIFY2(progressShown, qPrintable(QStringLiteral("no progress:\n") + frameList));

        // The archive is whole; the program goes on to its main window.
        for (int i = 0; i < 600 && !QFile::exists(archive); ++i)
            QTest::qWait(100);
        QCOMPARE(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tqq"), archive}), 0);
        const QString mainWindow = display.waitForWindow(QStringLiteral("報價系統 - ") + start);
        QVERIFY(!mainWindow.isEmpty());
        display.activate(mainWindow);
        display.key(QStringLiteral("F12"));
        const QString question = display.waitForWindow(QStringLiteral("信息"));
        QVERIFY2(!question.isEmpty(), "the exit question never appeared");
        display.activate(question);
        display.key(QStringLiteral("y"));
        QVERIFY(waitForExit(app, 60000));
        QCOMPARE(app.exitCode(), 0);
    }
};

ZQ_REAL_WINDOW_TEST_MAIN(TestBackupWindow, scenarios)
#include "tst_backupwindow.moc"
