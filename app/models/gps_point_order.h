#pragma once

#include "app/models/gps_data_point.h"

#include <span>
#include <vector>

namespace kv {

// The points in time order; points of the same moment keep their order.
std::vector<GPSDataPoint> sortedByTimestamp(std::span<const GPSDataPoint> points);

} // namespace kv
