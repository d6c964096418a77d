/*
 * Checks segment metrics, raw recording storage and cache rows against synthetic GPS recordings.
 * segmentTrace supplies repeatable points; the metric tests pass them to the service and compare
 * the row with direct calculator calls. The raw object tests write points to gzipped JSON, unpack
 * them and compare each field at its stored precision, so segmentStored and segmentStoredPoint
 * must round as the writer does. The upload test sends such objects to a local development server.
 * A fixed clock, set before each test, supplies the processing time and the number in upload keys.
 */
#include "app/services/segment_processing_service.h"

#include "app/services/client_source.h"
#include "app/services/gps_cache_service.h"
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/raw_object_reader.h"
#include "app/services/raw_store_test_support.h"
#include "app/services/session_data_service.h"
#include "platform/base/clock.h"
#include "platform/testing/run_task.h"
#include "platform/testing/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <cmath>
#include <random>
#include <zlib.h>

namespace kv {
namespace {

using MC = MetricsCalculator;
using SPS = SegmentProcessingService;
using Points = std::vector<GPSDataPoint>;

const DateTime kSegT0 = DateTime::utc(2024, 5, 4, 15, 0, 0);

// A 10 Hz recording with bouts of running, a sensor block and positions.
Points segmentTrace(size_t n, bool imu = true, bool gyro = true) {
    // The fixed seed makes every call with the same arguments return the same points. The number
    // and order of draws matter as much as the seed: one more draw per sample shifts all later
    // values and breaks the pinned text test. For the same reason a trace without the sensor block
    // differs in speed from one with it after the first point.
    std::mt19937 rng(21);
    std::normal_distribution<double> noise(0, 1);
    double v = 1;
    Points out;
    for (size_t i = 0; i < n; ++i) {
        const double prev = v;
        // The clamp stops noise from pushing the speed below 0. Its cap of 9.5 lies above the
        // personal maximum of 9.0 used in the first test.
        v = std::clamp(v + 0.05 * ((i / 200) % 2 ? 6.5 : 1.5 - v) + noise(rng) * 0.3, 0.0, 9.5);
        // Speed change over one 0.1 s step, later split into two non-negative fields of which at
        // most one is above 0. In the first sample the speed goes from 1 to 1.2101985, which gives
        // an acceleration of 2.101985, a deceleration of 0 and a distance of 0.12101985.
        const double a = (v - prev) / 0.1;
        GPSDataPoint::Fields f;
        f.timestamp = kSegT0.add(Duration::fromMilliseconds(int64_t(i) * 100));
        f.latitude = 51.5 + 2e-5 * std::sin(double(i) / 250);
        f.longitude = -0.1 + 3e-5 * std::cos(double(i) / 160);
        f.velocity = v;
        f.acceleration = std::max(a, 0.0);
        f.deceleration = std::max(-a, 0.0);
        f.distance = v * 0.1;
        f.heartRate = 140;
        f.metabolicPower = MC::calculateMetabolicPower(v, a);
        f.gpsQuality = 85.7;
        if (imu) {
            f.accelX = noise(rng) * 0.3;
            f.accelY = noise(rng) * 0.3;
            f.accelZ = 1 + noise(rng) * 0.2;
            // Drawn last and only on request, because the raw object leaves this value out and a
            // point carrying it could not equal its read-back copy.
            if (gyro) f.gyroZ = noise(rng) * 1.2;
        }
        out.emplace_back(f);
    }
    return out;
}

class SegmentProcessingTest : public ::testing::Test {
protected:
    // The clock is shared by the whole process, so each test starts from the same instant again,
    // even after a test that moved it. The time is local, which is why created_at is later
    // expected without a "Z".
    void SetUp() override { Clock::setInstance(std::make_shared<FixedClock>(DateTime::local(2024, 5, 4, 18, 30))); }
    void TearDown() override { Clock::setInstance(nullptr); }
};

// Recomputes each figure with the calculator's own function. Most comparisons use exact equality
// on doubles, so the service has to add up samples in the same order as those functions;
// EXPECT_DOUBLE_EQ is kept for figures that involve a further division or percentage.
TEST_F(SegmentProcessingTest, RowEqualsTheCalculatorsSingleFunctions) {
    const Points pts = segmentTrace(6000);
    const auto base = MetricThresholds::defaults().copyWith({.sprintMode = ThresholdMode::percentOfMax,
                                                             .sprintPercentOfMax = 70.0});
    const auto r = SPS::calculateSegmentMetrics(pts, "p1", 9.0, 80.0, "Full session", "s1", base,
                                                {.podId = QStringLiteral("pod-1"), .sessionType = "MATCH"});
    // The calculator gets thresholds already resolved for the player: 70 percent of 9.0 is 6.3.
    // Passing the unresolved base here would compare the row against other limits.
    const MetricThresholds t = base.resolvedForPlayer(9.0);
    EXPECT_DOUBLE_EQ(t.sprintThresholdMs, 6.3);
    const auto zones = MC::calculateDistanceByZone(pts, t);
    // 6000 samples have 5999 gaps of 0.1 s, so the recording lasts 599.9 s and not 600. The same
    // span cut to whole seconds gives the 599 expected for duration_seconds.
    const double minutes = 599.9 / 60.0;
    EXPECT_EQ(r.session_id, "s1");
    EXPECT_EQ(r.player_id, "p1");
    EXPECT_EQ(r.pod_id, "pod-1");
    EXPECT_EQ(r.full_or_drill, "FULL");
    EXPECT_EQ(r.session_type, "MATCH");
    EXPECT_FALSE(r.drill_id);
    EXPECT_EQ(*r.total_distance_m, zones.totalDistance);
    EXPECT_DOUBLE_EQ(*r.distance_per_min, zones.totalDistance / minutes);
    EXPECT_EQ(*r.sprint_distance_m, zones.sprintDistance);
    EXPECT_EQ(*r.hmld_distance_m, MC::calculateHMLD(pts, t));
    EXPECT_EQ(*r.sprint_efforts, MC::countSprintEfforts(pts, t));
    EXPECT_EQ(*r.hsr_efforts, MC::countHSREfforts(pts, t));
    EXPECT_EQ(*r.max_speed_ms, MC::findMaxSpeed(pts));
    EXPECT_DOUBLE_EQ(*r.personal_max_percentage, MC::findMaxSpeed(pts) / 9.0 * 100);
    EXPECT_EQ(*r.seconds_above_90_percent_max, MC::calculateTimeAbove90PercentMax(pts, 9.0).inSeconds());
    EXPECT_EQ(*r.accelerations_3ms, MC::countHighAccelerations(pts, t));
    EXPECT_EQ(*r.decelerations_3ms, MC::countHighDecelerations(pts, t));
    EXPECT_EQ(*r.hie_count, MC::detectHIE(pts, t));
    EXPECT_EQ(*r.energy_kcal, MC::calculateEnergy(pts, 80.0));
    EXPECT_EQ(*r.player_load, *MC::calculatePlayerLoad(pts));
    EXPECT_EQ(*r.momentum_peak, 80.0 * MC::findMaxSpeed(pts));
    EXPECT_EQ(r.movement_area_m2, MC::calculateMovementArea(pts));
    EXPECT_EQ(r.peak_distance_5min_m, MC::calculatePeakDistanceWindow(pts, Duration::fromMinutes(5)));
    EXPECT_EQ(r.cod_count, MC::detectChangeOfDirectionAndIma(pts)->codCount);
    EXPECT_EQ(r.session_intensity,
              MC::classifySessionIntensityOrNull(*r.hmld_per_min, minutes, zones.totalDistance));
    EXPECT_EQ(r.processed_at, DateTime::local(2024, 5, 4, 18, 30));
    const Json& d = *r.detailed_metrics;
    EXPECT_EQ(d["provider"], "korvane");
    EXPECT_EQ(d["segment_title"], "Full session");
    EXPECT_EQ(d["total_data_points"], 6000);
    EXPECT_NEAR(d["sampling_rate_hz"].get<double>(), 10.0, 1e-9);
    EXPECT_EQ(d["duration_seconds"], 599);
    EXPECT_EQ(d["start_time"], "2024-05-04T15:00:00.000Z");
    EXPECT_EQ(d["thresholds_used"], t.toAuditMap());
    // The base asked for a percentage of the maximum, yet the audit map says "fixed", because
    // resolving turns the percentage into an absolute speed. The row therefore records the limits
    // that were really applied.
    EXPECT_EQ(d["thresholds_used"]["sprint_mode"], "fixed");
    EXPECT_EQ(d["metabolic_power_avg"].get<double>(), *MC::calculatePowerScore(pts));
    EXPECT_DOUBLE_EQ(d["work_ratio"].get<double>(), zones.totalDistance / *MC::calculatePlayerLoad(pts));
}

TEST_F(SegmentProcessingTest, EdgeCasesOfTheRow) {
    // One point: everything per minute is 0, as are the rate and the duration.
    const Points one = segmentTrace(1);
    const auto r1 = SPS::calculateSegmentMetrics(one, "p", std::nullopt, std::nullopt, "t", "s", std::nullopt);
    EXPECT_EQ(*r1.distance_per_min, 0);
    EXPECT_EQ(*r1.hie_per_min, 0);
    EXPECT_EQ((*r1.detailed_metrics)["sampling_rate_hz"], 0.0);
    EXPECT_EQ((*r1.detailed_metrics)["start_time"], (*r1.detailed_metrics)["end_time"]);
    EXPECT_FALSE(r1.personal_max_percentage);
    EXPECT_FALSE(r1.above_90_percent_max);
    // No body mass was passed, so the momentum is a present 0, unlike the figures based on the
    // personal maximum, which are absent.
    EXPECT_EQ(*r1.momentum_peak, 0);

    // No accelerometer: the load from acceleration; a personal maximum of 0 counts as none.
    const Points flat = segmentTrace(300, false);
    // The mass of -3.0 has to act like a missing one: momentum stays 0 and the energy equals that
    // of calculateEnergy called without a mass.
    const auto r2 = SPS::calculateSegmentMetrics(flat, "p", 0.0, -3.0, "t", "s", std::nullopt);
    EXPECT_EQ(*r2.player_load, MC::calculatePlayerLoadFromAcceleration(flat));
    EXPECT_FALSE(r2.seconds_above_90_percent_max);
    EXPECT_EQ(*r2.momentum_peak, 0);
    EXPECT_EQ(*r2.energy_kcal, MC::calculateEnergy(flat));
    // Without accelerometer readings the details carry no impact_events key, while the
    // impact_count column is still filled from countImpacts.
    EXPECT_FALSE((*r2.detailed_metrics).contains("impact_events"));
    EXPECT_EQ(*r2.impact_count, MC::countImpacts(flat));

    // Reverse order: processed in time order, the caller's list untouched.
    Points reversed(flat.rbegin(), flat.rend());
    const auto r3 = SPS::calculateSegmentMetrics(reversed, "p", std::nullopt, std::nullopt, "t", "s", std::nullopt);
    EXPECT_EQ((*r3.detailed_metrics)["start_time"], "2024-05-04T15:00:00.000Z");
    // Exact equality holds because the samples are summed in time order in both runs; adding the
    // same doubles in reverse could change the last bits.
    EXPECT_EQ(r3.total_distance_m, r2.total_distance_m);
    EXPECT_EQ(reversed.front().timestampUs(), flat.back().timestampUs());
}

TEST_F(SegmentProcessingTest, TooFewPointsGiveNoRowAndAReason) {
    // computeRow refuses a single point and says why, whereas calculateSegmentMetrics in the test
    // above returns a row of zeros for the same input. Callers that need the reason have to go
    // through computeRow.
    const auto none = SPS::computeRow(segmentTrace(1), "p", std::nullopt, std::nullopt, "t", "s", std::nullopt);
    EXPECT_FALSE(none.row);
    EXPECT_TRUE(none.noRowReason.contains("1 GPS point"));
    EXPECT_FALSE(SPS::computeRow({}, "p", std::nullopt, std::nullopt, "t", "s", std::nullopt).row);
    // The points are handed over as a shared pointer to const, so the background task can keep
    // them alive and cannot change them through it.
    const auto shared = std::make_shared<const Points>(segmentTrace(50));
    const auto two = test::runTask(
        SPS::computeRowInBackground(shared, "p", std::nullopt, std::nullopt, "t", "s", std::nullopt, {}));
    ASSERT_TRUE(two.row);
    EXPECT_EQ((*two.row->detailed_metrics)["total_data_points"], 50);
}

TEST_F(SegmentProcessingTest, SegmentExtraction) {
    const Points pts = segmentTrace(100);
    // With 100 points on a scale of 100, the bounds read directly as indexes and the end is
    // exclusive. Bounds 80 and 20 are swapped and give indexes 20 to 79, which is 60 points; -5
    // and 120 are cut to the full range. Equal bounds still give one point, and 100 with 100 falls
    // back to the last index, 99.
    struct Case {
        double a, b;
        size_t first, count;
    } cases[] = {{40, 40, 40, 1}, {80, 20, 20, 60}, {-5, 120, 0, 100}, {0, 0, 0, 1}, {100, 100, 99, 1}};
    for (const auto& c : cases) {
        const auto seg = SPS::extractSegmentPoints(pts, 100, c.a, c.b);
        ASSERT_EQ(seg.size(), c.count) << c.a << " " << c.b;
        EXPECT_EQ(seg.front().timestampUs(), pts[c.first].timestampUs());
    }
    // A scale of 0 gives no points, even though the list is full and the bounds span everything.
    EXPECT_TRUE(SPS::extractSegmentPoints(pts, 0, 0, 100).empty());
    // The preview takes its bounds in either order too: 50 and 0 select the first 50 points.
    const auto preview = SPS::previewSegmentMetrics(pts, "p", std::nullopt, std::nullopt, "half", 50, 0, "s",
                                                    std::nullopt);
    EXPECT_EQ((*preview.detailed_metrics)["total_data_points"], 50);
}

// ---- Raw object --------------------------------------------------------------------------

Json segmentGunzipJson(const QByteArray& bytes) {
    // Adding 16 to the window size of 15 makes zlib accept only a gzip wrapper, so a raw or
    // zlib-wrapped stream fails here. The checks are EXPECT because the ASSERT macros need a
    // function that returns void.
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
    std::string out;
    char buf[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    int rc;
    // Each round drains up to 64 KiB and appends just the part that was filled. A complete stream
    // leaves the loop with Z_STREAM_END; a truncated one ends with an error code, which the check
    // below reports. Reading stops at the end of the first gzip member, so text split over several
    // members would not parse.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    EXPECT_EQ(rc, Z_STREAM_END);
    return Json::parse(out);
}

// A value as the raw object stores it: at `decimals` fixed decimals where the scaled value is
// an integer a double holds exactly, else the value itself; not finite: 0.
double segmentStored(double v, int decimals) {
    if (!std::isfinite(v)) return 0;
    // The limit below is 2 to the power of 52, under which a double still resolves steps smaller
    // than 1. At 10 decimals that covers magnitudes up to about 450359.96. For 1e300 the product
    // overflows to infinity, fails the comparison and the value is returned unrounded, while
    // 5e-324 rounds to 0.
    const double scale = std::pow(10.0, decimals);
    if (!(std::fabs(v * scale) < 4503599627370496.0)) return v;
    return double(std::llround(v * scale)) / scale;
}

// The point as its stored fields read back: positions at 7 decimals, the other reals at 10.
GPSDataPoint segmentStoredPoint(const GPSDataPoint& p) {
    Json m = p.toMap();
    // Keys that are absent or null are passed over, so a missing optional reading stays missing
    // instead of turning into 0. It also means that a key renamed in toMap would silently go
    // unrounded here.
    for (const auto& [key, decimals] : std::initializer_list<std::pair<const char*, int>>{
             {"latitude", 7}, {"longitude", 7}, {"velocity", 10}, {"acceleration", 10}, {"deceleration", 10}, {"distance", 10},
             {"metabolicPower", 10}, {"gpsQuality", 10}, {"accelX", 10}, {"accelY", 10}, {"accelZ", 10}})
        if (m.contains(key) && m[key].is_number()) m[key] = segmentStored(m[key].get<double>(), decimals);
    return GPSDataPoint::fromMap(m);
}

TEST_F(SegmentProcessingTest, RawObjectRoundTrip) {
    Points pts = segmentTrace(30);
    // This sample sets only time, speed and distance. It brings together a time with a fraction of
    // a millisecond, a speed that JSON cannot express and fields left at their defaults.
    pts[3] = GPSDataPoint(GPSDataPoint::Fields{.timestamp = kSegT0.add(Duration::fromMicroseconds(300'250)),
                                               .velocity = std::nan(""),
                                               .distance = 0.4});
    const QByteArray bytes = SPS::rawGpsObject(pts, "p1", "s1", DateTime::local(2024, 5, 4, 18, 30));
    ASSERT_GE(bytes.size(), 10);
    EXPECT_EQ(uint8_t(bytes[0]), 0x1f); // gzip header
    EXPECT_EQ(uint8_t(bytes[1]), 0x8b);
    const Json o = segmentGunzipJson(bytes);
    std::vector<std::string> keys;
    for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
    // Compares the keys in the order they are stored, so moving a header field fails the test even
    // when its value is right.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "session_id", "player_id", "point_count", "created_at", "points"}));
    EXPECT_EQ(o["version"], "1.0");
    EXPECT_EQ(o["point_count"], 30);
    EXPECT_EQ(o["created_at"], "2024-05-04T18:30:00.000");
    const Json& p0 = o["points"][0];
    EXPECT_EQ(GPSDataPoint::fromMap(p0).velocity(), segmentStored(pts[0].velocity(), 10));
    EXPECT_EQ(p0["timestamp"], "2024-05-04T15:00:00.000Z");
    EXPECT_EQ(p0["accelZ"].get<double>(), segmentStored(*pts[0].accelZ(), 10));
    EXPECT_FALSE(p0.contains("gyroZ"));
    const Json& p3 = o["points"][3];
    // A time with microseconds is written with six decimals, while a whole millisecond, as in the
    // first point, gets three.
    EXPECT_EQ(p3["timestamp"], "2024-05-04T15:00:00.300250Z");
    // JSON has no notation for NaN, so the speed is written as 0; the position that was never set
    // reads as 0 as well.
    EXPECT_EQ(p3["velocity"], 0);
    EXPECT_EQ(p3["latitude"], 0);
    EXPECT_EQ(p3["heart_rate"], 0);
}

TEST_F(SegmentProcessingTest, RawObjectOfALongRecordingIsOneValidStream) {
    // The long text shows that nothing is lost or doubled where chunks meet: the count, a point in
    // the middle and the last point must all survive.
    const Points pts = segmentTrace(12000); // several compressor chunks of text
    const Json o = segmentGunzipJson(SPS::rawGpsObject(pts, "p1", "s1", DateTime::local(2024, 5, 4, 18, 30)));
    ASSERT_EQ(o["points"].size(), 12000u);
    EXPECT_EQ(o["points"][11999]["distance"].get<double>(), segmentStored(pts[11999].distance(), 10));
    EXPECT_EQ(GPSDataPoint::fromMap(o["points"][7000]).timestampUs(), pts[7000].timestampUs());
}

// The text inside the gzip stream is pinned byte for byte (its length and SHA-256, and the
// first point's text): a faster writer must give readers the same bytes.
TEST_F(SegmentProcessingTest, RawObjectTextIsPinnedByteForByte) {
    // Any change to segmentTrace alters these values and so the pinned length and hash. The
    // creation time is written as local text without an offset, which keeps the bytes independent
    // of the machine's time zone.
    const Points pts = segmentTrace(2000); // several chunks of text
    const QByteArray text =
        GpsCacheService::gunzip(SPS::rawGpsObject(pts, "p1", "s1", DateTime::local(2024, 5, 4, 18, 30)), 1 << 30);
    EXPECT_EQ(text.size(), 667544);
    // Cuts out the first point from its opening brace to the next closing one, which works because
    // a point holds no nested object. A change of format then shows up as readable text beside the
    // bare hash mismatch.
    const qsizetype first = text.indexOf("{\"timestamp");
    EXPECT_EQ(text.mid(first, text.indexOf('}', first) + 1 - first).toStdString(),
              R"({"timestamp":"2024-05-04T15:00:00.000Z","latitude":51.5000000,"longitude":-0.0999700,"velocity":1.2101985220,)"
              R"("acceleration":2.1019852205,"deceleration":0.0000000000,"distance":0.1210198522,"heart_rate":140,)"
              R"("metabolic_power":11.7414125795,"gps_quality":85.7000000000,"accelX":0.3081852632,"accelY":-0.2510101279,)"
              R"("accelZ":1.0963869176})");
    EXPECT_EQ(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().toStdString(),
              "44ee979309615ebf4700f6d42b1bbdecef92bae1c12af7372c806b22159d2122");
}

// `n` points from `start`, `stepUs` apart.
Points segmentTimesFrom(const DateTime& start, int n, int64_t stepUs) {
    Points pts;
    for (int i = 0; i < n; ++i)
        pts.emplace_back(GPSDataPoint::Fields{.timestamp = start.add(Duration::fromMicroseconds(stepUs * i))});
    return pts;
}

TEST_F(SegmentProcessingTest, RawObjectTimesAreWrittenAsTheirIsoText) {
    // Amsterdam: summer time from 2024-03-31 01:00 UTC; before 1937 an offset of +00:19:32.
    const test::ScopedTimeZone zone("Europe/Amsterdam");
    // The times jump forwards and backwards and mix UTC with local ones, and 15:00:01.005 appears
    // once in each form. A writer that carried date or offset text over from the preceding sample
    // would get some of them wrong.
    const DateTime spots[] = {
        DateTime::utc(2024, 5, 4, 15, 0, 0, 0),      DateTime::utc(2024, 5, 4, 15, 0, 0, 100),
        DateTime::utc(2024, 5, 4, 15, 0, 0, 100, 7), DateTime::utc(2024, 5, 4, 15, 0, 1, 999, 999),
        DateTime::local(2024, 5, 4, 15, 0, 1, 5),    DateTime::utc(1969, 12, 31, 23, 59, 59, 900),
        DateTime::utc(2024, 5, 4, 15, 0, 1, 5),
    };
    // Each run crosses a boundary partway. From 23:58:30 the new year falls on index 900, from
    // 00:58 UTC summer time starts at index 1200, and steps of 70.001 ms from two seconds before
    // 1970 pass the epoch at index 29. An empty list stands for the single times above.
    const struct {
        Points points;
        const char* what;
    } cases[] = {
        {Points(), "single times"},
        {segmentTimesFrom(DateTime::utc(2023, 12, 31, 23, 58, 30), 1500, 100'000), "10 Hz over the new year, UTC"},
        {segmentTimesFrom(DateTime::utc(2024, 3, 31, 0, 58, 0), 3000, 100'000), "10 Hz into summer time, local"},
        {segmentTimesFrom(DateTime::local(1900, 6, 1, 11, 59, 0), 900, 250'000), "an offset with seconds"},
        {segmentTimesFrom(DateTime::utc(1969, 12, 31, 23, 59, 58), 40, 70'001), "before 1970, odd steps"},
    };
    for (const auto& c : cases) {
        Points pts = c.points;
        if (pts.empty())
            for (const DateTime& t : spots) pts.emplace_back(GPSDataPoint::Fields{.timestamp = t});
        // The summer-time case in local time.
        if (std::string_view(c.what).ends_with("local"))
            for (GPSDataPoint& p : pts) p = GPSDataPoint(GPSDataPoint::Fields{.timestamp = p.timestamp().toLocal()});
        const Json o = segmentGunzipJson(SPS::rawGpsObject(pts, "p", "s", DateTime::utc(2024, 5, 4)));
        ASSERT_EQ(o["points"].size(), pts.size()) << c.what;
        for (size_t i = 0; i < pts.size(); ++i)
            ASSERT_EQ(o["points"][i]["timestamp"], pts[i].timestamp().toIso8601String().toStdString())
                << c.what << " " << i;
    }
}

// What the readers of the raw object get back is what was written, each field to its stored
// precision; values too large for it come back to the last bit.
TEST_F(SegmentProcessingTest, RawObjectReadBackEqualsThePoints) {
    Points pts = segmentTrace(3000, true, false); // gyroscope values are not written
    // The first two and -0.0 are stored as 0. The values 1e300, -1.7976931348623157e308 and
    // 123456789012345680.0 are beyond the scaled range and must come back unchanged; the others
    // are rounded to their field's decimals.
    const double extremes[] = {5e-324, -2.2250738585072014e-308, 1e300, -1.7976931348623157e308, 0.1, 1.0 / 3,
                               -0.0, 123456789012345680.0, 7.0, 51.50734512345678};
    int i = 0;
    // These samples start at 300.000001 s, after the trace's last one at 299.9 s, and lie one
    // microsecond apart, so time order equals list order. Initialisers run in the order written:
    // the increment in the timestamp comes before the heart rate, which makes the first one -1.
    for (double x : extremes)
        pts.emplace_back(GPSDataPoint::Fields{.timestamp = kSegT0.add(Duration::fromMicroseconds(300'000'001 + i++)),
                                              .latitude = x,
                                              .longitude = -x,
                                              .velocity = x,
                                              .acceleration = x / 7,
                                              .deceleration = x * 0.75,
                                              .distance = x,
                                              .heartRate = -i,
                                              .metabolicPower = x,
                                              .gpsQuality = x,
                                              .accelX = x,
                                              .accelY = -x,
                                              .accelZ = x});
    // A sample of a pod without an accelerometer.
    pts.emplace_back(GPSDataPoint::Fields{.timestamp = kSegT0.add(Duration::fromMicroseconds(300'000'001 + i)),
                                          .latitude = 51.5,
                                          .longitude = -0.1,
                                          .velocity = 2.0,
                                          .distance = 0.2,
                                          .heartRate = 150,
                                          .metabolicPower = 9.5,
                                          .gpsQuality = 88.0});
    // The writer stores a missing accelerometer as 0 on each axis: a sample whose three axes are
    // all 0 comes back without them, as the one that had none.
    const auto stored = [](const GPSDataPoint& original) {
        const GPSDataPoint p = segmentStoredPoint(original);
        // An absent axis does not compare equal to 0.0, so a point without an accelerometer
        // returns unchanged here. Extremes such as 5e-324 round to 0 on all axes and go on to lose
        // them.
        if (!(p.accelX() == 0.0 && p.accelY() == 0.0 && p.accelZ() == 0.0)) return p;
        Json m = p.toMap();
        m["accelX"] = m["accelY"] = m["accelZ"] = Json();
        return GPSDataPoint::fromMap(m);
    };
    const QByteArray bytes = SPS::rawGpsObject(pts, "p1", "s1", DateTime::local(2024, 5, 4, 18, 30));
    // Two readers decode the same bytes: one parses the whole JSON text, the other works from the
    // compressed object. Both must give identical points, so a change to the format has to be made
    // in the writer and in both of them.
    const Points back = GpsCacheService::parseGpsData(Json::parse(GpsCacheService::gunzip(bytes, 1 << 30).toStdString()));
    const Points scanned = decodeRawGpsObject(bytes, 1 << 30).points;
    ASSERT_EQ(back.size(), pts.size());
    ASSERT_EQ(scanned.size(), pts.size());
    for (size_t k = 0; k < pts.size(); ++k) {
        ASSERT_EQ(back[k], stored(pts[k])) << k;
        ASSERT_EQ(scanned[k], back[k]) << k;
    }
    EXPECT_FALSE(back.back().accelX());
    EXPECT_TRUE(back[3000 + 4].accelX()); // 0.1 on each axis is a reading
}

TEST_F(SegmentProcessingTest, UploadKeysAndFailureThroughTheBackendsStorage) {
    devserver::DevServer server;
    server.start();
    test::RawStoreSession cloud(server);
    SPS service(cloud.store, std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient)));
    const Points pts = segmentTrace(20);
    const auto key = test::runTask(service.uploadRawGpsData(pts, "p1", "s1"));
    // The key ends in the clock's time in whole milliseconds, so two uploads for the same player
    // and session within one millisecond share a key.
    const int64_t ms = DateTime::local(2024, 5, 4, 18, 30).microsecondsSinceEpoch() / 1000;
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, QStringLiteral("gps_data/s1/p1_%1.json.gz").arg(ms));
    // The returned key lacks the "public/" prefix, which has to be added to download the object.
    EXPECT_EQ(segmentGunzipJson(cloud.download(QStringLiteral("public/") + *key))["point_count"], 20);
    // A millisecond later, another object; the first stays.
    Clock::setInstance(std::make_shared<FixedClock>(DateTime::local(2024, 5, 4, 18, 30).add(Duration::fromMilliseconds(1))));
    const auto second = test::runTask(service.uploadRawGpsData(pts, "p1", "s1"));
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *key);
    EXPECT_FALSE(cloud.download(QStringLiteral("public/") + *key).isEmpty());
    // The same key again is refused (public objects are never replaced): no key, no throw.
    EXPECT_FALSE(test::runTask(service.uploadRawGpsData(pts, "p1", "s1")));

    server.stop();
    // Moving the clock gives a key not used before, so this upload fails because the server is
    // stopped and not because the key is taken.
    Clock::setInstance(std::make_shared<FixedClock>(DateTime::local(2024, 5, 4, 18, 31)));
    EXPECT_FALSE(test::runTask(service.uploadRawGpsData(pts, "p1", "s1")));
}

// ---- Cache rows -----------------------------------------------------------------------------

TEST_F(SegmentProcessingTest, CacheRows) {
    Points pts = segmentTrace(25);
    // Index 20 is one of the samples that become rows. It keeps its timestamp, so the elapsed time
    // stays 2.0 s, but loses position, heart rate, power and quality.
    pts[20] = GPSDataPoint(GPSDataPoint::Fields{.timestamp = pts[20].timestamp(), .velocity = 5.0, .distance = 0.5});
    std::vector<std::pair<int, int>> calls;
    const auto t = MetricThresholds::defaults();
    const auto rows = SPS::buildGpsCacheRows(pts, [&](int a, int b) { calls.emplace_back(a, b); }, "p1", std::nullopt,
                                             "sd1", SpeedBandScheme{}, t);
    // At 10 Hz the 25 samples yield one row per second, from indexes 0, 10 and 20. Progress is
    // reported once per row, counting from 1.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(rows[0]["sequence_index"], 0);
    EXPECT_EQ(rows[0]["elapsed_seconds"], 0.0);
    EXPECT_EQ(rows[0]["distance_cumulative"], pts[0].distance());
    EXPECT_FALSE(rows[0].contains("pod_id"));
    EXPECT_EQ(rows[0].begin().key(), "session_data_id");
    double sum = 0;
    // The running distance includes the samples that get no row of their own: the third row holds
    // the sum of all 21 distances up to index 20.
    for (size_t i = 0; i <= 20; ++i) sum += pts[i].distance();
    EXPECT_EQ(rows[2]["distance_cumulative"], sum);
    EXPECT_EQ(rows[2]["elapsed_seconds"], 2.0);
    EXPECT_EQ(rows[2]["speed_zone"], 1); // no bands
    // No position, heart rate, power or quality: absent; a high-intensity effort by speed only.
    EXPECT_FALSE(rows[2].contains("latitude"));
    EXPECT_FALSE(rows[2].contains("metabolic_power"));
    EXPECT_FALSE(rows[2].contains("gps_quality"));
    EXPECT_EQ(rows[2]["is_hie"], true);
    // The quality of 85.7 is cut to a whole number, not rounded to 86.
    EXPECT_EQ(rows[1]["gps_quality"], 85);
    EXPECT_EQ(rows[1]["sample_rate"], 10);

    SpeedBandScheme bands;
    // Zones count from 1 and a band includes its lower bound: 4.5 lies in the third band, while
    // 5.0 already opens the fourth. Above the last bound the zone stays 5, and a speed below every
    // band, such as -1.0, counts as zone 1.
    for (double lo : {0.0, 2.0, 4.0, 5.0, 7.0}) bands.bands.push_back(SpeedBand{QStringLiteral("b"), lo, std::nullopt});
    struct Case {
        double v;
        int zone;
    } cases[] = {{4.5, 3}, {5.0, 4}, {9.0, 5}, {0.0, 1}, {-1.0, 1}};
    for (const auto& c : cases) {
        const Points one = {GPSDataPoint(GPSDataPoint::Fields{.timestamp = kSegT0, .velocity = c.v})};
        EXPECT_EQ(SPS::buildGpsCacheRows(one, nullptr, "p", QStringLiteral("pod"), "sd", bands, t)[0]["speed_zone"],
                  c.zone)
            << c.v;
    }
}

} // namespace
} // namespace kv
