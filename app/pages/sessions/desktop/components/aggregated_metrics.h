#pragma once

#include <cstdint>

namespace kv {

// The key metrics of a session's full-session rows; each counts only present values above zero.
struct AggregatedMetrics {
    double avgDistance = 0; // metres
    double avgSpeed = 0;    // km/h
    double maxSpeed = 0;    // km/h
    double totalLoad = 0;
    double avgLoad = 0;
    int64_t totalHie = 0;
    double avgHie = 0; // per player with events

    bool operator==(const AggregatedMetrics&) const = default;
};

} // namespace kv
