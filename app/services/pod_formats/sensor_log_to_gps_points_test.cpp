/*
 * Exercises the conversion from records to GPS samples with the clock fixed at kSensorNow. The
 * helper rec builds records as millisecond offsets from that instant, which places them
 * predictably inside or outside the 366-day window that convert checks against the clock. The
 * cases cover the fallback from position to speed, the speed cut-off, raw positions and the
 * dropping of implausible times.
 */
#include "app/services/pod_formats/sensor_log_to_gps_points.h"

#include "platform/base/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace kv {
namespace {

const DateTime kSensorNow = DateTime::utc(2024, 5, 18, 12);

class SensorLogToGpsPointsTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setInstance(std::make_shared<FixedClock>(kSensorNow)); }
    void TearDown() override { Clock::setInstance(nullptr); }

    static SensorLog rec(int64_t ms, double kmh, double lat = 51.5, double lon = -0.1) {
        SensorLog r;
        r.timestamp = kSensorNow.add(Duration::fromMilliseconds(ms));
        r.speed = kmh;
        r.latitude = lat;
        r.longitude = lon;
        // Divided by the converter's gravity constant, this must come out as 1.0.
        r.filteredAccelZ = 9.81;
        r.gyroZ = 0.5;
        return r;
    }
};

// One metre of latitude in degrees.
constexpr double kOneMetre = 1.0 / 111194.92664455873;

// At 36 km/h the speed is 10 m/s, so the fallback gives 1.0 m for a step of 0.1 s and 2.0 m for
// 0.2 s. The 40 m jump falls back as well, since 0.1 s allows 1.5 m.
TEST_F(SensorLogToGpsPointsTest, DistancesFromPositionsOrSpeed) {
    struct Case {
        const char* what;
        SensorLog a, b;
        double distance;
    } cases[] = {
        {"haversine", rec(0, 36), rec(100, 36, 51.5 + kOneMetre), 1.0},
        {"position (0, 0)", rec(0, 36), rec(100, 36, 0, 0), 1.0},
        {"jump of 40 m", rec(0, 36), rec(100, 36, 51.5 + 40 * kOneMetre), 1.0},
        {"3 s apart: step 0.1 s", rec(0, 36), rec(3000, 36, 0, 0), 1.0},
        {"equal times: step 0.1 s", rec(0, 36), rec(0, 36, 0, 0), 1.0},
        {"nan latitude", rec(0, 36), rec(200, 36, std::numeric_limits<double>::quiet_NaN()), 2.0},
    };
    for (const auto& c : cases) {
        const auto points = SensorLogToGpsPoints::convert({c.a, c.b}, {});
        ASSERT_GE(points.size(), 1u) << c.what;
        const auto& p = points.back();
        EXPECT_NEAR(p.distance(), c.distance, 1e-3) << c.what;
        EXPECT_DOUBLE_EQ(p.velocity(), 10.0) << c.what;
    }
    // A lone record has no predecessor, so its distance is 10 m/s times the default step of 0.1 s.
    const auto first = SensorLogToGpsPoints::convert({rec(0, 36)}, {});
    EXPECT_DOUBLE_EQ(first[0].distance(), 1.0);
    EXPECT_DOUBLE_EQ(*first[0].accelZ(), 1.0);
    EXPECT_DOUBLE_EQ(*first[0].gyroZ(), 0.5);
    EXPECT_FALSE(first[0].heartRate());
}

TEST_F(SensorLogToGpsPointsTest, FastRecordsAndTheSignedAcceleration) {
    const auto points = SensorLogToGpsPoints::convert({rec(0, 60), rec(100, 20)}, {});
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].velocity(), 0.0);
    EXPECT_FALSE(points[0].metabolicPower());
    // The earlier speed enters as 16.67 m/s although its own sample shows 0, so the second sample
    // brakes by about 111 m/s².
    EXPECT_NEAR(points[1].deceleration(), (60 / 3.6 - 20 / 3.6) / 0.1, 1e-9);
    EXPECT_EQ(points[1].acceleration(), 0.0);
    EXPECT_TRUE(points[1].metabolicPower());
}

TEST_F(SensorLogToGpsPointsTest, RawRecordsGiveThePositions) {
    // The cleaned records sit still; the raw records at the same times moved one metre.
    const auto a = rec(0, 36), b = rec(100, 36);
    // Half a metre tells the sources apart: the cleaned positions would give 0 and the speed 1.0.
    const auto rawA = rec(0, 36), rawB = rec(100, 36, 51.5 + 0.5 * kOneMetre);
    const auto points = SensorLogToGpsPoints::convert({a, b}, {rawA, rawB});
    EXPECT_NEAR(points[1].distance(), 0.5, 1e-3);
}

TEST_F(SensorLogToGpsPointsTest, ImplausibleTimesAreDropped) {
    // The LL keeps the product in 64 bits: 400 days are 34,560,000,000 ms, too many for a 32-bit
    // int.
    const auto old = rec(-400LL * 86400 * 1000, 10);
    const auto points = SensorLogToGpsPoints::convert({old, rec(0, 10), rec(200, 10), rec(100, 10), rec(300, 10)}, {});
    // The record 400 days old goes, and so does the one at 100 ms, which follows 200 ms.
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].timestamp(), rec(0, 10).timestamp);
    EXPECT_EQ(points[1].timestamp(), rec(200, 10).timestamp);
    EXPECT_EQ(points[2].timestamp(), rec(300, 10).timestamp);
    EXPECT_TRUE(SensorLogToGpsPoints::convert({}, {}).empty());
    EXPECT_FALSE(SensorLogToGpsPoints::_isValidCoordinate(91, 0));
    EXPECT_TRUE(SensorLogToGpsPoints::_isValidCoordinate(90, -180));
}

} // namespace
} // namespace kv
