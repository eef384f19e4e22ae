// The password question on a real X display with a window manager: a data
// file whose keyring holds no password for it (a backup restored on another
// computer), a real click on "寄出", the password typed into "請輸入電郵密碼."
// and confirmed with Enter through the X server; the message reaches a local
// SMTP server that requires the login, and the password goes to the keyring.
#include "mail/emailform.h"

#include "core/passwordstore.h"
#include "core/stores/mailstore.h"
#include "mail/mailpassword.h"
#include "mail/mailsettings.h"
#include "support/mailservers.h"
#include "support/realwindow.h"
#include "support/testdatafile.h"
#include "support/testseams.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

const QString user = QStringLiteral("office");
const QString secret = QStringLiteral("Zq-s3cret-9431");

// The child: the window on a data file with the server on 127.0.0.1 at the
// port in argument 1 and its login, without a password, and an empty keyring.
// It tells where "寄出" is ("send X Y", window coordinates), and once the
// window has closed its result and what the keyring holds ("closed RESULT
// PASSWORD").
int passwordScenario(const QStringList& args) {
    if (args.isEmpty())
        return 2;
    TestDataFile data;
    if (!data.isOpen())
        return 3;
    setPasswordStore(std::make_unique<MemoryKeyring>());
    MailSetup setup;
    setup.smtpServer = QStringLiteral("127.0.0.1");
    setup.port = storedPort(args[0].toInt());
    setup.username = user;
    setup.sender = QStringLiteral("info@office.example");
    setup.allowPlain = true; // the local server has no TLS
    MailStore().saveSetup(setup);
    setModalHandler({}); // the dialogs as a user meets them

    TEmailForm form;
    form.mailTo->setText(QStringLiteral("chan@test.example"));
    QObject::connect(&form, &QDialog::finished, &form, [](int result) {
        tellParent(QStringLiteral("closed %1 ").arg(result) +
                   passwordStore().read(mailPasswordKey()).value_or(QStringLiteral("<none>")));
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    });
    form.show();
    QTimer::singleShot(300, &form, [&form] {
        const QPoint p = form.sendButton->mapTo(&form, form.sendButton->rect().center());
        tellParent(QStringLiteral("send %1 %2").arg(p.x()).arg(p.y()));
    });
    return QApplication::exec();
}

const RealWindowScenarios scenarios{{QStringLiteral("password"), passwordScenario}};

} // namespace

class TestPasswordWindow : public QObject {
    Q_OBJECT

private slots:
    void typedPasswordSendsAndIsKept() {
        RealDisplay display;
        QVERIFY2(display.error().isEmpty(), qPrintable(display.error()));
        LocalSmtpServer server(user, secret);
        QVERIFY(server.isRunning());
        QProcess child;
        display.startScenario(child, QStringLiteral("password"), {QString::number(server.port())});
        const QString window = display.waitForWindow(QStringLiteral("電郵"));
        QVERIFY2(!window.isEmpty(), "the e-mail window never appeared");
        display.activate(window);
        const QString send = readChildLine(child);
        QVERIFY2(send.startsWith(QLatin1String("send ")), qPrintable(send));
        const QStringList xy = send.mid(5).split(QLatin1Char(' '));
        QCOMPARE(xy.size(), 2);
        display.click(window, xy[0].toInt(), xy[1].toInt());

        const QString question = display.waitForWindow(QStringLiteral("輸入字串"));
        QVERIFY2(!question.isEmpty(), "the password question never appeared");
        display.activate(question);
        display.type(secret);
        display.key(QStringLiteral("Return"));

        const QString sent = display.waitForWindow(QStringLiteral("信息"));
        QVERIFY2(!sent.isEmpty(), "no message after the sending");
        display.activate(sent);
        display.key(QStringLiteral("F4"));

        QCOMPARE(readChildLine(child), QStringLiteral("closed %1 %2").arg(int(QDialog::Accepted)).arg(secret));
        QVERIFY(waitForExit(child, 20000));
        QCOMPARE(child.exitCode(), 0);
        const QList<QJsonObject> received = server.messages();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0][QStringLiteral("login")].toString(), user);
    }
};

ZQ_REAL_WINDOW_TEST_MAIN(TestPasswordWindow, scenarios)
#include "tst_passwordwindow.moc"
