/*
 * Runs queued commands one at a time, all on the caller's event loop. enqueue stores a command
 * with a Completer and starts processNext, which races each action against a timer through a
 * shared Run. The Completer carries the outcome to the caller, while the Run tells the loop when
 * it may go on. Both are held by shared pointers, so a late action or timer still finds valid
 * memory after the queue object is gone.
 */
#include "app/providers/pod_link/ble_command_queue.h"
#include "platform/base/log_categories.h"

#include "platform/base/timer_source.h"

#include <QDebug>
#include <coroutine>
#include <deque>
#include <exception>

namespace kv {

namespace {

// The result handed out by enqueue.
struct Completer {
    bool done = false;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void complete(std::exception_ptr e) {
        // The first outcome wins, so an action that ends after its time-out cannot change the
        // result.
        if (done) return;
        done = true;
        error = std::move(e);
        // The handle is cleared before resuming, because the resumed caller may run any code,
        // including another enqueue.
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

struct CompleterAwaiter {
    std::shared_ptr<Completer> c;
    bool await_ready() const noexcept { return c->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { c->waiter = h; }
    void await_resume() const noexcept {}
};

QCoro::Task<void> awaitCompleter(std::shared_ptr<Completer> c) {
    CompleterAwaiter done{c};
    co_await done;
    if (c->error) std::rethrow_exception(c->error);
}

// One run of an action, raced against its time-out.
struct Run {
    bool settled = false;
    bool timedOut = false;
    bool abandoned = false; // the queue was cleared while it ran
    std::exception_ptr error;
    std::coroutine_handle<> waiter;

    void wake() {
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

// Suspends until the run settles or times out.
struct RunAwaiter {
    std::shared_ptr<Run> r;
    bool await_ready() const noexcept { return r->settled || r->timedOut; }
    void await_suspend(std::coroutine_handle<> h) noexcept { r->waiter = h; }
    void await_resume() const noexcept {}
};

// Suspends until a timed-out run settles or is abandoned.
struct SettleAwaiter {
    std::shared_ptr<Run> r;
    bool await_ready() const noexcept { return r->settled || r->abandoned; }
    void await_suspend(std::coroutine_handle<> h) noexcept { r->waiter = h; }
    void await_resume() const noexcept {}
};

// The action is taken by value: a coroutine lambda reads its captures from the function object,
// which must live until the coroutine ends. Errors go into the Run, so nothing is thrown at the
// loop.
QCoro::Task<void> runAction(BleCommandQueue::Action action, std::shared_ptr<Run> run) {
    std::exception_ptr error;
    try {
        co_await action();
    } catch (...) {
        error = std::current_exception();
    }
    run->error = error;
    run->settled = true;
    run->wake();
}

QCoro::Task<void> runTimeout(std::shared_ptr<TimerSource> timers, Duration timeout, std::shared_ptr<Run> run) {
    TimerSource& source = timers ? *timers : TimerSource::instance();
    co_await source.sleep(timeout);
    // The sleep is not cancelled when the action ends first; it wakes later and finds nothing to
    // do.
    if (run->settled || run->timedOut) co_return;
    run->timedOut = true;
    run->wake();
}

} // namespace

struct QueuedCommand {
    BleCommandQueue::Action action;
    std::shared_ptr<Completer> completer;
    Duration timeout;
};

struct BleCommandQueue::State {
    std::shared_ptr<TimerSource> timers;
    std::deque<QueuedCommand> queue;
    bool isProcessing = false;
    std::shared_ptr<Run> current;
};

namespace {

QCoro::Task<void> processNext(std::shared_ptr<BleCommandQueue::State> st) {
    // One loop at a time. A command enqueued meanwhile stays in the queue and is picked up by the
    // running loop.
    if (st->isProcessing || st->queue.empty()) co_return;
    st->isProcessing = true;
    while (!st->queue.empty()) {
        QueuedCommand cmd = std::move(st->queue.front());
        st->queue.pop_front();
        if (cmd.completer->done) continue;

        auto run = std::make_shared<Run>();
        st->current = run;
        runAction(cmd.action, run);
        // An action that finished without suspending needs no timer.
        if (!run->settled) runTimeout(st->timers, cmd.timeout, run);
        RunAwaiter settledOrTimedOut{run};
        co_await settledOrTimedOut;

        if (run->settled) {
            cmd.completer->complete(run->error);
        } else {
            cmd.completer->complete(std::make_exception_ptr(BleCommandException("BLE command timed out")));
            qCWarning(kvPod).noquote() << QStringLiteral("[BleCommandQueue] Command timed out after %1 s")
                                        .arg(cmd.timeout.inSecondsF());
            // The action still runs: the next command waits for it, so writes never overlap.
            SettleAwaiter settled{run};
            co_await settled;
        }
        st->current.reset();
    }
    st->isProcessing = false;
}

} // namespace

BleCommandQueue::BleCommandQueue(std::shared_ptr<TimerSource> timers) : _state(std::make_shared<State>()) {
    _state->timers = std::move(timers);
}

BleCommandQueue::~BleCommandQueue() { clear(); }

QCoro::Task<void> BleCommandQueue::enqueue(Action action) {
    auto completer = std::make_shared<Completer>();
    _state->queue.push_back(QueuedCommand{std::move(action), completer, kCommandTimeout});
    // The task starts at once, so the action may have ended before this call returns. The awaiter
    // then finds the completer done and does not suspend.
    processNext(_state);
    return awaitCompleter(completer);
}

void BleCommandQueue::clear() {
    std::deque<QueuedCommand> waiting;
    // Failing a command resumes its caller, who may enqueue again. The swap keeps that new command
    // out of the list being walked.
    waiting.swap(_state->queue);
    for (auto& cmd : waiting) {
        cmd.completer->complete(std::make_exception_ptr(BleCommandException("Queue cleared")));
    }
    // A command that already timed out no longer holds the queue after a reset.
    if (auto run = _state->current) {
        run->abandoned = true;
        // A run still within its time-out is not woken, since the loop would take that for a
        // time-out. Its abandoned flag stays set, so if it times out later the loop moves on
        // without waiting for it.
        if (run->timedOut && !run->settled) run->wake();
    }
}

bool BleCommandQueue::isProcessing() const { return _state->isProcessing; }

int BleCommandQueue::waitingCount() const { return int(_state->queue.size()); }

} // namespace kv
