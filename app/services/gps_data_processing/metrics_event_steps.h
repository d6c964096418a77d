#pragma once

// Internal to the metrics calculator: acceleration events, player load, jumps and turns.
// Shared by its single functions and the whole-row sweep; no other code includes it.

#include "app/services/gps_data_processing/metrics_internal.h"

#include <algorithm>
#include <vector>

namespace kv::metrics {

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
    template <bool Finite = false>
    void at(double before, double a) {
        if (Finite || (fin(before) && fin(a))) sum += std::abs(a - before);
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

// The run of one kind at one threshold that a run step keeps, and the events it makes: runs of
// at least 0.3 s.
struct RunEvents : Step {
    double threshold;
    bool acceleration;
    std::vector<AccelerationEvent>* events = nullptr; // null: only count
    int countAbove = 0;                              // events whose peak is above the threshold
    bool open = false;
    size_t first = 0, last = 0;

    RunEvents(double t, bool accel, std::vector<AccelerationEvent>* out) : threshold(t), acceleration(accel), events(out) {}

    bool openLongEnough(GPSPoints p) const { return open && intervalMs(p[first], p[last]) >= kMinEventMs; }
    // The open run, long enough, with its peak and greatest speed.
    void record(GPSPoints p, double peak, double maxVelocity) {
        if (peak > threshold) ++countAbove;
        if (events)
            events->push_back(AccelerationEvent{p[first].timestamp(), p[last].timestamp(), peak, maxVelocity, acceleration});
    }
    // Whether a finite sample belongs to a run of this kind.
    template <bool Acceleration>
    [[gnu::always_inline]] bool inRun(double a, double d) const {
        return Acceleration ? a > threshold && d < threshold : d > threshold;
    }
    // Sample i in or out of a run: out closes the open run (self.finish); in starts one at i or
    // lengthens it. False for a sample out; opened tells whether i started the run.
    template <class Self>
    [[gnu::always_inline]] static bool follow(Self& self, GPSPoints p, size_t i, bool in, bool& opened) {
        opened = false;
        if (!in) {
            if (self.open) self.finish(p);
            return false;
        }
        if (!self.open) {
            self.open = true;
            self.first = i;
            opened = true;
        }
        self.last = i;
        return true;
    }
};

// One kind of acceleration run at one threshold, its peak and speed followed sample by sample.
struct RunStep : RunEvents {
    double peak = 0, maxVelocity = 0;

    RunStep(double t, bool accel, std::vector<AccelerationEvent>* out = nullptr) : RunEvents(t, accel, out) {}

    [[gnu::noinline]] void finish(GPSPoints p) {
        if (openLongEnough(p)) record(p, peak, maxVelocity);
        open = false;
    }
    template <bool Finite = false>
    [[gnu::always_inline]] void at(GPSPoints p, size_t i, double a, double d, double v) {
        if (acceleration) at<Finite, true>(p, i, a, d, v);
        else at<Finite, false>(p, i, a, d, v);
    }
    // The same for a step whose kind is known: `Acceleration` is `acceleration`.
    template <bool Finite, bool Acceleration>
    [[gnu::always_inline]] void at(GPSPoints p, size_t i, double a, double d, double v) {
        double value;
        bool belongs;
        if (Acceleration) {
            if (!Finite && (!fin(a) || !fin(d))) return;
            belongs = inRun<true>(a, d);
            value = a;
        } else {
            if (!Finite && !fin(d)) return;
            belongs = inRun<false>(a, d);
            value = d;
        }
        bool opened;
        if (!follow(*this, p, i, belongs, opened)) return;
        if (opened) {
            peak = 0;
            maxVelocity = 0;
        }
        peak = std::max(peak, value);
        if (Finite || fin(v)) maxVelocity = std::max(maxVelocity, v);
    }
    void step(GPSPoints p, size_t i) { at(p, i, p[i].acceleration(), p[i].deceleration(), p[i].velocity()); }
    void done(GPSPoints p) { finish(p); }
};

void sortByStart(std::vector<AccelerationEvent>& events);
// Both passes at one threshold, acceleration events first, not sorted.
std::vector<AccelerationEvent> accelerationEventsUnsorted(GPSPoints points, double threshold);

struct JumpStep : Step {
    bool enabled;
    JumpDetectionResult result;
    int64_t sinceJump = 9;
    int64_t sinceFreeFall = kNoFreeFallYet;
    int lowRun = 0;
    double freeFallSpeed = 0;
    explicit JumpStep(bool on) : enabled(on) {}
    // `usable`: accelZ is present and finite.
    template <bool Finite = false>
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
            if ((Finite || fin(v)) && v > freeFallSpeed) freeFallSpeed = v;
            ++lowRun;
            if (lowRun >= 2) sinceFreeFall = 0;
            return;
        }
        if (g >= kLandingG) landing(g, v, Finite);
        ++sinceFreeFall;
        lowRun = 0;
    }
    [[gnu::noinline]] void landing(double g, double v, bool finite) {
        const double speed = finite || fin(v) ? std::max(freeFallSpeed, v) : freeFallSpeed;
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
    // A closed turn has angle 0 (it is set only while a turn is open), so closing one is a no-op.
    void close() {
        if (open) closeOpen();
    }
    [[gnu::noinline]] void closeOpen() {
        const double degrees = std::abs(angle) * kDegreesPerRadian;
        if (degrees >= kMinTurnDegrees) turns.push_back(degrees);
        angle = 0;
        open = false;
    }
    // Every sample but the first, `ms` after the sample before; `usable`: gyroZ is present
    // and finite.
    template <bool Finite = false>
    void at(bool usable, double gz, int64_t ms, double d) {
        if (!usable) {
            close();
            return;
        }
        if (std::abs(gz) >= kLateralGyroRadS && (Finite || fin(d))) lateral += d;
        if (std::abs(gz) >= kTurnGyroRadS) {
            double len = double(ms) / 1000.0;
            if (ms < 1 || len > kLongestTurnIntervalS) len = 0.1;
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

ChangeOfDirectionResult codResult(const TurnStep& turns, const std::vector<AccelerationEvent>& accelAt2,
                                  const std::vector<AccelerationEvent>& decelAt2,
                                  const std::optional<JumpDetectionResult>& jumps);

} // namespace kv::metrics
