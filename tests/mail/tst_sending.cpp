// "寄出" against real servers on 127.0.0.1: an SMTP server that requires AUTH
// LOGIN, a DNS server answering MX for test domains, and what arrives as
// Python's e-mail package reads it (subject, names, text, attachments).
#include "mail/emailform.h"

#include "core/db/schema.h"
#include "core/startfolder.h"
#include "gui/dialogs.h"
#include "support/mailservers.h"
#include "support/modalscript.h"
#include "support/testdatafile.h"
#include "support/testseams.h"
#include "testtransport.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void expectInfo(ModalScript& script, const QString& message) {
    script.expect<TYesNoForm>([message](TYesNoForm& f) {
        QCOMPARE(f.msg->text(), message);
        pressKey(f, Qt::Key_F4);
    });
}

// A failure: the window's message on the first line and the start of the
// reason on the second (the rest of the reason comes from the server or the
// TLS library).
void expectFailure(ModalScript& script, const QString& message, const QString& reasonStart) {
    script.expect<TYesNoForm>([message, reasonStart](TYesNoForm& f) {
        const QStringList lines = f.msg->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], message);
        QVERIFY2(lines[1].startsWith(reasonStart), qPrintable(lines[1]));
        pressKey(f, Qt::Key_F4);
    });
}

QStringList strings(const QJsonValue& array) {
    QStringList out;
    for (const QJsonValue& v : array.toArray())
        out << v.toString();
    return out;
}

// [["name","address"],...] as "name <address>" texts.
QStringList addresses(const QJsonValue& array) {
    QStringList out;
    for (const QJsonValue& v : array.toArray())
        out << v.toArray()[0].toString() + QStringLiteral(" <") + v.toArray()[1].toString() + QLatin1Char('>');
    return out;
}

QStringList textLines(const QJsonObject& message) {
    QString text = message[QStringLiteral("text")].toString();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split(QLatin1Char('\n'));
}

// "寄出", and the events until the sending has ended and its outcome was shown.
void sendAndWait(TEmailForm& form) {
    form.sendButton->click();
    QTRY_VERIFY_WITH_TIMEOUT(!form.isSending(), 60000);
}

// The window's SMTP client: its attempts, time-outs and ports.
SmtpSession& session(TEmailForm& form) {
    return dynamic_cast<SmtpTransport&>(form.submission->transport()).session;
}

// A DNS server on 127.0.0.1 that takes every query and never answers.
class SilentDnsServer {
public:
    SilentDnsServer() {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentDnsServer() {
        if (fd_ >= 0)
            close(fd_);
    }
    SilentDnsServer(const SilentDnsServer&) = delete;
    SilentDnsServer& operator=(const SilentDnsServer&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSending : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checksBeforeSending_data();
    void checksBeforeSending();
    void throughServerWithLogin_data();
    void throughServerWithLogin();
    void addressesRefusedBeforeSending_data();
    void addressesRefusedBeforeSending();
    void refusedLoginKeepsWindowForAnotherTry();
    void unreachableServer_data();
    void unreachableServer();
    void starttlsBeforeLogin();
    void loginNeverInClear();
    void refusedRecipient();
    void serverStopsAnswering();
    void directToExchangers_data();
    void directToExchangers();
    void directWithoutExchanger_data();
    void directWithoutExchanger();
    void directWithDeadDnsServer();
    void cancelWhileServerIsSilent_data();
    void cancelWhileServerIsSilent();
    void windowShowsEachAttempt();

private:
    // A window addressed as the customer editor leaves it.
    std::unique_ptr<TEmailForm> openWindow(const QString& to);
    QString writeFile(const QString& name, const QByteArray& data);

    std::unique_ptr<TestDataFile> data_;
    std::unique_ptr<ScopedClock> clock_;
    std::unique_ptr<ScopedKeyring> keyring_;
};

void TestSending::init() {
    clock_ = std::make_unique<ScopedClock>(QDateTime(QDate(2024, 3, 15), QTime(10, 30)));
    keyring_ = std::make_unique<ScopedKeyring>();
    data_ = std::make_unique<TestDataFile>();
    QVERIFY(data_->isOpen());
}

void TestSending::cleanup() {
    clock_.reset();
    data_.reset();
    keyring_.reset();
}

std::unique_ptr<TEmailForm> TestSending::openWindow(const QString& to) {
    auto form = std::make_unique<TEmailForm>();
    form->mailTo->setText(to);
    form->attention->setText(QStringLiteral("陳大文"));
    form->mailFrom->setText(QStringLiteral("陳記工程 <info@office.example>"));
    form->subject->setText(QStringLiteral("報價單 Q-2024-001 九龍灣商業大廈（第二期）機電及裝修工程"));
    form->body->setPlainText(QStringLiteral("附上報價單，請查收。\n如有查詢，請致電 2345 6789。"));
    showAsModal(*form);
    return form;
}

QString TestSending::writeFile(const QString& name, const QByteArray& data) {
    const QString path = data_->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// No "@" in the recipient, then in the sender: the field is selected and
// focused, nothing is sent and nothing is stored.
void TestSending::checksBeforeSending_data() {
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("field");
    QTest::newRow("recipient") << "陳大文"
                               << "info@office.example"
                               << "mailTo";
    QTest::newRow("sender") << "chan@test.example"
                            << "請輸入你的電郵"
                            << "mailFrom";
}

void TestSending::checksBeforeSending() {
    QFETCH(QString, to);
    QFETCH(QString, from);
    QFETCH(QString, field);
    auto form = openWindow(to);
    form->mailFrom->setText(from);
    ModalScript script;
    expectInfo(script, QStringLiteral("請輸入電郵."));
    sendAndWait(*form);
    QVERIFY(script.verifyDone());
    QVERIFY(form->isVisible());
    QLineEdit* edit = field == QLatin1String("mailTo") ? form->mailTo : form->mailFrom;
    QCOMPARE(form->focusWidget(), edit);
    QCOMPARE(edit->selectedText(), edit->text());
    expectInfo(script, QStringLiteral("放棄更改?")); // F4 answers Yes: the message is given up
    form->cCancel->click();
    QVERIFY(script.verifyDone());
    QVERIFY(!form->isVisible());
}

void TestSending::throughServerWithLogin_data() {
    QTest::addColumn<bool>("html");
    QTest::addColumn<bool>("withAttachments");
    QTest::newRow("plain text, two attachments") << false << true;
    QTest::newRow("HTML, no attachment") << true << false;
}

void TestSending::throughServerWithLogin() {
    QFETCH(bool, html);
    QFETCH(bool, withAttachments);
    LocalSmtpServer server(QStringLiteral("office"), QStringLiteral("s3cret"));
    QVERIFY(server.isRunning());

    QByteArray binary;
    for (int i = 0; i < 3000; ++i)
        binary += char(i * 7 % 256);
    const QString pdf = writeFile(QStringLiteral("報價單 Q-2024-001.pdf"), "%PDF-1.4\n" + binary);
    const QString sheet = writeFile(QStringLiteral("prices.csv"), "a,b\r\n1,2\r\n");

    auto form = openWindow(QStringLiteral("陳大文 <chan@test.example>, lee@other.example"));
    form->smtpServer->setText(QStringLiteral("127.0.0.1"));
    form->port->setText(QString::number(server.port()));
    form->username->setText(QStringLiteral("office"));
    form->password->setText(QStringLiteral("s3cret"));
    form->allowPlain->setChecked(true); // the local server has no TLS
    form->html->setChecked(html);
    if (html)
        form->body->setPlainText(QStringLiteral("<p>附上<b>報價單</b></p>\n<p>謝謝</p>"));
    if (withAttachments)
        form->attachmentList->addItems({pdf, sheet});

    ModalScript script;
    expectInfo(script, QStringLiteral("電郵已成功傳送給 chan@test.example, lee@other.example"));
    sendAndWait(*form);
    QVERIFY(script.verifyDone());
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(session(*form).lastAttempts, 1);

    const QList<QJsonObject> received = server.messages();
    QCOMPARE(received.size(), 1);
    const QJsonObject& m = received[0];
    QCOMPARE(m[QStringLiteral("auth")].toString(), QStringLiteral("LOGIN"));
    QCOMPARE(m[QStringLiteral("login")].toString(), QStringLiteral("office"));
    QCOMPARE(m[QStringLiteral("mail_from")].toString(), QStringLiteral("info@office.example"));
    QCOMPARE(strings(m[QStringLiteral("rcpt_tos")]),
             QStringList({QStringLiteral("chan@test.example"), QStringLiteral("lee@other.example")}));
    QCOMPARE(m[QStringLiteral("subject")].toString(), form->subject->text());
    QCOMPARE(addresses(m[QStringLiteral("from")]), QStringList{QStringLiteral("陳記工程 <info@office.example>")});
    QCOMPARE(addresses(m[QStringLiteral("to")]),
             QStringList({QStringLiteral("陳大文 <chan@test.example>"), QStringLiteral(" <lee@other.example>")}));
    QCOMPARE(m[QStringLiteral("text_type")].toString(),
             html ? QStringLiteral("text/html") : QStringLiteral("text/plain"));
    QCOMPARE(m[QStringLiteral("charset")].toString(), QStringLiteral("utf-8"));
    QCOMPARE(m[QStringLiteral("multipart")].toBool(), withAttachments);
    // The greeting line first, then the body as typed; no markup added.
    QStringList expected{QStringLiteral("親愛的陳大文你好,")};
    expected << form->body->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(textLines(m), expected);
    QVERIFY(strings(m[QStringLiteral("defects")]).isEmpty());
    QVERIFY(m[QStringLiteral("max_line")].toInt() <= 78);

    const QJsonArray attachments = m[QStringLiteral("attachments")].toArray();
    QCOMPARE(attachments.size(), withAttachments ? 2 : 0);
    if (withAttachments) {
        QCOMPARE(attachments[0][QStringLiteral("filename")].toString(), QStringLiteral("報價單 Q-2024-001.pdf"));
        QCOMPARE(attachments[0][QStringLiteral("type")].toString(), QStringLiteral("application/pdf"));
        QCOMPARE(QByteArray::fromBase64(attachments[0][QStringLiteral("data")].toString().toLatin1()), fileBytes(pdf));
        QCOMPARE(attachments[1][QStringLiteral("filename")].toString(), QStringLiteral("prices.csv"));
        QCOMPARE(QByteArray::fromBase64(attachments[1][QStringLiteral("data")].toString().toLatin1()),
                 fileBytes(sheet));
    }
    // Closing after the sending stored the settings.
    dbCursor<MailSetup> setup;
    QCOMPARE(setup.select(), 1);
    QCOMPARE(setup->smtpServer, QStringLiteral("127.0.0.1"));
    QCOMPARE(setup->username, QStringLiteral("office"));
}

// A refused login: "無法傳送." and the server's reply, the window stays
// open with nothing stored; the next "寄出" with the right password goes
// through.
void TestSending::refusedLoginKeepsWindowForAnotherTry() {
    LocalSmtpServer server(QStringLiteral("office"), QStringLiteral("s3cret"));
    QVERIFY(server.isRunning());
    auto form = openWindow(QStringLiteral("chan@test.example"));
    form->allowPlain->setChecked(true); // the local server has no TLS
    form->smtpServer->setText(QStringLiteral(" 127.0.0.1 "));
    form->port->setText(QString::number(server.port()));
    form->username->setText(QStringLiteral("office"));
    form->password->setText(QStringLiteral("wrong"));
    {
        ModalScript script;
        expectFailure(script, QStringLiteral("無法傳送."),
                      QStringLiteral("伺服器拒絕登入 (帳戶名稱或密碼不正確): 535 "));
        sendAndWait(*form);
        QVERIFY(script.verifyDone());
    }
    QVERIFY(form->isVisible());
    QCOMPARE(server.messages().size(), 0);
    dbCursor<MailSetup> setup;
    QCOMPARE(setup.select(), 1);
    QCOMPARE(setup->smtpServer, QString()); // stored only when the window closes

    form->password->setText(QStringLiteral("s3cret"));
    {
        ModalScript script;
        expectInfo(script, QStringLiteral("電郵已成功傳送給 chan@test.example"));
        sendAndWait(*form);
        QVERIFY(script.verifyDone());
    }
    QVERIFY(!form->isVisible());
    QCOMPARE(server.messages().size(), 1);
    QCOMPARE(server.logins(), QStringList({QStringLiteral("plain"), QStringLiteral("plain")}));
}

// A recipient list that does not read completely, or an address with a line
// break or another control character, is refused before anything goes to
// the server: the message names the part, the field is selected.
void TestSending::addressesRefusedBeforeSending_data() {
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("field");
    const QString from = QStringLiteral("陳記工程 <info@office.example>");
    QTest::newRow("comma missing") << "陳大文 <chan@test.example> 李小明 <lee@test.example>" << from
                                   << "無法讀取這個電郵地址:\n李小明 <lee@test.example>"
                                   << "mailTo";
    QTest::newRow("unclosed quote") << "\"Chan <chan@test.example>, lee@test.example" << from
                                    << "無法讀取這個電郵地址:\n\"Chan <chan@test.example>, lee@test.example"
                                    << "mailTo";
    QTest::newRow("command after a line break")
        << "chan@test.example>\r\nRCPT TO:evil@evil.example" << from
        << "電郵地址不可含有換行或控制字元:\nchan@test.example>␍␊RCPT TO:evil@evil.example"
        << "mailTo";
    QTest::newRow("sender with a line break") << "chan@test.example"
                                              << "info@office.example>\r\nRCPT TO:evil@evil.example"
                                              << "電郵地址不可含有換行或控制字元:\ninfo@office.example>␍␊RCPT "
                                                 "TO:evil@evil.example"
                                              << "mailFrom";
    QTest::newRow("two senders") << "chan@test.example"
                                 << "a@office.example, b@office.example"
                                 << "無法讀取這個電郵地址:\na@office.example, b@office.example"
                                 << "mailFrom";
}

void TestSending::addressesRefusedBeforeSending() {
    QFETCH(QString, to);
    QFETCH(QString, from);
    QFETCH(QString, message);
    QFETCH(QString, field);
    LocalSmtpServer server;
    QVERIFY(server.isRunning());
    auto form = openWindow(to);
    form->mailFrom->setText(from);
    form->smtpServer->setText(QStringLiteral("127.0.0.1"));
    form->port->setText(QString::number(server.port()));
    ModalScript script;
    expectInfo(script, message);
    sendAndWait(*form);
    QVERIFY(script.verifyDone());
    QVERIFY(form->isVisible());
    QCOMPARE(session(*form).lastAttempts, 0); // never connected
    QCOMPARE(server.messages().size(), 0);
    QLineEdit* edit = field == QLatin1String("mailTo") ? form->mailTo : form->mailFrom;
    QCOMPARE(form->focusWidget(), edit);
    QCOMPARE(edit->selectedText(), edit->text());
    form->reject(); // closed without the question a changed sender would ask
}

// Every kind of unreachable server is tried 11 times, then "無法連線." with
// the reason: nothing listens on the port, the name does not resolve, the
// connection is never answered, or it is made but the server never greets.
void TestSending::unreachableServer_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("refused") << "refused";
    QTest::newRow("name not resolved") << "unresolved";
    QTest::newRow("connection not answered") << "unanswered";
    QTest::newRow("connected, never greets") << "silent";
}

void TestSending::unreachableServer() {
    QFETCH(QString, kind);
    std::unique_ptr<DeadTcpPort> dead;
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;
    QString reason;
    if (kind == QLatin1String("refused")) {
        port = closedTcpPort();
        reason = QStringLiteral("伺服器 127.0.0.1:%1 拒絕連線或無法到達.").arg(port);
    } else if (kind == QLatin1String("unresolved")) {
        host = QStringLiteral("no-such-host.invalid");
        port = 25;
        reason = QStringLiteral("找不到伺服器 no-such-host.invalid:25.");
    } else {
        dead = std::make_unique<DeadTcpPort>(kind == QLatin1String("silent") ? DeadTcpPort::Silent
                                                                             : DeadTcpPort::Unanswered);
        port = dead->port();
        QVERIFY(port > 0);
        reason = QStringLiteral("伺服器 127.0.0.1:%1 在 0.3 秒內沒有回應.").arg(port);
    }
    auto form = openWindow(QStringLiteral("chan@test.example"));
    session(*form).connectTimeoutMs = 300;
    form->smtpServer->setText(host);
    form->port->setText(QString::number(port));
    ModalScript script;
    expectInfo(script, QStringLiteral("無法連線.\n") + reason);
    sendAndWait(*form);
    QVERIFY(script.verifyDone());
    QCOMPARE(session(*form).lastAttempts, 11);
    QVERIFY(form->isVisible());
    form->cCancel->click();
}

// A server that offers STARTTLS gets the login and the message only over
// TLS, and only when its certificate is trusted: an untrusted one fails the
// sending instead of sending the password in clear.
void TestSending::starttlsBeforeLogin() {
    LocalSmtpServer server(QStringLiteral("office"), QStringLiteral("s3cret"), true);
    QVERIFY(server.isRunning());
    auto form = openWindow(QStringLiteral("chan@test.example"));
    form->smtpServer->setText(QStringLiteral("127.0.0.1"));
    form->port->setText(QString::number(server.port()));
    form->username->setText(QStringLiteral("office"));
    form->password->setText(QStringLiteral("s3cret"));
    {
        ModalScript script;
        expectFailure(script, QStringLiteral("無法傳送."),
                      QStringLiteral("伺服器的憑證不受信任: SSL certificate problem: self-signed certificate"));
        sendAndWait(*form);
        QVERIFY(script.verifyDone());
    }
    QCOMPARE(session(*form).lastAttempts, 1); // a reason, not a failed connection
    QCOMPARE(server.messages().size(), 0);
    QVERIFY(server.logins().isEmpty());

    session(*form).trustedCertificates = server.certificateFile();
    ModalScript script;
    expectInfo(script, QStringLiteral("電郵已成功傳送給 chan@test.example"));
    sendAndWait(*form);
    QVERIFY(script.verifyDone());
    const QList<QJsonObject> received = server.messages();
    QCOMPARE(received.size(), 1);
    QVERIFY(received[0][QStringLiteral("tls")].toBool());
    QCOMPARE(received[0][QStringLiteral("auth")].toString(), QStringLiteral("LOGIN"));
}

// A server that offers no STARTTLS never sees the login unless the user
// allowed a connection without encryption; then it goes through as before.
// The sender's display name with a backslash arrives as it was typed.
void TestSending::loginNeverInClear() {
    LocalSmtpServer server(QStringLiteral("office"), QStringLiteral("s3cret"));
    QVERIFY(server.isRunning());
    auto form = openWindow(QStringLiteral("chan@test.example"));
    form->mailFrom->setText(QStringLiteral("Chan\\Lee, Ltd <info@office.example>"));
    form->smtpServer->setText(QStringLiteral("127.0.0.1"));
    form->port->setText(QString::number(server.port()));
    form->username->setText(QStringLiteral("office"));
    form->password->setText(QStringLiteral("s3cret"));
    QVERIFY(!form->allowPlain->isChecked()); // off by default
    {
        ModalScript script;
        expectInfo(script, QStringLiteral("無法傳送.\n伺服器不支援加密連線, 密碼不會以明文傳送."));
        sendAndWait(*form);
        QVERIFY(script.verifyDone());
    }
    QVERIFY(form->isVisible());
    QVERIFY(server.logins().isEmpty());
    QCOMPARE(server.messages().size(), 0);

    form->allowPlain->setChecked(true);
    {
        ModalScript script;
        expectInfo(script, QStringLiteral("電郵已成功傳送給 chan@test.example"));
        sendAndWait(*form);
        QVERIFY(script.verifyDone());
    }
    QCOMPARE(server.logins(), QStringList{QStringLiteral("plain")});
    const QList<QJsonObject> received = server.messages();
    QCOMPARE(received.size(), 1);
    QCOMPARE(addresses(received[0][QStringLiteral("from")]),
             QStringList{QStringLiteral("Chan\\Lee, Ltd <info@office.example>")});
    QVERIFY(strings(received[0][QStringLiteral("defects")]).isEmpty());
    dbCursor<MailSetup> setup;
    QCOMPARE(setup.select(), 1);
    QVERIFY(setup->allowPlain); // kept with the settings
}

// A recipient the server refuses: nothing is sent, and the reason names
// the recipient with the server's reply.
void TestSending::refusedRecipient() {
    LocalSmtpServer server(QString(), QString(), false, {QStringLiteral("gone@test.example")});
    QVERIFY(server.isRunning());
    auto form = openWindow(QStringLiteral("chan@test.example; gone@test.example"));
    form->smtpServer->setText(QStringLiteral("127.0.0.1"));
    form->port->setText(QString::number(server.port()));
    ModalScript script;
    expectInfo(script, QStringLiteral("無法傳送.\n收件者 gone@test.example 被伺服器拒絕: 550 5.1.1 "
                                      "<gone@test.example>: Recipient address rejected"));
    sendAndWait(*form);
    QVERIFY(script.verifyDone());
    QVERIFY(form->isVisible());
    QCOMPARE(server.messages().size(), 0);
    form->cCancel->click();
}

// A server that greets and then says nothing more: one attempt, "無法傳送."
// and the time it was given.
void TestSending::serverStopsAnswering() {
    DeadTcpPort server(DeadTcpPort::GreetsOnly);
    QVERIFY(server.port() > 0);
    auto form = openWindow(QStringLiteral("chan@test.example"));
    session(*form).connectTimeoutMs = 300;
    form->smtpServer->setText(QStringLiteral("127.0.0.1"));
    form->port->setText(QString::number(server.port()));
    ModalScript script;
    expectInfo(script, QStringLiteral("無法傳送.\n伺服器在 0.3 秒內沒有回應."));
    sendAndWait(*form);
    QVERIFY(script.verifyDone());
    QCOMPARE(session(*form).lastAttempts, 1);
    QVERIFY(form->isVisible());
    form->cCancel->click();
}

// No server entered (blanks only): each recipient's domain is looked up at
// the DNS server of the window and the message goes to its exchanger. A
// recipient written with a name is found by the address in its brackets.
// An exchanger that offers STARTTLS gets the message over TLS.
void TestSending::directToExchangers_data() {
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("envelopes"); // the recipients of each delivery, in order
    QTest::addColumn<bool>("starttls");
    QTest::newRow("name and address") << "陳大文 <chan@test.example >" << QStringList{"chan@test.example"} << false;
    QTest::newRow("two domains") << "chan@test.example, Lee <lee@Other.Example>, wong@test.example"
                                 << QStringList{"chan@test.example,wong@test.example", "lee@Other.Example"} << false;
    QTest::newRow("exchanger offering TLS") << "chan@test.example" << QStringList{"chan@test.example"} << true;
}

void TestSending::directToExchangers() {
    QFETCH(QString, to);
    QFETCH(QStringList, envelopes);
    QFETCH(bool, starttls);
    LocalSmtpServer exchanger(QString(), QString(), starttls); // takes mail without login, as exchangers do
    QVERIFY(exchanger.isRunning());
    LocalDnsServer dns(
        {QStringLiteral("test.example,mx.test.example,10"), QStringLiteral("other.example,mail.other.example,5")},
        {QStringLiteral("mx.test.example,127.0.0.1"), QStringLiteral("mail.other.example,127.0.0.1")},
        {QStringLiteral("test.example"), QStringLiteral("other.example")});
    QVERIFY(dns.isRunning());

    auto form = openWindow(to);
    form->smtpServer->setText(QStringLiteral("   "));
    form->username->setText(QStringLiteral("office")); // not used for direct sending
    form->dns->setText(dns.address());
    session(*form).directPort = exchanger.port();
    ModalScript script;
    expectInfo(script, QStringLiteral("電郵已成功傳送給 ") + addressesText(readAddressList(to).addresses));
    sendAndWait(*form);
    QVERIFY(script.verifyDone());
    QVERIFY(!form->isVisible());

    const QList<QJsonObject> received = exchanger.messages();
    QCOMPARE(received.size(), envelopes.size());
    for (qsizetype i = 0; i < received.size(); ++i) {
        QCOMPARE(strings(received[i][QStringLiteral("rcpt_tos")]).join(QLatin1Char(',')), envelopes[i]);
        QVERIFY(received[i][QStringLiteral("auth")].isNull());
        QCOMPARE(received[i][QStringLiteral("tls")].toBool(), starttls);
        QCOMPARE(received[i][QStringLiteral("subject")].toString(), form->subject->text());
        QCOMPARE(textLines(received[i]).first(), QStringLiteral("親愛的陳大文你好,"));
    }
}

// A domain without an exchanger: "找不到 … 的IP." and nobody gets the
// message, not even the recipients whose domain has one.
void TestSending::directWithoutExchanger_data() {
    QTest::addColumn<QString>("to");
    QTest::newRow("alone") << "someone@nomx.example";
    QTest::newRow("with a deliverable one") << "chan@test.example, someone@nomx.example";
}

void TestSending::directWithoutExchanger() {
    QFETCH(QString, to);
    LocalSmtpServer exchanger;
    QVERIFY(exchanger.isRunning());
    LocalDnsServer dns({QStringLiteral("test.example,mx.test.example,10")},
                       {QStringLiteral("mx.test.example,127.0.0.1")},
                       {QStringLiteral("test.example"), QStringLiteral("nomx.example")});
    QVERIFY(dns.isRunning());
    auto form = openWindow(to);
    form->dns->setText(dns.address());
    session(*form).directPort = exchanger.port();
    ModalScript script;
    expectInfo(script, QStringLiteral("找不到 nomx.example 的IP."));
    sendAndWait(*form);
    QVERIFY(script.verifyDone());
    QVERIFY(form->isVisible());
    QCOMPARE(exchanger.messages().size(), 0);
    form->cCancel->click();
}

// No DNS server at the given address: the lookup fails (at the latest after
// its time-out) and the message is not sent.
void TestSending::directWithDeadDnsServer() {
    auto form = openWindow(QStringLiteral("陳大文 <chan@test.example>"));
    form->dns->setText(QStringLiteral("127.0.0.1:%1").arg(closedTcpPort()));
    ModalScript script;
    expectInfo(script,
               QStringLiteral("無法傳送給 陳大文 <chan@test.example>\nDNS 伺服器沒有回答 test.example 的查詢."));
    QElapsedTimer timer;
    timer.start();
    sendAndWait(*form);
    QVERIFY(script.verifyDone());
    QVERIFY(timer.elapsed() < 15000);
    QVERIFY(form->isVisible());
    form->cCancel->click();
}

// A server that takes the connection and never answers (or a DNS server
// that never answers the lookup of a direct sending): while the attempt runs
// the window's thread goes on with its events (a timer keeps firing) and the
// window shows "取消"; "取消" ends the sending within a second, with no
// message, and the window is ready for another try.
void TestSending::cancelWhileServerIsSilent_data() {
    QTest::addColumn<bool>("direct");
    QTest::newRow("SMTP server") << false;
    QTest::newRow("DNS server of a direct sending") << true;
}

void TestSending::cancelWhileServerIsSilent() {
    QFETCH(bool, direct);
    DeadTcpPort server(DeadTcpPort::Silent);
    SilentDnsServer dns;
    QVERIFY(server.port() > 0 && dns.port() > 0);
    auto form = openWindow(QStringLiteral("chan@test.example"));
    // The window's own time-outs (5 s for each of 11 attempts, 3 s for a
    // lookup): only the cancel can end the sending within the test.
    if (direct) {
        form->dns->setText(QStringLiteral("127.0.0.1:%1").arg(dns.port()));
    } else {
        form->smtpServer->setText(QStringLiteral("127.0.0.1"));
        form->port->setText(QString::number(server.port()));
    }
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
    timer.start();

    ModalScript script; // no message at all
    form->sendButton->click();
    QVERIFY(form->isSending());
    if (!direct)
        QTRY_COMPARE(form->sendStatus->text(),
                     QStringLiteral("正在連線 127.0.0.1:%1 (第 1 次, 共 11 次)...").arg(server.port()));
    QVERIFY(form->cancelSending->isVisible() && form->cancelSending->isEnabled());
    QVERIFY(!form->sendButton->isEnabled() && !form->sendAction->isEnabled() && !form->mailTo->isEnabled());
    const int before = ticks;
    QTest::qWait(400);
    QVERIFY(form->isSending());
    QVERIFY2(ticks - before >= 10, qPrintable(QString::number(ticks - before)));

    QElapsedTimer elapsed;
    elapsed.start();
    form->cancelSending->click();
    while (form->isSending() && elapsed.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 ms = elapsed.elapsed();
    QVERIFY(!form->isSending());
    QVERIFY2(ms < 1000, qPrintable(QStringLiteral("the cancel took %1 ms").arg(ms)));
    QVERIFY(script.verifyDone());
    QCOMPARE(session(*form).lastAttempts, direct ? 0 : 1);
    QCOMPARE(form->sendStatus->text(), QStringLiteral("已取消傳送."));
    QVERIFY(!form->cancelSending->isVisible());
    QVERIFY(form->sendButton->isEnabled() && form->sendAction->isEnabled() && form->mailTo->isEnabled());
    QVERIFY(form->isVisible());
    form->cCancel->click();
}

// Through a test transport: the window shows which attempt the sending is on
// as each begins, and the outcome as it comes back, with the window's usual
// message.
void TestSending::windowShowsEachAttempt() {
    auto form = openWindow(QStringLiteral("chan@test.example"));
    form->smtpServer->setText(QStringLiteral("mail.example"));
    auto owned = std::make_unique<TestTransport>();
    TestTransport& transport = *owned;
    transport.attempts = {QStringLiteral("mail.example:25"), QStringLiteral("mail.example:25")};
    transport.outcome.status = MailOutcome::NoConnection;
    transport.outcome.reason = QStringLiteral("伺服器 mail.example:25 拒絕連線或無法到達.");
    form->submission->setTransport(std::move(owned));

    ModalScript script;
    form->sendButton->click();
    QTRY_COMPARE(form->sendStatus->text(), QStringLiteral("正在連線 mail.example:25 (第 2 次, 共 2 次)..."));
    QVERIFY(form->isSending());
    QCOMPARE(transport.jobs().size(), 1);
    QVERIFY(!transport.jobs()[0].direct);
    QCOMPARE(transport.jobs()[0].server.host, QStringLiteral("mail.example"));
    QCOMPARE(addressesText(transport.jobs()[0].to), QStringLiteral("chan@test.example"));
    expectInfo(script, QStringLiteral("無法連線.\n伺服器 mail.example:25 拒絕連線或無法到達."));
    transport.release();
    QTRY_VERIFY(!form->isSending());
    QVERIFY(script.verifyDone());
    QVERIFY(form->isVisible());
    QCOMPARE(form->sendStatus->text(), QString());
    QVERIFY(form->sendButton->isEnabled());

    // The next sending goes through: the message, and the window closes.
    transport.attempts = {QStringLiteral("mail.example:25")};
    transport.outcome = MailOutcome();
    transport.outcome.status = MailOutcome::Sent;
    expectInfo(script, QStringLiteral("電郵已成功傳送給 chan@test.example"));
    form->sendButton->click();
    transport.release();
    QTRY_VERIFY(!form->isSending());
    QVERIFY(script.verifyDone());
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Accepted));
}

QTEST_MAIN(TestSending)
#include "tst_sending.moc"
