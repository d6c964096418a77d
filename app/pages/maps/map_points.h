#pragma once

#include <memory>
#include <vector>

namespace kv {

class GPSDataPoint;

// A recording's samples as the map components take them; one list object is shared between
// builds so that "the same list" can be told cheaply.
using GpsPointList = std::shared_ptr<const std::vector<GPSDataPoint>>;

} // namespace kv
