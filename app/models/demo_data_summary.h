#pragma once

// What the sample recording holds.

#include "platform/base/date_time.h"

#include <QString>
#include <optional>

namespace kv {

struct DemoDataSummary {
    int pointCount = 0;
    int durationMinutes = 0;
    double totalDistance = 0.0; // m
    std::optional<DateTime> firstTime = std::nullopt;
    std::optional<DateTime> lastTime = std::nullopt;

    QString formattedDistance() const; // "1.53 km", "999 m"
    QString formattedDuration() const; // "45m", "1h 5m"
    bool operator==(const DemoDataSummary&) const = default;
};

} // namespace kv
