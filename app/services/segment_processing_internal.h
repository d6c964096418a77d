#pragma once

// What the segment service's files share: finite checks, time order and error texts.

#include "app/models/gps_data_point.h"
#include "platform/base/json.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <span>

namespace kv {

inline bool segmentFinite(double x) { return std::isfinite(x); }

inline double segmentFiniteOr0(double x) { return segmentFinite(x) ? x : 0.0; }

inline bool segmentSortedByTime(std::span<const GPSDataPoint> points) {
    return std::is_sorted(points.begin(), points.end(), [](const GPSDataPoint& a, const GPSDataPoint& b) {
        return a.timestampUs() < b.timestampUs();
    });
}

// A recomputed row as it is written over the stored one: never moved to another session, player
// or pod, never losing its raw key, and without the momentum when no weight is known (the row
// has 0 there), so the stored momentum stays.
inline void segmentInPlaceRowMap(Json& map, std::optional<double> bodyMassKg) {
    for (const char* key : {"session_id", "player_id", "pod_id", "raw_data_url"}) map.erase(key);
    if (!bodyMassKg || !(*bodyMassKg > 0)) map.erase("momentum_peak");
}

inline QString segmentStackText(const std::exception_ptr&) {
    // No stack traces are kept for C++ exceptions; the log says so in its place.
    return QStringLiteral("(no stack trace)");
}

inline QString segmentErrorText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace kv
