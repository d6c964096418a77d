/*
 * Checks the log's text form, its cap of 500 entries and the hand-over of lines from worker
 * threads to the UI thread. The fixture pins the clock, so printed times can be compared exactly,
 * and empties the log, which is static and would otherwise carry entries from one test into the
 * next. The thread test has three stages: workers write while the test thread reads, the log must
 * still be unchanged, then the event loop delivers the queued lines.
 */
#include "app/services/pod_formats/pod_logger.h"

#include "platform/base/clock.h"
#include "platform/testing/run_task.h"
#include "app/services/pod_formats/testing/binary_log_fixture.h"
#include "app/services/pod_formats/logs_binary_parser.h"

#include <gtest/gtest.h>

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>

namespace kv {
namespace {

class PodLoggerTest : public ::testing::Test {
protected:
    // The fixed time is local, not UTC, because the logger stores toLocal() and the expected
    // strings carry no trailing Z.
    void SetUp() override {
        Clock::setInstance(std::make_shared<FixedClock>(DateTime::local(2024, 5, 18, 14, 3, 7, 250)));
        PodLogger::clear();
    }
    void TearDown() override {
        Clock::setInstance(nullptr);
        // Besides emptying the log, this raises the clear count, so a line still queued from a
        // worker is discarded on delivery.
        PodLogger::clear();
    }
};

TEST_F(PodLoggerTest, EntriesPrint) {
    PodLogger::info(QStringLiteral("ble"), QStringLiteral("Connected"));
    PodLogger::error(QStringLiteral("parser"), QStringLiteral("Parse failed"), QStringLiteral("bad data"));
    PodLogger::debug(QStringLiteral("clock"), QStringLiteral("Tick"));
    PodLogger::warn(QStringLiteral("sync"), QStringLiteral("Slow"), QStringLiteral("3 s"));
    const auto& e = PodLogger::entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].toString(), QStringLiteral("[2024-05-18T14:03:07.250] INFO [ble] Connected"));
    EXPECT_EQ(e[1].toString(), QStringLiteral("[2024-05-18T14:03:07.250] ERROR [parser] Parse failed | bad data"));
    EXPECT_EQ(e[2].level, LogLevel::debug);
    EXPECT_EQ(e[3].toString(), QStringLiteral("[2024-05-18T14:03:07.250] WARN [sync] Slow | 3 s"));
    EXPECT_FALSE(e[3].time.isUtc());
}

TEST_F(PodLoggerTest, KeepsTheNewest500) {
    // The last append brings the size to 501 and pops one entry from the front: "1" goes and "2"
    // becomes the oldest.
    for (int i = 1; i <= 501; ++i) PodLogger::debug(QStringLiteral("ble"), QString::number(i));
    const auto& e = PodLogger::entries();
    ASSERT_EQ(e.size(), 500u);
    EXPECT_EQ(e.front().message, QStringLiteral("2"));
    EXPECT_EQ(e.back().message, QStringLiteral("501"));
}

TEST_F(PodLoggerTest, LinesFromWorkerThreadsReachTheLogOnTheUiThreadInTheirOrder) {
    constexpr int kWorkers = 4;
    // Declared before the cases because a lambda in them holds a reference to it.
    const QByteArray download = test::writeBinaryLog(test::makeTrack(40), 64);
    struct Case {
        const char* what;
        std::function<void(int worker)> write;
        std::map<QString, size_t> lines; // by message, from all workers together
    };
    const std::vector<Case> cases{
        {"lines of the pod link",
         [](int worker) {
             for (int i = 0; i < 110; ++i) PodLogger::info(QStringLiteral("sync"), QStringLiteral("w%1").arg(worker), QString::number(i));
         },
         {{"w0", 110}, {"w1", 110}, {"w2", 110}, {"w3", 110}}},
        {"a download parsed on a worker",
         [&download](int) {
             for (int i = 0; i < 40; ++i) (void)BinaryParser::parseBytes(download);
         },
         {{"Detected packet size", kWorkers * 40}, {"Parse result", kWorkers * 40}}},
    };
    // Both cases stay below the cap of 500, or eviction would upset the counts: 4 * 110 + 1 = 441
    // lines and 4 * 40 * 2 + 1 = 321.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PodLogger::clear();
        PodLogger::info(QStringLiteral("ble"), QStringLiteral("before"));
        // A reference to the live deque, not a copy, so later appends show in log.size().
        const std::deque<PodLogEntry>& log = PodLogger::entries();

        std::vector<QFuture<void>> workers;
        for (int w = 0; w < kWorkers; ++w) workers.push_back(QtConcurrent::run(c.write, w));
        // The UI thread walks the log the whole time: nothing changes under it until its event
        // loop runs.
        bool changed = false;
        qsizetype seen = 0;
        const auto running = [&workers] {
            return std::any_of(workers.begin(), workers.end(), [](const QFuture<void>& f) { return !f.isFinished(); });
        };
        // A do-while, so the log is read at least once and seen ends above 0 even if the workers
        // finish first.
        do {
            for (const PodLogEntry& e : log) seen += e.message.size();
            changed = changed || log.size() != 1u;
        } while (running());
        for (QFuture<void>& f : workers) f.waitForFinished();
        EXPECT_GT(seen, 0);
        // The workers are done, but their lines still sit in the event queue; "before" was
        // appended directly by this thread.
        EXPECT_FALSE(changed || log.size() != 1u);

        // Starts at 1 to count "before".
        size_t total = 1;
        for (const auto& [message, n] : c.lines) total += n;
        ASSERT_TRUE(test::waitUntil([&] { return log.size() == total; })) << log.size();
        EXPECT_EQ(log.front().message, QStringLiteral("before"));
        std::map<QString, std::vector<int>> byWorker;
        std::map<QString, size_t> byMessage;
        for (const PodLogEntry& e : log)
            if (e.message != QStringLiteral("before")) ++byMessage[e.message];
        EXPECT_EQ(byMessage, c.lines);
        for (const PodLogEntry& e : log) {
            // The parser's messages do not start with 'w', so byWorker stays empty in the second
            // case and the order check applies to the first.
            if (e.message.startsWith(QLatin1Char('w'))) byWorker[e.message].push_back(e.detail.value_or(QString()).toInt());
            EXPECT_EQ(e.time.toIso8601String(), QStringLiteral("2024-05-18T14:03:07.250"));
        }
        // Each worker's lines arrive whole and in the order it wrote them.
        for (const auto& [worker, order] : byWorker) {
            std::vector<int> expected(110);
            std::iota(expected.begin(), expected.end(), 0);
            EXPECT_EQ(order, expected) << worker.toStdString();
        }
    }
}

} // namespace
} // namespace kv
