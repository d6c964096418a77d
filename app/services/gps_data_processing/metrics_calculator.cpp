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
double accelMagnitude(const GPSDataPoint& p) {
    const double x = p.accelXOr0(), y = p.accelYOr0(), z = p.accelZOr0();
    return std::sqrt(x * x + y * y + z * z);
}

// Energy cost of running on the equivalent slope of the acceleration, W/kg.
inline double metabolicPower(double speed, double acceleration) {
    if (!fin(speed) || !fin(acceleration) || speed < kLowestCostSpeedMs) return 0;
    const double es = acceleration / kGravity;
    const double ec = ((((155.4 * es - 30.4) * es - 43.3) * es + 46.3) * es + 19.5) * es + 3.6;
    if (!(ec > 0)) return 0;
    const double power = ec * std::sqrt(es * es + 1) * speed;
    return power > kMetabolicPowerCap ? kMetabolicPowerCap : power;
}

// ---- Walks ---------------------------------------------------------------------------
//
// A figure that walks the samples once is a step: step(points, i) for i = 0 … n−1 in order,
// then done(points). Each function walks its own steps; calculateSessionMetrics walks many
// in one loop, which gives the same results with one read of the samples.

struct Step {
    void done(GPSPoints) {}
};

template <typename... Steps>
void walk(GPSPoints points, Steps&... steps) {
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) (steps.step(points, i), ...);
    (steps.done(points), ...);
}

struct MaxSpeedStep : Step {
    bool any = false;
    double best = 0;
    void step(GPSPoints p, size_t i) {
        const double v = p[i].velocity();
        if (fin(v) && (!any || v > best)) {
            best = v;
            any = true;
        }
    }
};

struct MaxAccelerationStep : Step {
    double best = 0;
    void step(GPSPoints p, size_t i) {
        const double a = std::abs(p[i].acceleration());
        if (fin(a) && a > best) best = a;
    }
};

struct ZoneDistanceStep : Step {
    double sprint, hsr, activity;
    ZoneDistances z;
    explicit ZoneDistanceStep(const MetricThresholds& t)
        : sprint(t.sprintThresholdMs), hsr(t.hsrThresholdMs), activity(t.activityThresholdMs) {}
    void step(GPSPoints p, size_t i) {
        const double v = p[i].velocity(), d = p[i].distance();
        if (!fin(v) || !fin(d) || v > kSpeedCeilingMs) return;
        z.totalDistance += d;
        if (v > activity) z.activityDistance += d;
        if (v > hsr) z.hsrDistance += d;
        if (v > sprint) z.sprintDistance += d;
    }
};

// Entries into the state of being above a speed; glitches are passed over.
struct EffortEntriesStep : Step {
    double threshold;
    bool inEffort = false;
    int efforts = 0;
    explicit EffortEntriesStep(double t) : threshold(t) {}
    void step(GPSPoints p, size_t i) {
        const double v = p[i].velocity();
        if (!fin(v)) return;
        if (v > threshold) {
            if (!inEffort) ++efforts;
            inEffort = true;
        } else {
            inEffort = false;
        }
    }
};

struct Above90Step : Step {
    bool enabled;
    double limit = 0;
    int64_t totalUs = 0;
    explicit Above90Step(std::optional<double> personalMax)
        : enabled(personalMax && fin(*personalMax) && *personalMax > 0) {
        if (enabled) limit = kShareOfPersonalMax * *personalMax;
    }
    void step(GPSPoints p, size_t i) {
        if (!enabled || i == 0) return;
        const int64_t len = p[i].timestampUs() - p[i - 1].timestampUs();
        if (len <= 0 || len > kLongestAbove90IntervalUs) return;
        const double v = p[i - 1].velocity();
        if (fin(v) && v >= limit) totalUs += len;
    }
    Duration result() const { return Duration::fromMicroseconds(totalUs); }
};

// The top speed and its first sample; the run-up is measured backwards from it.
struct TopSpeedStep : Step {
    double top = 0;
    size_t index = 0;
    void step(GPSPoints p, size_t i) {
        const double v = p[i].velocity();
        if (fin(v) && v > top) {
            top = v;
            index = i;
        }
    }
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
struct PeakWindowStep : Step {
    int64_t windowMs;
    size_t s = 0;
    double sum = 0, best = 0;
    explicit PeakWindowStep(Duration window) : windowMs(window.inMilliseconds()) {}
    void step(GPSPoints p, size_t e) {
        if (e == 0) return;
        sum += finiteOr0(p[e].distance());
        while (s < e && intervalMs(p[s], p[e]) > windowMs) {
            ++s;
            sum -= finiteOr0(p[s].distance());
        }
        if (sum > best) best = sum;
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
    void step(GPSPoints p, size_t i) {
        if (i == 0) return;
        const int64_t ms = intervalMs(p[i - 1], p[i]);
        if (ms <= 0 || ms > kLongestOnPitchIntervalMs) {
            closePause();
        } else if (moving(p[i - 1].velocity()) || moving(p[i].velocity())) {
            closePause();
            activeMs += ms;
        } else {
            pendingMs += ms;
        }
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
    void step(GPSPoints p, size_t i) {
        if (i > 0 && (p[i].timestampUs() - p[i - 1].timestampUs()) / 1'000'000 > kDataGapSeconds) ++gaps;
    }
};

struct GpsQualityStep : Step {
    size_t scored = 0, good = 0;
    void step(GPSPoints p, size_t i) {
        if (!p[i].hasGpsQuality() || !fin(p[i].gpsQualityOr0())) return;
        ++scored;
        if (p[i].gpsQualityOr0() > kGoodGpsQuality) ++good;
    }
    std::optional<double> result() const {
        if (scored == 0) return std::nullopt;
        return 100.0 * double(good) / double(scored);
    }
};

struct PowerZonesStep : Step {
    std::array<int64_t, 5> zoneMs{};
    int64_t totalMs = 0;
    void step(GPSPoints p, size_t i) {
        if (i == 0) return;
        const GPSDataPoint& q = p[i];
        double power;
        if (q.hasMetabolicPower()) {
            power = q.metabolicPowerOr0();
        } else {
            if (!fin(q.velocity()) || !fin(q.acceleration())) return;
            power = metabolicPower(q.velocity(), q.acceleration());
        }
        if (!fin(power)) return;
        int64_t ms = intervalMs(p[i - 1], q);
        if (ms < 1 || ms > 2000) ms = kNominalIntervalMs;
        size_t zone = 0;
        for (size_t z = kMetabolicPowerZones.size(); z-- > 0;)
            if (power >= kMetabolicPowerZones[z].minWkg) {
                zone = z;
                break;
            }
        zoneMs[zone] += ms;
        totalMs += ms;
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
    void step(GPSPoints p, size_t i) {
        if (i == 0 || !fin(p[i].distance())) return;
        if (metabolicPower(p[i].velocity(), p[i].acceleration()) > threshold)
            sum += p[i].distance();
    }
};

struct EnergyStep : Step {
    double joulesPerKg = 0;
    void step(GPSPoints p, size_t i) {
        if (i == 0 || !p[i].hasMetabolicPower() || !fin(p[i].metabolicPowerOr0())) return;
        const int64_t ms = intervalMs(p[i - 1], p[i]);
        const double len = (ms >= 1 && ms < 2000) ? double(ms) / 1000.0 : 0.1;
        joulesPerKg += p[i].metabolicPowerOr0() * len;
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
    void step(GPSPoints p, size_t i) {
        const double v = p[i].velocity();
        if (!fin(v) || !(v > kPowerScoreMinSpeedMs)) return;
        const double mp = p[i].hasMetabolicPower() ? p[i].metabolicPowerOr0() : 0.0;
        if (!fin(mp)) return;
        sum += mp;
        ++count;
    }
    std::optional<double> result() const {
        if (count == 0) return std::nullopt;
        return sum / double(count);
    }
};

struct PlayerLoadStep : Step {
    double sum = 0;
    void step(GPSPoints p, size_t i) {
        if (i == 0) return;
        const GPSDataPoint& a = p[i - 1];
        const GPSDataPoint& b = p[i];
        if (!hasFiniteAccelXYZ(a) || !hasFiniteAccelXYZ(b)) return;
        const double dx = b.accelXOr0() - a.accelXOr0();
        const double dy = b.accelYOr0() - a.accelYOr0();
        const double dz = b.accelZOr0() - a.accelZOr0();
        sum += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    std::optional<double> result(GPSPoints p) const {
        if (p.size() < 2 || sum == 0) return std::nullopt;
        return sum / 100;
    }
};

struct PlayerLoadFromAccelerationStep : Step {
    double sum = 0;
    void step(GPSPoints p, size_t i) {
        if (i == 0) return;
        const double a = p[i - 1].acceleration(), b = p[i].acceleration();
        if (fin(a) && fin(b)) sum += std::abs(b - a);
    }
    double result(GPSPoints p) const { return p.size() < 2 ? 0 : sum / 100; }
};

// How many samples carry the optional sensor values.
struct PresenceStep : Step {
    size_t accelXYZ = 0, accelZ = 0, gyroZ = 0;
    bool anyAccelX = false;
    void step(GPSPoints p, size_t i) {
        const GPSDataPoint& q = p[i];
        accelXYZ += hasFiniteAccelXYZ(q);
        accelZ += hasFiniteAccelZ(q);
        gyroZ += hasFiniteGyroZ(q);
        anyAccelX |= q.hasAccelX();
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
    [[gnu::always_inline]] void step(GPSPoints p, size_t i) {
        const GPSDataPoint& q = p[i];
        const double a = q.acceleration(), d = q.deceleration();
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
        if (fin(q.velocity())) maxVelocity = std::max(maxVelocity, q.velocity());
    }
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
    size_t first = 0, last = 0;
    SpeedRunStep(double t, std::vector<Interval>* o) : threshold(t), out(o) {}
    void step(GPSPoints p, size_t i) {
        const double v = p[i].velocity();
        if (!fin(v)) return;
        if (v > threshold) {
            if (!inRun) first = i;
            inRun = true;
            last = i;
        } else if (inRun) {
            out->emplace_back(p[first].timestampUs(), p[last].timestampUs());
            inRun = false;
        }
    }
    void done(GPSPoints p) {
        if (inRun) out->emplace_back(p[first].timestampUs(), p[last].timestampUs());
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
    void step(GPSPoints p, size_t i) {
        if (!enabled) return;
        const GPSDataPoint& q = p[i];
        ++sinceJump;
        if (!hasFiniteAccelZ(q)) {
            ++sinceFreeFall;
            lowRun = 0;
            return;
        }
        const double g = std::abs(q.accelZOr0());
        const double v = q.velocity();
        if (g < kFreeFallG) {
            if (lowRun == 0) freeFallSpeed = 0;
            if (fin(v) && v > freeFallSpeed) freeFallSpeed = v;
            ++lowRun;
            if (lowRun >= 2) sinceFreeFall = 0;
            return;
        }
        const double speed = fin(v) ? std::max(freeFallSpeed, v) : freeFallSpeed;
        if (g >= kLandingG && sinceFreeFall <= kFreeFallToLandingSamples && sinceJump > kSamplesBetweenJumps &&
            speed <= kMaxJumpSpeedMs) {
            result.landingPeaks.push_back(g);
            ++result.jumpCount;
            result.jumpLoad += g;
            sinceJump = 0;
        }
        ++sinceFreeFall;
        lowRun = 0;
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
    void step(GPSPoints p, size_t i) {
        if (!enabled || i == 0) return;
        const GPSDataPoint& q = p[i];
        if (!hasFiniteGyroZ(q)) {
            close();
            return;
        }
        const int64_t ms = intervalMs(p[i - 1], q);
        double len = double(ms) / 1000.0;
        if (ms < 1 || len > kLongestTurnIntervalS) len = 0.1;
        const double gz = q.gyroZOr0();
        if (std::abs(gz) >= kLateralGyroRadS && fin(q.distance())) lateral += q.distance();
        if (std::abs(gz) >= kTurnGyroRadS) {
            open = true;
            angle += gz * len;
        } else {
            close();
        }
    }
    void done(GPSPoints) { close(); }
};

struct ImpactStep : Step {
    bool enabled;
    double G, A, D;
    std::vector<ImpactEvent> impacts;
    bool inPeak = false;
    int64_t lastImpact = -31;
    ImpactStep(bool on, const MetricThresholds& t)
        : enabled(on), G(t.impactThresholdG), A(t.activityThresholdMs), D(t.impactMinSpeedDropMs) {}
    [[gnu::always_inline]] void step(GPSPoints p, size_t index) {
        if (!enabled) return;
        const GPSDataPoint& q = p[index];
        if (!hasFiniteAccelXYZ(q)) return;
        const double magnitude = accelMagnitude(q);
        if (!(magnitude > G)) {
            inPeak = false;
            return;
        }
        if (inPeak) return;
        inPeak = true;
        contact(p, index, magnitude);
    }
    // A new peak: an impact when the player was moving and slowed down enough.
    [[gnu::noinline]] void contact(GPSPoints p, size_t index, double magnitude) {
        const GPSDataPoint& q = p[index];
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
    void step(GPSPoints p, size_t i) {
        if (!enabled) return;
        const GPSDataPoint& q = p[i];
        const int64_t ts = q.timestampUs();
        if (hasFiniteAccelXYZ(q) && accelMagnitude(q) > kDeliveryG &&
            (!haveLast || (ts - lastDeliveryUs) / 1000 >= kDeliveryPauseMs) && haveFast &&
            earliestSinceFastUs >= ts - kRunUpLookBackUs) {
            ++count;
            lastDeliveryUs = ts;
            haveLast = true;
        }
        const double v = q.velocity();
        if (fin(v) && v >= kRunUpSpeedMs) {
            haveFast = true;
            earliestSinceFastUs = ts;
        } else if (haveFast) {
            earliestSinceFastUs = std::min(earliestSinceFastUs, ts);
        }
    }
};

// The four kinds of hard work of one sample, as bits.
struct HieCriteria {
    double accel, decel, sprint, power;
    explicit HieCriteria(const MetricThresholds& t)
        : accel(t.highAccelMs2), decel(t.highDecelMs2), sprint(t.sprintThresholdMs), power(t.hmldWkg) {}
    unsigned operator()(const GPSDataPoint& p) const {
        const double a = p.acceleration(), d = p.deceleration(), v = p.velocity();
        const double mp = p.hasMetabolicPower() ? p.metabolicPowerOr0() : 0.0;
        return unsigned(fin(a) && a > accel) | unsigned(fin(d) && d > decel) << 1 |
               unsigned(fin(v) && v > sprint) << 2 | unsigned(fin(mp) && mp > power) << 3;
    }
};

// The 5 s window walk while times never go back: each sample enters the window once, and a
// window is decided as soon as a sample at or past its end arrives. Gives up (valid false)
// at the first time that goes back.
struct HieStep : Step {
    HieCriteria criteria;
    bool valid = true;
    size_t s = 0;
    std::array<int, 4> inWindow{};
    int count = 0;
    explicit HieStep(const MetricThresholds& t) : criteria(t) {}
    // The window [s, end) is complete.
    void decide(GPSPoints p, size_t end) {
        int met = 0;
        for (int k = 0; k < 4; ++k) met += inWindow[size_t(k)] > 0;
        if (met >= 3) {
            ++count;
            s = end;
            inWindow = {};
        } else {
            const unsigned c = criteria(p[s]);
            for (int k = 0; k < 4; ++k) inWindow[size_t(k)] -= (c >> k) & 1;
            ++s;
        }
    }
    void step(GPSPoints p, size_t i) {
        if (!valid) return;
        const int64_t ts = p[i].timestampUs();
        if (i > 0 && ts < p[i - 1].timestampUs()) {
            valid = false;
            return;
        }
        while (s < i && ts >= p[s].timestampUs() + kHieWindowUs) decide(p, i);
        const unsigned c = criteria(p[i]);
        for (int k = 0; k < 4; ++k) inWindow[size_t(k)] += (c >> k) & 1;
    }
    void done(GPSPoints p) {
        if (!valid) return;
        while (s < p.size()) decide(p, p.size());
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
    void step(GPSPoints p, size_t i) {
        if (!usablePosition(p[i])) return;
        sumLat += p[i].latitudeOr0();
        sumLon += p[i].longitudeOr0();
        lonLat.push_back({p[i].longitudeOr0(), p[i].latitudeOr0()});
    }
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

    // One walk for everything. Acceleration runs are detected once per threshold and kind;
    // the sensor detectors run on every list and their results are kept only when enough
    // samples carry the sensor, which is known after the walk.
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
    walk(points, maxSpeed, maxAccel, zones, sprints, hsrs, above90, top, peak1, peak3, peak5, onPitch, gaps, quality,
         powerZones, hmld, energy, powerScore, playerLoad, playerLoadFromAccel, presence, mean, hie, sprintRuns, hsrRuns,
         highAccel, highDecel, impactDecel, powerPlay, accel2, decel2, jumps, turns, impacts, deliveries);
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
