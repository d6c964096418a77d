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

    static SessionColumns from(std::span<const GPSDataPoint> points);
};

} // namespace kv
