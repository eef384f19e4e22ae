// Sends one message at a time on a worker thread, so that the window that
// asked stays responsive: each connection attempt and the outcome come back
// as signals on the thread the submission lives in, and a cancel ends the
// attempt in progress at once.
#pragma once

#include "mail/mailtransport.h"

#include <QObject>

#include <memory>
#include <thread>

class MailSubmission : public QObject {
    Q_OBJECT
public:
    // With the real transport.
    explicit MailSubmission(QObject* parent = nullptr);
    // Cancels a sending still running and waits for its thread.
    ~MailSubmission() override;

    // Only while no sending runs.
    void setTransport(std::unique_ptr<MailTransport> transport);
    MailTransport& transport() { return *transport_; }

    bool isRunning() const { return running_; }
    // Starts sending the job; false (and nothing done) while another runs.
    bool start(MailJob job);
    // Ends the sending at once: finished(Cancelled) follows.
    void cancel();
    // Cancels the sending and waits for its thread; no signal follows.
    void stop();

signals:
    void attempt(int attempt, int attempts, const QString& server);
    void finished(const MailOutcome& outcome);

private:
    void end(int run, const MailOutcome& outcome);

    std::unique_ptr<MailTransport> transport_;
    MailCancel cancel_;
    std::thread worker_;
    bool running_ = false;
    int run_ = 0; // numbers the sendings, so that a stopped one reports nothing
};
