/*
 * Turns decoded records into GPS samples in one pass, then filters them by time. For each record,
 * convert works out the time step from the record before, the speed in m/s, the distance and the
 * signed speed change, and fills a GPSDataPoint. The distance comes from two positions where they
 * are usable, otherwise from speed times step. The samples finally pass through
 * _validateTimestamps, which compares them with the current Clock, so the result depends on the
 * clock in force.
 */
#include "app/services/pod_formats/sensor_log_to_gps_points.h"

#include "app/services/gps_data_processing/metrics_calculator.h"
#include "platform/base/clock.h"

#include <cmath>
#include <unordered_map>

namespace kv {

namespace {
constexpr double kSensorKmhPerMs = 3.6;
constexpr double kSensorMaxSpeedMs = 15.0;
constexpr double kSensorDefaultStep = 0.1;
constexpr double kSensorGravity = 9.81;
constexpr double kSensorEarthRadiusM = 6371000.0;
constexpr double kSensorDegToRad = 0.017453292519943295;
} // namespace

double SensorLogToGpsPoints::_haversineDistance(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kSensorDegToRad, p2 = lat2 * kSensorDegToRad;
    const double dLat = (lat2 - lat1) * kSensorDegToRad, dLon = (lon2 - lon1) * kSensorDegToRad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(p1) * std::cos(p2) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a)) * kSensorEarthRadiusM;
}

bool SensorLogToGpsPoints::_isValidCoordinate(double latitude, double longitude) {
    if (std::isnan(latitude) || std::isnan(longitude)) return false;
    if (latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180) return false;
    // Exactly (0, 0) counts as no position; a point with just one zero coordinate is accepted.
    return !(latitude == 0 && longitude == 0);
}

double SensorLogToGpsPoints::_calculateDistance(const SensorLog& current, const SensorLog* previous, double velocity,
                                                double timeStep) {
    const double fromSpeed = velocity * timeStep;
    if (!previous) return fromSpeed;
    if (!_isValidCoordinate(current.latitude, current.longitude) || !_isValidCoordinate(previous->latitude, previous->longitude))
        return fromSpeed;
    const double d = _haversineDistance(previous->latitude, previous->longitude, current.latitude, current.longitude);
    // A move faster than 15 m/s is taken for a position jump and replaced by the speed estimate:
    // for a step of 0.1 s the limit is 1.5 m, so a 40 m jump at 10 m/s yields 1.0 m.
    return d > kSensorMaxSpeedMs * timeStep ? fromSpeed : d;
}

std::vector<GPSDataPoint> SensorLogToGpsPoints::convert(const std::vector<SensorLog>& records, const std::vector<SensorLog>& raw) {
    if (records.empty()) return {};
    // Keys are exact microseconds, and the values point into raw, so nothing is copied.
    std::unordered_map<int64_t, const SensorLog*> byTime;
    byTime.reserve(raw.size());
    for (const auto& r : raw) byTime[r.timestamp.microsecondsSinceEpoch()] = &r; // a later record replaces
    auto rawAt = [&](const SensorLog& r) -> const SensorLog* {
        const auto it = byTime.find(r.timestamp.microsecondsSinceEpoch());
        return it == byTime.end() ? nullptr : it->second;
    };

    std::vector<GPSDataPoint> points;
    points.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const SensorLog& cur = records[i];
        const SensorLog* prev = i > 0 ? &records[i - 1] : nullptr;
        // The default serves the first record and differences below 1 ms or above 2000 ms; it also
        // keeps the division by step below from meeting zero.
        double step = kSensorDefaultStep;
        if (prev) {
            const int64_t ms = cur.timestamp.difference(prev->timestamp).inMilliseconds();
            if (ms >= 1 && ms <= 2000) step = double(ms) / 1000.0;
        }
        double velocity = cur.speed / kSensorKmhPerMs;
        // Above 15 m/s (54 km/h) the speed drops to 0 and is not clamped: 60 km/h gives 16.67 m/s
        // and becomes 0.
        if (velocity > kSensorMaxSpeedMs) velocity = 0;

        const SensorLog* posCur = &cur;
        const SensorLog* posPrev = prev;
        // Positions are swapped as a pair: if just one of the two times has a raw record, both
        // cleaned positions stay, so a distance does not mix the sources.
        if (!raw.empty() && prev) {
            const SensorLog* rc = rawAt(cur);
            const SensorLog* rp = rawAt(*prev);
            if (rc && rp) {
                posCur = rc;
                posPrev = rp;
            }
        }
        const double distance = _calculateDistance(*posCur, posPrev, velocity, step);
        // The previous speed enters converted but without the cut-off.
        const double signedAccel = prev ? (velocity - prev->speed / kSensorKmhPerMs) / step : 0.0;

        GPSDataPoint::Fields f;
        f.timestamp = cur.timestamp;
        f.latitude = cur.latitude;
        f.longitude = cur.longitude;
        f.velocity = velocity;
        // One signed value feeds two non-negative fields: -5 becomes acceleration 0 and
        // deceleration 5.
        f.acceleration = signedAccel >= 0 ? signedAccel : 0.0;
        f.deceleration = signedAccel < 0 ? -signedAccel : 0.0;
        f.distance = distance;
        // At 0.1 m/s or less the power is left unset, which differs from a power of 0.
        if (velocity > 0.1) f.metabolicPower = MetricsCalculator::calculateMetabolicPower(velocity, signedAccel);
        f.accelX = cur.filteredAccelX / kSensorGravity;
        f.accelY = cur.filteredAccelY / kSensorGravity;
        f.accelZ = cur.filteredAccelZ / kSensorGravity;
        f.gyroX = cur.gyroX;
        f.gyroY = cur.gyroY;
        f.gyroZ = cur.gyroZ;
        points.emplace_back(f);
    }
    return _validateTimestamps(points);
}

std::vector<GPSDataPoint> SensorLogToGpsPoints::_validateTimestamps(const std::vector<GPSDataPoint>& points) {
    const int64_t nowUs = Clock::instance().now().microsecondsSinceEpoch();
    constexpr int64_t kDayUs = int64_t(86400) * 1000000;
    std::vector<GPSDataPoint> kept;
    kept.reserve(points.size());
    for (const auto& p : points) {
        const int64_t diff = p.timestampUs() - nowUs;
        // Whole days, rounded down, in the past or the future: 365 days and 23 hours is kept, 366
        // days is dropped.
        const int64_t days = (diff < 0 ? -diff : diff) / kDayUs;
        if (days >= 366) continue;
        // The comparison is with the last kept sample, so times of 0, 200, 100 and 300 ms leave 0,
        // 200 and 300; equal times stay.
        if (!kept.empty() && p.timestampUs() < kept.back().timestampUs()) continue;
        kept.push_back(p);
    }
    return kept;
}

} // namespace kv
