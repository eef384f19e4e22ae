/*
 * Runs one MailJob at a time on its own std::thread through a MailTransport, an SmtpTransport
 * unless replaced. Progress and the outcome are posted back as queued calls. Each start bumps
 * run_, and those calls check it together with running_, so reports from a stopped or older
 * sending are dropped. cancel only signals MailCancel, while stop also joins the thread.
 */
#include "mail/mailsubmission.h"

MailSubmission::MailSubmission(QObject* parent) : QObject(parent), transport_(std::make_unique<SmtpTransport>()) {}

MailSubmission::~MailSubmission() {
    stop();
}

void MailSubmission::setTransport(std::unique_ptr<MailTransport> transport) {
    // The transport cannot be swapped during a sending, and a null transport is ignored.
    if (!running_ && transport)
        transport_ = std::move(transport);
}

bool MailSubmission::start(MailJob job) {
    if (running_)
        return false;
    if (worker_.joinable())
        worker_.join(); // a stopped or finished sending's thread
    running_ = true;
    const int run = ++run_;
    cancel_.reset();
    worker_ = std::thread([this, run, job = std::move(job)] {
        const auto progress = [this, run](int attempt, int attempts, const QString& server) {
            QMetaObject::invokeMethod(
                this,
                [this, run, attempt, attempts, server] {
                    if (running_ && run == run_)
                        emit this->attempt(attempt, attempts, server);
                },
                Qt::QueuedConnection);
        };
        // The transport checks cancel_ between steps and registers a wake for its waits, so cancel
        // interrupts it.
        const MailOutcome outcome = transport_->send(job, progress, cancel_);
        QMetaObject::invokeMethod(
            this, [this, run, outcome] { end(run, outcome); }, Qt::QueuedConnection);
    });
    return true;
}

void MailSubmission::end(int run, const MailOutcome& outcome) {
    if (!running_ || run != run_)
        return;
    if (worker_.joinable())
        worker_.join();
    running_ = false;
    emit finished(outcome);
}

void MailSubmission::cancel() {
    if (running_)
        cancel_.cancel();
}

void MailSubmission::stop() {
    if (worker_.joinable()) {
        cancel_.cancel();
        worker_.join();
    }
    running_ = false;
}
