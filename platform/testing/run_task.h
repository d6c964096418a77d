#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QCoreApplication>
#include <QTest>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace kv::test {

// Runs the event loop until the task ends and returns its value, rethrowing what it threw.
// Fails after timeoutMs so a hung task cannot hang the test run.
template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 20000) {
    std::exception_ptr error;
    bool done = false;
    std::conditional_t<std::is_void_v<T>, int, std::optional<T>> result{};
    auto wrapper = [](QCoro::Task<T> t, std::exception_ptr* err, bool* finished, decltype(result)* out)
        -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
            } else {
                out->emplace(co_await std::move(t));
            }
        } catch (...) {
            *err = std::current_exception();
        }
        *finished = true;
    };
    auto w = wrapper(std::move(task), &error, &done, &result);
    QElapsedTimer clock;
    clock.start();
    while (!done) {
        if (clock.elapsed() > timeoutMs) throw std::runtime_error("runTask: timed out");
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// Runs the event loop until the predicate holds or the time is up; returns the predicate.
template <typename Pred>
bool waitUntil(Pred pred, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > timeoutMs) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Lets queued events, timers and repaints run: `rounds` turns of the event loop, each followed
// by a short wait of waitMs.
inline void settle(int rounds, int waitMs = 5) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(waitMs);
    }
}

} // namespace kv::test
