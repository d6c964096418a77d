/*
 * Checks the logger's printed form and its size limit under a fixed clock. Queue and clock are
 * shared by the whole process, so the fixture sets both up before a test and resets them after it.
 */
#include "pod_ble/utils/pod_logger.h"

#include "platform/base/clock.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

class PodLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setInstance(std::make_shared<FixedClock>(DateTime::local(2024, 5, 18, 14, 3, 7, 250)));
        PodLogger::clear();
    }
    void TearDown() override {
        Clock::setInstance(nullptr);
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
    // No detail means no separator after the message; the local time prints without a zone suffix.
    EXPECT_EQ(e[0].toString(), QStringLiteral("[2024-05-18T14:03:07.250] INFO [ble] Connected"));
    EXPECT_EQ(e[1].toString(), QStringLiteral("[2024-05-18T14:03:07.250] ERROR [parser] Parse failed | bad data"));
    EXPECT_EQ(e[2].level, LogLevel::debug);
    EXPECT_EQ(e[3].toString(), QStringLiteral("[2024-05-18T14:03:07.250] WARN [sync] Slow | 3 s"));
    EXPECT_FALSE(e[3].time.isUtc());
}

TEST_F(PodLoggerTest, KeepsTheNewest500) {
    // One entry more than the queue keeps: "1" falls off the front, so "2" is the oldest left.
    for (int i = 1; i <= 501; ++i) PodLogger::debug(QStringLiteral("ble"), QString::number(i));
    const auto& e = PodLogger::entries();
    ASSERT_EQ(e.size(), 500u);
    EXPECT_EQ(e.front().message, QStringLiteral("2"));
    EXPECT_EQ(e.back().message, QStringLiteral("501"));
}

} // namespace
} // namespace kv
