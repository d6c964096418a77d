#pragma once

#include "app/models/gps_data_point.h"
#include "platform/base/json_fwd.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

class GpsCacheService;

// One cached chart point of a session-data row.
struct GpsHeatmapPoint {
    double latitude = 0;
    double longitude = 0;
    double velocity = 0;
    double acceleration = 0;
    double deceleration = 0;
    double elapsedSeconds = 0;

    // Latitude, longitude, velocity and elapsed seconds are required numbers.
    static GpsHeatmapPoint fromMap(const Json& row);
    bool operator==(const GpsHeatmapPoint&) const = default;
};

// The GPS cache service the holders below use (the shared one unless overridden).
extern const Provider<GpsCacheService*> gpsCacheServiceProvider;
// The cached points of one session-data row with a position, in time order.
extern const FutureProviderFamily<std::vector<GpsHeatmapPoint>, QString> gpsHeatmapPointsProvider;
// The same points as samples for the track: spaced as recorded from the current local time.
extern const FutureProviderFamily<std::vector<GPSDataPoint>, QString> gpsTrackPointsProvider;

struct GpsCacheRefreshState {
    bool isRefreshing = false;
    double progress = 0;
    std::optional<QString> errorMessage;
    std::optional<int> lastRefreshResult;
    bool operator==(const GpsCacheRefreshState&) const = default;
};

// Rebuilds one row's chart cache from its raw recording, one rebuild at a time.
class GpsCacheRefresh : public Notifier<GpsCacheRefreshState>, public FamilyMember<QString> {
public:
    GpsCacheRefreshState build() override { return {}; }
    // True when the cache was rebuilt; never throws. Whatever the outcome, the row's track and
    // heatmap points are read again.
    QCoro::Task<bool> refresh(QString playerId, std::optional<QString> podId, QString rawDataUrl,
                              std::optional<QString> sessionId);
};
extern const NotifierProviderFamily<GpsCacheRefresh, QString> gpsCacheRefreshProvider;

// The points inside at least one segment (start and end in percent of the points' time span,
// absent as 0 and 100, both bounds inclusive), in order; the points unchanged without segments
// or without a time span.
template <typename Point, typename Segment, typename Elapsed>
std::vector<Point> filterPointsBySegments(const std::vector<Point>& points, const std::vector<Segment>& segments,
                                          Elapsed elapsed) {
    if (segments.empty() || points.empty()) return points;
    const double t0 = elapsed(points.front());
    const double span = elapsed(points.back()) - t0;
    if (span <= 0) return points;
    std::vector<std::pair<double, double>> ranges;
    for (const auto& s : segments)
        ranges.emplace_back(t0 + s.start.value_or(0.0) / 100.0 * span, t0 + s.end.value_or(100.0) / 100.0 * span);
    std::vector<Point> out;
    for (const auto& p : points) {
        const double t = elapsed(p);
        for (const auto& [a, b] : ranges) {
            if (a <= t && t <= b) {
                out.push_back(p);
                break;
            }
        }
    }
    return out;
}

// The chart cache rows of a session-data row for its segment timeline ("gps_data_points_cache"),
// none when the answer holds none; throws when the request failed.
QCoro::Task<std::optional<Json>> loadTimelineCacheRows(ProviderContainer* container, QString sessionDataId);

} // namespace kv
