#pragma once

#include "platform/base/date_time.h"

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

} // namespace kv
