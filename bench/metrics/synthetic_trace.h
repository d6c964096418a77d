#pragma once

#include "app/models/gps_data_point.h"

#include <cstddef>
#include <vector>

namespace kv::bench {

// A deterministic football session at 10 Hz: standing, walking, jogging, running and sprint
// bouts with smooth speed changes, positions on a 105 × 68 m pitch, tri-axial accelerometer
// with step noise, contacts and jumps, yaw rate from the heading, metabolic power from speed
// and signed acceleration, and a few GPS glitches (speed spikes, a NaN sample, holes in the
// data, a repeated time).
std::vector<GPSDataPoint> footballTrace(size_t points, unsigned seed = 2024);

// A player standing still for the whole recording, with position noise.
std::vector<GPSDataPoint> stationaryTrace(size_t points, unsigned seed = 7);

// The football trace with every timestamp equal (an import without times).
std::vector<GPSDataPoint> constantTimeTrace(size_t points, unsigned seed = 99);

} // namespace kv::bench
