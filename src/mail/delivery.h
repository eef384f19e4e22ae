// Delivery of a composed message: through an SMTP server (libcurl), or
// directly to the mail exchanger of each recipient's domain, found by an MX
// query (c-ares) to a chosen DNS server.
#pragma once

#include "mail/mailcancel.h"
#include "mail/message.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct MxAnswer {
    enum Status { Found, NoExchanger, Failed } status = Failed;
    QStringList exchangers; // in answer order
};

// The MX records of a domain. dnsServer: "" for the system's resolver, else
// an address or host name with an optional ":port" ("192.168.1.1",
// "127.0.0.1:5353", "[::1]:53"). A domain without MX records, or unknown,
// gives NoExchanger; a time-out or a refusal gives Failed. A cancel ends the
// lookup at once (Failed).
MxAnswer lookupMx(const QString& domain, const QString& dnsServer, int timeoutMs = 3000, MailCancel* cancel = nullptr);
// The first IPv4 (or else IPv6) address of a host, asked of the same server.
QString lookupAddress(const QString& host, const QString& dnsServer, int timeoutMs = 3000,
                      MailCancel* cancel = nullptr);

struct SmtpServer {
    QString host;
    int port = 25;
    QString username; // blank: no authentication
    QString password;
    bool allowPlain = false; // a login may go without TLS ("容許不加密連線")
};

// One SMTP client per e-mail window. Its libcurl handles live as long as the
// window, so a connection still open after a failed sending is reused by the
// next one. A sending may run on a worker thread (one at a time): `cancel`
// then ends it at once from another thread.
class SmtpSession {
public:
    enum Result { Sent, NoConnection, Failed, Cancelled };

    SmtpSession();
    ~SmtpSession();
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    // Up to `maxAttempts` connection attempts of connectTimeoutMs each: a
    // refused or unreachable server, a name that does not resolve and a
    // server that does not greet within the time-out all count as no
    // connection. Port 465 is SMTP over TLS; elsewhere STARTTLS is used when
    // the server offers it, and required when a login is to be sent (unless
    // allowPlain). LOGIN authentication when the user name is not blank.
    Result sendViaServer(const SmtpServer& server, const MailAddress& from, const QList<MailAddress>& to,
                         const QByteArray& message);
    // One attempt to the exchanger at the given address, on directPort,
    // without authentication; TLS when the exchanger offers it.
    Result sendToExchanger(const QString& exchanger, const QString& address, const MailAddress& from,
                           const QList<MailAddress>& to, const QByteArray& message);

    int maxAttempts = 11;
    int connectTimeoutMs = 5000; // also the wait for the server's greeting
    int responseTimeoutS = 60;   // for each later reply
    int directPort = 25;         // exchangers listen on the SMTP port
    // When set, the certificates trusted (PEM) instead of the system's.
    QString trustedCertificates;
    int lastAttempts = 0; // connection attempts of the last sending
    QString lastError;    // libcurl's text for the last failure
    // The reason of the last failure in the user's words ("伺服器拒絕登入
    // ...", "收件者 x 被伺服器拒絕: 550 ...", "伺服器的憑證不受信任: ...").
    QString lastReason;
    // Told as each connection attempt begins: its number, of how many, and
    // the server ("host:port").
    std::function<void(int attempt, int attempts, const QString& server)> onAttempt;
    // When set, a cancel of it ends the sending (and its lookups) at once
    // with Cancelled.
    MailCancel* cancel = nullptr;

private:
    Result finish(int code, const QString& where);
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

struct DirectResult {
    enum Status { Sent, NoExchanger, Failed, Cancelled } status = Failed;
    QString domain;             // NoExchanger: the domain without one
    QList<MailAddress> notSent; // Failed: the recipients not reached
    QString reason;             // Failed: why, in the user's words (the last failure's)
};

// Delivers to the exchanger of each recipient domain in turn (the first MX
// answer, addressed through the same DNS server). Every domain is looked up
// before anything is sent, so a mistyped domain sends to nobody. The
// session's cancel ends it at once (Cancelled; exchangers reached before
// have the message).
DirectResult sendDirect(SmtpSession& session, const QString& dnsServer, const MailAddress& from,
                        const QList<MailAddress>& to, const QByteArray& message);
