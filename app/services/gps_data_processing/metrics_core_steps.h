#pragma once

// Internal to the metrics calculator: the core figures' sweep over columns or points a block at a
// time. Shared by calculateCoreFigures and the whole-row sweep; no other code includes it.

#include "app/services/gps_data_processing/metrics_internal.h"

#include <algorithm>
#include <cstring>

namespace kv::metrics {

// File-local to its one includer, so the compiler may inline the sweep's steps as it sees fit.
namespace {

// One sweep for the figures of calculateCoreFigures, over columns a block at a time. Sums run
// in sample order like the single functions' (a skipped sample adds +0, which leaves a sum that
// started at +0 as it is), so the results are the same to the last bit. In a clean block every
// value is finite and every optional value present, and nothing is tested per value.

// The columns of one block: element k is the block's k-th sample.
struct CoreColumns {
    const int64_t* ts_;
    const double *v_, *dist_, *acc_, *dec_, *power_, *ax_, *ay_, *az_;
    const uint8_t* flags_;
    uint8_t powerBit; // the stored power is present
    uint8_t xyzBit;   // the three axes are present
    size_t count;
    bool clean;
    int64_t ts(size_t k) const { return ts_[k]; }
    double v(size_t k) const { return v_[k]; }
    double dist(size_t k) const { return dist_[k]; }
    double acc(size_t k) const { return acc_[k]; }
    double dec(size_t k) const { return dec_[k]; }
    double power(size_t k) const { return power_[k]; }
    double ax(size_t k) const { return ax_[k]; }
    double ay(size_t k) const { return ay_[k]; }
    double az(size_t k) const { return az_[k]; }
    bool hasPower(size_t k) const { return flags_[k] & powerBit; }
    bool hasXYZ(size_t k) const { return flags_[k] & xyzBit; }
};

// A block of the points themselves, read in place.
struct CorePoints {
    const GPSDataPoint* p;
    size_t count;
    bool clean;
    int64_t ts(size_t k) const { return p[k].timestampUs(); }
    double v(size_t k) const { return p[k].velocity(); }
    double dist(size_t k) const { return p[k].distance(); }
    double acc(size_t k) const { return p[k].acceleration(); }
    double dec(size_t k) const { return p[k].deceleration(); }
    double power(size_t k) const { return p[k].metabolicPowerOr0(); }
    double ax(size_t k) const { return p[k].accelXOr0(); }
    double ay(size_t k) const { return p[k].accelYOr0(); }
    double az(size_t k) const { return p[k].accelZOr0(); }
    bool hasPower(size_t k) const { return p[k].hasMetabolicPower(); }
    bool hasXYZ(size_t k) const { return p[k].hasAccelXYZ(); }
};

struct CoreSweep {
    // An acceleration or deceleration run as RunStep counts it: a peak above the threshold is
    // implied by the run's samples being above it.
    struct RunCount {
        bool open = false;
        int64_t firstUs = 0, lastUs = 0;
        int count = 0;
        void extend(int64_t us) {
            if (!open) firstUs = us;
            open = true;
            lastUs = us;
        }
        void close() {
            if (open) count += (lastUs - firstUs) / 1000 >= kMinEventMs;
            open = false;
        }
    };

    double sprintMs, hsrMs, activityMs, accelMs2, decelMs2;
    ZoneDistances z;
    bool anySpeed = false;
    double maxSpeed = 0, joulesPerKg = 0, powerSum = 0, loadSum = 0;
    size_t powerCount = 0;
    RunCount accelRuns, decelRuns;
    // The sample before.
    bool started = false, prevXYZ = false;
    int64_t prevUs = 0;
    double prevX = 0, prevY = 0, prevZ = 0;
    // The length of the last interval seen, in seconds: at 10 Hz nearly every interval is the same.
    int64_t lenMs = -1;
    double len = 0;

    explicit CoreSweep(const MetricThresholds& t)
        : sprintMs(t.sprintThresholdMs), hsrMs(t.hsrThresholdMs), activityMs(t.activityThresholdMs),
          accelMs2(t.highAccelMs2), decelMs2(t.highDecelMs2) {}

    template <typename Block>
    void run(const Block& c) {
        c.clean ? run<true>(c) : run<false>(c);
    }

    template <bool Clean, typename Block>
    void run(const Block& c) {
        for (size_t k = 0; k < c.count; ++k) {
            const double vi = c.v(k), di = c.dist(k), ai = c.acc(k), de = c.dec(k);
            const int64_t us = c.ts(k);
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
                if (ai > accelMs2 && de < accelMs2) accelRuns.extend(us);
                else accelRuns.close();
            }
            if (Clean || fin(de)) {
                if (de > decelMs2) decelRuns.extend(us);
                else decelRuns.close();
            }

            const bool stored = Clean || c.hasPower(k);
            const double power = stored ? c.power(k) : 0.0;
            const bool moving = (Clean || fin(vi)) && vi > kPowerScoreMinSpeedMs && (Clean || fin(power));
            powerSum += moving ? power : 0.0;
            powerCount += moving;

            const double x = c.ax(k), y = c.ay(k), zz = c.az(k);
            const bool xyz = Clean || (c.hasXYZ(k) && fin(x) && fin(y) && fin(zz));
            if (started) {
                if (stored && (Clean || fin(power))) {
                    const int64_t ms = (us - prevUs) / 1000;
                    if (ms != lenMs) {
                        lenMs = ms;
                        len = (ms >= 1 && ms < 2000) ? double(ms) / 1000.0 : 0.1;
                    }
                    joulesPerKg += power * len;
                }
                if (xyz && prevXYZ) {
                    const double dx = x - prevX, dy = y - prevY, dz = zz - prevZ;
                    loadSum += std::sqrt(dx * dx + dy * dy + dz * dz);
                }
            }
            started = true;
            prevUs = us;
            prevX = x, prevY = y, prevZ = zz;
            prevXYZ = xyz;
        }
    }

    CoreSessionFigures result(size_t n, std::optional<double> bodyMassKg) {
        accelRuns.close();
        decelRuns.close();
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
};

} // namespace

} // namespace kv::metrics
