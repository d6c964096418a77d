#include "plugin/core/pod_ble_core.h"
#include "plugin/testing/simulated_pod.h"

#include "platform/testing/run_task.h"
#include "platform/testing/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace kv::pod {
namespace {

using Bytes = std::vector<uint8_t>;

class CoreTest : public ::testing::Test {
protected:
    CoreTest() {
        PodBLECore::Callbacks cb;
        cb.payload = [this](const Bytes& b) { payloads.push_back(b); };
        cb.log = [this](const std::string& l) { logs.push_back(l); };
        core.setCallbacks(cb);
    }
    void settle(int ms = 120) { test::waitUntil([] { return false; }, ms); }
    static Bytes first(uint8_t type, uint32_t count, Bytes payload) {
        Bytes f = {type, 0, 0, 0, 0, uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
        f.insert(f.end(), payload.begin(), payload.end());
        return f;
    }

    SimulatedPod radio;
    PodBLECore core{radio};
    std::vector<Bytes> payloads;
    std::vector<std::string> logs;
};

TEST_F(CoreTest, FramesAreJoinedIntoOneMessageDeliveredLater) {
    core.processDownloadData({0x03, 0, 0, 0, 0, 0x02, 0, 0, 0, 0x11, 0x22});
    core.processDownloadData({0x03, 0, 0, 0, 0x01, 0x33, 0x44});
    EXPECT_TRUE(payloads.empty()); // 50 ms later, from the event loop
    settle();
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads[0], (Bytes{0x03, 0x11, 0x22, 0x33, 0x44}));
}

TEST_F(CoreTest, EdgeCasesOfTheReassembly) {
    struct Case {
        const char* what;
        std::vector<Bytes> frames;
        std::vector<Bytes> expected;
    };
    const std::vector<Case> cases = {
        {"one frame of four payload bytes", {first(1, 1, {1, 2, 3, 4})}, {{1, 1, 2, 3, 4}}},
        {"a 6-byte first frame is dropped", {{1, 0, 0, 0, 0, 1}}, {}},
        {"a 4-byte notification is dropped", {{1, 0, 0, 0}, first(2, 1, {9})}, {{2, 9}}},
        {"count 500,000 is taken", {first(3, 500000, {})}, {}},
        {"count 0 is dropped and the next frame is a first frame", {first(3, 0, {}), first(2, 1, {5})}, {{2, 5}}},
        {"count 500,001 is dropped", {first(3, 500001, {}), first(2, 1, {6})}, {{2, 6}}},
        {"a 5-byte later frame counts and adds nothing", {first(2, 2, {1}), {0, 0, 0, 0, 0}}, {{2, 1}}},
        {"a frame right after completion starts one more, empty delivery", {first(2, 1, {1}), {0, 0, 0, 0, 0, 8}}, {{2, 1, 8}, {}}},
    };
    for (const auto& c : cases) {
        payloads.clear();
        core.disconnect();
        for (const auto& f : c.frames) core.processDownloadData(f);
        settle();
        EXPECT_EQ(payloads, c.expected) << c.what;
    }
}

TEST_F(CoreTest, ReservationsAndOversizedAnnouncements) {
    EXPECT_EQ(PodBLECore::reservationFor(20, 10), 2638u);
    EXPECT_EQ(PodBLECore::reservationFor(244, 100000), 10485760u);
    // 500,000 frames of 244 bytes would ask for 119.5 MB: more than a pod file can be.
    Bytes big = first(3, 500000, Bytes(235, 0));
    core.processDownloadData(big);
    EXPECT_EQ(core.expectedFrames(), 0);
    EXPECT_EQ(core.bufferedBytes(), 0u);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("refused"), std::string::npos);
    // The next notification is again a first frame.
    core.processDownloadData(first(2, 1, {4}));
    settle();
    EXPECT_EQ(payloads, (std::vector<Bytes>{{2, 4}}));
}

TEST_F(CoreTest, AHalfReceivedMessageIsDroppedAfterTheSilenceTime) {
    core.setSilenceReset(std::chrono::milliseconds(100));
    core.processDownloadData(first(2, 3, {1}));
    core.processDownloadData({0, 0, 0, 0, 0, 2});
    settle(300);
    EXPECT_EQ(core.receivedFrames(), 0);
    EXPECT_EQ(logs.size(), 1u);
    // What the pod sends next is a message of its own, not the end of the old one.
    core.processDownloadData(first(5, 1, {7, 0, 1, 0}));
    settle();
    EXPECT_EQ(payloads, (std::vector<Bytes>{{5, 7, 0, 1, 0}}));
}

TEST_F(CoreTest, TheWatchdogDeliversANearlyCompleteDownloadAfterSilence) {
    auto now = PodBLECore::Clock::now();
    core.setClock([&now] { return now; });
    core.downloadFile("F.BIN", 0, 0, 1, 1);
    EXPECT_TRUE(core.watchdogRunning());
    core.processDownloadData(first(3, 100, {1}));
    for (int i = 0; i < 97; ++i) core.processDownloadData({0, 0, 0, 0, 0, 2}); // 98 of 100
    now += std::chrono::milliseconds(3000);
    settle(1300);
    EXPECT_TRUE(payloads.empty()); // 98 % is not above 98 %
    core.processDownloadData({0, 0, 0, 0, 0, 3});                             // 99 of 100
    now += std::chrono::milliseconds(2600);
    ASSERT_TRUE(test::waitUntil([&] { return !payloads.empty(); }, 3000));
    EXPECT_EQ(payloads[0].size(), 1u + 1 + 98);
    EXPECT_FALSE(core.watchdogRunning());
    // 60 s of silence finish any download.
    payloads.clear();
    core.downloadFile("F.BIN", 0, 0, 1, 1);
    core.processDownloadData(first(3, 100, {1}));
    now += std::chrono::milliseconds(60001);
    ASSERT_TRUE(test::waitUntil([&] { return !payloads.empty(); }, 3000));
    EXPECT_EQ(payloads[0], (Bytes{3, 1}));
}

// Record heads of a binary log: packet id, then date and time.
Bytes records(int recordSize, int count, uint32_t idStep, int year, int month, int day, int hour) {
    Bytes out;
    for (int k = 0; k < count; ++k) {
        Bytes r(size_t(recordSize), 0);
        const uint32_t id = uint32_t(k) * idStep;
        for (int i = 0; i < 4; ++i) r[size_t(i)] = uint8_t(id >> (8 * i));
        r[4] = uint8_t(year);
        r[5] = uint8_t(year >> 8);
        r[6] = uint8_t(month);
        r[7] = uint8_t(day);
        r[8] = uint8_t(hour);
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

TEST(CoreTimes, RecordTimesFollowTheLocalDaylightSavingRule) {
    kv::test::ScopedTimeZone zone("Europe/London");
    struct Case {
        int year, month, day, hour;
        int64_t utcMillis;
    };
    const std::vector<Case> cases = {
        {2024, 1, 15, 12, 1705320000000},  // winter: UTC
        {2024, 7, 15, 12, 1721041200000},  // summer: an hour ahead of UTC
        {2024, 3, 31, 0, 1711843200000},   // the night of the change, before it
        {2024, 3, 31, 3, 1711850400000},   // after it
        {2024, 10, 27, 12, 1730030400000}, // back on UTC
    };
    for (const auto& c : cases)
        EXPECT_EQ(PodBLECore::localRecordMillis(c.year, c.month, c.day, c.hour, 0, 0), c.utcMillis)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour;
}

TEST_F(CoreTest, TheTimeWindowSkipsFilesOutsideIt) {
    // The start time is read as local time, whatever the zone; these figures do not depend on it.
    const int64_t start = PodBLECore::localRecordMillis(2024, 5, 1, 10, 0, 0);
    auto feed = [&](int64_t filterStart, int64_t filterEnd) {
        payloads.clear();
        core.downloadFile("F.BIN", filterStart, filterEnd, 1, 1);
        Bytes file = records(61, 5, 100, 2024, 5, 1, 10);
        Bytes f = first(3, 1000, Bytes(file.begin(), file.begin() + 235)); // frame length 244
        core.processDownloadData(f);
        settle(800);
        return radio.writes();
    };
    // The pod is not connected, so writes only land in the log of writes.
    auto writes = feed(0, start - 1);
    EXPECT_EQ(writes.back(), (Bytes{0xAE, 0x08}));
    EXPECT_EQ(payloads, (std::vector<Bytes>{{0xDA}}));
    // 1,000 frames of 239 bytes, 61-byte records 100 ms apart: the file ends 391,800 ms later.
    const size_t before = radio.writes().size();
    writes = feed(start + 391800, 0);
    EXPECT_EQ(writes.size(), before + 1); // the request only: kept
    EXPECT_TRUE(payloads.empty());
    writes = feed(start + 391801, 0);
    EXPECT_EQ(writes.back(), (Bytes{0xAE, 0x08}));
    EXPECT_EQ(payloads, (std::vector<Bytes>{{0xDA}}));
}

} // namespace
} // namespace kv::pod
