/*
 * Keeps the process-wide clock in a function-local static shared pointer, built on first use;
 * setInstance swaps the pointer that instance dereferences.
 */
#include "platform/base/clock.h"

namespace kv {

namespace {
std::shared_ptr<Clock>& clockSlot() {
    static std::shared_ptr<Clock> slot = std::make_shared<SystemClock>();
    return slot;
}
} // namespace

Clock& Clock::instance() { return *clockSlot(); }
void Clock::setInstance(std::shared_ptr<Clock> clock) {
    clockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

} // namespace kv
