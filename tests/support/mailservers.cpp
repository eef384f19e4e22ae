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
    process.closeWriteChannel();
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

LocalSmtpServer::LocalSmtpServer(const QString& user, const QString& password, bool starttls) {
    QStringList args{QStringLiteral(ZQ_SOURCE_DIR "/tests/support/smtpserver.py"), QStringLiteral("--out"),
                     out_.path()};
    if (!user.isEmpty())
        args << QStringLiteral("--auth") << user + QLatin1Char(':') + password;
    if (starttls)
        args << QStringLiteral("--starttls");
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(python(), args);
    if (!process_.waitForStarted(10000))
        return;
    QElapsedTimer timer;
    timer.start();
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
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            list << QJsonDocument::fromJson(file.readAll()).object();
    }
    return list;
}

LocalDnsServer::LocalDnsServer(const QStringList& mxHosts, const QStringList& hosts, const QStringList& local) {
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
