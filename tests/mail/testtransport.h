// A transport for the e-mail window's tests: it reports the attempts it is
// given, then holds the sending until the test releases it (or it is
// cancelled) and returns the outcome the test chose. It sends nothing.
#pragma once

#include "mail/mailtransport.h"

#include <condition_variable>
#include <mutex>

class TestTransport final : public MailTransport {
public:
    QStringList attempts; // the server of each attempt to report, in order
    MailOutcome outcome;  // what the sending ends with once released

    // Lets the held sending end with `outcome`.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        woken_.notify_all();
    }
    // The jobs handed over so far.
    QList<MailJob> jobs() {
        std::lock_guard lock(mutex_);
        return jobs_;
    }

    MailOutcome send(const MailJob& job, const Progress& progress, MailCancel& cancel) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.append(job);
        }
        for (int i = 0; i < attempts.size(); ++i)
            progress(i + 1, int(attempts.size()), attempts[i]);
        cancel.setWake([this] {
            std::lock_guard lock(mutex_);
            woken_.notify_all();
        });
        {
            std::unique_lock lock(mutex_);
            woken_.wait(lock, [&] { return released_ || cancel.isCancelled(); });
            released_ = false;
        }
        cancel.setWake({});
        if (cancel.isCancelled()) {
            MailOutcome cancelled;
            cancelled.status = MailOutcome::Cancelled;
            return cancelled;
        }
        return outcome;
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool released_ = false;
    QList<MailJob> jobs_;
};
