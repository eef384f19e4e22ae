// Today's date and time as the program sees it: the system clock, or a
// test's own clock.
#pragma once

#include <QDateTime>

#include <memory>

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() = 0; // local time
};

Clock& currentClock(); // not "clock": that name is the C library's
// Takes ownership and returns the previous clock, so a test can restore it.
std::unique_ptr<Clock> setClock(std::unique_ptr<Clock> c);
