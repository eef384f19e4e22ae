/*
 * Turns one job into a call on the SMTP session and maps the session's or the direct sender's
 * status onto a MailOutcome. The progress callback and the cancel pointer are set on the session
 * only for this call and cleared before it returns, so the session that lives on holds no
 * reference to this call's objects.
 */
#include "mail/mailtransport.h"

MailOutcome SmtpTransport::send(const MailJob& job, const Progress& progress, MailCancel& cancel) {
    session.onAttempt = progress;
    session.cancel = &cancel;
    MailOutcome outcome;
    // Only the direct path fills domain and notSent; the server path leaves them empty.
    if (!job.direct) {
        switch (session.sendViaServer(job.server, job.from, job.to, job.message)) {
        case SmtpSession::Sent:
            outcome.status = MailOutcome::Sent;
            break;
        case SmtpSession::NoConnection:
            outcome.status = MailOutcome::NoConnection;
            break;
        case SmtpSession::Failed:
            outcome.status = MailOutcome::Failed;
            break;
        case SmtpSession::Cancelled:
            outcome.status = MailOutcome::Cancelled;
            break;
        }
        outcome.reason = session.lastReason;
    } else {
        const DirectResult result = sendDirect(session, job.dnsServer, job.from, job.to, job.message);
        switch (result.status) {
        case DirectResult::Sent:
            outcome.status = MailOutcome::Sent;
            break;
        case DirectResult::NoExchanger:
            outcome.status = MailOutcome::NoExchanger;
            break;
        case DirectResult::Failed:
            outcome.status = MailOutcome::Failed;
            break;
        case DirectResult::Cancelled:
            outcome.status = MailOutcome::Cancelled;
            break;
        }
        outcome.reason = result.reason;
        outcome.domain = result.domain;
        outcome.notSent = result.notSent;
    }
    // Read after either path, so the count is that of whichever path ran.
    outcome.attempts = session.lastAttempts;
    session.onAttempt = nullptr;
    session.cancel = nullptr;
    return outcome;
}
