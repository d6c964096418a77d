#pragma once

#include "app/pages/maps/map_points.h"
#include "app/models/gps_data_point.h"
#include "app/models/metric_thresholds.h"
#include "app/providers/session_data/recording_events.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv {

class SegmentModel;

// Box of the positions with the outer samples of each axis trimmed away.
struct MapBounds {
    double minLat = 0, maxLat = 0, minLon = 0, maxLon = 0;
    double centerLat() const { return (minLat + maxLat) / 2; }
    double centerLon() const { return (minLon + maxLon) / 2; }
    bool operator==(const MapBounds&) const = default;
};

// One category of the track map: its map layer, page colour, legend label and swatch colour.
struct TrackCategory {
    QString name;     // "sprint"
    QString layerId;  // "track-line-sprint"
    QString pageColor; // "#FF4081"
    QString label;    // "Sprint"
};

namespace GpsTrackData {

// The six categories in legend order (speed categories, then the two event kinds).
const std::vector<TrackCategory>& categories();

// The lower limits (m/s, exclusive) of the sprint, hsr and active categories.
struct TrackSpeedLimits {
    double sprintMs = 4.0;
    double hsrMs = 2.0;
    double activeMs = 1.0;
    // The limits of the thresholds the figures are computed with (sprint, HSR and activity
    // speeds); none known: the fixed limits above.
    static TrackSpeedLimits of(const std::optional<MetricThresholds>& thresholds);
    bool operator==(const TrackSpeedLimits&) const = default;
};

// "sprint" above the sprint limit, "hsr" above the HSR limit, "active" above the active limit,
// else "walking".
QString speedCategoryOf(double velocityMs, const TrackSpeedLimits& limits = {});
// "deceleration" above 2.75 m/s², else none (impacts are the session row's, see impactTimesUs).
std::optional<QString> eventKindOf(double decelerationMs2);

// The points that have both coordinates, in order.
std::vector<const GPSDataPoint*> validPoints(const std::vector<GPSDataPoint>& points);

// Trimmed bounds over (lat, lon) pairs: each axis sorted on its own, ceil(n × 0.02) values
// dropped at each end when there are more than 50; none without positions.
std::optional<MapBounds> calculateBounds(const std::vector<const GPSDataPoint*>& positions);

// The track as GeoJSON text: one line feature per run of segments of one speed category (a
// segment, between two consecutive valid points, takes the second's category), the category in
// its properties ("speedCategory"). Consecutive runs share their end point.
std::string buildTrackGeoJson(const std::vector<const GPSDataPoint*>& valid, const TrackSpeedLimits& limits = {});
// Circles of the hard-braking samples and of the row's impacts (at the valid sample nearest in
// time to each; `valid` are points' valid samples).
Json buildEventGeoJson(const std::vector<GPSDataPoint>& points, const std::vector<const GPSDataPoint*>& valid);

// The valid point nearest in time to points[currentIndex] (the last point when the index runs
// past the end); none when no valid point lies within 999 days.
const GPSDataPoint* currentSample(const std::vector<GPSDataPoint>& points,
                                  const std::vector<const GPSDataPoint*>& valid, int currentIndex);

// Whether two point lists count as the same track: the same object, or the same length and
// either both empty or equal first and last timestamps.
bool sameTrackPoints(const GpsPointList& a, const GpsPointList& b);

} // namespace GpsTrackData

namespace HeatmapData {

// Samples with both coordinates moving at least 0.5 m/s.
bool isActive(const GPSDataPoint& p);
std::vector<const GPSDataPoint*> activePoints(const std::vector<GPSDataPoint>& points);
int activePointCount(const std::vector<GPSDataPoint>& points);
// clamp(1 − v / 6, 0.1, 1.0): slow samples weigh more.
double weightOf(double velocityMs);
Json buildHeatmapGeoJson(const std::vector<const GPSDataPoint*>& active);
// The heat layer's point radius (pixels) at the zoom stops 14, 16, 18 and 20.
const std::vector<std::pair<double, double>>& radiusStops();
// The heat layer's density that takes full colour, with intensity 1, for points drawn with the
// radius at the zoom: the 95th percentile of the densities of the occupied places (each the
// weighted sum of the points' kernels there: the map library's Gaussian, 0.3989 at the point,
// fading to nothing at the radius, worked out on a grid of a third of the radius). The few spots
// a player stood still on saturate; the rest of the pitch keeps its spread.
double peakDensity(const std::vector<const GPSDataPoint*>& active, double zoom, double radiusPx);
// [zoom, intensity, …] at the radius stops: the intensity that brings that density to full
// colour (1 / peakDensity, at most 1), so the colours spread over the data whatever its amount.
Json intensityStops(const std::vector<const GPSDataPoint*>& active);
// The samples inside a segment's window, read as shares of the recording's time span.
std::vector<GPSDataPoint> filterPointsBySegment(const std::vector<GPSDataPoint>& points, const SegmentModel& segment);

} // namespace HeatmapData

} // namespace kv
