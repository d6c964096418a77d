/*
 * Runs the pipeline on synthetic 10 Hz records and compares it with the trajectory filter's own
 * repair. Because the default low-pass is an identity, any difference between the two must come
 * from the replacement of non-finite values. A NaN planted in accelY therefore shows whether the
 * second stage ran.
 */
#include "app/services/pod_formats/filter_pipeline.h"

#include "app/services/pod_formats/trajectory_filter.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace kv {
namespace {

std::vector<SensorLog> records(int count) {
    std::vector<SensorLog> out;
    const DateTime start = DateTime::utc(2024, 5, 18, 14, 0, 0);
    for (int i = 0; i < count; ++i) {
        SensorLog s;
        s.packetId = i * 100;
        s.timestamp = start.add(Duration::fromMilliseconds(i * 100));
        s.latitude = 51.5 + i * 1e-5;
        s.longitude = -0.25;
        s.speed = 8.0;
        // The sign flips on each record, the fastest change a 10 Hz series can carry, so real
        // smoothing would be visible.
        s.accelX = (i % 2) ? 0.5 : -0.5;
        s.accelY = 0.1 * i;
        s.accelZ = 1.0;
        s.gyroX = 0.2, s.gyroY = -0.2, s.gyroZ = 0.05 * i;
        s.filteredAccelX = 0.4, s.filteredAccelY = 0.1, s.filteredAccelZ = 0.9;
        out.push_back(s);
    }
    return out;
}

TEST(FilterPipelineTest, EmptyOrInvalidInput) {
    EXPECT_EQ(FilterPipeline::process({}), FilterPipelineResult{});
    auto bad = records(8);
    // With this speed no record survives the repair, so the health figure must also fall back to
    // 0.
    for (auto& s : bad) s.speed = 120;
    EXPECT_EQ(FilterPipeline::process(bad), FilterPipelineResult{});
}

TEST(FilterPipelineTest, RepairsThenFiltersTheMotionAxes) {
    auto in = records(12);
    in.erase(in.begin() + 5); // one gap
    in[2].accelY = std::numeric_limits<double>::quiet_NaN(); // passes the validity test
    const TrajectoryResult repaired = TrajectoryFilter::sanitizeAndRepairOnly(in);
    const FilterPipelineResult r = FilterPipeline::process(in);
    EXPECT_EQ(r.healthPercentage, repaired.healthPercentage);
    // Eleven records remain for twelve 100 ms slots, about 91.67 percent.
    EXPECT_DOUBLE_EQ(r.healthPercentage, 11.0 / 12.0 * 100.0);
    ASSERT_EQ(r.logs.size(), repaired.logs.size());
    for (size_t i = 0; i < r.logs.size(); ++i) {
        // At 5 Hz of 10 Hz the filter passes the axes through; only the non-finite hold shows.
        SensorLog want = repaired.logs[i];
        if (i == 2) want.accelY = repaired.logs[1].accelY;
        // The expected accelY is NaN here, and NaN compares unequal to everything, so these two
        // can't be checked by equality.
        if (i == 3 || i == 4) continue; // interpolated from the NaN
        EXPECT_EQ(r.logs[i], want) << i;
    }
}

TEST(FilterPipelineTest, FiveRecordsAreNotFiltered) {
    auto in = records(5);
    in[2].accelY = std::numeric_limits<double>::quiet_NaN();
    const auto r = FilterPipeline::process(in);
    ASSERT_EQ(r.logs.size(), 5u);
    EXPECT_TRUE(std::isnan(r.logs[2].accelY));
    auto six = records(6);
    six[2].accelY = std::numeric_limits<double>::quiet_NaN();
    // Six is the shortest length that is filtered: the NaN at index 2 takes 0.1 from index 1.
    EXPECT_EQ(FilterPipeline::process(six).logs[2].accelY, six[1].accelY);
}

TEST(FilterPipelineTest, ButterworthStageKeepsTheOtherFields) {
    const auto in = records(10);
    const auto out = FilterPipeline::_applyButterworth(in);
    ASSERT_EQ(out.size(), in.size());
    // Whole records are compared, so identifiers, times, positions, speed and the filtered
    // accelerations must survive along with the six axes.
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i], in[i]);
}

} // namespace
} // namespace kv
