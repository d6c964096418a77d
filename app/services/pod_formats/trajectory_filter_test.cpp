/*
 * Tests the cleaning of a pod log in three layers. The validity, step and repair tests feed small
 * hand-made lists to the static TrajectoryFilter functions and check the resulting grid; the
 * Kalman tests set filter state directly so that each expected value can be worked out by hand;
 * the later tests send whole runs through process. All records come from rec, directly or through
 * ids and movingRun, and tests then spoil single fields to reach one rule at a time.
 */
#include "app/services/pod_formats/trajectory_filter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace kv {
namespace {

constexpr double kTrajectoryNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTrajectoryInf = std::numeric_limits<double>::infinity();

const DateTime kStart = DateTime::utc(2024, 5, 18, 14, 0, 0);

// The clock is kStart plus the packet id in milliseconds, so id 300 is expected at 300 ms and a
// test can derive the time from the id. The default values pass the validity test: the position is
// far from 0,0 and the motion values are not all zero.
SensorLog rec(int64_t packetId, double lat = 51.5, double lon = -0.25, double speed = 10.0) {
    SensorLog s;
    s.packetId = packetId;
    s.timestamp = kStart.add(Duration::fromMilliseconds(packetId));
    s.latitude = lat;
    s.longitude = lon;
    s.speed = speed;
    s.accelX = 0.1, s.accelY = 0.2, s.accelZ = 1.0;
    s.gyroX = 0.01, s.gyroY = 0.02, s.gyroZ = 0.03;
    s.filteredAccelX = 0.1, s.filteredAccelY = 0.2, s.filteredAccelZ = 1.0;
    return s;
}

std::vector<SensorLog> ids(std::initializer_list<int64_t> packetIds) {
    std::vector<SensorLog> out;
    // Latitude grows linearly with the id, 1e-6 degrees per unit, so an interpolated record can be
    // checked against its neighbours.
    for (int64_t id : packetIds) out.push_back(rec(id, 51.5 + double(id) * 1e-6));
    return out;
}

// Records that pass the motion test from the second one on (the variance needs two values):
// speed above 3 km/h and a filtered acceleration magnitude alternating between 1 and 5.
std::vector<SensorLog> movingRun(int count, double speed, double step = 1e-5) {
    std::vector<SensorLog> out;
    for (int i = 0; i < count; ++i) {
        // Both coordinates advance by `step`; with 0 the records stay in one place while still
        // reporting `speed`.
        SensorLog s = rec(int64_t(i) * 100, 51.5 + i * step, -0.25 + i * step, speed);
        // The values 1 and 5 have mean 3 and population variance 4, above the motion threshold of
        // 2.5. A constant magnitude would have variance 0 and never count as moving.
        s.filteredAccelX = 0, s.filteredAccelY = 0, s.filteredAccelZ = i % 2 ? 5.0 : 1.0;
        out.push_back(s);
    }
    return out;
}

// The limits are inclusive: -200 passes where 201 fails, and speed 80 passes where 80.1 fails. A
// position is refused near 0,0 only if both coordinates are small, and one non-zero motion value
// is enough to keep a record.
TEST(TrajectoryFilterTest, ValidityTest) {
    struct Case {
        const char* name;
        SensorLogPatch patch;
        bool valid;
    } cases[] = {
        {"plain", {}, true},
        {"near 0,0", {.latitude = 0.0005, .longitude = -0.0008}, false},
        {"near the equator only", {.latitude = 0.0005, .longitude = 12.5}, true},
        {"NaN accelX", {.accelX = kTrajectoryNaN}, false},
        {"infinite gyroX", {.gyroX = kTrajectoryInf}, false},
        {"NaN speed", {.speed = kTrajectoryNaN}, false},
        {"NaN latitude", {.latitude = kTrajectoryNaN}, false},
        {"infinite longitude", {.longitude = -kTrajectoryInf}, false},
        {"accelY 201", {.accelY = 201}, false},
        {"accelZ -200", {.accelZ = -200}, true},
        {"gyroZ 40.5", {.gyroZ = 40.5}, false},
        {"speed 80", {.speed = 80}, true},
        {"speed 80.1", {.speed = 80.1}, false},
        {"motion all zero", {.accelX = 0, .accelY = 0, .accelZ = 0, .gyroX = 0, .gyroY = 0, .gyroZ = 0}, false},
        {"only gyroZ", {.accelX = 0, .accelY = 0, .accelZ = 0, .gyroX = 0, .gyroY = 0, .gyroZ = 0.01}, true},
    };
    // Each patch goes onto a fresh valid record, so a refusal can come only from the patched
    // fields.
    for (const auto& c : cases) EXPECT_EQ(TrajectoryFilter::_isLogValid(rec(0).copyWith(c.patch)), c.valid) << c.name;
}

TEST(TrajectoryFilterTest, EmptyOrInvalidInput) {
    // The default result has health 0. With no output records the share would be 0/0, and a NaN
    // there would fail this comparison because NaN equals nothing, itself included.
    const TrajectoryResult empty;
    EXPECT_EQ(TrajectoryFilter::sanitizeAndRepairOnly({}), empty);
    EXPECT_EQ(TrajectoryFilter::process({}), empty);
    const std::vector<SensorLog> invalid{rec(0).copyWith({.speed = 99}), rec(100).copyWith({.latitude = kTrajectoryNaN})};
    EXPECT_EQ(TrajectoryFilter::sanitizeAndRepairOnly(invalid), empty);
    EXPECT_EQ(TrajectoryFilter::process(invalid), empty);
}

TEST(TrajectoryFilterTest, StepDetection) {
    EXPECT_EQ(TrajectoryFilter::_detectStep({}), 100);
    EXPECT_EQ(TrajectoryFilter::_detectStep({7}), 100);
    EXPECT_EQ(TrajectoryFilter::_detectStep({0, 6000}), 100); // no difference below 5000
    EXPECT_EQ(TrajectoryFilter::_detectStep({0, 200}), 200);
    EXPECT_EQ(TrajectoryFilter::_detectStep({0, 100, 300}), 200); // sorted {100, 200}, index 1
    // The differences are four times 100 and once 4000. The 4000 is below the 5000 limit and takes
    // part, but the middle of the sorted list is still 100.
    EXPECT_EQ(TrajectoryFilter::_detectStep({0, 100, 200, 300, 4300, 4400}), 100);
    // Only the first 51 ids count.
    std::vector<int64_t> many;
    // These 51 ids give 50 differences of 200. The 200 ids added next lie 50 apart and would pull
    // the median down to 50 if they were counted.
    for (int i = 0; i < 51; ++i) many.push_back(i * 200);
    for (int i = 0; i < 200; ++i) many.push_back(10200 + i * 50);
    EXPECT_EQ(TrajectoryFilter::_detectStep(many), 200);
}

TEST(TrajectoryFilterTest, FillsShortGapsOnTheGrid) {
    // At a step of 100 the jump from 200 to 500 lacks 300 and 400, which makes 7 records out of 5
    // and a health of about 71.4.
    const auto r = TrajectoryFilter::sanitizeAndRepairOnly(ids({0, 100, 200, 500, 600}));
    ASSERT_EQ(r.logs.size(), 7u);
    EXPECT_EQ(r.validCount, 5);
    EXPECT_EQ(r.interpolatedCount, 2);
    EXPECT_DOUBLE_EQ(r.healthPercentage, 5.0 / 7.0 * 100.0);
    const int64_t wantIds[] = {0, 100, 200, 300, 400, 500, 600};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(r.logs[i].packetId, wantIds[i]);
        EXPECT_EQ(r.logs[i].timestamp, kStart.add(Duration::fromMilliseconds(wantIds[i])));
    }
    const double lat200 = 51.5 + 200e-6, lat500 = 51.5 + 500e-6;
    EXPECT_DOUBLE_EQ(r.logs[3].latitude, lat200 + (lat500 - lat200) * 1 / 3.0);
    EXPECT_DOUBLE_EQ(r.logs[4].latitude, lat200 + (lat500 - lat200) * 2 / 3.0);
}

TEST(TrajectoryFilterTest, LongGapRestartsTheGrid) {
    auto in = ids({0, 100, 60000});
    // By its id this record would sit at 60 s. Moving its clock to 5 minutes shows that after a
    // long gap the grid restarts from the record's own timestamp.
    in[2].timestamp = kStart.add(Duration::fromMinutes(5));
    const auto r = TrajectoryFilter::sanitizeAndRepairOnly(in);
    ASSERT_EQ(r.logs.size(), 3u);
    EXPECT_EQ(r.interpolatedCount, 0);
    EXPECT_EQ(r.logs[2].timestamp, kStart.add(Duration::fromMinutes(5)));
    EXPECT_DOUBLE_EQ(r.healthPercentage, 100.0);
}

TEST(TrajectoryFilterTest, GridPutsRecordsOnTheClockOfTheFirst) {
    auto in = ids({0, 100, 200});
    in[1].timestamp = kStart.add(Duration::fromMilliseconds(137)); // jittered clock
    // Within a run only the packet id counts: a clock 9 s off still comes back as 200 ms.
    in[2].timestamp = kStart.add(Duration::fromSeconds(9));
    const auto r = TrajectoryFilter::sanitizeAndRepairOnly(in);
    EXPECT_EQ(r.logs[1].timestamp, kStart.add(Duration::fromMilliseconds(100)));
    EXPECT_EQ(r.logs[2].timestamp, kStart.add(Duration::fromMilliseconds(200)));
}

TEST(TrajectoryFilterTest, GridFollowsTheLoggingPeriod) {
    // A pod logging every 200 ms: its records stay 200 ms apart, gaps filled at 200 ms.
    const auto r = TrajectoryFilter::sanitizeAndRepairOnly(ids({0, 200, 400, 1000, 1200}));
    // The jump from 400 to 1000 lacks 600 and 800. A fixed step of 100 would have given 13 records
    // here.
    ASSERT_EQ(r.logs.size(), 7u);
    EXPECT_EQ(r.interpolatedCount, 2);
    for (size_t i = 0; i < r.logs.size(); ++i) {
        EXPECT_EQ(r.logs[i].packetId, int64_t(i) * 200);
        EXPECT_EQ(r.logs[i].timestamp, kStart.add(Duration::fromMilliseconds(int64_t(i) * 200))) << i;
    }
}

TEST(TrajectoryFilterTest, SortsAndDropsDuplicatePackets) {
    std::vector<SensorLog> in{rec(200, 51.7), rec(100, 51.5), rec(100, 51.6)};
    const auto r = TrajectoryFilter::sanitizeAndRepairOnly(in);
    ASSERT_EQ(r.logs.size(), 2u);
    // validCount is taken before duplicates are dropped, so it is 3 although two records remain.
    EXPECT_EQ(r.validCount, 3);
    EXPECT_EQ(r.logs[0].packetId, 100);
    EXPECT_EQ(r.logs[1].packetId, 200);
    EXPECT_EQ(r.logs[0].latitude, 51.6); // the later of the two
}

TEST(TrajectoryFilterTest, KalmanUpdateLimitsTheInnovation) {
    trajectory::KalmanFilter1D f(0.0, 0.001);
    f.update(1.0);
    EXPECT_DOUBLE_EQ(f.x, 0.25 * 0.001); // K = 1 / (1 + 3)
    EXPECT_DOUBLE_EQ(f.P, 0.75);
    f.update(f.x - 0.0004); // small innovations pass unchanged
    // No predict runs between the updates, so P is still 0.75 and K = 0.75 / 3.75 = 0.2, which
    // moves x from 0.00025 to 0.00017.
    EXPECT_DOUBLE_EQ(f.x, 0.00025 - 0.0004 * (0.75 / 3.75));
    ASSERT_EQ(f.history.size(), 2u);
    // The history holds P as it is after the update, the value the backward smoothing starts from.
    EXPECT_DOUBLE_EQ(f.history[0].P, 0.75);
    EXPECT_DOUBLE_EQ(f.history[0].Q, 1.0);
}

TEST(TrajectoryFilterTest, FilterStepGatesOutliers) {
    trajectory::HybridTrajectoryPipeline p;
    // A step changes x and P and adds to the history, so both filters are built anew before each
    // one. A new filter has P = 1, which would make P + R 5 and shift the gate.
    auto reset = [&p] {
        p.latFilter.emplace(50.0, 0.001);
        p.lonFilter.emplace(8.0, 0.001);
        p.latFilter->P = 0.0; // P + R = 4 after the moving prediction (Q 1, R 3)
        p.lonFilter->P = 0.0;
    };
    reset();
    p._runFilterStep(false, 60.5, 8.0); // 10.5 degrees: 110.25 / 4 > 25, rejected
    EXPECT_DOUBLE_EQ(p.latFilter->x, 50.0);
    // A rejected position leaves x alone, but P still goes from 1 to 0.75, as if the filter had
    // measured its own estimate.
    EXPECT_DOUBLE_EQ(p.latFilter->P, 0.75);
    reset();
    // 9.9 squared is 98.01, and 98.01 / 4 = 24.5 is just under the gate of 25.
    p._runFilterStep(false, 59.9, 8.0); // 9.9 degrees: accepted, innovation limited
    EXPECT_DOUBLE_EQ(p.latFilter->x, 50.0 + 0.25 * 0.001);
    reset();
    p._runFilterStep(false, 50.5, 7.5);
    EXPECT_DOUBLE_EQ(p.latFilter->x, 50.0 + 0.25 * 0.001);
    EXPECT_DOUBLE_EQ(p.lonFilter->x, 8.0 - 0.25 * 0.001);

    // Stationary: Q 0.01, R 10.
    reset();
    // The gain is only 0.01 / 10.01, so a stationary pod moves by about a millionth of a degree
    // where a moving one moves by 0.00025.
    p._runFilterStep(true, 50.5, 8.0);
    EXPECT_DOUBLE_EQ(p.latFilter->Q, 0.01);
    EXPECT_DOUBLE_EQ(p.latFilter->R, 10.0);
    EXPECT_DOUBLE_EQ(p.latFilter->x, 50.0 + 0.01 / 10.01 * 0.001);
}

TEST(TrajectoryFilterTest, RtsSmoothing) {
    trajectory::KalmanFilter1D f;
    EXPECT_TRUE(f.rtsSmooth().empty());
    f.history = {{1.0, 0.5, 1.0}, {2.0, 0.25, 0.01}, {4.0, 0.0, 0.0}};
    const auto s = f.rtsSmooth();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_DOUBLE_EQ(s[2], 4.0);
    // Each step is corrected towards its smoothed successor with the gain P / (P + Q), using its
    // own P and Q. Here 0.25 / 0.26 gives about 3.92, and the first step then becomes about 1.97.
    const double s1 = 2.0 + 0.25 / 0.26 * (4.0 - 2.0);
    EXPECT_DOUBLE_EQ(s[1], s1);
    EXPECT_DOUBLE_EQ(s[0], 1.0 + 0.5 / 1.5 * (s1 - 1.0));
    // P + Q is 0 here, so a plain division would give NaN; the gain has to count as 0, which
    // leaves the values as they were.
    f.history = {{1.0, 0.0, 0.0}, {3.0, 0.0, 0.0}}; // no gain
    EXPECT_EQ(f.rtsSmooth(), (std::vector<double>{1.0, 3.0}));
}

TEST(TrajectoryFilterTest, TrackStartsAfterTwentyMovingSamples) {
    const auto short19 = movingRun(20, 10.0); // 19 moving samples
    EXPECT_TRUE(TrajectoryFilter::process(short19).logs.empty());
    EXPECT_EQ(TrajectoryFilter::sanitizeAndRepairOnly(short19).logs.size(), 20u);
    // The 20 samples that confirm the motion are part of the track; only the first record, which
    // has no variance yet, is missing.
    EXPECT_EQ(TrajectoryFilter::process(movingRun(21, 10.0)).logs.size(), 20u);

    const auto r = TrajectoryFilter::process(movingRun(31, 10.0));
    ASSERT_EQ(r.logs.size(), 30u);
    // The counts and the health describe the repair stage, so they cover all 31 records and not
    // the 30 in the track.
    EXPECT_EQ(r.validCount, 31);
    EXPECT_DOUBLE_EQ(r.healthPercentage, 100.0);
    for (size_t i = 0; i < r.logs.size(); ++i) {
        EXPECT_EQ(r.logs[i].packetId, int64_t(i + 1) * 100);
        EXPECT_DOUBLE_EQ(r.logs[i].speed, 10.0);
        EXPECT_NEAR(r.logs[i].latitude, 51.5 + double(i + 1) * 1e-5, 1e-3);
    }
    // A still sample before the 20th breaks the run.
    auto broken = movingRun(40, 10.0);
    // Records 20 to 39 are exactly 20, enough to start a track if every one counted as moving. The
    // empty result shows that motion does not count at once after the pause.
    broken[15].speed = 0, broken[16].speed = 0, broken[17].speed = 0, broken[18].speed = 0, broken[19].speed = 0;
    broken[15].filteredAccelZ = broken[16].filteredAccelZ = broken[17].filteredAccelZ = 1.0;
    broken[18].filteredAccelZ = broken[19].filteredAccelZ = 1.0;
    EXPECT_TRUE(TrajectoryFilter::process(broken).logs.empty());
}

TEST(TrajectoryFilterTest, StillPositionsGetSpeedZero) {
    // The pod reports 10 but its position never changes. The first kept record has none before it
    // and keeps its speed; the later ones get 0.
    const auto r = TrajectoryFilter::process(movingRun(26, 10.0, 0.0));
    ASSERT_EQ(r.logs.size(), 25u);
    EXPECT_DOUBLE_EQ(r.logs[0].speed, 10.0);
    for (size_t i = 1; i < r.logs.size(); ++i) EXPECT_EQ(r.logs[i].speed, 0.0) << i;
}

TEST(TrajectoryFilterTest, SpeedClampCoversTheFirstBufferedRecords) {
    // 60 passes the validity limit of 80 but exceeds maxSpeed. Records held back until the motion
    // is confirmed must be clamped as well as those that follow.
    const auto r = TrajectoryFilter::process(movingRun(41, 60.0));
    ASSERT_EQ(r.logs.size(), 40u);
    for (const auto& l : r.logs) EXPECT_DOUBLE_EQ(l.speed, 45.0);
}

TEST(TrajectoryFilterTest, ABadPositionNeverPoisonsTheTrack) {
    auto in = movingRun(61, 10.0);
    // Both bad records come after the track has started. A NaN that reached a filter would stay in
    // x and spread to every later position, so they must go before the smoothing.
    in[30].latitude = kTrajectoryNaN;
    in[40].longitude = kTrajectoryInf;
    const auto r = TrajectoryFilter::process(in);
    EXPECT_EQ(r.validCount, 59);
    ASSERT_EQ(r.logs.size(), 60u); // the two are interpolated back
    for (const auto& l : r.logs) {
        ASSERT_TRUE(std::isfinite(l.latitude) && std::isfinite(l.longitude)) << l.packetId;
    }
}

TEST(TrajectoryFilterTest, RecordsNearTheEquatorAreLeftOut) {
    auto in = movingRun(31, 10.0);
    // Latitude 0.05 passes the validity test but is skipped by the full form. Ids 500 to 3000
    // remain, 26 records, and the variance starts afresh at 500.
    for (int i = 0; i < 5; ++i) in[i].latitude = 0.05;
    const auto r = TrajectoryFilter::process(in);
    ASSERT_EQ(r.logs.size(), 25u); // the first kept one has no variance yet
    EXPECT_EQ(r.logs.front().packetId, 600);
}

} // namespace
} // namespace kv
