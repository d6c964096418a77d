#pragma once

#include "platform/base/duration.h"

#include <QCoroTask>
#include <functional>
#include <memory>
#include <stdexcept>

namespace kv {

class TimerSource;

// A queued command that timed out or was cleared before it ran.
class BleCommandException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs asynchronous commands strictly one after another, each bounded by a time-out.
// A command that times out fails its result at once, but the next command starts only when
// the timed-out one has settled (or the queue was cleared since), so commands never overlap.
class BleCommandQueue {
public:
    using Action = std::function<QCoro::Task<void>()>;
    static constexpr Duration kCommandTimeout = Duration::fromSeconds(30);

    // Time-outs wait on `timers`, or on TimerSource::instance() when none is given.
    explicit BleCommandQueue(std::shared_ptr<TimerSource> timers = nullptr);
    ~BleCommandQueue();
    BleCommandQueue(const BleCommandQueue&) = delete;
    BleCommandQueue& operator=(const BleCommandQueue&) = delete;

    // Completes when the action has completed; fails with its error, with "BLE command timed out"
    // or with "Queue cleared".
    QCoro::Task<void> enqueue(Action action);
    // Fails every waiting command with "Queue cleared". The running one is not affected.
    void clear();

    bool isProcessing() const;
    int waitingCount() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace kv
