/*
 * Pins the behaviour of GPSDataPoint: its keys and their order, round trips through map and text,
 * the stored-row spellings, the errors for bad rows, copying, equality and rounding. full()
 * supplies a point with every optional value present, and several tests set it against sparse
 * points, because absent and zero must stay apart. The tests share no changing state, so they can
 * run in any order.
 */
#include "app/models/gps_data_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

namespace kv {
namespace {

// The time has non-zero microseconds, so a loss of precision on the way through text would show.
GPSDataPoint full() {
    return GPSDataPoint({.timestamp = DateTime::utc(2024, 3, 5, 10, 20, 30, 123, 456),
                         .latitude = 51.5,
                         .longitude = -0.12,
                         .velocity = 4.25,
                         .acceleration = 1.5,
                         .deceleration = 0,
                         .distance = 0.425,
                         .heartRate = 151,
                         .metabolicPower = 21.75,
                         .gpsQuality = 92,
                         .accelX = 0.1,
                         .accelY = -0.2,
                         .accelZ = 1.02,
                         .gyroX = 0.01,
                         .gyroY = 0.02,
                         .gyroZ = -1.5});
}

TEST(GPSDataPointTest, ToMapWritesSixteenKeysInOrder) {
    const Json m = full().toMap();
    std::vector<std::string> keys;
    for (auto it = m.begin(); it != m.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "latitude", "longitude", "velocity", "acceleration",
                                              "deceleration", "distance", "heartRate", "metabolicPower",
                                              "gpsQuality", "accelX", "accelY", "accelZ", "gyroX", "gyroY",
                                              "gyroZ"}));
    EXPECT_EQ(m["timestamp"], "2024-03-05T10:20:30.123456Z");
    EXPECT_EQ(m["heartRate"], 151);
    // Equality alone would also accept 151.0; the kind matters because fromMap rejects a heart
    // rate that is not an integer.
    EXPECT_TRUE(m["heartRate"].is_number_integer());
    EXPECT_EQ(m["gyroZ"], -1.5);
}

TEST(GPSDataPointTest, AbsentValuesAreNullAndLocalTimesStayLocal) {
    const GPSDataPoint p({.timestamp = DateTime::local(2024, 3, 5, 10, 0, 0), .velocity = 1});
    const Json m = p.toMap();
    EXPECT_TRUE(m["latitude"].is_null());
    EXPECT_TRUE(m["longitude"].is_null());
    EXPECT_TRUE(m["heartRate"].is_null());
    EXPECT_TRUE(m["gyroZ"].is_null());
    // A local time is written without the trailing Z, and a zero microsecond part leaves three
    // digits.
    EXPECT_EQ(m["timestamp"], "2024-03-05T10:00:00.000");
    EXPECT_EQ(m["distance"], 0.0);
    EXPECT_FALSE(p.latitude().has_value());
}

TEST(GPSDataPointTest, FromMapReadsBackWhatToMapWrote) {
    // operator== compares the UTC bit too, so the local point passes only if text without a Z is
    // read back as local.
    const GPSDataPoint local({.timestamp = DateTime::local(2024, 3, 5, 10, 0, 0, 100), .velocity = 2.5});
    for (const GPSDataPoint& p : {full(), local}) {
        EXPECT_EQ(GPSDataPoint::fromMap(p.toMap()), p);
        EXPECT_EQ(GPSDataPoint::fromJson(p.toJson()), p);
    }
}

TEST(GPSDataPointTest, FromMapReadsStoredRowSpellings) {
    // distance_cumulative is an unknown key and must be ignored; velocity is an integer here and
    // must read as 3.0.
    const Json row = Json::parse(R"({"timestamp": "2024-03-05T10:00:00.000Z", "velocity": 3, "distance_delta": 0.3,
        "heart_rate": 140, "metabolic_power": 12.5, "gps_quality": 85, "gyro_z": 0.4, "distance_cumulative": 99})");
    const GPSDataPoint p = GPSDataPoint::fromMap(row);
    EXPECT_EQ(p.velocity(), 3.0);
    EXPECT_EQ(p.distance(), 0.3);
    EXPECT_EQ(p.heartRate(), 140);
    EXPECT_EQ(p.metabolicPower(), 12.5);
    EXPECT_EQ(p.gpsQuality(), 85.0);
    EXPECT_EQ(p.gyroZ(), 0.4);
    EXPECT_EQ(p.acceleration(), 0.0); // missing plain number
    EXPECT_FALSE(p.accelX().has_value());

    // The alias comes first in the text, so the camelCase key has to replace a slot that is
    // already filled.
    const Json both = Json::parse(R"({"distance_delta": 1, "timestamp": "2024-03-05T10:00:00Z", "distance": 2})");
    EXPECT_EQ(GPSDataPoint::fromMap(both).distance(), 2.0);
}

TEST(GPSDataPointTest, FromMapRejectsWrongKinds) {
    struct Case {
        const char* json;
        const char* field;
    };
    // The first four rows cover the ways a timestamp can fail: missing, null, wrong kind and
    // unreadable text. The others have a good timestamp, because that field is checked first and
    // would hide their error.
    const Case cases[] = {
        {R"({"velocity": 1})", "timestamp"},
        {R"({"timestamp": null})", "timestamp"},
        {R"({"timestamp": 5})", "timestamp"},
        {R"({"timestamp": "yesterday"})", "timestamp"},
        {R"({"timestamp": "2024-03-05T10:00:00Z", "velocity": "3"})", "velocity"},
        {R"({"timestamp": "2024-03-05T10:00:00Z", "heartRate": 72.5})", "heartRate"},
        {R"({"timestamp": "2024-03-05T10:00:00Z", "accelZ": true})", "accelZ"},
    };
    for (const Case& c : cases) {
        try {
            GPSDataPoint::fromMap(Json::parse(c.json));
            ADD_FAILURE() << c.json;
        } catch (const RowFormatException& e) {
            EXPECT_EQ(e.field(), c.field) << c.json;
        }
    }
    EXPECT_THROW(GPSDataPoint::fromJson("{not json"), FormatException);
}

TEST(GPSDataPointTest, CopyWithReplacesTheFiveValuesAndKeepsTheRest) {
    const GPSDataPoint p = full();
    // A patch value of 0 is present, so it replaces 1.5; an empty one would have kept it.
    const GPSDataPoint c = p.copyWith({.acceleration = 0, .deceleration = 0});
    EXPECT_EQ(c.acceleration(), 0.0);
    EXPECT_EQ(c.velocity(), p.velocity());
    EXPECT_EQ(c.heartRate(), p.heartRate());
    EXPECT_EQ(c.gyroZ(), p.gyroZ());
    EXPECT_EQ(p.copyWith({}), p);

    // Starts without power, so the new value shows only if copyWith also raises the presence bit.
    const GPSDataPoint bare({.timestamp = DateTime::utc(2024), .velocity = 1});
    EXPECT_EQ(bare.copyWith({.metabolicPower = 3.5}).metabolicPower(), 3.5);
}

TEST(GPSDataPointTest, EqualityCoversPresenceKindAndEveryField) {
    const GPSDataPoint p = full();
    const GPSDataPoint noPower({.timestamp = DateTime::utc(2024), .velocity = 1});
    const GPSDataPoint zeroPower({.timestamp = DateTime::utc(2024), .velocity = 1, .metabolicPower = 0});
    EXPECT_NE(noPower, zeroPower);
    // Neither point has a value besides its time, so the difference must come from the time alone,
    // including whether it is UTC.
    EXPECT_NE(GPSDataPoint({.timestamp = DateTime::utc(2024)}),
              GPSDataPoint({.timestamp = DateTime::utc(2024).toLocal()}));
    EXPECT_NE(p, p.copyWith({.distance = 0.5}));
    EXPECT_EQ(p.hash(), full().hash());
    // p and full() are equal and must collapse into one entry, which needs hash and operator== to
    // agree; noPower is the second.
    std::unordered_set<GPSDataPoint> set{p, full(), noPower};
    EXPECT_EQ(set.size(), 2u);
}

TEST(GPSDataPointTest, ToStringShowsTwoDecimals) {
    const QString s = full().toString();
    EXPECT_TRUE(s.contains("4.25")) << s.toStdString();
    EXPECT_TRUE(s.contains("1.50")) << s.toStdString();
    EXPECT_TRUE(s.contains("21.75")) << s.toStdString();
}

} // namespace
} // namespace kv
