/*
 * Holds one replaceable process-wide source of delays, whose default suspends the calling
 * coroutine on a single-shot Qt timer.
 */
#include "platform/base/timer_source.h"

#include <QCoroTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace kv {

namespace {
std::shared_ptr<TimerSource>& timerSourceSlot() {
    static std::shared_ptr<TimerSource> slot = std::make_shared<QtTimerSource>();
    return slot;
}
} // namespace

TimerSource& TimerSource::instance() { return *timerSourceSlot(); }
void TimerSource::setInstance(std::shared_ptr<TimerSource> source) {
    timerSourceSlot() = source ? std::move(source) : std::make_shared<QtTimerSource>();
}

QCoro::Task<void> QtTimerSource::sleep(Duration d) {
    QTimer timer;
    timer.setSingleShot(true);
    // A negative duration is clamped, so -5 ms waits like 0 ms. The timer lives in the coroutine
    // frame.
    timer.start(std::chrono::milliseconds(std::max<int64_t>(0, d.inMilliseconds())));
    co_await timer;
}

} // namespace kv
