/*
 * Drives the command queue by hand, without real time or an event loop. A Gate holds a command or
 * a sleep until the test opens it, and opening it resumes the waiting coroutines inside the same
 * call. Commands write their start and end to a shared Journal, and watch records each result in
 * an Outcome. The assertions can therefore follow directly after an enqueue, a release or a fired
 * timer.
 */
#include "app/providers/pod_link/ble_command_queue.h"

#include "platform/base/timer_source.h"

#include <QString>
#include <QStringList>
#include <coroutine>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kv {
namespace {

// Suspends its waiters until opened.
struct Gate {
    bool open = false;
    std::vector<std::coroutine_handle<>> waiters;
    void release() {
        open = true;
        // The waiters are moved out first, since a resumed coroutine may run code that comes back
        // to this gate.
        auto w = std::move(waiters);
        for (auto h : w) h.resume();
    }
};

struct GateAwaiter {
    std::shared_ptr<Gate> g;
    bool await_ready() const noexcept { return g->open; }
    void await_suspend(std::coroutine_handle<> h) { g->waiters.push_back(h); }
    void await_resume() const noexcept {}
};

// Sleeps end only when the test fires them; the requested durations are recorded.
class ManualTimers final : public TimerSource {
public:
    // Returns a task that waits on a gate of its own, so a sleep lasts until fireAll whatever
    // duration was asked for.
    QCoro::Task<void> sleep(Duration d) override {
        requested.push_back(d);
        auto g = std::make_shared<Gate>();
        gates.push_back(g);
        return wait(g);
    }
    void fireAll() {
        // Resuming a timed-out run can start the next command and request a new sleep. That one
        // lands in the emptied list and is not fired in this round.
        auto all = std::move(gates);
        for (auto& g : all) g->release();
    }
    std::vector<Duration> requested;
    std::vector<std::shared_ptr<Gate>> gates;

private:
    static QCoro::Task<void> wait(std::shared_ptr<Gate> g) {
        GateAwaiter open{g};
        co_await open;
    }
};

struct Journal {
    QStringList events;
};

// A null gate makes the command run to its end without suspending. A failing one throws after its
// "end" entry, so the journal looks the same for success and failure.
QCoro::Task<void> command(QString name, std::shared_ptr<Gate> gate, std::shared_ptr<Journal> j, bool fail) {
    j->events << name + QStringLiteral(" start");
    if (gate) {
        GateAwaiter open{gate};
        co_await open;
    }
    j->events << name + QStringLiteral(" end");
    if (fail) throw std::runtime_error("write failed");
}

BleCommandQueue::Action action(QString name, std::shared_ptr<Gate> gate, std::shared_ptr<Journal> j,
                               bool fail = false) {
    return [=]() { return command(name, gate, j, fail); };
}

struct Outcome {
    bool done = false;
    QString error;
};

// Turns the task's exception into text, and sets done last, whether the task succeeded or failed.
QCoro::Task<void> observe(QCoro::Task<void> task, std::shared_ptr<Outcome> out) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        out->error = QString::fromUtf8(e.what());
    }
    out->done = true;
}

// The returned task is dropped on purpose: a QCoro coroutine goes on after its task object is
// destroyed, and the outcome is kept alive by its shared pointer.
std::shared_ptr<Outcome> watch(QCoro::Task<void> task) {
    auto out = std::make_shared<Outcome>();
    auto t = observe(std::move(task), out);
    Q_UNUSED(t);
    return out;
}

// A Qt message handler is a plain function pointer and cannot capture, so it reaches the test's
// list through this global. It is null outside the test that collects warnings.
QStringList* gWarnings = nullptr;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& msg) {
    if (gWarnings) gWarnings->append(msg);
}

class BleCommandQueueTest : public ::testing::Test {
protected:
    // Time-outs of commands that settled in time are still pending; let them run out.
    void TearDown() override { timers->fireAll(); }

    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    // Declared last, so it is destroyed before the timers and the journal.
    BleCommandQueue queue{timers};
};

TEST_F(BleCommandQueueTest, RunsCommandsOneAfterAnother) {
    auto g1 = std::make_shared<Gate>();
    auto r1 = watch(queue.enqueue(action("A", g1, journal)));
    auto r2 = watch(queue.enqueue(action("B", nullptr, journal)));
    EXPECT_EQ(journal->events, QStringList{"A start"});
    EXPECT_TRUE(queue.isProcessing());
    // A has left the queue and is running, so B alone is counted.
    EXPECT_EQ(queue.waitingCount(), 1);

    g1->release();
    EXPECT_EQ(journal->events, (QStringList{"A start", "A end", "B start", "B end"}));
    EXPECT_TRUE(r1->done && r1->error.isEmpty());
    EXPECT_TRUE(r2->done && r2->error.isEmpty());
    EXPECT_FALSE(queue.isProcessing());
    ASSERT_FALSE(timers->requested.empty());
    // A's sleep is the first one requested; B ends without suspending and asks for none.
    EXPECT_EQ(timers->requested.front(), Duration::fromSeconds(30));
}

TEST_F(BleCommandQueueTest, AFailureFailsItsResultOnly) {
    auto r1 = watch(queue.enqueue(action("A", nullptr, journal, true)));
    auto r2 = watch(queue.enqueue(action("B", nullptr, journal)));
    EXPECT_EQ(r1->error, QStringLiteral("write failed"));
    EXPECT_TRUE(r2->done && r2->error.isEmpty());
    EXPECT_EQ(journal->events, (QStringList{"A start", "A end", "B start", "B end"}));
}

TEST_F(BleCommandQueueTest, TimeOutFailsTheResultButTheNextWaitsForTheWrite) {
    QStringList warnings;
    gWarnings = &warnings;
    const auto previous = qInstallMessageHandler(captureMessages);

    auto stuck = std::make_shared<Gate>();
    auto r1 = watch(queue.enqueue(action("A", stuck, journal)));
    auto r2 = watch(queue.enqueue(action("B", nullptr, journal)));
    // Fires A's 30-second sleep. The result fails and the warning is logged inside this call, so
    // the message handler can be put back right after it.
    timers->fireAll();

    qInstallMessageHandler(previous);
    gWarnings = nullptr;
    EXPECT_TRUE(r1->done);
    EXPECT_EQ(r1->error, QStringLiteral("BLE command timed out"));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("[BleCommandQueue] Command timed out after 30")));
    // The timed-out write is still in flight: B must not overlap it.
    EXPECT_FALSE(r2->done);
    EXPECT_EQ(journal->events, QStringList{"A start"});

    stuck->release(); // its late outcome is ignored
    EXPECT_EQ(r1->error, QStringLiteral("BLE command timed out"));
    EXPECT_EQ(journal->events, (QStringList{"A start", "A end", "B start", "B end"}));
    EXPECT_TRUE(r2->done && r2->error.isEmpty());
}

// Clearing spares the command that is already running. B and C fail without leaving a journal
// entry, and D then shows that the queue still accepts work.
TEST_F(BleCommandQueueTest, ClearFailsWaitingCommandsOnly) {
    auto g1 = std::make_shared<Gate>();
    auto r1 = watch(queue.enqueue(action("A", g1, journal)));
    auto r2 = watch(queue.enqueue(action("B", nullptr, journal)));
    auto r3 = watch(queue.enqueue(action("C", nullptr, journal)));
    queue.clear();
    EXPECT_EQ(r2->error, QStringLiteral("Queue cleared"));
    EXPECT_EQ(r3->error, QStringLiteral("Queue cleared"));
    EXPECT_FALSE(r1->done);
    g1->release();
    EXPECT_TRUE(r1->done && r1->error.isEmpty());
    EXPECT_EQ(journal->events, (QStringList{"A start", "A end"}));

    auto r4 = watch(queue.enqueue(action("D", nullptr, journal)));
    EXPECT_TRUE(r4->done && r4->error.isEmpty());
}

// After a time-out the loop waits for the stuck write to settle. Clearing ends that wait at once,
// so B runs although A never wrote its "end".
TEST_F(BleCommandQueueTest, ClearReleasesAQueueHeldByATimedOutWrite) {
    const auto previous = qInstallMessageHandler(captureMessages);
    auto stuck = std::make_shared<Gate>(); // never opened
    auto r1 = watch(queue.enqueue(action("A", stuck, journal)));
    timers->fireAll();
    qInstallMessageHandler(previous);
    EXPECT_EQ(r1->error, QStringLiteral("BLE command timed out"));

    queue.clear(); // a link reset
    EXPECT_FALSE(queue.isProcessing());
    auto r2 = watch(queue.enqueue(action("B", nullptr, journal)));
    EXPECT_TRUE(r2->done && r2->error.isEmpty());
    EXPECT_EQ(journal->events, (QStringList{"A start", "B start", "B end"}));
    // Lets the stuck coroutine finish, so that its frame is freed; the queue no longer waits for
    // it.
    stuck->release();
}

} // namespace
} // namespace kv
