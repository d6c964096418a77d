#pragma once

#include "app/models/gps_data_point.h"
#include "platform/base/date_time.h"

#include <QByteArray>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

// The records of one binary pod log, sorted by time (what they are is the decoder's business).
class PodLogRecords {
public:
    virtual ~PodLogRecords() = default;
    virtual size_t count() const = 0;
};

// The records of a binary log after the trajectory filter, turned into GPS points.
struct PodLogPoints {
    size_t filteredCount = 0;    // records the trajectory filter kept
    bool usedRawRecords = false; // no GPS fix: the raw records with finite speed and accelerations were used
    size_t usedCount = 0;        // records the points come from
    std::optional<DateTime> firstRecordTime; // of the earliest record, when there is one
    std::vector<GPSDataPoint> points;
};

// A reader of binary pod logs. Both functions are pure and are called on worker threads, never
// on the UI thread.
struct PodLogDecoder {
    std::function<std::shared_ptr<const PodLogRecords>(const QByteArray&)> parseSorted;
    std::function<PodLogPoints(const PodLogRecords&)> filterAndConvert;
    explicit operator bool() const { return parseSorted && filterAndConvert; }
};

// The pod's binary logs: records parsed and sorted by time, then the trajectory filter (the raw
// records with finite speed and accelerations when it keeps none) and the conversion to GPS
// points.
PodLogDecoder podBinaryLogDecoder();

} // namespace kv
