#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kv {

// Turns SIGTERM and SIGINT into a call on the UI thread, so that stopping the program from
// outside closes its window like the close button does. One instance at a time; the previous
// signal handlers come back when it goes.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
};

} // namespace kv
