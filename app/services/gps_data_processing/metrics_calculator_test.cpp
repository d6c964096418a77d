// The calculator as a whole: no value without points, and the whole set equal to the single functions.
#include "app/services/gps_data_processing/metrics_calculator_test_support.h"

namespace kv {
namespace {

using namespace metrics_test;

// ---- No value for an empty list or a single point --------------------------------------

TEST(MetricsCalculatorTest, EmptyAndSinglePointGiveNoValue) {
    const Points one = bySpeed({6});
    for (const Points& pts : {Points{}, one}) {
        const bool empty = pts.empty();
        SCOPED_TRACE(empty ? "empty" : "one point");
        // A personal maximum is given here, so the zero comes from the points: one sample spans no
        // time.
        EXPECT_EQ(MC::calculateTimeAbove90PercentMax(pts, 8.0), Duration());
        EXPECT_FALSE(MC::calculatePeakDistanceWindow(pts, Duration::fromSeconds(60)));
        EXPECT_FALSE(MC::calculateTimeOnPitchSeconds(pts));
        EXPECT_EQ(MC::countDataGaps(pts), 0);
        EXPECT_FALSE(MC::calculateGPSQuality(pts));
        EXPECT_FALSE(MC::calculateMetabolicPowerZones(pts));
        EXPECT_EQ(MC::calculateHMLD(pts), 0);
        EXPECT_EQ(MC::calculateEnergy(pts), 0);
        EXPECT_FALSE(MC::calculatePlayerLoad(pts));
        EXPECT_EQ(MC::calculatePlayerLoadFromAcceleration(pts), 0);
        EXPECT_FALSE(MC::detectJumps(pts));
        EXPECT_FALSE(MC::detectChangeOfDirectionAndIma(pts));
        EXPECT_FALSE(MC::detectBowlingDeliveries(pts));
        EXPECT_FALSE(MC::calculateMovementArea(pts));
        EXPECT_EQ(MC::detectRhieBouts(pts, defaults()), 0);
        // These figures are held to zero or no value for the empty list only, because one sample
        // can already yield some of them, such as a top speed.
        if (empty) {
            EXPECT_EQ(MC::findMaxSpeed(pts), 0);
            EXPECT_EQ(MC::findMaxAcceleration(pts), 0);
            EXPECT_EQ(MC::calculateDistanceByZone(pts), ZoneDistances());
            EXPECT_EQ(MC::countSprintEfforts(pts), 0);
            EXPECT_EQ(MC::calculateDistanceToMaxSpeed(pts), 0);
            EXPECT_EQ(MC::detectHIE(pts), 0);
            EXPECT_FALSE(MC::calculatePowerScore(pts));
            EXPECT_TRUE(MC::detectAccelerationEvents(pts, 3).empty());
            EXPECT_EQ(MC::countHighAccelerations(pts), 0);
            EXPECT_EQ(MC::countHighDecelerations(pts), 0);
            EXPECT_FALSE(MC::detectImpacts(pts));
            EXPECT_FALSE(MC::countImpactsGForce(pts));
            EXPECT_EQ(MC::countImpacts(pts), 0);
            EXPECT_FALSE(MC::calculateCollisionLoad(pts));
            EXPECT_EQ(MC::countPowerPlays(pts), 0);
            const auto all = MC::calculateSessionMetrics(pts);
            EXPECT_EQ(all.impactCount, 0);
            EXPECT_FALSE(all.sessionIntensity);
        } else {
            // The lone sample at 6 is its own maximum and already counts as one sprint effort, so
            // an effort needs neither a second sample nor a later drop in speed to be counted.
            EXPECT_EQ(MC::findMaxSpeed(pts), 6);
            EXPECT_EQ(MC::countSprintEfforts(pts), 1);
        }
    }
}

// ---- The whole set equals the single functions ---------------------------------------------

// What to spoil in a generated trace.
struct RowFlaw {
    const char* name;
    // At 0.1 s a sample this is about 600 s, long enough to fill the 5 minute peak distance
    // window.
    size_t points = 6000;
    bool imu = true;
    bool nonFinite = false;   // NaN and infinities in every value now and then
    bool missing = false;     // optional values absent now and then
    bool timesGoBack = false; // repeated and earlier times now and then
};

// Builds a trace from a fixed seed, so a failing case can be run again. Speed drifts at random and
// the other values are derived from it or drawn beside it. A flaw that is switched on takes extra
// draws from the same generator, so traces with different flaws differ throughout and not only at
// the spoilt samples.
Points mixedTrace(const RowFlaw& flaw) {
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0, 1);
    std::uniform_real_distribution<double> u(0, 1);
    // Spoils about 0.8% of values: a draw of 0.003 gives NaN, 0.005 plus infinity, 0.007 minus
    // infinity, and 0.5 leaves x as it is.
    auto spoil = [&](double x) {
        if (!flaw.nonFinite) return x;
        const double r = u(rng);
        return r < 0.004 ? kNaN : (r < 0.006 ? kInf : (r < 0.008 ? -kInf : x));
    };
    auto present = [&] { return !flaw.missing || u(rng) > 0.05; };
    double v = 2, seconds = 0;
    Points out;
    for (size_t i = 0; i < flaw.points; ++i) {
        const double prev = v;
        // Each step pulls speed 5% of the way back to 3 and adds noise: from 2 it goes to 2.05
        // plus the noise. The clamp keeps it from going negative or above 9.
        v = std::clamp(v + 0.05 * (3 - v) + noise(rng) * 0.35, 0.0, 9.0);
        // Uses the nominal 0.1 s step whatever the timestamps do. A rise from 3.0 to 3.35 gives
        // 3.5, so strong accelerations turn up often.
        const double a = (v - prev) / 0.1;
        seconds += 0.1;
        // The step back stays in the running clock. A draw of 0.25 cancels the 0.1 just added and
        // repeats the previous time; a larger one lands up to 0.3 s before it.
        if (flaw.timesGoBack && u(rng) < 0.01) seconds -= u(rng) * 0.4;
        F f;
        // The 4 s go on this one stamp and not on the running clock, so the next sample falls back
        // to the normal timeline. This happens in every kind of trace, at about 0.2% of samples.
        f.timestamp = at(seconds + (u(rng) < 0.002 ? 4.0 : 0.0));
        // One draw covers both coordinates, so a position is wholly there or wholly absent, though
        // either half may still be spoilt alone.
        if (present()) {
            f.latitude = spoil(51.5 + 1e-5 * std::sin(double(i) / 300));
            f.longitude = spoil(-0.1 + 1e-5 * std::cos(double(i) / 170));
        }
        // A few NaN speeds occur even with nonFinite off, so the plain traces also exercise the
        // skipping of bad speeds.
        f.velocity = u(rng) < 0.001 ? kNaN : spoil(v);
        // Both fields hold magnitudes: a change of -2 is stored as acceleration 0 and deceleration
        // 2.
        f.acceleration = spoil(std::max(a, 0.0));
        f.deceleration = spoil(std::max(-a, 0.0));
        f.distance = spoil(v * 0.1);
        // Computed from the unspoilt speed and acceleration, so a sample can carry a usable power
        // beside a NaN velocity.
        if (present()) f.metabolicPower = spoil(MC::calculateMetabolicPower(v, a));
        if (present()) f.gpsQuality = spoil(60 + 40 * u(rng));
        if (flaw.imu && present()) {
            f.accelX = spoil(noise(rng) * 0.3);
            f.accelY = spoil(noise(rng) * 0.3);
            // Every 400 samples, from sample 100 on, two low readings are followed two samples
            // later by 3.0, the shape of a flight and a landing. About 1% of the remaining samples
            // spike to 6.5 and the rest stay near 1.
            const size_t phase = i % 400;
            f.accelZ = spoil((phase == 100 || phase == 101) ? 0.2
                             : phase == 103                 ? 3.0
                             : u(rng) < 0.01                ? 6.5
                                                            : 1 + noise(rng) * 0.2);
        }
        // Drawn apart from the accelerometer, so either sensor can be missing while the other is
        // present.
        if (flaw.imu && present()) f.gyroZ = spoil(noise(rng) * 1.5);
        out.emplace_back(f);
    }
    return out;
}

// Compares doubles exactly, without a tolerance, so the one-call path must round just as the
// single functions do; adding up in another order can fail here. A NaN figure fails too, as NaN
// equals nothing. The 9.0 and 80.0 must match the personal maximum and body mass passed to the
// single functions below.
void expectRowEqualsTheSingleFunctions(const Points& pts, const MetricThresholds& t) {
    const auto m = MC::calculateSessionMetrics(pts, t, 9.0, 80.0);
    // The first and last samples exist only in a non-empty list. Duration is last minus first in
    // list order, even where times go back in between.
    if (pts.size() >= 2) {
        EXPECT_EQ(m.duration, pts.back().timestamp().difference(pts.front().timestamp()));
    }
    EXPECT_EQ(m.distances, MC::calculateDistanceByZone(pts, t));
    EXPECT_EQ(m.maxSpeedMs, MC::findMaxSpeed(pts));
    EXPECT_EQ(m.maxAcceleration, MC::findMaxAcceleration(pts));
    EXPECT_EQ(m.sprintEfforts, MC::countSprintEfforts(pts, t));
    EXPECT_EQ(m.hsrEfforts, MC::countHSREfforts(pts, t));
    EXPECT_EQ(m.timeAbove90PercentMax, MC::calculateTimeAbove90PercentMax(pts, 9.0));
    EXPECT_EQ(m.distanceToMaxSpeedM, MC::calculateDistanceToMaxSpeed(pts));
    EXPECT_EQ(m.peakDistance1minM, MC::calculatePeakDistanceWindow(pts, Duration::fromMinutes(1)));
    EXPECT_EQ(m.peakDistance3minM, MC::calculatePeakDistanceWindow(pts, Duration::fromMinutes(3)));
    EXPECT_EQ(m.peakDistance5minM, MC::calculatePeakDistanceWindow(pts, Duration::fromMinutes(5)));
    EXPECT_EQ(m.timeOnPitchSeconds, MC::calculateTimeOnPitchSeconds(pts));
    EXPECT_EQ(m.dataGapsCount, MC::countDataGaps(pts));
    EXPECT_EQ(m.gpsQualityPercentage, MC::calculateGPSQuality(pts));
    EXPECT_EQ(m.metabolicPowerZoneDistribution, MC::calculateMetabolicPowerZones(pts));
    EXPECT_EQ(m.hmldDistanceM, MC::calculateHMLD(pts, t));
    EXPECT_EQ(m.hieCount, MC::detectHIE(pts, t));
    EXPECT_EQ(m.energyKcal, MC::calculateEnergy(pts, 80.0));
    EXPECT_EQ(m.metabolicPowerAvg, MC::calculatePowerScore(pts));
    EXPECT_EQ(m.accelerations3ms, MC::countHighAccelerations(pts, t));
    EXPECT_EQ(m.decelerations3ms, MC::countHighDecelerations(pts, t));
    // Takes its inputs from the row itself; the counts and the distance among them were checked
    // just above.
    EXPECT_EQ(m.loadScore,
              MC::calculateLoadScore(m.accelerations3ms, m.duration, m.hieCount, m.sprintEfforts, m.hmldDistanceM));
    EXPECT_EQ(m.powerPlayCount, MC::countPowerPlays(pts, t));
    EXPECT_EQ(m.jumps, MC::detectJumps(pts));
    const auto cod = MC::detectChangeOfDirectionAndIma(pts);
    // ChangeOfDirectionResult has no equality operator, so it is compared field by field. A
    // mismatch in presence leaves this helper at once, before the dereferences below, and the
    // caller goes on to its next trace.
    ASSERT_EQ(m.changeOfDirection.has_value(), cod.has_value());
    if (cod) {
        EXPECT_EQ(m.changeOfDirection->imaEvents, cod->imaEvents);
        EXPECT_EQ(m.changeOfDirection->codCount, cod->codCount);
        EXPECT_EQ(m.changeOfDirection->codSeverityAvg, cod->codSeverityAvg);
        EXPECT_EQ(m.changeOfDirection->lateralDistanceM, cod->lateralDistanceM);
    }
    const auto impacts = MC::detectImpacts(pts, t);
    EXPECT_EQ(m.impacts, impacts);
    EXPECT_EQ(m.collisionLoad, MC::calculateCollisionLoad(pts, t));
    // The fallback applies only when there is no list at all; an empty list counts as 0 impacts.
    EXPECT_EQ(m.impactCount, impacts ? int(impacts->size()) : MC::countImpacts(pts, t));
    EXPECT_EQ(m.bowlingDeliveryCount, MC::detectBowlingDeliveries(pts));
    EXPECT_EQ(m.rhieBoutCount, MC::detectRhieBouts(pts, t));
    EXPECT_EQ(m.movementAreaM2, MC::calculateMovementArea(pts));
    // One sample with accelX anywhere selects the tri-axial load. If that function then gives no
    // value, the row has none either and does not fall back to the acceleration figure.
    bool anyAccelX = false;
    for (const auto& p : pts) anyAccelX |= p.accelX().has_value();
    EXPECT_EQ(m.playerLoad, anyAccelX ? MC::calculatePlayerLoad(pts)
                                      : std::optional<double>(MC::calculatePlayerLoadFromAcceleration(pts)));
}

TEST(MetricsCalculatorTest, SessionMetricsEqualTheSingleFunctions) {
    // Setting this threshold by itself exposes a mix-up of event lists: a braking peak of 2.7
    // counts at 2.5 but would be lost in events detected at 3.
    const MetricThresholds t = defaults().copyWith({.highDecelMs2 = 2.5});
    for (bool imu : {true, false}) {
        SCOPED_TRACE(imu ? "with accelerometer" : "without accelerometer");
        const Points pts = mixedTrace({.name = "", .imu = imu});
        expectRowEqualsTheSingleFunctions(pts, t);
        const auto m = MC::calculateSessionMetrics(pts, t, 9.0, 80.0);
        // Equality alone would also hold if both sides found nothing, so the trace must really
        // contain impacts and jumps. Without an accelerometer neither result is dereferenced.
        if (imu) {
            EXPECT_GT(m.impacts->size(), 0u);
            EXPECT_GT(m.jumps->jumpCount, 0);
        }
        EXPECT_GT(m.hieCount + m.accelerations3ms, 0);
    }
}

// The whole set is computed block by block; lengths around the blocks' edges, spoilt
// values and times that go back give the same figures as the single functions.
TEST(MetricsCalculatorTest, SessionMetricsEqualTheSingleFunctionsOnFlawedTraces) {
    // Members left out keep their defaults, 6000 points with accelerometer. The lengths 257 and
    // 513 leave a single sample in the last block, where anything carried over from the block
    // before must still be right.
    const RowFlaw cases[] = {
        {.name = "non-finite values", .nonFinite = true},
        {.name = "missing values", .missing = true},
        {.name = "times go back", .timesGoBack = true},
        {.name = "everything", .nonFinite = true, .missing = true, .timesGoBack = true},
        {.name = "everything, no accelerometer", .imu = false, .nonFinite = true, .missing = true},
        {.name = "empty", .points = 0},
        {.name = "one point", .points = 1},
        {.name = "two points", .points = 2},
        {.name = "three points", .points = 3},
        {.name = "one block", .points = 256},
        {.name = "one block and one point", .points = 257, .nonFinite = true},
        {.name = "two blocks and one point", .points = 513, .missing = true},
    };
    const MetricThresholds t = defaults().copyWith({.highDecelMs2 = 2.5});
    for (const auto& flaw : cases) {
        SCOPED_TRACE(flaw.name);
        expectRowEqualsTheSingleFunctions(mixedTrace(flaw), t);
    }
}

} // namespace
} // namespace kv
