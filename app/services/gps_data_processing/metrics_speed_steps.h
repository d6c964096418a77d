#pragma once

// Internal to the metrics calculator: speed, distance and timing. Shared by its single functions and
// the whole-row sweep; no other code includes it.

#include "app/services/gps_data_processing/metrics_internal.h"

#include <algorithm>

namespace kv::metrics {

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
    template <bool Finite = false>
    void at(double acceleration) {
        const double a = std::abs(acceleration);
        if ((Finite || fin(a)) && a > best) best = a;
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
    template <bool Finite = false>
    void at(double v) {
        if (!Finite && !fin(v)) return;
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
    template <bool Finite = false>
    void at(int64_t len, double vBefore) {
        if (len <= 0 || len > kLongestAbove90IntervalUs) return;
        if ((Finite || fin(vBefore)) && vBefore >= limit) totalUs += len;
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
    template <bool Finite = false>
    void at(size_t i, double v) {
        if ((Finite || fin(v)) && v > top) {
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
    // For a window of 0 ms or more: d / 1000 > windowMs exactly when d ≥ (windowMs + 1) · 1000
    // (a negative d gives neither), which spares a division per look.
    int64_t limitUs;
    size_t s = 0;
    double sum = 0, best = 0;
    explicit PeakWindowStep(Duration window)
        : windowMs(window.inMilliseconds()),
          limitUs(windowMs >= 0 && windowMs < 1'000'000'000'000'000 ? (windowMs + 1) * 1000 : -1) {}
    bool beyond(int64_t us) const { return limitUs >= 0 ? us >= limitUs : us / 1000 > windowMs; }
    template <typename TimeUs, typename Distance>
    void at(size_t e, const TimeUs& timeUs, const Distance& distance) {
        if (e == 0) return;
        sum += distance(e);
        const int64_t end = timeUs(e);
        while (s < e && beyond(end - timeUs(s))) {
            ++s;
            sum -= distance(s);
        }
        if (sum > best) best = sum;
    }
    void step(GPSPoints p, size_t e) {
        at(e, [p](size_t j) { return p[j].timestampUs(); }, [p](size_t j) { return finiteOr0(p[j].distance()); });
    }
    // at(e, …) for e = from … to − 1 over columns, the walk's state held in locals meanwhile.
    void run(size_t from, size_t to, const int64_t* timeUs, const double* distance) {
        if (limitUs >= 0) {
            runWith(from, to, timeUs, distance, [this](int64_t us) { return us >= limitUs; });
        } else {
            runWith(from, to, timeUs, distance, [this](int64_t us) { return us / 1000 > windowMs; });
        }
    }
    template <typename Beyond>
    [[gnu::always_inline]] void runWith(size_t from, size_t to, const int64_t* timeUs, const double* distance,
                                        const Beyond& isBeyond) {
        size_t start = s;
        double total = sum, top = best;
        for (size_t e = std::max<size_t>(from, 1); e < to; ++e) {
            total += distance[e];
            const int64_t end = timeUs[e];
            while (start < e && isBeyond(end - timeUs[start])) {
                ++start;
                total -= distance[start];
            }
            if (total > top) top = total;
        }
        s = start, sum = total, best = top;
    }
    std::optional<double> result(GPSPoints p) const {
        if (p.size() < 2) return std::nullopt;
        return best;
    }
};

// run(from, to, …) of three windows in one loop.
inline void runPeakWindows(PeakWindowStep& w1, PeakWindowStep& w2, PeakWindowStep& w3, size_t from, size_t to,
                           const int64_t* timeUs, const double* distance) {
    if (w1.limitUs < 0 || w2.limitUs < 0 || w3.limitUs < 0) {
        w1.run(from, to, timeUs, distance);
        w2.run(from, to, timeUs, distance);
        w3.run(from, to, timeUs, distance);
        return;
    }
    const int64_t l1 = w1.limitUs, l2 = w2.limitUs, l3 = w3.limitUs;
    size_t s1 = w1.s, s2 = w2.s, s3 = w3.s;
    double t1 = w1.sum, t2 = w2.sum, t3 = w3.sum, b1 = w1.best, b2 = w2.best, b3 = w3.best;
    for (size_t e = std::max<size_t>(from, 1); e < to; ++e) {
        const double d = distance[e];
        const int64_t end = timeUs[e];
        // The limits are 1000 µs or more, so the start never passes e (end − timeUs[e] is 0).
        // end − timeUs[s] ≥ l is timeUs[s] ≤ end − l (no recorded time is near the ends of
        // the range).
        const int64_t from1 = end - l1, from2 = end - l2, from3 = end - l3;
        t1 += d;
        while (timeUs[s1] <= from1) t1 -= distance[++s1];
        if (t1 > b1) b1 = t1;
        t2 += d;
        while (timeUs[s2] <= from2) t2 -= distance[++s2];
        if (t2 > b2) b2 = t2;
        t3 += d;
        while (timeUs[s3] <= from3) t3 -= distance[++s3];
        if (t3 > b3) b3 = t3;
    }
    w1.s = s1, w1.sum = t1, w1.best = b1;
    w2.s = s2, w2.sum = t2, w2.best = b2;
    w3.s = s3, w3.sum = t3, w3.best = b3;
}

struct TimeOnPitchStep : Step {
    int64_t activeMs = 0, pendingMs = 0;
    void closePause() {
        if (pendingMs > 0 && pendingMs < kLongestOnPitchPauseMs) activeMs += pendingMs;
        pendingMs = 0;
    }
    template <bool Finite = false>
    static bool moving(double v) { return (Finite || fin(v)) && v >= kStandingSpeedMs; }
    // `ms` from the sample before, at `vBefore`, to this one at `v`.
    template <bool Finite = false>
    void at(int64_t ms, double vBefore, double v) {
        if (ms <= 0 || ms > kLongestOnPitchIntervalMs) {
            closePause();
        } else if (moving<Finite>(vBefore) || moving<Finite>(v)) {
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
    // Whole seconds above kDataGapSeconds: at least one second more, in microseconds.
    void at(int64_t lenUs) { gaps += lenUs >= (kDataGapSeconds + 1) * 1'000'000; }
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

} // namespace kv::metrics
