#pragma once

#include "app/models/gps_data_point.h"
#include "app/models/sensor_log_model.h"

#include <optional>
#include <vector>

namespace kv {

// Decoded pod records to GPS samples: units converted, time step, speed change and distance
// derived, implausible timestamps dropped. Static, no state.
class SensorLogToGpsPoints {
public:
    // `raw` (all decoded records, possibly empty) supplies the positions of the distances.
    static std::vector<GPSDataPoint> convert(const std::vector<SensorLog>& records, const std::vector<SensorLog>& raw);

    static double _calculateDistance(const SensorLog& current, const SensorLog* previous, double velocity, double timeStep);
    static double _haversineDistance(double lat1, double lon1, double lat2, double lon2);
    static bool _isValidCoordinate(double latitude, double longitude);
    static std::vector<GPSDataPoint> _validateTimestamps(const std::vector<GPSDataPoint>& points);
};

} // namespace kv
