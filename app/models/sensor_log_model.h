/*
 * Declares a pod sample as a plain value type, together with the patch type that its copyWith
 * takes. Samples come from a map through fromMap and go back through toMap.
 */
#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

// An empty field means "keep the current value". The defaults let a caller name just the fields to
// change.
struct SensorLogPatch {
    std::optional<int64_t> packetId = std::nullopt;
    std::optional<DateTime> timestamp = std::nullopt;
    std::optional<double> latitude = std::nullopt;
    std::optional<double> longitude = std::nullopt;
    std::optional<double> speed = std::nullopt;
    std::optional<double> accelX = std::nullopt;
    std::optional<double> accelY = std::nullopt;
    std::optional<double> accelZ = std::nullopt;
    std::optional<double> gyroX = std::nullopt;
    std::optional<double> gyroY = std::nullopt;
    std::optional<double> gyroZ = std::nullopt;
    std::optional<double> filteredAccelX = std::nullopt;
    std::optional<double> filteredAccelY = std::nullopt;
    std::optional<double> filteredAccelZ = std::nullopt;
};

// One decoded pod sample. Timestamps are local wall-clock times; speed in km/h.
struct SensorLog {
    int64_t packetId = 0;
    DateTime timestamp;
    double latitude = 0.0;
    double longitude = 0.0;
    double speed = 0.0;
    double accelX = 0.0;
    double accelY = 0.0;
    double accelZ = 0.0;
    double gyroX = 0.0;
    double gyroY = 0.0;
    double gyroZ = 0.0;
    // fromMap fills these from the raw axes when the map lacks them, so equal values do not prove
    // that a filter ran.
    double filteredAccelX = 0.0;
    double filteredAccelY = 0.0;
    double filteredAccelZ = 0.0;

    static SensorLog fromMap(const Json& map);
    Json toMap() const;
    SensorLog copyWith(const SensorLogPatch& patch) const;
    // Compares doubles exactly, so a sample holding a NaN is not equal to itself.
    bool operator==(const SensorLog& other) const = default;
    QString toString() const;
};

} // namespace kv
