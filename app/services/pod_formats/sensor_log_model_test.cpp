/*
 * Pins the map form, the field-wise copy and the text form of SensorLog, starting from one sample
 * record.
 */
#include "platform/base/json.h"
#include "app/models/sensor_log_model.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Filtered values differ from the raw ones (0.09 against 0.1), so a mix-up between the two shows.
SensorLog sample() {
    SensorLog s;
    s.packetId = 4200;
    s.timestamp = DateTime::utc(2024, 5, 18, 14, 0, 4, 200);
    s.latitude = 51.556, s.longitude = -0.2795, s.speed = 14.5;
    s.accelX = 0.1, s.accelY = -0.2, s.accelZ = 1.0;
    s.gyroX = 0.01, s.gyroY = 0.02, s.gyroZ = -0.03;
    s.filteredAccelX = 0.09, s.filteredAccelY = -0.18, s.filteredAccelZ = 0.98;
    return s;
}

TEST(SensorLogTest, MapRoundTrip) {
    const SensorLog s = sample();
    const Json m = s.toMap();
    EXPECT_EQ(m["timestamp"], "2024-05-18T14:00:04.200Z");
    EXPECT_EQ(m["packetId"], 4200);
    EXPECT_EQ(SensorLog::fromMap(m), s);
    Json noFiltered = m;
    // A row without its filtered value takes the raw one: filteredAccelX reads back as 0.1, not
    // 0.09.
    noFiltered.erase("filteredAccelX");
    EXPECT_EQ(SensorLog::fromMap(noFiltered).filteredAccelX, s.accelX);
    Json broken = m;
    // Text in a numeric field must be refused, not read as some default number.
    broken["speed"] = "fast";
    EXPECT_THROW(SensorLog::fromMap(broken), RowFormatException);
}

TEST(SensorLogTest, CopyWithReplacesOnlyTheGivenFields) {
    const SensorLog s = sample();
    const SensorLog c = s.copyWith({.latitude = 1.5, .gyroZ = 0.0});
    EXPECT_EQ(c.latitude, 1.5);
    EXPECT_EQ(c.gyroZ, 0.0);
    // Putting the two old values back must give the original, which shows that the other fields
    // were left alone.
    EXPECT_EQ(c.copyWith({.latitude = s.latitude, .gyroZ = s.gyroZ}), s);
    EXPECT_EQ(s.copyWith({}), s);
}

TEST(SensorLogTest, Text) {
    EXPECT_EQ(sample().toString(),
              QStringLiteral("SensorLog(packetId: 4200, timestamp: 2024-05-18T14:00:04.200Z, latitude: 51.556, "
                             "longitude: -0.2795, speed: 14.5, accel: [0.1, -0.2, 1.0], gyro: [0.01, 0.02, -0.03], "
                             "filteredAccel: [0.09, -0.18, 0.98])"));
}

} // namespace
} // namespace kv
