/*
 * Hands out the program's clock from one static slot built on first use: the system clock, until a
 * test swaps its own in and keeps the old one to restore.
 */
#include "core/clock.h"

#include "core/seamslot.h"

namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() override { return QDateTime::currentDateTime(); }
};

SeamSlot<Clock, SystemClock>& clockSlot() {
    static SeamSlot<Clock, SystemClock> slot;
    return slot;
}

} // namespace

Clock& currentClock() {
    return clockSlot().get();
}
std::unique_ptr<Clock> setClock(std::unique_ptr<Clock> c) {
    return clockSlot().replace(std::move(c));
}
