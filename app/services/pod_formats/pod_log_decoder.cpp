/*
 * Supplies the two decoding steps for binary pod logs as a pair of stateless functions. The first
 * parses the bytes and sorts the records by time; the second takes that result, runs the
 * trajectory filter and converts what it keeps to GPS points. If the filter keeps nothing, the
 * sorted raw records stand in, less those with unusable numbers.
 */
#include "app/services/pod_formats/pod_log_decoder.h"

#include "app/services/pod_formats/logs_binary_parser.h"
#include "app/services/pod_formats/sensor_log_to_gps_points.h"
#include "app/services/pod_formats/trajectory_filter.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

class PodLogDecoderRecords final : public PodLogRecords {
public:
    explicit PodLogDecoderRecords(std::vector<SensorLog> l) : logs(std::move(l)) {}
    size_t count() const override { return logs.size(); }
    std::vector<SensorLog> logs;
};

// Position isn't checked here, nor are the raw motion axes.
bool podLogDecoderUsable(const SensorLog& l) {
    return std::isfinite(l.speed) && std::isfinite(l.filteredAccelX) && std::isfinite(l.filteredAccelY) &&
           std::isfinite(l.filteredAccelZ);
}

} // namespace

PodLogDecoder podBinaryLogDecoder() {
    PodLogDecoder d;
    d.parseSorted = [](const QByteArray& bytes) -> std::shared_ptr<const PodLogRecords> {
        std::vector<SensorLog> logs = BinaryParser::parseBytes(bytes);
        // The stable sort keeps file order among records with equal timestamps.
        std::stable_sort(logs.begin(), logs.end(),
                         [](const SensorLog& a, const SensorLog& b) { return a.timestamp < b.timestamp; });
        return std::make_shared<const PodLogDecoderRecords>(std::move(logs));
    };
    d.filterAndConvert = [](const PodLogRecords& records) {
        // Only this decoder makes the records it is given back.
        const std::vector<SensorLog>& sorted = static_cast<const PodLogDecoderRecords&>(records).logs;
        PodLogPoints out;
        // Relies on the sort done in the first step: the front record is the earliest, even if the
        // filter later drops it.
        if (!sorted.empty()) out.firstRecordTime = sorted.front().timestamp;
        const TrajectoryResult filtered = TrajectoryFilter::process(sorted);
        out.filteredCount = filtered.logs.size();
        if (!filtered.logs.empty()) {
            out.usedCount = filtered.logs.size();
            out.points = SensorLogToGpsPoints::convert(filtered.logs, sorted);
            return out;
        }
        // Set even when no raw record is usable; usedCount is then 0 and points stays empty.
        out.usedRawRecords = true;
        std::vector<SensorLog> usable;
        std::copy_if(sorted.begin(), sorted.end(), std::back_inserter(usable), podLogDecoderUsable);
        out.usedCount = usable.size();
        if (!usable.empty()) out.points = SensorLogToGpsPoints::convert(usable, sorted);
        return out;
    };
    return d;
}

} // namespace kv
