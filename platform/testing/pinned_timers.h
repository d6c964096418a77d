#pragma once

// Test helper: timers whose sleeps end only when the test moves their clock past them.

#include "platform/base/timer_source.h"

#include <QTimer>

#include <coroutine>
#include <cstdint>
#include <utility>
#include <vector>

namespace kv::test {

// A sleep ends at a later turn of the event loop once advance() has moved the clock to its end.
class PinnedTimers final : public TimerSource {
public:
    QCoro::Task<void> sleep(Duration d) override {
        Wait wait{this, now + d.inMilliseconds()};
        co_await wait;
    }
    void advance(int64_t ms) {
        now += ms;
        for (auto it = waits.begin(); it != waits.end();) {
            if (it->first > now) {
                ++it;
                continue;
            }
            const std::coroutine_handle<> h = it->second;
            QTimer::singleShot(0, [h] { h.resume(); });
            it = waits.erase(it);
        }
    }
    // Wakes whatever still sleeps (after its holders are gone).
    void wakeAll() {
        for (const auto& [due, h] : std::exchange(waits, {})) h.resume();
    }
    int64_t now = 0;
    std::vector<std::pair<int64_t, std::coroutine_handle<>>> waits;

private:
    struct Wait {
        PinnedTimers* timers;
        int64_t due;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { timers->waits.emplace_back(due, h); }
        void await_resume() const noexcept {}
    };
};

} // namespace kv::test
