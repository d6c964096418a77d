/*
 * Turns a recording's GPS samples into the GeoJSON and the figures that the track map and the heat
 * map draw. On the track side, the positioned samples are picked out first, and the bounds, line
 * runs, event circles and current sample are worked out from that list. On the heat side, the
 * moving samples are picked out, and their weights feed both the drawn features and the density
 * estimate that sets the layer's intensity. Both lists hold pointers into the caller's vector, so
 * that vector must outlive them and stay unchanged. The only state kept between calls is two
 * constant tables.
 */
#include "app/pages/maps/map_track_data.h"

#include "app/models/session_segment_model.h"
#include "platform/base/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>
#include <cmath>
#include <cstdint>

namespace kv {

namespace {

// GeoJSON puts longitude before latitude, the reverse of the order used in MapBounds.
Json trackDataPosition(const GPSDataPoint& p) {
    return Json::array({p.longitudeOr0(), p.latitudeOr0()});
}

Json trackDataCollection(Json features) {
    Json fc = Json::object();
    fc["type"] = "FeatureCollection";
    fc["features"] = std::move(features);
    return fc;
}

Json trackDataFeature(Json geometry, Json properties) {
    Json f = Json::object();
    f["type"] = "Feature";
    f["geometry"] = std::move(geometry);
    f["properties"] = std::move(properties);
    return f;
}

// The speed categories by rank: sprint, hsr, active, walking.
constexpr std::array<const char*, 4> kTrackDataSpeedNames = {"sprint", "hsr", "active", "walking"};

// The limits are tried from the fastest down, so they must fall from sprint to active. A speed
// equal to a limit belongs to the category below: with the defaults, exactly 4.0 is rank 1, hsr.
// NaN fails every test and ends as walking. The rank indexes kTrackDataSpeedNames, so both orders
// must change together.
std::size_t trackDataSpeedRank(double v, const GpsTrackData::TrackSpeedLimits& limits) {
    if (v > limits.sprintMs) return 0;
    if (v > limits.hsrMs) return 1;
    if (v > limits.activeMs) return 2;
    return 3;
}

// The shortest text that reads back as the same double (what the JSON writer keeps); null when
// not finite, as the JSON writer writes it.
void trackDataAppendNumber(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // The shortest form of a double takes at most 24 characters, so the call cannot run out of
    // room. No terminating zero is written, hence the append by range.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, written.ptr);
}

void trackDataAppendPosition(std::string& out, const GPSDataPoint& p) {
    out += '[';
    trackDataAppendNumber(out, p.longitudeOr0());
    out += ',';
    trackDataAppendNumber(out, p.latitudeOr0());
    out += ']';
}

Json trackDataPointGeometry(const GPSDataPoint& p) {
    Json g = Json::object();
    g["type"] = "Point";
    g["coordinates"] = trackDataPosition(p);
    return g;
}

} // namespace

namespace GpsTrackData {

// The first four names must match kTrackDataSpeedNames and the last two the "eventType" values,
// since the features carry those strings as their properties.
const std::vector<TrackCategory>& categories() {
    static const std::vector<TrackCategory> list = {
        {QStringLiteral("sprint"), QStringLiteral("track-line-sprint"), QStringLiteral("#FF4081"), QStringLiteral("Sprint")},
        {QStringLiteral("hsr"), QStringLiteral("track-line-hsr"), QStringLiteral("#00BCD4"), QStringLiteral("HSR")},
        {QStringLiteral("active"), QStringLiteral("track-line-active"), QStringLiteral("#2196F3"), QStringLiteral("Active")},
        {QStringLiteral("walking"), QStringLiteral("track-line-walking"), QStringLiteral("#9E9E9E"), QStringLiteral("Walk")},
        {QStringLiteral("impact"), QStringLiteral("event-impact"), QStringLiteral("#FF1744"), QStringLiteral("Impact")},
        {QStringLiteral("deceleration"), QStringLiteral("event-deceleration"), QStringLiteral("#FF9100"), QStringLiteral("Decel")},
    };
    return list;
}

TrackSpeedLimits TrackSpeedLimits::of(const std::optional<MetricThresholds>& thresholds) {
    if (!thresholds) return {};
    // Filled by position, so the order must follow the fields of TrackSpeedLimits.
    return {thresholds->sprintThresholdMs, thresholds->hsrThresholdMs, thresholds->activityThresholdMs};
}

QString speedCategoryOf(double v, const TrackSpeedLimits& limits) { return QLatin1String(kTrackDataSpeedNames[trackDataSpeedRank(v, limits)]); }

std::optional<QString> eventKindOf(double d) {
    if (d > 2.75) return QStringLiteral("deceleration");
    return std::nullopt;
}

std::vector<const GPSDataPoint*> validPoints(const std::vector<GPSDataPoint>& points) {
    std::vector<const GPSDataPoint*> out;
    out.reserve(points.size());
    for (const auto& p : points)
        if (p.hasPosition()) out.push_back(&p);
    return out;
}

std::optional<MapBounds> calculateBounds(const std::vector<const GPSDataPoint*>& positions) {
    if (positions.empty()) return std::nullopt;
    std::vector<double> lats, lons;
    lats.reserve(positions.size());
    lons.reserve(positions.size());
    for (const auto* p : positions) {
        lats.push_back(p->latitudeOr0());
        lons.push_back(p->longitudeOr0());
    }
    const std::size_t n = positions.size();
    // With 120 samples, 2.4 rounds up to 3 dropped at each end. k stays well below half of n, so
    // the lower pick never passes the upper one.
    const std::size_t k = n <= 50 ? 0 : static_cast<std::size_t>(std::ceil(static_cast<double>(n) * 0.02));
    // The k-th smallest and largest of each axis, as a sort would have them.
    const auto kth = [](std::vector<double>& v, std::size_t at) {
        // Reorders the axis in place, which the second pick can bear because the k-th value does
        // not depend on the order. Latitudes and longitudes no longer pair up afterwards.
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(at), v.end());
        return v[at];
    };
    const double minLat = kth(lats, k), maxLat = kth(lats, n - 1 - k);
    const double minLon = kth(lons, k), maxLon = kth(lons, n - 1 - k);
    return MapBounds{minLat, maxLat, minLon, maxLon};
}

std::string buildTrackGeoJson(const std::vector<const GPSDataPoint*>& valid, const TrackSpeedLimits& limits) {
    std::string out = R"({"type":"FeatureCollection","features":[)";
    // About 24 characters a position, written once (twice where runs meet).
    out.reserve(64 + valid.size() * 40);
    // Index i stands for the segment from valid[i - 1] to valid[i], so counting starts at 1 and
    // fewer than two points give an empty collection.
    std::size_t i = 1;
    while (i < valid.size()) {
        const std::size_t rank = trackDataSpeedRank(valid[i]->velocity(), limits);
        // For point ranks 3, 3, 3, 1, 1 the first run has i = 1 and end = 3 and writes points 0 to
        // 2; the next starts at i = 3 and writes points 2 to 4, so the line has no gap at point 2.
        std::size_t end = i + 1;
        while (end < valid.size() && trackDataSpeedRank(valid[end]->velocity(), limits) == rank) ++end;
        if (i > 1) out += ',';
        out += R"({"type":"Feature","geometry":{"type":"LineString","coordinates":[)";
        for (std::size_t k = i - 1; k < end; ++k) {
            if (k >= i) out += ',';
            trackDataAppendPosition(out, *valid[k]);
        }
        out += R"(]},"properties":{"speedCategory":")";
        out += kTrackDataSpeedNames[rank];
        out += R"("}})";
        i = end;
    }
    out += "]}";
    return out;
}

Json buildEventGeoJson(const std::vector<GPSDataPoint>& points, const std::vector<const GPSDataPoint*>& valid) {
    Json features = Json::array();
    const auto circle = [&features](const GPSDataPoint& p, const char* kind) {
        Json props = Json::object();
        props["eventType"] = kind;
        props["magnitude"] = p.deceleration();
        features.push_back(trackDataFeature(trackDataPointGeometry(p), std::move(props)));
    };
    for (const auto* p : valid)
        if (eventKindOf(p->deceleration())) circle(*p, "deceleration");
    // Without this return, the nearest-sample search below would call back() on an empty list.
    if (valid.empty()) return trackDataCollection(std::move(features));
    for (const int64_t at : impactTimesUs(points)) {
        // The valid sample nearest in time (the samples are in time order).
        const auto next = std::lower_bound(valid.begin(), valid.end(), at,
                                           [](const GPSDataPoint* p, int64_t t) { return p->timestampUs() < t; });
        const GPSDataPoint* chosen = next == valid.end() ? valid.back() : *next;
        // The earlier neighbour wins only when strictly closer: between samples at 8 and 12, time
        // 9 goes to 8 and time 10 to 12.
        if (next != valid.begin() && next != valid.end() && at - (*(next - 1))->timestampUs() < (*next)->timestampUs() - at) chosen = *(next - 1);
        circle(*chosen, "impact");
    }
    return trackDataCollection(std::move(features));
}

const GPSDataPoint* currentSample(const std::vector<GPSDataPoint>& points,
                                  const std::vector<const GPSDataPoint*>& valid, int currentIndex) {
    if (points.empty()) return nullptr;
    // A negative index also falls back to the last point.
    const std::size_t idx = currentIndex >= 0 && static_cast<std::size_t>(currentIndex) < points.size()
                                ? static_cast<std::size_t>(currentIndex)
                                : points.size() - 1;
    const int64_t target = points[idx].timestampUs();
    // The int64_t factor comes first so that the product is computed in 64 bits; it would overflow
    // a 32-bit int.
    int64_t best = int64_t(999) * 24 * 3600 * 1000000;
    const GPSDataPoint* chosen = nullptr;
    for (const auto* p : valid) {
        const int64_t diff = std::abs(p->timestampUs() - target);
        // Strict comparison, so the earlier entry of the list wins a tie.
        if (diff < best) {
            best = diff;
            chosen = p;
        }
    }
    return chosen;
}

bool sameTrackPoints(const GpsPointList& a, const GpsPointList& b) {
    if (a == b) return true;
    // A null list counts as empty, and the zero check below must precede the front() and back()
    // calls.
    const std::size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
    if (na != nb) return false;
    if (na == 0) return true;
    return a->front().timestampUs() == b->front().timestampUs() && a->back().timestampUs() == b->back().timestampUs();
}

} // namespace GpsTrackData

namespace HeatmapData {

bool isActive(const GPSDataPoint& p) { return p.hasPosition() && p.velocity() >= 0.5; }

std::vector<const GPSDataPoint*> activePoints(const std::vector<GPSDataPoint>& points) {
    std::vector<const GPSDataPoint*> out;
    out.reserve(points.size());
    for (const auto& p : points)
        if (isActive(p)) out.push_back(&p);
    return out;
}

int activePointCount(const std::vector<GPSDataPoint>& points) {
    return static_cast<int>(std::count_if(points.begin(), points.end(), [](const GPSDataPoint& p) { return isActive(p); }));
}

// A speed of 3 m/s weighs 0.5, and from 5.4 m/s on the weight stays at 0.1, so fast samples still
// leave a trace.
double weightOf(double v) { return std::clamp(1.0 - v / 6.0, 0.1, 1.0); }

Json buildHeatmapGeoJson(const std::vector<const GPSDataPoint*>& active) {
    Json features = Json::array();
    for (const auto* p : active) {
        Json props = Json::object();
        props["weight"] = weightOf(p->velocity());
        features.push_back(trackDataFeature(trackDataPointGeometry(*p), std::move(props)));
    }
    return trackDataCollection(std::move(features));
}

const std::vector<std::pair<double, double>>& radiusStops() {
    static const std::vector<std::pair<double, double>> stops = {{14, 6}, {16, 12}, {18, 20}, {20, 28}};
    return stops;
}

double peakDensity(const std::vector<const GPSDataPoint*>& active, double zoom, double radiusPx) {
    // Written as a negation so that a NaN radius is refused too.
    if (active.empty() || !(radiusPx > 0)) return 0;
    constexpr double kGauss = 0.3989422804014327;
    const double lat0 = active.front()->latitudeOr0(), lon0 = active.front()->longitudeOr0();
    // The floor keeps the cell size above zero near the poles, where it would otherwise make the
    // divisions below blow up.
    const double cosLat = std::max(0.01, std::cos(lat0 * M_PI / 180.0));
    // Metres per pixel of the library's 512-pixel tiles at this zoom and latitude.
    const double radiusM = radiusPx * 40075016.686 * cosLat / (512.0 * std::pow(2.0, zoom));
    // At the equator, 6 pixels at zoom 14 make a radius of about 28.7 m and cells of about 9.6 m.
    const double cell = radiusM / 3.0;
    std::unordered_map<int64_t, double> cells;
    // Packs both cell indices into one key. The mask keeps the sign bits of a negative y out of
    // x's half; the casts in the unpacking below restore that sign.
    const auto key = [](int64_t x, int64_t y) { return (x << 32) ^ (y & 0xffffffff); };
    for (const GPSDataPoint* p : active) {
        // Metres east and north of the first point on a flat approximation, which suits the small
        // extent of a pitch.
        const double x = (p->longitudeOr0() - lon0) * cosLat * 111320.0, y = (p->latitudeOr0() - lat0) * 110540.0;
        cells[key(int64_t(std::floor(x / cell)), int64_t(std::floor(y / cell)))] += weightOf(p->velocity());
    }
    std::vector<double> densities;
    densities.reserve(cells.size());
    for (const auto& [k, w] : cells) {
        const int64_t cx = k >> 32, cy = int64_t(int32_t(uint32_t(k & 0xffffffff)));
        double density = 0;
        for (int64_t dx = -3; dx <= 3; ++dx)
            for (int64_t dy = -3; dy <= 3; ++dy) {
                const auto it = cells.find(key(cx + dx, cy + dy));
                if (it == cells.end()) continue;
                // An offset of (3, 0) cells gives exactly 1 and still counts, while (3, 1) gives
                // 10/9 and is dropped. The factor 4.5 below makes the radius three standard
                // deviations.
                const double d2 = double(dx * dx + dy * dy) / 9.0; // (distance / radius)²
                if (d2 > 1) continue;
                density += it->second * kGauss * std::exp(-4.5 * d2);
            }
        densities.push_back(density);
    }
    // With 20 occupied cells this is index 18, the second highest density; with one cell it is
    // index 0.
    const auto at = densities.begin() + std::ptrdiff_t(std::floor(0.95 * double(densities.size() - 1)));
    std::nth_element(densities.begin(), at, densities.end());
    return *at;
}

Json intensityStops(const std::vector<const GPSDataPoint*>& active) {
    Json out = Json::array();
    for (const auto& [zoom, radius] : radiusStops()) {
        const double peak = peakDensity(active, zoom, radius);
        out.push_back(zoom);
        // A peak of 4 gives intensity 0.25. Peaks up to 1, including the 0 of an empty list, give
        // 1, which also avoids dividing by zero.
        out.push_back(peak > 1 ? 1.0 / peak : 1.0);
    }
    return out;
}

std::vector<GPSDataPoint> filterPointsBySegment(const std::vector<GPSDataPoint>& points, const SegmentModel& segment) {
    if (points.empty()) return {};
    // Seconds at millisecond resolution.
    const auto secondsOf = [](const GPSDataPoint& p) {
        const int64_t us = p.timestampUs();
        // Rounds down for negative times as well: -1 µs becomes -1 ms, where plain division would
        // give 0.
        const int64_t ms = us >= 0 ? us / 1000 : -((-us + 999) / 1000);
        return static_cast<double>(ms) / 1000.0;
    };
    const double t0 = secondsOf(points.front());
    const double span = secondsOf(points.back()) - t0;
    // Samples that all fall in one millisecond leave no span to take shares of, so the whole list
    // is returned.
    if (!(span > 0)) return points;
    // Start and end are percentages, and a missing one leaves its side open. Over a span of 200 s,
    // 25 to 50 keeps the samples from 50 s to 100 s.
    const double from = t0 + segment.start.value_or(0.0) / 100.0 * span;
    const double to = t0 + segment.end.value_or(100.0) / 100.0 * span;
    std::vector<GPSDataPoint> out;
    for (const auto& p : points) {
        const double t = secondsOf(p);
        // Both ends are inclusive, so a sample exactly on the border of two adjoining segments is
        // in both.
        if (from <= t && t <= to) out.push_back(p);
    }
    return out;
}

} // namespace HeatmapData

} // namespace kv
