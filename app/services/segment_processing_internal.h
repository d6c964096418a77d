#pragma once

// What the segment service's files share: finite checks, time order and error texts.

#include "app/models/gps_data_point.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>

namespace kv {

inline bool segmentFinite(double x) { return std::isfinite(x); }

inline double segmentFiniteOr0(double x) { return segmentFinite(x) ? x : 0.0; }

inline bool segmentSortedByTime(std::span<const GPSDataPoint> points) {
    return std::is_sorted(points.begin(), points.end(), [](const GPSDataPoint& a, const GPSDataPoint& b) {
        return a.timestampUs() < b.timestampUs();
    });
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
