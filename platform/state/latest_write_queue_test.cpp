/*
 * Runs the queue against a store whose writes finish on a timer, so a write is still under way
 * when submit returns. What the queue logs is gathered by a Qt message handler swapped in for the
 * run. Each test submits, turns the event loop until writing() is false, puts the earlier handler
 * back and then compares stored values and log lines.
 */
#include "platform/state/latest_write_queue.h"
#include "platform/testing/run_task.h"

#include <QCoroTimer>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace kv {
namespace {

QStringList& queueLogLines() {
    static QStringList lines;
    return lines;
}

// Qt takes a plain function pointer here, which cannot capture, so the lines go through the static
// list.
void captureQueueLog(QtMsgType, const QMessageLogContext&, const QString& message) { queueLogLines() << message; }

struct QueueStore {
    std::vector<int> stored;
};

// Stores the value after a turn of the event loop; 1 fails with a reason, 2 with no reason.
QCoro::Task<void> storeLater(QueueStore* store, int value) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(2));
    co_await timer;
    if (value == 1) throw std::runtime_error("store offline");
    // An int is not a std::exception, so this reaches the queue's catch-all branch.
    if (value == 2) throw 2;
    store->stored.push_back(value);
}

TEST(LatestWriteQueue, AFailedWriteIsLoggedUnderTheQueuesNameAndTheNewestStillGoes) {
    const struct {
        int failing;
        const char* line;
    } cases[] = {{1, "metric choice store failed: store offline"}, {2, "metric choice store failed: unknown error"}};
    for (const auto& c : cases) {
        LatestWriteQueue<int> queue;
        QueueStore store;
        const auto write = [&store](int v) { return storeLater(&store, v); };
        const auto alive = [] { return true; };
        queueLogLines().clear();
        QtMessageHandler previous = qInstallMessageHandler(&captureQueueLog);
        queue.submit(c.failing, write, alive, "metric choice store");
        EXPECT_TRUE(queue.writing());
        // The failing write is suspended on its timer, so 5 only waits and 7 then overwrites it;
        // after the failure the loop takes 7 and the store ends as {7}.
        queue.submit(5, write, alive, "metric choice store");
        queue.submit(7, write, alive, "metric choice store"); // replaces 5, which was still waiting
        const bool done = test::waitUntil([&] { return !queue.writing(); });
        // The handler is process-wide and a failed ASSERT leaves the test at once, so it is put
        // back first.
        qInstallMessageHandler(previous);
        ASSERT_TRUE(done) << c.failing;
        EXPECT_EQ(store.stored, std::vector<int>{7}) << c.failing;
        EXPECT_EQ(queueLogLines(), QStringList{QString::fromUtf8(c.line)}) << queueLogLines().join('\n').toStdString();
    }
}

TEST(LatestWriteQueue, AWriteThatSucceedsLogsNothing) {
    LatestWriteQueue<int> queue;
    QueueStore store;
    queueLogLines().clear();
    QtMessageHandler previous = qInstallMessageHandler(&captureQueueLog);
    queue.submit(3, [&store](int v) { return storeLater(&store, v); }, [] { return true; }, "metric choice store");
    const bool done = test::waitUntil([&] { return !queue.writing(); });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(done);
    EXPECT_EQ(store.stored, std::vector<int>{3});
    EXPECT_TRUE(queueLogLines().isEmpty()) << queueLogLines().join('\n').toStdString();
}

} // namespace
} // namespace kv
