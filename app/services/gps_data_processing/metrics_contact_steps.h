#pragma once

// Internal to the metrics calculator: impacts, deliveries, repeated efforts and movement area.
// Shared by its single functions and the whole-row sweep; no other code includes it.

#include "app/services/gps_data_processing/metrics_internal.h"

#include "app/services/gps_data_processing/metrics_geometry.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kv::metrics {

// Maximal runs above a speed as (start, end) times in microseconds; glitches are passed over.
// `entries` counts the runs begun, which is what EffortEntriesStep counts at the same speed.
using Interval = std::pair<int64_t, int64_t>;
struct SpeedRunStep : Step {
    double threshold;
    std::vector<Interval>* out;
    bool inRun = false;
    int entries = 0;
    int64_t firstUs = 0, lastUs = 0;
    SpeedRunStep(double t, std::vector<Interval>* o) : threshold(t), out(o) {}
    template <bool Finite = false>
    void at(double v, int64_t tsUs) {
        if (!Finite && !fin(v)) return;
        if (v > threshold) {
            if (!inRun) firstUs = tsUs, ++entries;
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
    double squaredG = squaredDeliveryG();
    explicit DeliveryStep(bool on) : enabled(on) {}
    static double squaredDeliveryG() {
        static const double limit = geometry::squaredLimit(kDeliveryG);
        return limit;
    }
    // `usable`: the three axes are present and finite; `squared`: the squared magnitude.
    template <bool Finite = false>
    void at(int64_t ts, bool usable, double squared, double v) {
        if (usable && squared > squaredG && (!haveLast || (ts - lastDeliveryUs) / 1000 >= kDeliveryPauseMs) &&
            haveFast && earliestSinceFastUs >= ts - kRunUpLookBackUs) {
            ++count;
            lastDeliveryUs = ts;
            haveLast = true;
        }
        if ((Finite || fin(v)) && v >= kRunUpSpeedMs) {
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

// Repeated high-intensity bouts from the speed runs and the 2 m/s² events.
int rhieFromEfforts(std::vector<Interval> efforts, const MetricThresholds& t,
                    const std::vector<AccelerationEvent>& accelAt2, const std::vector<AccelerationEvent>& decelAt2);

inline double collisionWeight(double peakG) {
    if (peakG < 3) return 0;
    if (peakG < 5) return 4.0;
    if (peakG < 10) return 7.5;
    if (peakG < 15) return 12.5;
    if (peakG < 20) return 17.5;
    return 25.0;
}

inline bool usablePosition(const GPSDataPoint& p) {
    return p.hasPosition() && fin(p.latitudeOr0()) && fin(p.longitudeOr0());
}

// The usable positions as (longitude, latitude), the first `count` of `lonLat`, kept while
// walking so that the projection reads a compact list instead of the samples again.
// The list lives in a per-thread buffer that keeps its memory between sessions: a 2-hour
// recording needs about 1 MB, and fresh pages for it cost more than the hull itself.
// Every sample writes its slot and only a usable one moves on, so the walk has no branch; a
// sum that starts at +0 stays as it is when +0 is added.
struct MeanPositionStep : Step {
    double sumLat = 0, sumLon = 0;
    geometry::Point2D* lonLat;
    size_t count = 0;
    explicit MeanPositionStep(size_t n) : lonLat(buffer(n)) {}
    static geometry::Point2D* buffer(size_t n) {
        thread_local std::vector<geometry::Point2D> kept;
        if (kept.size() < n) kept.resize(n);
        return kept.data();
    }
    void at(bool usable, double lat, double lon) {
        sumLat += usable ? lat : 0.0;
        sumLon += usable ? lon : 0.0;
        lonLat[count] = {lon, lat};
        count += usable;
    }
    void step(GPSPoints p, size_t i) { at(usablePosition(p[i]), p[i].latitudeOr0(), p[i].longitudeOr0()); }
};

std::optional<double> movementArea(MeanPositionStep& mean);

} // namespace kv::metrics
