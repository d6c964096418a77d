#pragma once

#include "app/models/gps_data_point.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv {

// The values the core metric loops read, one column each, built once per session and kept
// beside its points: a loop reads a few 8-byte columns instead of whole 128-byte samples.
// Absent optional values read as 0 with their bit clear in `flags`.
struct SessionColumns {
    enum Flag : uint8_t {
        kHasMetabolicPower = 1 << 0,
        kHasAccelXYZ = 1 << 1,
    };

    std::vector<int64_t> timeUs;
    std::vector<double> velocity;
    std::vector<double> acceleration;
    std::vector<double> deceleration;
    std::vector<double> distance;
    std::vector<double> metabolicPower;
    std::vector<double> accelX;
    std::vector<double> accelY;
    std::vector<double> accelZ;
    std::vector<uint8_t> flags;
    // Every value finite and every optional value present: loops then test nothing per value.
    bool clean = true;

    size_t size() const { return timeUs.size(); }
    // Empties every column, keeping its memory.
    void clear();
    void reserve(size_t n);
    // Appends one sample; `probe` gathers x · 0 of each value (0 exactly while all are finite).
    void push(int64_t us, double v, double a, double d, double dist, double power, double x, double y, double z,
              uint8_t f, double& probe) {
        timeUs.push_back(us);
        velocity.push_back(v);
        acceleration.push_back(a);
        deceleration.push_back(d);
        distance.push_back(dist);
        metabolicPower.push_back(power);
        accelX.push_back(x);
        accelY.push_back(y);
        accelZ.push_back(z);
        flags.push_back(f);
        probe += (v + a) * 0 + (d + dist) * 0 + (power + x) * 0 + (y + z) * 0;
    }
    bool operator==(const SessionColumns&) const = default;

    static SessionColumns from(std::span<const GPSDataPoint> points);
};

} // namespace kv
