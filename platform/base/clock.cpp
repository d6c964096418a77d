#include "platform/base/clock.h"

#include <QCoroTimer>
#include <QTimer>
#include <chrono>

namespace kv {

namespace {
std::shared_ptr<Clock>& clockSlot() {
    static std::shared_ptr<Clock> slot = std::make_shared<SystemClock>();
    return slot;
}
std::shared_ptr<TimerSource>& timerSlot() {
    static std::shared_ptr<TimerSource> slot = std::make_shared<QtTimerSource>();
    return slot;
}
} // namespace

Clock& Clock::instance() { return *clockSlot(); }
void Clock::setInstance(std::shared_ptr<Clock> clock) {
    clockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

TimerSource& TimerSource::instance() { return *timerSlot(); }
void TimerSource::setInstance(std::shared_ptr<TimerSource> source) {
    timerSlot() = source ? std::move(source) : std::make_shared<QtTimerSource>();
}

QCoro::Task<void> QtTimerSource::sleep(Duration d) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(std::max<int64_t>(0, d.inMilliseconds())));
    co_await timer;
}

} // namespace kv
