/*
 * Starts the SMTP and DNS test servers as child processes and waits for each to announce itself
 * before recording its port; port_ stays 0, which isRunning reports, when the start or the
 * announcement fails. The SMTP script writes each message as a JSON file and logins to auth.log in
 * its own temporary directory, where messages and logins read them back. dnsmasq is given a free
 * UDP port chosen beforehand. DeadTcpPort holds plain sockets instead of a process and closes them
 * in its destructor.
 */
#include "support/mailservers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port the system hands out on 127.0.0.1 for the socket type, free when
// this returns.
int freePort(int type) {
    // Binding to port 0 lets the system choose a port, and getsockname reads the choice back; the
    // result is 0 when socket, bind or getsockname fails.
    const int fd = socket(AF_INET, type, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// The Debian interpreter, which has the packages the install step adds.
QString python() {
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    // Closes stdin, sends SIGTERM and allows five seconds, then kills the process and waits up to
    // five more seconds.
    process.closeWriteChannel();
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

LocalSmtpServer::LocalSmtpServer(const QString& user, const QString& password, bool starttls,
                                 const QStringList& refused) {
    // ZQ_SOURCE_DIR is a string literal that is joined to the script's relative path at compile
    // time.
    QStringList args{QStringLiteral(ZQ_SOURCE_DIR "/tests/support/smtpserver.py"), QStringLiteral("--out"),
                     out_.path()};
    if (!user.isEmpty())
        args << QStringLiteral("--auth") << user + QLatin1Char(':') + password;
    if (starttls)
        args << QStringLiteral("--starttls");
    for (const QString& address : refused)
        args << QStringLiteral("--refuse") << address;
    // The script's stderr goes to the test's own stderr, while stdout stays readable for the ready
    // line.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(python(), args);
    if (!process_.waitForStarted(10000))
        return;
    QElapsedTimer timer;
    timer.start();
    // The script announces its port with a line "ready <port>", so "ready 2525" sets port_ to
    // 2525. Any earlier lines are read and skipped; after 20 seconds, or when the script ends,
    // port_ stays 0.
    while (timer.elapsed() < 20000 && process_.state() == QProcess::Running) {
        if (!process_.canReadLine())
            process_.waitForReadyRead(500);
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("ready ")) {
                port_ = line.mid(6).toInt();
                return;
            }
        }
    }
}

LocalSmtpServer::~LocalSmtpServer() {
    stop(process_);
}

QList<QJsonObject> LocalSmtpServer::messages() const {
    QList<QJsonObject> list;
    const QDir dir(out_.path());
    // The files come back sorted by name, so the order of arrival depends on the names the script
    // gives them. A file that cannot be opened is skipped, and a file that is not a JSON object
    // gives an empty object.
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            list << QJsonDocument::fromJson(file.readAll()).object();
    }
    return list;
}

QStringList LocalSmtpServer::logins() const {
    QFile file(out_.filePath(QStringLiteral("auth.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // One login per line; when there is no log file yet, the result is no logins.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

LocalDnsServer::LocalDnsServer(const QStringList& mxHosts, const QStringList& hosts, const QStringList& local) {
    // /usr/sbin is searched as well, for when it is not on PATH.
    QString program = QStandardPaths::findExecutable(QStringLiteral("dnsmasq"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("dnsmasq"), {QStringLiteral("/usr/sbin")});
    const int port = freePort(SOCK_DGRAM);
    // Nothing but the given records: no upstream server, no hosts file, no
    // configuration file, no pid file.
    QStringList args{QStringLiteral("--no-daemon"),
                     QStringLiteral("--port=%1").arg(port),
                     QStringLiteral("--listen-address=127.0.0.1"),
                     QStringLiteral("--bind-interfaces"),
                     QStringLiteral("--no-resolv"),
                     QStringLiteral("--no-hosts"),
                     QStringLiteral("--conf-file=/dev/null"),
                     QStringLiteral("--pid-file="),
                     QStringLiteral("--log-facility=-")};
    // --local=/example.test/ makes dnsmasq answer that domain itself and never pass it on.
    for (const QString& domain : local)
        args << QStringLiteral("--local=/%1/").arg(domain);
    for (const QString& mx : mxHosts)
        args << QStringLiteral("--mx-host=") + mx;
    for (const QString& host : hosts)
        args << QStringLiteral("--host-record=") + host;
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, args);
    if (!process_.waitForStarted(10000))
        return;
    QElapsedTimer timer;
    timer.start();
    QByteArray log;
    while (timer.elapsed() < 10000 && process_.state() == QProcess::Running) {
        process_.waitForReadyRead(200);
        log += process_.readAll();
        // With --log-facility=- the log goes to stderr, merged here into the read channel, and it
        // is read until either start phrase shows up.
        if (log.contains("cleared cache") || log.contains("started,")) {
            QThread::msleep(100); // the log line comes just before the socket is served
            port_ = port;
            return;
        }
    }
}

LocalDnsServer::~LocalDnsServer() {
    stop(process_);
}

QString LocalDnsServer::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

int closedTcpPort() {
    return freePort(SOCK_STREAM);
}

DeadTcpPort::DeadTcpPort(Kind kind) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Silent gets a backlog of 64 so clients' connections complete and then wait, since accept is
    // never called.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        listen(listener_, kind == Silent ? 64 : 0) != 0)
        return;
    if (kind == Unanswered) {
        // Connections of our own fill the queue (it holds one with a backlog
        // of 0); the system then drops every further connection request.
        for (int i = 0; i < 2; ++i) {
            // The socket is non-blocking so connect returns at once instead of waiting for the
            // handshake; its result is not checked.
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0)
                return;
            fillers_ << fd;
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        QThread::msleep(100); // the handshakes complete
    }
    // port_ is set only after every step succeeded, so a failed setup leaves port() at 0.
    port_ = ntohs(address.sin_port);
}

DeadTcpPort::~DeadTcpPort() {
    for (int fd : std::as_const(fillers_))
        close(fd);
    if (listener_ >= 0)
        close(listener_);
}
