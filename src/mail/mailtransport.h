// What carries a composed message away: the transport interface that a
// sending on a worker thread goes through, and the real one (SMTP through
// libcurl, the exchangers found through c-ares). Tests put their own in its
// place.
#pragma once

#include "mail/delivery.h"
#include "mail/mailcancel.h"
#include "mail/message.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// One message to send: through the server when its host is not blank, else
// directly to each recipient domain's exchanger found through dnsServer.
struct MailJob {
    bool direct = false;
    SmtpServer server;
    QString dnsServer;
    MailAddress from;
    QList<MailAddress> to;
    QByteArray message;
};

struct MailOutcome {
    enum Status {
        Sent,
        NoConnection, // through the server: no attempt reached it
        Failed,       // refused or broken off: see reason (and notSent when direct)
        NoExchanger,  // direct: `domain` has no exchanger; nobody got the message
        Cancelled,
    } status = Failed;
    int attempts = 0;           // connection attempts made
    QString reason;             // why it failed, in the user's words
    QString domain;             // NoExchanger: the domain without one
    QList<MailAddress> notSent; // direct Failed: the recipients not reached
};

class MailTransport {
public:
    virtual ~MailTransport() = default;
    // Attempt n of m to a server ("host:port") begins.
    using Progress = std::function<void(int attempt, int attempts, const QString& server)>;
    // Sends on the calling thread (a worker), telling each attempt through
    // progress. Once `cancel` is cancelled it returns Cancelled at once.
    virtual MailOutcome send(const MailJob& job, const Progress& progress, MailCancel& cancel) = 0;
};

// The real transport. Its SMTP client lives as long as it does, so that a
// connection left open is used again by the next sending.
class SmtpTransport final : public MailTransport {
public:
    MailOutcome send(const MailJob& job, const Progress& progress, MailCancel& cancel) override;

    SmtpSession session; // its attempts, time-outs, ports and trusted certificates
};
