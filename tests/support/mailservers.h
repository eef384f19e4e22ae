// Real mail servers for the tests, on 127.0.0.1 only: an SMTP server that
// records what it receives (parsed by Python's e-mail package, not by our
// code) and a DNS server answering MX and address queries for test domains.
// Each lives as long as its object.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class LocalSmtpServer {
public:
    // With a user name the server requires AUTH with that login. With
    // starttls it offers STARTTLS with a self-signed certificate (see
    // certificateFile) and takes a login only after it. Recipients in
    // `refused` get a 550 reply.
    explicit LocalSmtpServer(const QString& user = QString(), const QString& password = QString(),
                             bool starttls = false, const QStringList& refused = {});
    ~LocalSmtpServer();
    LocalSmtpServer(const LocalSmtpServer&) = delete;
    LocalSmtpServer& operator=(const LocalSmtpServer&) = delete;

    bool isRunning() const { return port_ > 0; }
    int port() const { return port_; }
    // The server's certificate (PEM), for a client that is to trust it.
    QString certificateFile() const { return out_.filePath(QStringLiteral("cert.pem")); }
    // The messages received so far, in order of arrival.
    QList<QJsonObject> messages() const;
    // Every login received so far, "tls" or "plain" after how it came.
    QStringList logins() const;

private:
    QTemporaryDir out_;
    QProcess process_;
    int port_ = 0;
};

class LocalDnsServer {
public:
    // mxHosts: "domain,exchanger" pairs; hosts: "name,address" pairs. Every
    // domain named in `local` is answered from these alone (no MX: none).
    LocalDnsServer(const QStringList& mxHosts, const QStringList& hosts, const QStringList& local);
    ~LocalDnsServer();
    LocalDnsServer(const LocalDnsServer&) = delete;
    LocalDnsServer& operator=(const LocalDnsServer&) = delete;

    bool isRunning() const { return port_ > 0; }
    int port() const { return port_; }
    // "127.0.0.1:<port>", as the e-mail window's DNS field takes it.
    QString address() const;

private:
    QProcess process_;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on (TCP), for refused connections.
int closedTcpPort();

// A TCP port on 127.0.0.1 that takes no part in SMTP, as long as the object
// lives. Silent: connections are made (the system accepts them) but nobody
// ever answers. Unanswered: the queue of the listening socket is full, so a
// new connection is never made and the client's connect times out.
class DeadTcpPort {
public:
    enum Kind { Silent, Unanswered };
    explicit DeadTcpPort(Kind kind);
    ~DeadTcpPort();
    DeadTcpPort(const DeadTcpPort&) = delete;
    DeadTcpPort& operator=(const DeadTcpPort&) = delete;
    int port() const { return port_; }

private:
    int listener_ = -1;
    QList<int> fillers_;
    int port_ = 0;
};
