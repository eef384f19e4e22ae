// The e-mail window on a real X display with a window manager: "寄出" to a
// server that takes the connection and never answers, then a real click on
// "取消" through the X server ends the hanging sending at once, without a
// message.
#include "mail/emailform.h"

#include "support/mailservers.h"
#include "support/realwindow.h"
#include "support/testdatafile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The child: the window addressed to the server on 127.0.0.1 at the port in
// argument 1. It tells where "寄出" is ("send X Y", window coordinates), then
// where "取消" is once the first attempt runs ("attempt STATUS|X Y"), then
// how the sending ended and how long after "取消" was pressed ("finished
// cancelled|other MS").
int windowScenario(const QStringList& args) {
    if (args.isEmpty())
        return 2;
    TestDataFile data;
    if (!data.isOpen())
        return 3;
    TEmailForm form;
    form.mailTo->setText(QStringLiteral("chan@test.example"));
    form.mailFrom->setText(QStringLiteral("info@office.example"));
    form.smtpServer->setText(QStringLiteral("127.0.0.1"));
    form.port->setText(args[0]);
    form.show();
    const auto centre = [&form](QWidget* w) {
        const QPoint p = w->mapTo(&form, w->rect().center());
        return QStringLiteral("%1 %2").arg(p.x()).arg(p.y());
    };
    QElapsedTimer sincePress;
    bool told = false;
    QObject::connect(form.submission, &MailSubmission::attempt, &form, [&] {
        if (told)
            return;
        told = true;
        // Laid out and painted first, so that the button is where it is said to be.
        QTimer::singleShot(200, &form, [&] {
            tellParent(QStringLiteral("attempt ") + form.sendStatus->text() + QLatin1Char('|') +
                       centre(form.cancelSending));
        });
    });
    QObject::connect(form.cancelSending, &QPushButton::pressed, &form, [&] { sincePress.start(); });
    QObject::connect(form.submission, &MailSubmission::finished, &form, [&](const MailOutcome& outcome) {
        tellParent(
            QStringLiteral("finished %1 %2")
                .arg(outcome.status == MailOutcome::Cancelled ? QStringLiteral("cancelled") : QStringLiteral("other"))
                .arg(sincePress.isValid() ? sincePress.elapsed() : -1));
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
    QTimer::singleShot(300, &form, [&] { tellParent(QStringLiteral("send ") + centre(form.sendButton)); });
    const int result = QApplication::exec();
    form.hide();
    return result;
}

const RealWindowScenarios scenarios{{QStringLiteral("window"), windowScenario}};

QPoint pointOf(const QString& text) {
    const QStringList xy = text.split(QLatin1Char(' '));
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
}

} // namespace

class TestSendingWindow : public QObject {
    Q_OBJECT
private slots:
    void cancelClickEndsHangingSend();
};

void TestSendingWindow::cancelClickEndsHangingSend() {
    RealDisplay display;
    QVERIFY2(display.error().isEmpty(), qPrintable(display.error()));
    DeadTcpPort server(DeadTcpPort::Silent);
    QVERIFY(server.port() > 0);
    QProcess child;
    display.startScenario(child, QStringLiteral("window"), {QString::number(server.port())});
    const QString window = display.waitForWindow(QStringLiteral("電郵"));
    QVERIFY2(!window.isEmpty(), "the e-mail window never appeared");
    display.activate(window);
    const QString send = readChildLine(child);
    QVERIFY2(send.startsWith(QLatin1String("send ")), qPrintable(send));
    const QPoint sendAt = pointOf(send.mid(5));
    display.click(window, sendAt.x(), sendAt.y());

    const QString attempt = readChildLine(child, 10000);
    QVERIFY2(attempt.startsWith(QLatin1String("attempt ")), qPrintable(attempt));
    QCOMPARE(attempt.section(QLatin1Char('|'), 0, 0),
             QStringLiteral("attempt 正在連線 127.0.0.1:%1 (第 1 次, 共 11 次)...").arg(server.port()));
    const QPoint cancelAt = pointOf(attempt.section(QLatin1Char('|'), 1));
    QElapsedTimer elapsed;
    elapsed.start();
    display.click(window, cancelAt.x(), cancelAt.y());
    const QString finished = readChildLine(child, 10000);
    const qint64 ms = elapsed.elapsed();
    QVERIFY2(finished.startsWith(QLatin1String("finished cancelled ")), qPrintable(finished));
    // From the press of the button to the end of the sending, in the child;
    // well within the attempt's own 5 s time-out seen from here.
    const int afterPress = finished.section(QLatin1Char(' '), 2).toInt();
    QVERIFY2(afterPress >= 0 && afterPress < 1000, qPrintable(finished));
    QVERIFY2(ms < 4000, qPrintable(QString::number(ms)));
    QVERIFY(waitForExit(child, 20000));
    QCOMPARE(child.exitCode(), 0);
}

ZQ_REAL_WINDOW_TEST_MAIN(TestSendingWindow, scenarios)
#include "tst_sendingwindow.moc"
