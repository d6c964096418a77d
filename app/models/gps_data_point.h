#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

struct GPSDataPointPatch {
    std::optional<double> velocity = std::nullopt;
    std::optional<double> acceleration = std::nullopt;
    std::optional<double> deceleration = std::nullopt;
    std::optional<double> distance = std::nullopt;
    std::optional<double> metabolicPower = std::nullopt;
};

// One sample of a recording, nominally 10 Hz. Lists of these are read in bulk, so the
// record is a flat 128-byte value: optional fields live behind a presence mask and come out
// of their accessors as std::optional. The fields read by the metric loops share the first
// cache line.
class GPSDataPoint {
public:
    struct Fields {
        DateTime timestamp;
        std::optional<double> latitude = std::nullopt;
        std::optional<double> longitude = std::nullopt;
        double velocity = 0;
        double acceleration = 0;
        double deceleration = 0;
        double distance = 0;
        std::optional<int> heartRate = std::nullopt;
        std::optional<double> metabolicPower = std::nullopt;
        std::optional<double> gpsQuality = std::nullopt;
        std::optional<double> accelX = std::nullopt;
        std::optional<double> accelY = std::nullopt;
        std::optional<double> accelZ = std::nullopt;
        std::optional<double> gyroX = std::nullopt;
        std::optional<double> gyroY = std::nullopt;
        std::optional<double> gyroZ = std::nullopt;
    };

    GPSDataPoint() = default;
    explicit GPSDataPoint(const Fields& f);

    // Reads the map that toMap writes. The snake_case keys of the raw recording and of the
    // chart cache ("heart_rate", "metabolic_power", "gps_quality", "distance_delta",
    // "gyro_x" …) are read where the camelCase key is missing. "timestamp" is required
    // (ISO-8601 text); a missing or null number reads as 0 for the four plain values and as
    // absent for the optional ones; a value of the wrong kind throws RowFormatException.
    static GPSDataPoint fromMap(const Json& map);
    // JSON text of one map; throws FormatException on malformed text.
    static GPSDataPoint fromJson(const QString& text);

    // The sixteen keys in declaration order; absent values as null, "timestamp" as the
    // ISO-8601 text of the held time.
    Json toMap() const;
    QString toJson() const;

    GPSDataPoint copyWith(const GPSDataPointPatch& p) const;

    DateTime timestamp() const { return DateTime::fromMicrosecondsSinceEpoch(timestampUs_, (mask_ & kUtc) != 0); }
    // The time in microseconds since the epoch, for loops that only compare times.
    int64_t timestampUs() const { return timestampUs_; }
    std::optional<double> latitude() const { return opt(kLatitude, latitude_); }
    std::optional<double> longitude() const { return opt(kLongitude, longitude_); }
    double velocity() const { return velocity_; }
    double acceleration() const { return acceleration_; }
    double deceleration() const { return deceleration_; }
    double distance() const { return distance_; }
    std::optional<int> heartRate() const {
        return (mask_ & kHeartRate) ? std::optional<int>(heartRate_) : std::nullopt;
    }
    std::optional<double> metabolicPower() const { return opt(kMetabolicPower, metabolicPower_); }
    std::optional<double> gpsQuality() const { return opt(kGpsQuality, gpsQuality_); }
    std::optional<double> accelX() const { return opt(kAccelX, accelX_); }
    std::optional<double> accelY() const { return opt(kAccelY, accelY_); }
    std::optional<double> accelZ() const { return opt(kAccelZ, accelZ_); }
    std::optional<double> gyroX() const { return opt(kGyroX, gyroX_); }
    std::optional<double> gyroY() const { return opt(kGyroY, gyroY_); }
    std::optional<double> gyroZ() const { return opt(kGyroZ, gyroZ_); }

    // Unchecked reads for hot loops: the value, or 0 when absent.
    bool hasMetabolicPower() const { return mask_ & kMetabolicPower; }
    double metabolicPowerOr0() const { return metabolicPower_; }
    bool hasGpsQuality() const { return mask_ & kGpsQuality; }
    bool hasPosition() const { return (mask_ & (kLatitude | kLongitude)) == (kLatitude | kLongitude); }
    double latitudeOr0() const { return latitude_; }
    double longitudeOr0() const { return longitude_; }
    double gpsQualityOr0() const { return gpsQuality_; }
    bool hasAccelXYZ() const { return (mask_ & (kAccelX | kAccelY | kAccelZ)) == (kAccelX | kAccelY | kAccelZ); }
    bool hasAccelX() const { return mask_ & kAccelX; }
    bool hasAccelZ() const { return mask_ & kAccelZ; }
    bool hasGyroZ() const { return mask_ & kGyroZ; }
    double accelXOr0() const { return accelX_; }
    double accelYOr0() const { return accelY_; }
    double accelZOr0() const { return accelZ_; }
    double gyroZOr0() const { return gyroZ_; }

    // Which optional values are present, one bit each, for loops that test several at once.
    enum : uint16_t {
        kLatitude = 1 << 0,
        kLongitude = 1 << 1,
        kHeartRate = 1 << 2,
        kMetabolicPower = 1 << 3,
        kGpsQuality = 1 << 4,
        kAccelX = 1 << 5,
        kAccelY = 1 << 6,
        kAccelZ = 1 << 7,
        kGyroX = 1 << 8,
        kGyroY = 1 << 9,
        kGyroZ = 1 << 10,
        kUtc = 1 << 15, // the time is UTC (not a value)
    };
    uint16_t presence() const { return mask_; }

    bool operator==(const GPSDataPoint& o) const;
    std::size_t hash() const;
    QString toString() const;

private:
    std::optional<double> opt(uint16_t bit, double v) const {
        return (mask_ & bit) ? std::optional<double>(v) : std::nullopt;
    }
    void set(uint16_t bit, double& slot, const std::optional<double>& v) {
        if (v) {
            slot = *v;
            mask_ |= bit;
        }
    }

    // First cache line: what the metric loops read.
    int64_t timestampUs_ = 0;
    double velocity_ = 0;
    double acceleration_ = 0;
    double deceleration_ = 0;
    double distance_ = 0;
    double metabolicPower_ = 0;
    int32_t heartRate_ = 0;
    uint16_t mask_ = kUtc;
    // Second cache line.
    double latitude_ = 0;
    double longitude_ = 0;
    double gpsQuality_ = 0;
    double accelX_ = 0;
    double accelY_ = 0;
    double accelZ_ = 0;
    double gyroX_ = 0;
    double gyroY_ = 0;
    double gyroZ_ = 0;
};

static_assert(sizeof(GPSDataPoint) == 128, "GPSDataPoint is meant to stay two cache lines");

// A recording handed between pages without copying its points.
using SharedGpsPoints = std::shared_ptr<const std::vector<GPSDataPoint>>;

} // namespace kv

template <>
struct std::hash<kv::GPSDataPoint> {
    std::size_t operator()(const kv::GPSDataPoint& p) const noexcept { return p.hash(); }
};
