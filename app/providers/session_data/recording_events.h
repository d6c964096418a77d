#pragma once

#include "app/models/gps_data_point.h"

#include <cstdint>
#include <vector>

namespace kv {

// The times of the impacts the session row counts: the detected impacts when the samples carry
// the three axes, else the starts of the braking runs above the impact deceleration.
std::vector<int64_t> impactTimesUs(const std::vector<GPSDataPoint>& points);

} // namespace kv
