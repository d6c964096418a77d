#pragma once

#include "platform/base/date_time.h"

#include <QCoroTask>
#include <memory>

namespace kv {

// Where "now" comes from. Code that needs the time takes a Clock; tests fix it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const = 0;

    // The process-wide clock (the system clock unless a test replaced it).
    static Clock& instance();
    static void setInstance(std::shared_ptr<Clock> clock); // nullptr restores the system clock
};

class SystemClock final : public Clock {
public:
    DateTime now() const override { return DateTime::nowFromSystem(); }
};

// A clock that stands still until moved.
class FixedClock final : public Clock {
public:
    explicit FixedClock(DateTime t) : t_(t) {}
    DateTime now() const override { return t_; }
    void set(DateTime t) { t_ = t; }
    void advance(Duration d) { t_ = t_.add(d); }

private:
    DateTime t_;
};

// Where delays come from (retries, polling). Tests inject one that records and skips waits.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    virtual QCoro::Task<void> sleep(Duration d) = 0;

    static TimerSource& instance();
    static void setInstance(std::shared_ptr<TimerSource> source); // nullptr restores real timers
};

// Real waits on the Qt event loop.
class QtTimerSource final : public TimerSource {
public:
    QCoro::Task<void> sleep(Duration d) override;
};

} // namespace kv
