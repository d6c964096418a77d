#pragma once

#include "app/models/gps_data_point.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_data_model.h"
#include "app/services/gps_data_processing/session_columns.h"
#include "platform/base/date_time.h"
#include "platform/base/duration.h"
#include "platform/base/json_fwd.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The working state of one raw file read: start date, previous sample, speed history.
class KVRawParserState {
public:
    explicit KVRawParserState(DateTime startTime);

    // Samples lie within this many microseconds of the epoch (about 146,000 years), so that the
    // time between any two of them is a signed 64-bit value too.
    static constexpr int64_t kMaxTimeUs = int64_t(1) << 62;

    // One sample line ("$HH:MM:SS.mmm,ax,ay,az,lat,lon,vel[,gx,gy,gz]*"). A line with fewer
    // than seven fields or with a field that does not read gives nothing and leaves the state
    // unchanged; `error` (when given) then says which field failed, and is empty for a line of
    // fewer than seven fields (a blank line among them), which has nothing to report. A time
    // that would fall outside kMaxTimeUs (a start date near the limit, or a recording carried
    // over that many midnights) is such a field: "Timestamp out of range: " and the field.
    std::optional<GPSDataPoint> parseLine(std::string_view line, std::string* error = nullptr);
    // The time field on the start date, as UTC microseconds; throws FormatException, also for a
    // time outside kMaxTimeUs.
    int64_t _parseTimestamp(std::string_view field) const;
    // The line that starts at `p`, read in place when it is a sample in the plain form the pod
    // writes (no blanks, plain digits, seven or ten fields): the sample is appended to `out` and
    // the line's end (its CR, LF or `end`) returned. nullptr for any other line: nothing is read,
    // the state is unchanged, and parseLine decides (a plain line reads the same through both).
    const char* appendPlainLine(const char* p, const char* end, std::vector<GPSDataPoint>& out);
    // The same with the sample's values left in `f` (set only when a line end is returned).
    const char* readPlainLine(const char* p, const char* end, GPSDataPoint::Fields& f);

private:
    // Takes a read sample at `timeOfDayUs` after the start date's midnight: day carry, speed
    // smoothing and the derived fields of `f`. False, with the state unchanged, when its time
    // falls outside kMaxTimeUs.
    bool accept(int64_t timeOfDayUs, double raw, GPSDataPoint::Fields& f);

    int64_t startDay_ = 0;        // the start date, in days since the epoch
    int64_t dayCarryUs_ = 0;      // whole days added after a recording crossed midnight
    bool hasPrevious_ = false;
    int64_t previousUs_ = 0;
    double previousVelocity_ = 0;
    double history_[5] = {};
    int historyCount_ = 0;
    int historyNext_ = 0;
};

// Reads the pod's raw text log into samples and reduces it to a session-data row.
class KVRawDataParser {
public:
    // Samples in file order with the speeds repaired. Throws FormatException ("File not
    // found: …") when there is no readable file.
    static QCoro::Task<std::vector<GPSDataPoint>> parseFile(QString path, std::optional<DateTime> startTime = std::nullopt);
    // The same on the calling thread (a worker's), without a coroutine.
    static std::vector<GPSDataPoint> parseFileNow(const QString& path, std::optional<DateTime> startTime = std::nullopt);
    static QCoro::Task<SessionDataModel> processFile(QString path, QString sessionId, QString playerId);
    // processFile for several files at once, each on a worker thread; the rows in the order of
    // the paths, the i-th for the i-th player id (none past the list's end). When a file fails,
    // the first failure in path order is thrown once every file has been read.
    static QCoro::Task<std::vector<SessionDataModel>> processFiles(QStringList paths, QString sessionId,
                                                                   QStringList playerIds);

    // The same over text already in memory (one pass, no per-line allocation).
    struct TextResult {
        std::vector<GPSDataPoint> points;
        // Lines of seven or more fields that gave no sample (header lines aside): each is logged
        // as "Error parsing line: " with its text (no "$" or "*"), " - " and the failure.
        int invalidLines = 0;
        bool speedsNeedRepair = false; // false: _postProcessVelocity would leave the points as they are
    };
    static TextResult parseText(std::string_view text, DateTime startTime);
    // The same into the memory of `buffer` (its samples are dropped first).
    static TextResult parseTextInto(std::string_view text, DateTime startTime, std::vector<GPSDataPoint> buffer);
    // The same read straight into columns, the speeds repaired in the same pass (a km/h file
    // takes a second pass over the columns): each column equals SessionColumns::from of
    // repairedPoints(parseText(text, startTime)). `out`'s memory is kept; returns the invalid
    // lines' count.
    static int parseTextColumns(std::string_view text, DateTime startTime, SessionColumns& out);
    // The points of a text read, speeds repaired (parseFile's result from the text).
    static std::vector<GPSDataPoint> repairedPoints(TextResult result);
    // The row of processFile from samples, under the given thresholds (the defaults when none).
    static SessionDataModel sessionRowFromPoints(std::span<const GPSDataPoint> points, const QString& sessionId,
                                                 const QString& playerId,
                                                 const std::optional<MetricThresholds>& thresholds = std::nullopt);

    static Json getSummaryStats(std::span<const GPSDataPoint> points);
    static Duration getSessionDuration(std::span<const GPSDataPoint> points);
    static bool _isHeaderLine(std::string_view line);
    // Spike rejection, and km/h turned into m/s. The unit is decided on the speeds spike
    // rejection keeps: km/h when ten of them in a row (a second) are above 15, so one bad line
    // cannot rescale a file.
    static std::vector<GPSDataPoint> _postProcessVelocity(std::vector<GPSDataPoint> points);
};

} // namespace kv
