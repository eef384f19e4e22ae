// Ends a sending that runs on a worker thread, from another thread, at once:
// the worker checks the flag between steps, and the wait it is in (a socket
// poll of libcurl or c-ares) is woken by the hook it registered for the time
// of that wait.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

class MailCancel {
public:
    // Any thread.
    void cancel() {
        cancelled_ = true;
        std::lock_guard lock(mutex_);
        if (wake_)
            wake_();
    }
    bool isCancelled() const { return cancelled_; }
    // Before a new sending, on the thread that starts it.
    void reset() { cancelled_ = false; }
    // The worker: how to wake its current wait; an empty function when the
    // wait is over (before what it wakes goes away).
    void setWake(std::function<void()> wake) {
        std::lock_guard lock(mutex_);
        wake_ = std::move(wake);
    }

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::function<void()> wake_;
};
