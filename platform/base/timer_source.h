#pragma once

#include "platform/base/duration.h"

#include <QCoroTask>
#include <memory>

namespace kv {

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
