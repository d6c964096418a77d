/*
 * Copies the points and sorts the copy by timestamp in microseconds, so the caller's span is left
 * as it was.
 */
#include "app/models/gps_point_order.h"

#include <algorithm>

namespace kv {

std::vector<GPSDataPoint> sortedByTimestamp(std::span<const GPSDataPoint> points) {
    std::vector<GPSDataPoint> out(points.begin(), points.end());
    if (out.size() < 2) return out;
    std::stable_sort(out.begin(), out.end(), [](const GPSDataPoint& a, const GPSDataPoint& b) {
        return a.timestampUs() < b.timestampUs();
    });
    return out;
}

} // namespace kv
