#include "app/services/gps_data_processing/metrics_calculator.h"

#include "app/services/gps_data_processing/first_at_least.h"
#include "app/services/gps_data_processing/metrics_geometry.h"
#include "app/models/speed_limits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kv {

namespace {

// Speed, distance and timing.
constexpr double kSpeedCeilingMs = kMaxPlausibleSpeedMs;
constexpr double kShareOfPersonalMax = 0.9;
constexpr int64_t kLongestAbove90IntervalUs = 2'000'000;
constexpr double kLowestRunUpTopSpeedMs = 3.0;
constexpr double kStandingSpeedMs = 0.5;
constexpr int64_t kLongestOnPitchIntervalMs = 3000;
constexpr int64_t kLongestOnPitchPauseMs = 60'000; // exclusive
constexpr int64_t kDataGapSeconds = 2;             // gaps are longer than this
constexpr double kGoodGpsQuality = 80;

// Metabolic power.
constexpr double kGravity = 9.80665;
constexpr double kMetabolicPowerCap = 50;
constexpr double kLowestCostSpeedMs = 0.1;
constexpr int64_t kHieWindowUs = 5'000'000;
constexpr double kJoulesPerKcal = 4184;
constexpr double kDefaultBodyMassKg = 75;
constexpr int64_t kNominalIntervalMs = 100;
constexpr double kPowerScoreMinSpeedMs = 1.0;

struct MetabolicPowerZone {
    int zone;
    const char* label;
    double minWkg;
    std::optional<double> maxWkg;
};
const std::array<MetabolicPowerZone, 5> kMetabolicPowerZones = {{
    {1, "Low", 0, 10.0},
    {2, "Moderate", 10, 20.0},
    {3, "High", 20, 35.0},
    {4, "Elevated", 35, 50.0},
    {5, "Maximal", 50, std::nullopt},
}};

// Acceleration events, jumps and turns.
constexpr int64_t kMinEventMs = 300;
constexpr double kImaAccelThresholdMs2 = 2.0;
constexpr double kFreeFallG = 0.5;
constexpr double kLandingG = 2.5;
constexpr int64_t kFreeFallToLandingSamples = 6;
constexpr int64_t kSamplesBetweenJumps = 8; // exclusive
constexpr double kMaxJumpSpeedMs = 4.0;
constexpr int64_t kNoFreeFallYet = 1'048'576;
constexpr double kLateralGyroRadS = 0.8;
constexpr double kTurnGyroRadS = 2.0;
constexpr double kLongestTurnIntervalS = 2.0;
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kMinTurnDegrees = 45;

// Impacts, deliveries and repeated efforts.
constexpr int64_t kImpactLookBack = 10;
constexpr int64_t kImpactLookAhead = 20;
constexpr int64_t kPostContactLookAhead = 50;
constexpr int64_t kSamplesBetweenImpacts = 30; // exclusive
constexpr double kDeliveryG = 4.0;
constexpr double kRunUpSpeedMs = 3.0;
constexpr int64_t kRunUpLookBackUs = 4'000'000;
constexpr int64_t kDeliveryPauseMs = 8000;
constexpr int64_t kEffortMergeGapMs = 3000;
constexpr double kBoutGapSeconds = 21;
constexpr int kMinEffortsPerBout = 3;
constexpr double kMetresPerDegree = 111320;
constexpr double kPi = 3.141592653589793;

inline bool fin(double x) { return std::isfinite(x); }

// Whole milliseconds from a to b, truncated towards zero.
inline int64_t intervalMs(const GPSDataPoint& a, const GPSDataPoint& b) {
    return (b.timestampUs() - a.timestampUs()) / 1000;
}

inline double finiteOr0(double x) { return fin(x) ? x : 0.0; }

const MetricThresholds& resolved(const std::optional<MetricThresholds>& t) {
    static const MetricThresholds defaults = MetricThresholds::defaults();
    return t ? *t : defaults;
}

bool hasFiniteAccelXYZ(const GPSDataPoint& p) {
    return p.hasAccelXYZ() && fin(p.accelXOr0()) && fin(p.accelYOr0()) && fin(p.accelZOr0());
}
bool hasFiniteAccelZ(const GPSDataPoint& p) { return p.hasAccelZ() && fin(p.accelZOr0()); }
bool hasFiniteGyroZ(const GPSDataPoint& p) { return p.hasGyroZ() && fin(p.gyroZOr0()); }
// The squared magnitude of the acceleration; its root is the magnitude.
double accelSquared(const GPSDataPoint& p) {
    const double x = p.accelXOr0(), y = p.accelYOr0(), z = p.accelZOr0();
    return x * x + y * y + z * z;
}


// Energy cost of running on the equivalent slope of the acceleration, W/kg. Written
// without branches (every operation is done, the result then chosen), which gives the
// same values and keeps loops over many samples free of mispredictions.
inline double metabolicPower(double speed, double acceleration) {
    const double es = acceleration / kGravity;
    const double ec = ((((155.4 * es - 30.4) * es - 43.3) * es + 46.3) * es + 19.5) * es + 3.6;
    const double power = ec * std::sqrt(es * es + 1) * speed;
    const double capped = power > kMetabolicPowerCap ? kMetabolicPowerCap : power;
    const bool counts = fin(speed) && fin(acceleration) && speed >= kLowestCostSpeedMs && ec > 0;
    return counts ? capped : 0.0;
}

// ---- Walks ---------------------------------------------------------------------------
//
// A figure that walks the samples once is a step: step(points, i) for i = 0 … n−1 in order,
// then done(points). Each step's rule is in its at(…), which takes the sample's values, so
// that the single functions (over the points) and calculateSessionMetrics (over columns,
// see below) apply the same rule in the same order and get the same results.

struct Step {
    void done(GPSPoints) {}
};

template <typename... Steps>
void walk(GPSPoints points, Steps&... steps) {
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) (steps.step(points, i), ...);
    (steps.done(points), ...);
}

// The time from the sample before, in microseconds (0 for the first sample).
inline int64_t sinceBeforeUs(GPSPoints p, size_t i) {
    return i == 0 ? 0 : p[i].timestampUs() - p[i - 1].timestampUs();
}

struct MaxSpeedStep : Step {
    bool any = false;
    double best = 0;
    void at(double v) {
        if (fin(v) && (!any || v > best)) {
            best = v;
            any = true;
        }
    }
    void step(GPSPoints p, size_t i) { at(p[i].velocity()); }
};

struct MaxAccelerationStep : Step {
    double best = 0;
    void at(double acceleration) {
        const double a = std::abs(acceleration);
        if (fin(a) && a > best) best = a;
    }
    void step(GPSPoints p, size_t i) { at(p[i].acceleration()); }
};

// A sample left out adds +0, which leaves the sums (started at +0) as they are: the sums
// come out as when the samples are skipped, without a branch per zone.
struct ZoneDistanceStep : Step {
    double sprint, hsr, activity;
    ZoneDistances z;
    explicit ZoneDistanceStep(const MetricThresholds& t)
        : sprint(t.sprintThresholdMs), hsr(t.hsrThresholdMs), activity(t.activityThresholdMs) {}
    void at(double v, double d) {
        const bool plausible = fin(v) && fin(d) && v <= kSpeedCeilingMs;
        z.totalDistance += plausible ? d : 0.0;
        z.activityDistance += plausible && v > activity ? d : 0.0;
        z.hsrDistance += plausible && v > hsr ? d : 0.0;
        z.sprintDistance += plausible && v > sprint ? d : 0.0;
    }
    void step(GPSPoints p, size_t i) { at(p[i].velocity(), p[i].distance()); }
};

// Entries into the state of being above a speed; glitches are passed over.
struct EffortEntriesStep : Step {
    double threshold;
    bool inEffort = false;
    int efforts = 0;
    explicit EffortEntriesStep(double t) : threshold(t) {}
    void at(double v) {
        if (!fin(v)) return;
        const bool above = v > threshold;
        efforts += above && !inEffort;
        inEffort = above;
    }
    void step(GPSPoints p, size_t i) { at(p[i].velocity()); }
};

struct Above90Step : Step {
    bool enabled;
    double limit = 0;
    int64_t totalUs = 0;
    explicit Above90Step(std::optional<double> personalMax)
        : enabled(personalMax && fin(*personalMax) && *personalMax > 0) {
        if (enabled) limit = kShareOfPersonalMax * *personalMax;
    }
    // `len` from the sample before, at `vBefore`.
    void at(int64_t len, double vBefore) {
        if (len <= 0 || len > kLongestAbove90IntervalUs) return;
        if (fin(vBefore) && vBefore >= limit) totalUs += len;
    }
    void step(GPSPoints p, size_t i) {
        if (enabled && i > 0) at(sinceBeforeUs(p, i), p[i - 1].velocity());
    }
    Duration result() const { return Duration::fromMicroseconds(totalUs); }
};

// The top speed and its first sample; the run-up is measured backwards from it.
struct TopSpeedStep : Step {
    double top = 0;
    size_t index = 0;
    void at(size_t i, double v) {
        if (fin(v) && v > top) {
            top = v;
            index = i;
        }
    }
    void step(GPSPoints p, size_t i) { at(i, p[i].velocity()); }
    double runUpDistance(GPSPoints points) const {
        if (points.empty() || top < kLowestRunUpTopSpeedMs) return 0;
        size_t start = index;
        if (index > 0) {
            double slowest = top;
            size_t slowestIndex = index;
            bool standing = false;
            for (size_t j = index; j-- > 0;) {
                const double v = points[j].velocity();
                if (!fin(v)) continue;
                if (v < kStandingSpeedMs) {
                    start = j;
                    standing = true;
                    break;
                }
                if (v < slowest) {
                    slowest = v;
                    slowestIndex = j;
                }
            }
            if (!standing) start = slowestIndex;
        }
        double sum = 0;
        for (size_t i = start; i <= index; ++i) sum += finiteOr0(points[i].distance());
        return sum;
    }
};

// The start index only moves forward, so the window costs O(n) whatever the times.
// `timeUs(j)` and `distance(j)` read sample j (the distance with non-finite values as 0).
struct PeakWindowStep : Step {
    int64_t windowMs;
    size_t s = 0;
    double sum = 0, best = 0;
    explicit PeakWindowStep(Duration window) : windowMs(window.inMilliseconds()) {}
    template <typename TimeUs, typename Distance>
    void at(size_t e, const TimeUs& timeUs, const Distance& distance) {
        if (e == 0) return;
        sum += distance(e);
        const int64_t end = timeUs(e);
        while (s < e && (end - timeUs(s)) / 1000 > windowMs) {
            ++s;
            sum -= distance(s);
        }
        if (sum > best) best = sum;
    }
    void step(GPSPoints p, size_t e) {
        at(e, [p](size_t j) { return p[j].timestampUs(); }, [p](size_t j) { return finiteOr0(p[j].distance()); });
    }
    std::optional<double> result(GPSPoints p) const {
        if (p.size() < 2) return std::nullopt;
        return best;
    }
};

struct TimeOnPitchStep : Step {
    int64_t activeMs = 0, pendingMs = 0;
    void closePause() {
        if (pendingMs > 0 && pendingMs < kLongestOnPitchPauseMs) activeMs += pendingMs;
        pendingMs = 0;
    }
    static bool moving(double v) { return fin(v) && v >= kStandingSpeedMs; }
    // `ms` from the sample before, at `vBefore`, to this one at `v`.
    void at(int64_t ms, double vBefore, double v) {
        if (ms <= 0 || ms > kLongestOnPitchIntervalMs) {
            closePause();
        } else if (moving(vBefore) || moving(v)) {
            closePause();
            activeMs += ms;
        } else {
            pendingMs += ms;
        }
    }
    void step(GPSPoints p, size_t i) {
        if (i > 0) at(intervalMs(p[i - 1], p[i]), p[i - 1].velocity(), p[i].velocity());
    }
    void done(GPSPoints) { closePause(); }
    // Whole seconds, halves away from zero.
    std::optional<int64_t> result(GPSPoints p) const {
        if (p.size() < 2) return std::nullopt;
        return (activeMs + 500) / 1000;
    }
};

struct DataGapsStep : Step {
    int gaps = 0;
    void at(int64_t lenUs) { gaps += lenUs / 1'000'000 > kDataGapSeconds; }
    void step(GPSPoints p, size_t i) { at(sinceBeforeUs(p, i)); }
};

struct GpsQualityStep : Step {
    size_t scored = 0, good = 0;
    // `usable`: the quality is present and finite.
    void at(bool usable, double quality) {
        scored += usable;
        good += usable && quality > kGoodGpsQuality;
    }
    void step(GPSPoints p, size_t i) { at(p[i].hasGpsQuality() && fin(p[i].gpsQualityOr0()), p[i].gpsQualityOr0()); }
    std::optional<double> result() const {
        if (scored == 0) return std::nullopt;
        return 100.0 * double(good) / double(scored);
    }
};

// The power of a sample for its zone: the stored one, else computed when speed and
// acceleration are finite; false when there is none.
inline bool zonePower(bool stored, double storedPower, double v, double a, double computed, double& power) {
    if (stored) {
        power = storedPower;
    } else {
        if (!fin(v) || !fin(a)) return false;
        power = computed;
    }
    return fin(power);
}

struct PowerZonesStep : Step {
    std::array<int64_t, 5> zoneMs{};
    int64_t totalMs = 0;
    // A sample with a power, `ms` after the sample before.
    void at(double power, int64_t ms) {
        if (ms < 1 || ms > 2000) ms = kNominalIntervalMs;
        const size_t zone = size_t(power >= kMetabolicPowerZones[1].minWkg) +
                            size_t(power >= kMetabolicPowerZones[2].minWkg) +
                            size_t(power >= kMetabolicPowerZones[3].minWkg) +
                            size_t(power >= kMetabolicPowerZones[4].minWkg);
        zoneMs[zone] += ms;
        totalMs += ms;
    }
    void step(GPSPoints p, size_t i) {
        if (i == 0) return;
        const GPSDataPoint& q = p[i];
        double power;
        const bool stored = q.hasMetabolicPower();
        if (zonePower(stored, q.metabolicPowerOr0(), q.velocity(), q.acceleration(),
                      stored ? 0.0 : metabolicPower(q.velocity(), q.acceleration()), power))
            at(power, intervalMs(p[i - 1], q));
    }
    std::optional<Json> result(GPSPoints p) const {
        if (p.size() < 2 || totalMs == 0) return std::nullopt;
        const double totalSeconds = double(totalMs) / 1000.0;
        Json zones = Json::array();
        for (size_t z = 0; z < kMetabolicPowerZones.size(); ++z) {
            const auto& def = kMetabolicPowerZones[z];
            const double seconds = double(zoneMs[z]) / 1000.0;
            Json m = Json::object();
            m["zone"] = def.zone;
            m["label"] = def.label;
            m["min_wkg"] = def.minWkg;
            if (def.maxWkg) m["max_wkg"] = *def.maxWkg;
            m["seconds"] = seconds;
            m["percentage"] = seconds / totalSeconds * 100;
            zones.push_back(std::move(m));
        }
        return Json{{"total_seconds", totalSeconds}, {"zones", std::move(zones)}};
    }
};

// The stored power is not used here: it is recomputed from speed and acceleration.
struct HmldStep : Step {
    double threshold;
    double sum = 0;
    explicit HmldStep(double t) : threshold(t) {}
    // Every sample but the first, with its computed power.
    void at(double d, double computedPower) { sum += fin(d) && computedPower > threshold ? d : 0.0; }
    void step(GPSPoints p, size_t i) {
        if (i > 0) at(p[i].distance(), metabolicPower(p[i].velocity(), p[i].acceleration()));
    }
};

struct EnergyStep : Step {
    double joulesPerKg = 0;
    // Every sample but the first, `ms` after the sample before.
    void at(bool stored, double power, int64_t ms) {
        if (!stored || !fin(power)) return;
        const double len = (ms >= 1 && ms < 2000) ? double(ms) / 1000.0 : 0.1;
        joulesPerKg += power * len;
    }
    void step(GPSPoints p, size_t i) {
        if (i > 0) at(p[i].hasMetabolicPower(), p[i].metabolicPowerOr0(), intervalMs(p[i - 1], p[i]));
    }
    double result(GPSPoints p, std::optional<double> bodyMassKg) const {
        if (p.size() < 2) return 0;
        const double mass =
            (bodyMassKg && fin(*bodyMassKg) && *bodyMassKg > 0) ? *bodyMassKg : kDefaultBodyMassKg;
        return joulesPerKg / kJoulesPerKcal * mass;
    }
};

struct PowerScoreStep : Step {
    double sum = 0;
    size_t count = 0;
    void at(double v, bool stored, double power) {
        const double mp = stored ? power : 0.0;
        const bool counted = fin(v) && v > kPowerScoreMinSpeedMs && fin(mp);
        sum += counted ? mp : 0.0;
        count += counted;
    }
    void step(GPSPoints p, size_t i) { at(p[i].velocity(), p[i].hasMetabolicPower(), p[i].metabolicPowerOr0()); }
    std::optional<double> result() const {
        if (count == 0) return std::nullopt;
        return sum / double(count);
    }
};

struct PlayerLoadStep : Step {
    double sum = 0;
    // Every sample but the first; `both`: it and the sample before have finite axes.
    void at(bool both, double dx, double dy, double dz) {
        if (both) sum += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    void step(GPSPoints p, size_t i) {
        if (i == 0) return;
        const GPSDataPoint& a = p[i - 1];
        const GPSDataPoint& b = p[i];
        at(hasFiniteAccelXYZ(a) && hasFiniteAccelXYZ(b), b.accelXOr0() - a.accelXOr0(), b.accelYOr0() - a.accelYOr0(),
           b.accelZOr0() - a.accelZOr0());
    }
    std::optional<double> result(GPSPoints p) const {
        if (p.size() < 2 || sum == 0) return std::nullopt;
        return sum / 100;
    }
};

struct PlayerLoadFromAccelerationStep : Step {
    double sum = 0;
    void at(double before, double a) {
        if (fin(before) && fin(a)) sum += std::abs(a - before);
    }
    void step(GPSPoints p, size_t i) {
        if (i > 0) at(p[i - 1].acceleration(), p[i].acceleration());
    }
    double result(GPSPoints p) const { return p.size() < 2 ? 0 : sum / 100; }
};

// How many samples carry the optional sensor values.
struct PresenceStep : Step {
    size_t accelXYZ = 0, accelZ = 0, gyroZ = 0;
    bool anyAccelX = false;
    void at(bool xyz, bool z, bool gz, bool x) {
        accelXYZ += xyz;
        accelZ += z;
        gyroZ += gz;
        anyAccelX |= x;
    }
    void step(GPSPoints p, size_t i) {
        const GPSDataPoint& q = p[i];
        at(hasFiniteAccelXYZ(q), hasFiniteAccelZ(q), hasFiniteGyroZ(q), q.hasAccelX());
    }
    static bool half(size_t with, size_t n) { return with * 2 >= n; }
};

// One kind of acceleration run at one threshold; runs of at least 0.3 s become events.
struct RunStep : Step {
    double threshold;
    bool acceleration;
    std::vector<AccelerationEvent>* events = nullptr; // null: only count
    int countAbove = 0;                              // events whose peak is above the threshold
    bool open = false;
    size_t first = 0, last = 0;
    double peak = 0, maxVelocity = 0;

    RunStep(double t, bool accel, std::vector<AccelerationEvent>* out = nullptr)
        : threshold(t), acceleration(accel), events(out) {}

    [[gnu::noinline]] void finish(GPSPoints p) {
        if (open && intervalMs(p[first], p[last]) >= kMinEventMs) {
            if (peak > threshold) ++countAbove;
            if (events)
                events->push_back(
                    AccelerationEvent{p[first].timestamp(), p[last].timestamp(), peak, maxVelocity, acceleration});
        }
        open = false;
    }
    [[gnu::always_inline]] void at(GPSPoints p, size_t i, double a, double d, double v) {
        double value;
        bool belongs;
        if (acceleration) {
            if (!fin(a) || !fin(d)) return;
            belongs = a > threshold && d < threshold;
            value = a;
        } else {
            if (!fin(d)) return;
            belongs = d > threshold;
            value = d;
        }
        if (!belongs) {
            if (open) finish(p);
            return;
        }
        if (!open) {
            open = true;
            first = i;
            peak = 0;
            maxVelocity = 0;
        }
        last = i;
        peak = std::max(peak, value);
        if (fin(v)) maxVelocity = std::max(maxVelocity, v);
    }
    void step(GPSPoints p, size_t i) { at(p, i, p[i].acceleration(), p[i].deceleration(), p[i].velocity()); }
    void done(GPSPoints p) { finish(p); }
};

void sortByStart(std::vector<AccelerationEvent>& events) {
    std::stable_sort(events.begin(), events.end(), [](const AccelerationEvent& a, const AccelerationEvent& b) {
        return a.startTime.microsecondsSinceEpoch() < b.startTime.microsecondsSinceEpoch();
    });
}

// Both passes at one threshold, acceleration events first, not sorted.
std::vector<AccelerationEvent> accelerationEventsUnsorted(GPSPoints points, double threshold) {
    std::vector<AccelerationEvent> accel, decel;
    RunStep a(threshold, true, &accel), d(threshold, false, &decel);
    walk(points, a, d);
    accel.insert(accel.end(), decel.begin(), decel.end());
    return accel;
}

// Maximal runs above a speed as (start, end) times in microseconds; glitches are passed over.
using Interval = std::pair<int64_t, int64_t>;
struct SpeedRunStep : Step {
    double threshold;
    std::vector<Interval>* out;
    bool inRun = false;
    int64_t firstUs = 0, lastUs = 0;
    SpeedRunStep(double t, std::vector<Interval>* o) : threshold(t), out(o) {}
    void at(double v, int64_t tsUs) {
        if (!fin(v)) return;
        if (v > threshold) {
            if (!inRun) firstUs = tsUs;
            inRun = true;
            lastUs = tsUs;
        } else if (inRun) {
            out->emplace_back(firstUs, lastUs);
            inRun = false;
        }
    }
    void step(GPSPoints p, size_t i) { at(p[i].velocity(), p[i].timestampUs()); }
    void done(GPSPoints) {
        if (inRun) out->emplace_back(firstUs, lastUs);
        inRun = false;
    }
};

struct JumpStep : Step {
    bool enabled;
    JumpDetectionResult result;
    int64_t sinceJump = 9;
    int64_t sinceFreeFall = kNoFreeFallYet;
    int lowRun = 0;
    double freeFallSpeed = 0;
    explicit JumpStep(bool on) : enabled(on) {}
    // `usable`: accelZ is present and finite.
    void at(bool usable, double accelZ, double v) {
        ++sinceJump;
        if (!usable) {
            ++sinceFreeFall;
            lowRun = 0;
            return;
        }
        const double g = std::abs(accelZ);
        if (g < kFreeFallG) {
            if (lowRun == 0) freeFallSpeed = 0;
            if (fin(v) && v > freeFallSpeed) freeFallSpeed = v;
            ++lowRun;
            if (lowRun >= 2) sinceFreeFall = 0;
            return;
        }
        if (g >= kLandingG) landing(g, v);
        ++sinceFreeFall;
        lowRun = 0;
    }
    [[gnu::noinline]] void landing(double g, double v) {
        const double speed = fin(v) ? std::max(freeFallSpeed, v) : freeFallSpeed;
        if (sinceFreeFall <= kFreeFallToLandingSamples && sinceJump > kSamplesBetweenJumps && speed <= kMaxJumpSpeedMs) {
            result.landingPeaks.push_back(g);
            ++result.jumpCount;
            result.jumpLoad += g;
            sinceJump = 0;
        }
    }
    void step(GPSPoints p, size_t i) {
        if (enabled) at(hasFiniteAccelZ(p[i]), p[i].accelZOr0(), p[i].velocity());
    }
};

struct TurnStep : Step {
    bool enabled;
    bool open = false;
    double angle = 0, lateral = 0;
    std::vector<double> turns; // degrees
    explicit TurnStep(bool on) : enabled(on) {}
    void close() {
        if (open) {
            const double degrees = std::abs(angle) * kDegreesPerRadian;
            if (degrees >= kMinTurnDegrees) turns.push_back(degrees);
        }
        angle = 0;
        open = false;
    }
    // Every sample but the first, `ms` after the sample before; `usable`: gyroZ is present
    // and finite.
    void at(bool usable, double gz, int64_t ms, double d) {
        if (!usable) {
            close();
            return;
        }
        double len = double(ms) / 1000.0;
        if (ms < 1 || len > kLongestTurnIntervalS) len = 0.1;
        if (std::abs(gz) >= kLateralGyroRadS && fin(d)) lateral += d;
        if (std::abs(gz) >= kTurnGyroRadS) {
            open = true;
            angle += gz * len;
        } else {
            close();
        }
    }
    void step(GPSPoints p, size_t i) {
        if (enabled && i > 0) at(hasFiniteGyroZ(p[i]), p[i].gyroZOr0(), intervalMs(p[i - 1], p[i]), p[i].distance());
    }
    void done(GPSPoints) { close(); }
};

struct ImpactStep : Step {
    bool enabled;
    double G, A, D;
    double squaredG;
    std::vector<ImpactEvent> impacts;
    bool inPeak = false;
    int64_t lastImpact = -31;
    ImpactStep(bool on, const MetricThresholds& t)
        : enabled(on), G(t.impactThresholdG), A(t.activityThresholdMs), D(t.impactMinSpeedDropMs),
          squaredG(geometry::squaredLimit(G)) {}
    // `usable`: the three axes are present and finite; `squared`: the squared magnitude.
    [[gnu::always_inline]] void at(GPSPoints p, size_t index, bool usable, double squared) {
        if (!usable) return;
        if (!(squared > squaredG)) {
            inPeak = false;
            return;
        }
        if (inPeak) return;
        inPeak = true;
        contact(p, index, squared);
    }
    void step(GPSPoints p, size_t index) {
        if (enabled) at(p, index, hasFiniteAccelXYZ(p[index]), accelSquared(p[index]));
    }
    // A new peak: an impact when the player was moving and slowed down enough.
    [[gnu::noinline]] void contact(GPSPoints p, size_t index, double squared) {
        const GPSDataPoint& q = p[index];
        const double magnitude = std::sqrt(squared);
        const int64_t i = int64_t(index), n = int64_t(p.size());
        if (i - lastImpact <= kSamplesBetweenImpacts) return;
        double before = 0;
        for (int64_t j = std::max<int64_t>(0, i - kImpactLookBack); j <= i; ++j) {
            const double v = p[size_t(j)].velocity();
            if (fin(v)) before = std::max(before, v);
        }
        if (before < A) return;
        double after = before;
        for (int64_t j = i; j <= std::min(i + kImpactLookAhead, n - 1); ++j) {
            const double v = p[size_t(j)].velocity();
            if (fin(v)) after = std::min(after, v);
        }
        if (before - after < D) return;
        double postContact = 0;
        for (int64_t j = i + 1; j <= std::min(i + kPostContactLookAhead, n - 1); ++j) {
            const GPSDataPoint& r = p[size_t(j)];
            postContact += finiteOr0(r.distance());
            if (fin(r.velocity()) && r.velocity() < kStandingSpeedMs) break;
        }
        impacts.push_back(ImpactEvent{q.timestamp(), magnitude, before, after, before - after, postContact});
        lastImpact = i;
    }
};

// The nearest earlier run-up sample and the earliest time from it to the previous sample:
// looking back from a spike reaches that sample only when no time in between is too early.
struct DeliveryStep : Step {
    bool enabled;
    int count = 0;
    bool haveLast = false, haveFast = false;
    int64_t lastDeliveryUs = 0, earliestSinceFastUs = 0;
    explicit DeliveryStep(bool on) : enabled(on) {}
    static double squaredDeliveryG() {
        static const double limit = geometry::squaredLimit(kDeliveryG);
        return limit;
    }
    // `usable`: the three axes are present and finite; `squared`: the squared magnitude.
    void at(int64_t ts, bool usable, double squared, double v) {
        if (usable && squared > squaredDeliveryG() && (!haveLast || (ts - lastDeliveryUs) / 1000 >= kDeliveryPauseMs) &&
            haveFast && earliestSinceFastUs >= ts - kRunUpLookBackUs) {
            ++count;
            lastDeliveryUs = ts;
            haveLast = true;
        }
        if (fin(v) && v >= kRunUpSpeedMs) {
            haveFast = true;
            earliestSinceFastUs = ts;
        } else if (haveFast) {
            earliestSinceFastUs = std::min(earliestSinceFastUs, ts);
        }
    }
    void step(GPSPoints p, size_t i) {
        if (enabled) at(p[i].timestampUs(), hasFiniteAccelXYZ(p[i]), accelSquared(p[i]), p[i].velocity());
    }
};

// The four kinds of hard work of one sample, as bits.
struct HieCriteria {
    double accel, decel, sprint, power;
    explicit HieCriteria(const MetricThresholds& t)
        : accel(t.highAccelMs2), decel(t.highDecelMs2), sprint(t.sprintThresholdMs), power(t.hmldWkg) {}
    unsigned operator()(double a, double d, double v, bool stored, double storedPower) const {
        const double mp = stored ? storedPower : 0.0;
        return unsigned(fin(a) && a > accel) | unsigned(fin(d) && d > decel) << 1 |
               unsigned(fin(v) && v > sprint) << 2 | unsigned(fin(mp) && mp > power) << 3;
    }
    unsigned operator()(const GPSDataPoint& p) const {
        return (*this)(p.acceleration(), p.deceleration(), p.velocity(), p.hasMetabolicPower(), p.metabolicPowerOr0());
    }
};

// The 5 s window walk while times never go back: each sample enters the window once, and a
// window is decided as soon as a sample at or past its end arrives. Gives up (valid false)
// at the first time that goes back. `timeUs(j)` and `bits(j)` read sample j.
struct HieStep : Step {
    HieCriteria criteria;
    bool valid = true;
    size_t s = 0;
    std::array<int, 4> inWindow{};
    int count = 0;
    explicit HieStep(const MetricThresholds& t) : criteria(t) {}
    // The window [s, end) is complete.
    void decide(unsigned startBits, size_t end) {
        int met = 0;
        for (int k = 0; k < 4; ++k) met += inWindow[size_t(k)] > 0;
        if (met >= 3) {
            ++count;
            s = end;
            inWindow = {};
        } else {
            for (int k = 0; k < 4; ++k) inWindow[size_t(k)] -= (startBits >> k) & 1;
            ++s;
        }
    }
    template <typename TimeUs, typename Bits>
    void at(size_t i, const TimeUs& timeUs, const Bits& bits) {
        if (!valid) return;
        const int64_t ts = timeUs(i);
        if (i > 0 && ts < timeUs(i - 1)) {
            valid = false;
            return;
        }
        while (s < i && ts >= timeUs(s) + kHieWindowUs) decide(bits(s), i);
        const unsigned c = bits(i);
        for (int k = 0; k < 4; ++k) inWindow[size_t(k)] += (c >> k) & 1;
    }
    void step(GPSPoints p, size_t i) {
        at(i, [p](size_t j) { return p[j].timestampUs(); }, [p, this](size_t j) { return criteria(p[j]); });
    }
    template <typename Bits>
    void finish(size_t n, const Bits& bits) {
        if (!valid) return;
        while (s < n) decide(bits(s), n);
    }
    void done(GPSPoints p) {
        finish(p.size(), [p, this](size_t j) { return criteria(p[j]); });
    }
};

// Times out of order: the window end comes from a max-tree, each criterion from the next
// sample that meets it.
int hieUnordered(GPSPoints points, const MetricThresholds& t) {
    const size_t n = points.size();
    const HieCriteria criteria(t);
    std::vector<std::array<uint32_t, 4>> nextMet(n + 1);
    nextMet[n].fill(uint32_t(n));
    for (size_t i = n; i-- > 0;) {
        const unsigned c = criteria(points[i]);
        for (size_t k = 0; k < 4; ++k) nextMet[i][k] = ((c >> k) & 1) ? uint32_t(i) : nextMet[i + 1][k];
    }
    const FirstAtLeast windowEnd(points);
    int count = 0;
    size_t s = 0;
    while (s < n) {
        const size_t e = windowEnd.find(s, points[s].timestampUs() + kHieWindowUs);
        int met = 0;
        for (size_t k = 0; k < 4; ++k) met += nextMet[s][k] < e;
        if (met >= 3) {
            ++count;
            s = e;
        } else {
            ++s;
        }
    }
    return count;
}

int hieResult(GPSPoints points, const HieStep& step, const MetricThresholds& t) {
    if (points.empty()) return 0;
    return step.valid ? step.count : hieUnordered(points, t);
}

Json bandCounts(const int c[3]) { return Json{{"low", c[0]}, {"medium", c[1]}, {"high", c[2]}}; }

ChangeOfDirectionResult codResult(const TurnStep& turns, const std::vector<AccelerationEvent>& accelAt2,
                                  const std::vector<AccelerationEvent>& decelAt2,
                                  const std::optional<JumpDetectionResult>& jumps) {
    ChangeOfDirectionResult r;
    r.codCount = int(turns.turns.size());
    if (!turns.turns.empty()) {
        double sum = 0;
        for (double t : turns.turns) sum += t;
        r.codSeverityAvg = sum / double(turns.turns.size());
    }
    r.lateralDistanceM = turns.lateral;

    int accel[3] = {}, decel[3] = {}, cod[3] = {}, jump[3] = {};
    auto band = [](double peak) { return peak < 3 ? 0 : (peak < 4 ? 1 : 2); };
    for (const auto& e : accelAt2) ++accel[band(e.peakValue)];
    for (const auto& e : decelAt2) ++decel[band(e.peakValue)];
    for (double t : turns.turns) ++cod[t < 90 ? 0 : (t < 135 ? 1 : 2)];
    if (jumps)
        for (double g : jumps->landingPeaks) ++jump[g < 3.5 ? 0 : (g < 5 ? 1 : 2)];
    int total = 0;
    for (int k = 0; k < 3; ++k) total += accel[k] + decel[k] + cod[k] + jump[k];
    r.imaEvents = Json{{"total", total},
                       {"counts",
                        Json{{"acceleration", bandCounts(accel)},
                             {"deceleration", bandCounts(decel)},
                             {"change_of_direction", bandCounts(cod)},
                             {"jump", bandCounts(jump)}}}};
    return r;
}

// Repeated high-intensity bouts from the speed runs and the 2 m/s² events.
int rhieFromEfforts(std::vector<Interval> efforts, const MetricThresholds& t,
                    const std::vector<AccelerationEvent>& accelAt2, const std::vector<AccelerationEvent>& decelAt2) {
    for (const auto& e : accelAt2)
        if (e.peakValue > t.highAccelMs2)
            efforts.emplace_back(e.startTime.microsecondsSinceEpoch(), e.endTime.microsecondsSinceEpoch());
    for (const auto& e : decelAt2)
        if (e.peakValue > t.highDecelMs2)
            efforts.emplace_back(e.startTime.microsecondsSinceEpoch(), e.endTime.microsecondsSinceEpoch());
    if (efforts.size() < 3) return 0;
    std::stable_sort(efforts.begin(), efforts.end(), [](const Interval& a, const Interval& b) { return a.first < b.first; });

    std::vector<Interval> merged;
    merged.reserve(efforts.size());
    for (const auto& e : efforts) {
        if (!merged.empty() && (e.first - merged.back().second) / 1000 <= kEffortMergeGapMs)
            merged.back().second = std::max(merged.back().second, e.second);
        else
            merged.push_back(e);
    }
    if (merged.size() < 3) return 0;

    int run = 1, bouts = 0;
    for (size_t k = 1; k < merged.size(); ++k) {
        const double gap = double((merged[k].first - merged[k - 1].first) / 1000) / 1000.0;
        if (gap < kBoutGapSeconds) {
            ++run;
        } else {
            if (run >= kMinEffortsPerBout) ++bouts;
            run = 1;
        }
    }
    if (run >= kMinEffortsPerBout) ++bouts;
    return bouts;
}

double collisionWeight(double peakG) {
    if (peakG < 3) return 0;
    if (peakG < 5) return 4.0;
    if (peakG < 10) return 7.5;
    if (peakG < 15) return 12.5;
    if (peakG < 20) return 17.5;
    return 25.0;
}

bool usablePosition(const GPSDataPoint& p) {
    return p.hasPosition() && fin(p.latitudeOr0()) && fin(p.longitudeOr0());
}

// The usable positions as (longitude, latitude), kept while walking so that the projection
// reads a compact list instead of the samples again.
// The list lives in a per-thread buffer that keeps its memory between sessions: a 2-hour
// recording needs about 1 MB, and fresh pages for it cost more than the hull itself.
struct MeanPositionStep : Step {
    double sumLat = 0, sumLon = 0;
    std::vector<geometry::Point2D>& lonLat;
    explicit MeanPositionStep(size_t n) : lonLat(buffer()) {
        lonLat.clear();
        lonLat.reserve(n);
    }
    static std::vector<geometry::Point2D>& buffer() {
        thread_local std::vector<geometry::Point2D> kept;
        return kept;
    }
    void at(bool usable, double lat, double lon) {
        if (!usable) return;
        sumLat += lat;
        sumLon += lon;
        lonLat.push_back({lon, lat});
    }
    void step(GPSPoints p, size_t i) { at(usablePosition(p[i]), p[i].latitudeOr0(), p[i].longitudeOr0()); }
};

std::optional<double> movementArea(MeanPositionStep& mean) {
    const size_t kept = mean.lonLat.size();
    if (kept < 3) return std::nullopt;
    const double meanLat = mean.sumLat / double(kept), meanLon = mean.sumLon / double(kept);
    const double c = std::cos(meanLat * kPi / 180);
    std::vector<geometry::Point2D>& projected = mean.lonLat;
    for (auto& q : projected) q = {c * kMetresPerDegree * (q.x - meanLon), (q.y - meanLat) * kMetresPerDegree};
    const auto hull = geometry::convexHullInPlace(projected);
    if (hull.size() < 3) return std::nullopt;
    return geometry::polygonArea(hull);
}

// ---- The whole row from columns --------------------------------------------------------
//
// calculateSessionMetrics copies the samples, a block at a time, into small columns and
// runs the steps over each block in short loops of their own: a loop reads a few 8-byte
// columns while they sit in the cache and keeps little state. What several steps need of a
// sample (the computed metabolic power, the squared acceleration, which optional values
// are present and finite, the four kinds of hard work) is worked out once when the block is
// filled. Each loop applies its steps' at(…) in sample order, so every figure is its single
// function's to the last bit.

constexpr size_t kRowBlockSize = 256;

enum RowBit : uint8_t {
    kRowAccelXYZ = 1 << 0, // the three axes present and finite
    kRowAccelZ = 1 << 1,   // accelZ present and finite
    kRowGyroZ = 1 << 2,    // gyroZ present and finite
    kRowQuality = 1 << 3,  // gpsQuality present and finite
    kRowPosition = 1 << 4, // latitude and longitude present and finite
    kRowPower = 1 << 5,    // metabolic power present
    kRowAccelX = 1 << 6,   // accelX present
};

// Slot k holds sample first + k − 1; slot 0 keeps the last sample of the block before.
struct RowBlock {
    size_t first = 0, count = 0;
    std::array<double, kRowBlockSize + 1> v, acc, dec, dist, storedPower, computedPower, ax, ay, az, accelSquared, gyroZ,
        quality, lat, lon;
    std::array<uint8_t, kRowBlockSize + 1> bits;
};

// Kept per thread between sessions, so that no session pays for fresh pages. The whole-
// session columns serve the steps that look back further than one sample.
struct RowBuffers {
    RowBlock block;
    std::vector<int64_t> timeUs;
    std::vector<double> distanceOr0;
    std::vector<uint8_t> hardWork; // HieCriteria bits

    static RowBuffers& forThisThread() {
        thread_local RowBuffers kept;
        return kept;
    }
    void start(size_t n) {
        timeUs.resize(n);
        distanceOr0.resize(n);
        hardWork.resize(n);
        block.count = 0;
    }
};

void rowFill(GPSPoints p, size_t first, size_t count, RowBuffers& b, const HieCriteria& hardWork) {
    RowBlock& c = b.block;
    if (c.count > 0) {
        const size_t l = c.count;
        for (auto* col : {&c.v, &c.acc, &c.dec, &c.dist, &c.storedPower, &c.computedPower, &c.ax, &c.ay, &c.az,
                          &c.accelSquared, &c.gyroZ, &c.quality, &c.lat, &c.lon})
            (*col)[0] = (*col)[l];
        c.bits[0] = c.bits[l];
    }
    c.first = first;
    c.count = count;
    for (size_t k = 1; k <= count; ++k) {
        const size_t i = first + k - 1;
        const GPSDataPoint& q = p[i];
        const double v = q.velocity(), a = q.acceleration(), d = q.deceleration(), dist = q.distance();
        const double x = q.accelXOr0(), y = q.accelYOr0(), z = q.accelZOr0();
        b.timeUs[i] = q.timestampUs();
        b.distanceOr0[i] = finiteOr0(dist);
        b.hardWork[i] = uint8_t(hardWork(a, d, v, q.hasMetabolicPower(), q.metabolicPowerOr0()));
        c.v[k] = v;
        c.acc[k] = a;
        c.dec[k] = d;
        c.dist[k] = dist;
        c.storedPower[k] = q.metabolicPowerOr0();
        c.ax[k] = x;
        c.ay[k] = y;
        c.az[k] = z;
        c.accelSquared[k] = x * x + y * y + z * z;
        c.gyroZ[k] = q.gyroZOr0();
        c.quality[k] = q.gpsQualityOr0();
        c.lat[k] = q.latitudeOr0();
        c.lon[k] = q.longitudeOr0();
        c.bits[k] = uint8_t((hasFiniteAccelXYZ(q) ? kRowAccelXYZ : 0) | (hasFiniteAccelZ(q) ? kRowAccelZ : 0) |
                            (hasFiniteGyroZ(q) ? kRowGyroZ : 0) |
                            (q.hasGpsQuality() && fin(q.gpsQualityOr0()) ? kRowQuality : 0) |
                            (usablePosition(q) ? kRowPosition : 0) | (q.hasMetabolicPower() ? kRowPower : 0) |
                            (q.hasAccelX() ? kRowAccelX : 0));
    }
    for (size_t k = 1; k <= count; ++k) c.computedPower[k] = metabolicPower(c.v[k], c.acc[k]);
}

// fn(k, i) for every slot k of the block and its sample i.
template <typename Fn>
[[gnu::always_inline]] inline void rowEach(const RowBlock& c, const Fn& fn) {
    for (size_t k = 1; k <= c.count; ++k) fn(k, c.first + k - 1);
}

template <typename... Steps>
void doneAll(GPSPoints points, Steps&... steps) {
    (steps.done(points), ...);
}

// ---- Core figures from columns ---------------------------------------------------------
//
// One sweep for the figures of calculateCoreFigures. Sums run in sample order like the
// single functions' (a skipped sample adds +0, which leaves a sum that started at +0 as it
// is), so the results are the same to the last bit. With Clean, the columns hold only finite
// values and every optional value, and nothing is tested per value.

// An acceleration or deceleration run as RunStep counts it: a peak above the threshold is
// implied by the run's samples being above it.
struct ColumnRunCount {
    bool open = false;
    size_t first = 0, last = 0;
    int count = 0;
    void extend(size_t i) {
        if (!open) first = i;
        open = true;
        last = i;
    }
    void close(const int64_t* ts) {
        if (open) count += (ts[last] - ts[first]) / 1000 >= kMinEventMs;
        open = false;
    }
};

template <bool Clean>
CoreSessionFigures coreFigures(const SessionColumns& c, const MetricThresholds& t, std::optional<double> bodyMassKg) {
    const size_t n = c.size();
    const int64_t* ts = c.timeUs.data();
    const double *v = c.velocity.data(), *acc = c.acceleration.data(), *dec = c.deceleration.data(),
                 *dist = c.distance.data(), *mp = c.metabolicPower.data(), *ax = c.accelX.data(),
                 *ay = c.accelY.data(), *az = c.accelZ.data();
    const uint8_t* flags = c.flags.data();
    const double sprintMs = t.sprintThresholdMs, hsrMs = t.hsrThresholdMs, activityMs = t.activityThresholdMs,
                 accelMs2 = t.highAccelMs2, decelMs2 = t.highDecelMs2;
    constexpr uint8_t kXYZ = SessionColumns::kHasAccelXYZ, kPower = SessionColumns::kHasMetabolicPower;
    auto finiteXYZ = [&](size_t i) { return (flags[i] & kXYZ) && fin(ax[i]) && fin(ay[i]) && fin(az[i]); };

    ZoneDistances z;
    bool anySpeed = false;
    double maxSpeed = 0, joulesPerKg = 0, powerSum = 0, loadSum = 0;
    size_t powerCount = 0;
    ColumnRunCount accelRuns, decelRuns;
    bool prevXYZ = false;
    for (size_t i = 0; i < n; ++i) {
        const double vi = v[i], di = dist[i], ai = acc[i], de = dec[i];
        const bool plausible = (Clean || (fin(vi) && fin(di))) && vi <= kSpeedCeilingMs;
        z.totalDistance += plausible ? di : 0.0;
        z.activityDistance += plausible && vi > activityMs ? di : 0.0;
        z.hsrDistance += plausible && vi > hsrMs ? di : 0.0;
        z.sprintDistance += plausible && vi > sprintMs ? di : 0.0;
        if ((Clean || fin(vi)) && (!anySpeed || vi > maxSpeed)) {
            maxSpeed = vi;
            anySpeed = true;
        }

        if (Clean || (fin(ai) && fin(de))) {
            if (ai > accelMs2 && de < accelMs2) accelRuns.extend(i);
            else accelRuns.close(ts);
        }
        if (Clean || fin(de)) {
            if (de > decelMs2) decelRuns.extend(i);
            else decelRuns.close(ts);
        }

        const double power = Clean || (flags[i] & kPower) ? mp[i] : 0.0;
        const bool moving = (Clean || fin(vi)) && vi > kPowerScoreMinSpeedMs && (Clean || fin(power));
        powerSum += moving ? power : 0.0;
        powerCount += moving;

        const bool xyz = Clean || finiteXYZ(i);
        if (i > 0) {
            if (Clean || ((flags[i] & kPower) && fin(mp[i]))) {
                const int64_t ms = (ts[i] - ts[i - 1]) / 1000;
                const double len = (ms >= 1 && ms < 2000) ? double(ms) / 1000.0 : 0.1;
                joulesPerKg += mp[i] * len;
            }
            if (xyz && prevXYZ) {
                const double dx = ax[i] - ax[i - 1], dy = ay[i] - ay[i - 1], dz = az[i] - az[i - 1];
                loadSum += std::sqrt(dx * dx + dy * dy + dz * dz);
            }
        }
        prevXYZ = xyz;
    }
    accelRuns.close(ts);
    decelRuns.close(ts);

    CoreSessionFigures f;
    f.distances = z;
    f.maxSpeedMs = maxSpeed;
    f.accelerations = accelRuns.count;
    f.decelerations = decelRuns.count;
    if (n >= 2) {
        const double mass = (bodyMassKg && fin(*bodyMassKg) && *bodyMassKg > 0) ? *bodyMassKg : kDefaultBodyMassKg;
        f.energyKcal = joulesPerKg / kJoulesPerKcal * mass;
        if (loadSum != 0) f.playerLoad = loadSum / 100;
    }
    if (powerCount > 0) f.powerScore = powerSum / double(powerCount);
    return f;
}

} // namespace

Json ImpactEvent::toJson() const {
    return Json{{"timestamp", timestamp.toIso8601String().toStdString()},
                {"peak_g", peakG},
                {"speed_before_ms", speedBeforeMs},
                {"speed_after_ms", speedAfterMs},
                {"speed_drop_ms", speedDropMs},
                {"post_contact_meters", postContactMeters}};
}

Json ZoneDistances::toMap() const {
    return Json{{"total_distance", totalDistance},
                {"sprint_distance", sprintDistance},
                {"hsr_distance", hsrDistance},
                {"activity_distance", activityDistance}};
}

// ---- Speed, distance and timing ------------------------------------------------------

double MetricsCalculator::findMaxSpeed(GPSPoints points) {
    MaxSpeedStep s;
    walk(points, s);
    return s.best;
}

double MetricsCalculator::findMaxAcceleration(GPSPoints points) {
    MaxAccelerationStep s;
    walk(points, s);
    return s.best;
}

ZoneDistances MetricsCalculator::calculateDistanceByZone(GPSPoints points, const Thresholds& thresholds) {
    ZoneDistanceStep s(resolved(thresholds));
    walk(points, s);
    return s.z;
}

int MetricsCalculator::countSprintEfforts(GPSPoints points, const Thresholds& thresholds) {
    EffortEntriesStep s(resolved(thresholds).sprintThresholdMs);
    walk(points, s);
    return s.efforts;
}

int MetricsCalculator::countHSREfforts(GPSPoints points, const Thresholds& thresholds) {
    EffortEntriesStep s(resolved(thresholds).hsrThresholdMs);
    walk(points, s);
    return s.efforts;
}

Duration MetricsCalculator::calculateTimeAbove90PercentMax(GPSPoints points, std::optional<double> personalMaxSpeed) {
    Above90Step s(personalMaxSpeed);
    walk(points, s);
    return s.result();
}

double MetricsCalculator::calculateDistanceToMaxSpeed(GPSPoints points) {
    TopSpeedStep s;
    walk(points, s);
    return s.runUpDistance(points);
}

std::optional<double> MetricsCalculator::calculatePeakDistanceWindow(GPSPoints points, Duration window) {
    PeakWindowStep s(window);
    walk(points, s);
    return s.result(points);
}

std::optional<int64_t> MetricsCalculator::calculateTimeOnPitchSeconds(GPSPoints points) {
    TimeOnPitchStep s;
    walk(points, s);
    return s.result(points);
}

int MetricsCalculator::countDataGaps(GPSPoints points) {
    DataGapsStep s;
    walk(points, s);
    return s.gaps;
}

std::optional<double> MetricsCalculator::calculateGPSQuality(GPSPoints points) {
    GpsQualityStep s;
    walk(points, s);
    return s.result();
}

// ---- Metabolic power and load --------------------------------------------------------

double MetricsCalculator::calculateMetabolicPower(double speed, double acceleration) {
    return metabolicPower(speed, acceleration);
}

std::optional<Json> MetricsCalculator::calculateMetabolicPowerZones(GPSPoints points) {
    PowerZonesStep s;
    walk(points, s);
    return s.result(points);
}

double MetricsCalculator::calculateHMLD(GPSPoints points, const Thresholds& thresholds) {
    HmldStep s(resolved(thresholds).hmldWkg);
    walk(points, s);
    return s.sum;
}

double MetricsCalculator::calculateHMLDPerMin(Duration duration, double hmld) {
    const int64_t seconds = duration.inSeconds();
    if (seconds <= 0 || !fin(hmld)) return 0;
    return hmld / (double(seconds) / 60.0);
}

int MetricsCalculator::detectHIE(GPSPoints points, const Thresholds& thresholds) {
    const MetricThresholds& t = resolved(thresholds);
    HieStep s(t);
    walk(points, s);
    return hieResult(points, s, t);
}

double MetricsCalculator::calculateHIEPerMin(int hieCount, Duration duration) {
    const int64_t seconds = duration.inSeconds();
    if (seconds <= 0) return 0;
    return double(hieCount) / (double(seconds) / 60.0);
}

double MetricsCalculator::calculateEnergy(GPSPoints points, std::optional<double> bodyMassKg) {
    EnergyStep s;
    walk(points, s);
    return s.result(points, bodyMassKg);
}

std::optional<double> MetricsCalculator::calculatePowerScore(GPSPoints points) {
    PowerScoreStep s;
    walk(points, s);
    return s.result();
}

double MetricsCalculator::calculateLoadScore(int highAccelerations, Duration duration, int hieCount, int sprintEfforts,
                                             double hmld) {
    const int64_t seconds = duration.inSeconds();
    if (seconds <= 0) return 0;
    const double minutes = double(seconds) / 60.0;
    const double score = (finiteOr0(hmld) / minutes) * 0.4 + (hieCount / minutes) * 3 * 0.3 +
                         (sprintEfforts / minutes) * 5 * 0.2 + (highAccelerations / minutes) * 0.5 * 0.1;
    return std::min(score, 100.0);
}

std::optional<QString> MetricsCalculator::classifySessionIntensityOrNull(double hmldPerMin, double durationMinutes,
                                                                         std::optional<double> totalDistanceM) {
    if (!fin(durationMinutes) || durationMinutes < 1) return std::nullopt;
    if (totalDistanceM && (!fin(*totalDistanceM) || *totalDistanceM < 50)) return std::nullopt;
    if (!fin(hmldPerMin)) return std::nullopt;
    if (hmldPerMin < 10) return QStringLiteral("GREEN");
    if (hmldPerMin < 15) return QStringLiteral("AMBER");
    return QStringLiteral("RED");
}

// ---- Acceleration events, player load, jumps and turns -------------------------------

std::vector<AccelerationEvent> MetricsCalculator::detectAccelerationEvents(GPSPoints points, double threshold) {
    auto events = accelerationEventsUnsorted(points, threshold);
    sortByStart(events);
    return events;
}

int MetricsCalculator::countHighAccelerations(GPSPoints points, const Thresholds& thresholds) {
    RunStep s(resolved(thresholds).highAccelMs2, true);
    walk(points, s);
    return s.countAbove;
}

int MetricsCalculator::countHighDecelerations(GPSPoints points, const Thresholds& thresholds) {
    RunStep s(resolved(thresholds).highDecelMs2, false);
    walk(points, s);
    return s.countAbove;
}

int MetricsCalculator::countHighAccelerations(const std::vector<AccelerationEvent>& events, double highAccelMs2) {
    int n = 0;
    for (const auto& e : events) n += e.isAcceleration && e.peakValue > highAccelMs2;
    return n;
}

int MetricsCalculator::countHighDecelerations(const std::vector<AccelerationEvent>& events, double highDecelMs2) {
    int n = 0;
    for (const auto& e : events) n += !e.isAcceleration && e.peakValue > highDecelMs2;
    return n;
}

std::optional<double> MetricsCalculator::calculatePlayerLoad(GPSPoints points) {
    PlayerLoadStep s;
    walk(points, s);
    return s.result(points);
}

double MetricsCalculator::calculatePlayerLoadFromAcceleration(GPSPoints points) {
    PlayerLoadFromAccelerationStep s;
    walk(points, s);
    return s.result(points);
}

std::optional<JumpDetectionResult> MetricsCalculator::detectJumps(GPSPoints points) {
    if (points.size() < 3) return std::nullopt;
    PresenceStep presence;
    walk(points, presence);
    if (!PresenceStep::half(presence.accelZ, points.size())) return std::nullopt;
    JumpStep s(true);
    walk(points, s);
    return std::move(s.result);
}

std::optional<ChangeOfDirectionResult> MetricsCalculator::detectChangeOfDirectionAndIma(GPSPoints points) {
    if (points.size() < 3) return std::nullopt;
    PresenceStep presence;
    walk(points, presence);
    if (!PresenceStep::half(presence.gyroZ, points.size())) return std::nullopt;
    std::vector<AccelerationEvent> accel, decel;
    RunStep a(kImaAccelThresholdMs2, true, &accel), d(kImaAccelThresholdMs2, false, &decel);
    TurnStep turns(true);
    JumpStep jumps(PresenceStep::half(presence.accelZ, points.size()));
    walk(points, a, d, turns, jumps);
    std::optional<JumpDetectionResult> jumpResult;
    if (jumps.enabled) jumpResult = std::move(jumps.result);
    return codResult(turns, accel, decel, jumpResult);
}

// ---- Impacts, collisions, power plays, deliveries, repeated efforts, area ------------

std::optional<std::vector<ImpactEvent>> MetricsCalculator::detectImpacts(GPSPoints points,
                                                                         const Thresholds& thresholds) {
    if (points.empty()) return std::nullopt;
    PresenceStep presence;
    walk(points, presence);
    if (!PresenceStep::half(presence.accelXYZ, points.size())) return std::nullopt;
    ImpactStep s(true, resolved(thresholds));
    walk(points, s);
    return std::move(s.impacts);
}

std::optional<int> MetricsCalculator::countImpactsGForce(GPSPoints points, const Thresholds& thresholds) {
    const auto impacts = detectImpacts(points, thresholds);
    if (!impacts) return std::nullopt;
    return int(impacts->size());
}

int MetricsCalculator::countImpacts(GPSPoints points, const Thresholds& thresholds) {
    if (points.empty()) return 0;
    RunStep s(resolved(thresholds).impactDecelMs2, false);
    walk(points, s);
    return s.countAbove;
}

double MetricsCalculator::calculateCollisionLoad(const std::vector<ImpactEvent>& impacts) {
    double load = 0;
    for (const auto& i : impacts) load += collisionWeight(i.peakG);
    return load;
}

std::optional<double> MetricsCalculator::calculateCollisionLoad(GPSPoints points, const Thresholds& thresholds) {
    const auto impacts = detectImpacts(points, thresholds);
    if (!impacts) return std::nullopt;
    return calculateCollisionLoad(*impacts);
}

int MetricsCalculator::countPowerPlays(const std::vector<AccelerationEvent>& events, const MetricThresholds& t) {
    int n = 0;
    for (const auto& e : events)
        n += e.isAcceleration && e.maxVelocity > t.powerPlayVelocityMs && e.peakValue > t.powerPlayAccelMs2;
    return n;
}

int MetricsCalculator::countPowerPlays(GPSPoints points, const Thresholds& thresholds) {
    if (points.empty()) return 0;
    const MetricThresholds& t = resolved(thresholds);
    std::vector<AccelerationEvent> events;
    RunStep s(t.powerPlayAccelMs2, true, &events);
    walk(points, s);
    return countPowerPlays(events, t);
}

std::optional<int> MetricsCalculator::detectBowlingDeliveries(GPSPoints points) {
    if (points.size() < 3) return std::nullopt;
    PresenceStep presence;
    walk(points, presence);
    if (!PresenceStep::half(presence.accelXYZ, points.size())) return std::nullopt;
    DeliveryStep s(true);
    walk(points, s);
    return s.count;
}

int MetricsCalculator::detectRhieBouts(GPSPoints points, const MetricThresholds& thresholds) {
    if (points.empty()) return 0;
    std::vector<Interval> efforts;
    std::vector<AccelerationEvent> accel, decel;
    SpeedRunStep sprint(thresholds.sprintThresholdMs, &efforts), hsr(thresholds.hsrThresholdMs, &efforts);
    RunStep a(kImaAccelThresholdMs2, true, &accel), d(kImaAccelThresholdMs2, false, &decel);
    walk(points, sprint, hsr, a, d);
    return rhieFromEfforts(std::move(efforts), thresholds, accel, decel);
}

std::optional<double> MetricsCalculator::calculateMovementArea(GPSPoints points) {
    MeanPositionStep mean(points.size());
    walk(points, mean);
    return movementArea(mean);
}

CoreSessionFigures MetricsCalculator::calculateCoreFigures(const SessionColumns& columns, const Thresholds& thresholds,
                                                          std::optional<double> bodyMassKg) {
    const MetricThresholds& t = resolved(thresholds);
    return columns.clean ? coreFigures<true>(columns, t, bodyMassKg) : coreFigures<false>(columns, t, bodyMassKg);
}

// ---- The whole set -------------------------------------------------------------------

SessionSampleMetrics MetricsCalculator::calculateSessionMetrics(GPSPoints points, const Thresholds& thresholds,
                                                                std::optional<double> personalMaxSpeed,
                                                                std::optional<double> bodyMassKg) {
    const MetricThresholds& t = resolved(thresholds);
    const size_t n = points.size();
    SessionSampleMetrics m;
    if (n >= 2) m.duration = points.back().timestamp().difference(points.front().timestamp());

    // One sweep for everything, block by block over columns. Acceleration runs are detected
    // once per threshold and kind; the sensor detectors run on every list and their results
    // are kept only when enough samples carry the sensor, which is known after the sweep.
    MaxSpeedStep maxSpeed;
    MaxAccelerationStep maxAccel;
    ZoneDistanceStep zones(t);
    EffortEntriesStep sprints(t.sprintThresholdMs), hsrs(t.hsrThresholdMs);
    Above90Step above90(personalMaxSpeed);
    TopSpeedStep top;
    PeakWindowStep peak1(Duration::fromSeconds(60)), peak3(Duration::fromSeconds(180)),
        peak5(Duration::fromSeconds(300));
    TimeOnPitchStep onPitch;
    DataGapsStep gaps;
    GpsQualityStep quality;
    PowerZonesStep powerZones;
    HmldStep hmld(t.hmldWkg);
    EnergyStep energy;
    PowerScoreStep powerScore;
    PlayerLoadStep playerLoad;
    PlayerLoadFromAccelerationStep playerLoadFromAccel;
    PresenceStep presence;
    MeanPositionStep mean(n);
    HieStep hie(t);
    std::vector<Interval> efforts;
    SpeedRunStep sprintRuns(t.sprintThresholdMs, &efforts), hsrRuns(t.hsrThresholdMs, &efforts);
    std::vector<AccelerationEvent> powerPlayEvents, accelAt2, decelAt2;
    RunStep highAccel(t.highAccelMs2, true), highDecel(t.highDecelMs2, false),
        impactDecel(t.impactDecelMs2, false), powerPlay(t.powerPlayAccelMs2, true, &powerPlayEvents),
        accel2(kImaAccelThresholdMs2, true, &accelAt2), decel2(kImaAccelThresholdMs2, false, &decelAt2);
    JumpStep jumps(true);
    TurnStep turns(true);
    ImpactStep impacts(true, t);
    DeliveryStep deliveries(true);
    RowBuffers& buffers = RowBuffers::forThisThread();
    buffers.start(n);
    const int64_t* ts = buffers.timeUs.data();
    const double* distanceOr0 = buffers.distanceOr0.data();
    const uint8_t* hardWork = buffers.hardWork.data();
    const auto timeAt = [ts](size_t j) { return ts[j]; };
    const auto distanceAt = [distanceOr0](size_t j) { return distanceOr0[j]; };
    const auto hardWorkAt = [hardWork](size_t j) { return unsigned(hardWork[j]); };
    for (size_t first = 0; first < n; first += kRowBlockSize) {
        rowFill(points, first, std::min(kRowBlockSize, n - first), buffers, hie.criteria);
        const RowBlock& c = buffers.block;
        rowEach(c, [&](size_t k, size_t i) {
            const double v = c.v[k];
            maxSpeed.at(v);
            maxAccel.at(c.acc[k]);
            top.at(i, v);
            zones.at(v, c.dist[k]);
            sprints.at(v);
            hsrs.at(v);
            sprintRuns.at(v, ts[i]);
            hsrRuns.at(v, ts[i]);
        });
        rowEach(c, [&](size_t k, size_t i) {
            peak1.at(i, timeAt, distanceAt);
            peak3.at(i, timeAt, distanceAt);
            peak5.at(i, timeAt, distanceAt);
            if (i == 0) return;
            const int64_t lenUs = ts[i] - ts[i - 1], ms = lenUs / 1000;
            if (above90.enabled) above90.at(lenUs, c.v[k - 1]);
            onPitch.at(ms, c.v[k - 1], c.v[k]);
            gaps.at(lenUs);
        });
        rowEach(c, [&](size_t k, size_t i) {
            const bool stored = c.bits[k] & kRowPower;
            if (i > 0) {
                const int64_t ms = (ts[i] - ts[i - 1]) / 1000;
                double power;
                if (zonePower(stored, c.storedPower[k], c.v[k], c.acc[k], c.computedPower[k], power))
                    powerZones.at(power, ms);
                hmld.at(c.dist[k], c.computedPower[k]);
                energy.at(stored, c.storedPower[k], ms);
            }
            powerScore.at(c.v[k], stored, c.storedPower[k]);
        });
        rowEach(c, [&](size_t k, size_t i) {
            const uint8_t bits = c.bits[k];
            quality.at(bits & kRowQuality, c.quality[k]);
            presence.at(bits & kRowAccelXYZ, bits & kRowAccelZ, bits & kRowGyroZ, bits & kRowAccelX);
            mean.at(bits & kRowPosition, c.lat[k], c.lon[k]);
            if (i == 0) return;
            playerLoad.at((bits & c.bits[k - 1] & kRowAccelXYZ) != 0, c.ax[k] - c.ax[k - 1], c.ay[k] - c.ay[k - 1],
                          c.az[k] - c.az[k - 1]);
            playerLoadFromAccel.at(c.acc[k - 1], c.acc[k]);
        });
        rowEach(c, [&](size_t, size_t i) { hie.at(i, timeAt, hardWorkAt); });
        rowEach(c, [&](size_t k, size_t i) {
            const double a = c.acc[k], d = c.dec[k], v = c.v[k];
            highAccel.at(points, i, a, d, v);
            powerPlay.at(points, i, a, d, v);
            accel2.at(points, i, a, d, v);
            highDecel.at(points, i, a, d, v);
            impactDecel.at(points, i, a, d, v);
            decel2.at(points, i, a, d, v);
        });
        rowEach(c, [&](size_t k, size_t i) {
            const bool xyz = c.bits[k] & kRowAccelXYZ;
            jumps.at(c.bits[k] & kRowAccelZ, c.az[k], c.v[k]);
            if (i > 0) turns.at(c.bits[k] & kRowGyroZ, c.gyroZ[k], (ts[i] - ts[i - 1]) / 1000, c.dist[k]);
            impacts.at(points, i, xyz, c.accelSquared[k]);
            deliveries.at(ts[i], xyz, c.accelSquared[k], c.v[k]);
        });
    }
    doneAll(points, maxSpeed, maxAccel, zones, sprints, hsrs, above90, top, peak1, peak3, peak5, onPitch, gaps, quality,
            powerZones, hmld, energy, powerScore, playerLoad, playerLoadFromAccel, presence, mean, hie, sprintRuns,
            hsrRuns, highAccel, highDecel, impactDecel, powerPlay, accel2, decel2, jumps, turns, impacts, deliveries);
    const bool accelXYZ = n > 0 && PresenceStep::half(presence.accelXYZ, n);
    jumps.enabled = n >= 3 && PresenceStep::half(presence.accelZ, n);
    turns.enabled = n >= 3 && PresenceStep::half(presence.gyroZ, n);
    impacts.enabled = accelXYZ;
    deliveries.enabled = n >= 3 && accelXYZ;

    m.distances = zones.z;
    m.maxSpeedMs = maxSpeed.best;
    m.maxAcceleration = maxAccel.best;
    m.sprintEfforts = sprints.efforts;
    m.hsrEfforts = hsrs.efforts;
    m.timeAbove90PercentMax = above90.result();
    m.distanceToMaxSpeedM = top.runUpDistance(points);
    m.peakDistance1minM = peak1.result(points);
    m.peakDistance3minM = peak3.result(points);
    m.peakDistance5minM = peak5.result(points);
    m.timeOnPitchSeconds = onPitch.result(points);
    m.dataGapsCount = gaps.gaps;
    m.gpsQualityPercentage = quality.result();

    m.metabolicPowerZoneDistribution = powerZones.result(points);
    m.hmldDistanceM = hmld.sum;
    m.hmldPerMin = calculateHMLDPerMin(m.duration, m.hmldDistanceM);
    m.hieCount = hieResult(points, hie, t);
    m.hiePerMin = calculateHIEPerMin(m.hieCount, m.duration);
    m.energyKcal = energy.result(points, bodyMassKg);
    m.metabolicPowerAvg = powerScore.result();

    m.accelerations3ms = highAccel.countAbove;
    m.decelerations3ms = highDecel.countAbove;
    m.powerPlayCount = n > 0 ? countPowerPlays(powerPlayEvents, t) : 0;
    m.loadScore = calculateLoadScore(m.accelerations3ms, m.duration, m.hieCount, m.sprintEfforts, m.hmldDistanceM);
    m.sessionIntensity = classifySessionIntensityOrNull(m.hmldPerMin, double(m.duration.inSeconds()) / 60.0,
                                                        m.distances.totalDistance);

    m.playerLoad = presence.anyAccelX ? playerLoad.result(points)
                                      : std::optional<double>(playerLoadFromAccel.result(points));
    if (jumps.enabled) m.jumps = std::move(jumps.result);
    if (turns.enabled) m.changeOfDirection = codResult(turns, accelAt2, decelAt2, m.jumps);

    if (impacts.enabled) {
        m.impacts = std::move(impacts.impacts);
        m.impactCount = int(m.impacts->size());
        m.collisionLoad = calculateCollisionLoad(*m.impacts);
    } else {
        m.impactCount = impactDecel.countAbove;
    }
    if (deliveries.enabled) m.bowlingDeliveryCount = deliveries.count;
    m.rhieBoutCount = n > 0 ? rhieFromEfforts(std::move(efforts), t, accelAt2, decelAt2) : 0;
    m.movementAreaM2 = movementArea(mean);
    return m;
}

} // namespace kv
