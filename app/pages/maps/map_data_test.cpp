/*
 * Checks, without widgets, how GPS samples become what the map pages are given. validPoints() and
 * activePoints() first pick out the usable samples; bounds, line runs, event circles and heat
 * weights are worked out from those, and MapPageBuilder puts them into a page made of HTML and a
 * separate JSON message. Most tests feed small hand-made tracks and compare exact text, counts or
 * limits. Others work out the expected result on a second path, such as the session metrics for
 * impacts, so the map and the figures shown elsewhere cannot drift apart.
 */
#include "app/pages/maps/map_page_builder.h"
#include "app/pages/maps/map_test_support.h"
#include "app/pages/maps/map_track_data.h"
#include "app/models/session_segment_model.h"
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "platform/base/json.h"

#include <gtest/gtest.h>

using namespace kv;
using kv::test::mapLoop;
using kv::test::mapSample;

namespace {

GpsPointList listOf(std::vector<GPSDataPoint> v) { return std::make_shared<const std::vector<GPSDataPoint>>(std::move(v)); }

} // namespace

// A speed exactly on a limit belongs to the slower category. The default limits are 4, 2 and 1, so
// 4.01 is a sprint and 4.0 is still hsr.
TEST(GpsTrackData, SpeedCategoriesUseStrictThresholds) {
    const std::vector<std::pair<double, const char*>> rows = {
        {4.01, "sprint"}, {4.0, "hsr"}, {2.01, "hsr"}, {2.0, "active"}, {1.01, "active"}, {1.0, "walking"}, {0.0, "walking"}};
    for (const auto& [v, want] : rows) EXPECT_EQ(GpsTrackData::speedCategoryOf(v), QString::fromLatin1(want)) << v;
    // A session's thresholds move the limits to its sprint, HSR and activity speeds.
    const auto session = GpsTrackData::TrackSpeedLimits::of(
        MetricThresholds::defaults().copyWith({.sprintThresholdMs = 7.0, .hsrThresholdMs = 5.5, .activityThresholdMs = 2.0}));
    // The same strictness at the moved limits. 6.2, a sprint by default, is now hsr because it
    // lies between 5.5 and 7.0.
    const std::vector<std::pair<double, const char*>> sessionRows = {
        {7.01, "sprint"}, {7.0, "hsr"}, {6.2, "hsr"}, {5.5, "active"}, {2.01, "active"}, {2.0, "walking"}};
    for (const auto& [v, want] : sessionRows) EXPECT_EQ(GpsTrackData::speedCategoryOf(v, session), QString::fromLatin1(want)) << v;
    // No thresholds at all must mean the default limits, so a caller without a session can pass an
    // empty value.
    EXPECT_EQ(GpsTrackData::TrackSpeedLimits::of(std::nullopt), GpsTrackData::TrackSpeedLimits{});
}

// Hard braking begins above 2.75, not at it. Even 4.01 gives only a deceleration, because impacts
// are found from runs of samples and not from one value.
TEST(GpsTrackData, EventKindsUseStrictThresholds) {
    const std::vector<std::pair<double, std::optional<QString>>> rows = {
        {4.01, QStringLiteral("deceleration")}, {4.0, QStringLiteral("deceleration")}, {2.76, QStringLiteral("deceleration")},
        {2.75, std::nullopt}, {0.0, std::nullopt}};
    for (const auto& [d, want] : rows) EXPECT_EQ(GpsTrackData::eventKindOf(d), want) << d;
}

// Trimming keeps a few stray fixes from stretching the view. Short tracks are left whole, as there
// each sample matters to the extent.
TEST(GpsTrackData, BoundsTrimEachAxisOnItsOwnAboveFiftyPoints) {
    // n is the number of samples and trimmed is how many are expected to go from each end of each
    // axis.
    struct Row { int n; int trimmed; };
    for (const Row r : {Row{50, 0}, Row{51, 2}, Row{101, 3}}) {
        // Latitudes 0..n-1 in order, longitudes in the reverse order: the trimmed corners come
        // from different samples.
        std::vector<GPSDataPoint> pts;
        // Latitude rises while longitude falls in steps of two. With 51 samples, sample 2 has
        // latitude 2 but longitude 96, so the lower bounds 2 and 4 come from samples at opposite
        // ends of the track.
        for (int i = 0; i < r.n; ++i) pts.push_back(mapSample(i, double(i), double(r.n - 1 - i) * 2));
        const auto valid = GpsTrackData::validPoints(pts);
        const auto b = GpsTrackData::calculateBounds(valid);
        ASSERT_TRUE(b);
        // For 51 samples the latitudes run from 0 to 50 and the bounds from 2 to 48; the
        // longitudes run from 0 to 100 and the bounds from 4 to 96.
        EXPECT_EQ(b->minLat, double(r.trimmed)) << r.n;
        EXPECT_EQ(b->maxLat, double(r.n - 1 - r.trimmed)) << r.n;
        EXPECT_EQ(b->minLon, double(r.trimmed) * 2) << r.n;
        EXPECT_EQ(b->maxLon, double(r.n - 1 - r.trimmed) * 2) << r.n;
    }
    // With no samples there is no box, and the result is empty instead of a box at zero.
    EXPECT_FALSE(GpsTrackData::calculateBounds({}));
}

TEST(GpsTrackData, OutliersFallOutsideTheTrimmedBounds) {
    // The loop and the three strays make 63 samples, more than fifty, so trimming applies. No end
    // of an axis gets more than one stray.
    auto pts = mapLoop(60);
    pts.push_back(mapSample(61, 10.0, 18.4241));   // far north
    pts.push_back(mapSample(62, -80.0, 18.4241));  // far south
    pts.push_back(mapSample(63, -33.9249, 100.0)); // far east
    const auto b = *GpsTrackData::calculateBounds(GpsTrackData::validPoints(pts));
    EXPECT_LT(b.maxLat, -33.9);
    EXPECT_GT(b.minLat, -33.93);
    EXPECT_LT(b.maxLon, 18.43);
    // The centre must stay on the loop as well, since a centre pulled towards a stray would open
    // the map in the wrong place.
    EXPECT_NEAR(b.centerLat(), -33.9249, 0.001);
    EXPECT_NEAR(b.centerLon(), 18.4241, 0.001);
}

TEST(GpsTrackData, TrackMessageSkipsAbsentPositions) {
    const std::vector<GPSDataPoint> pts = {
        mapSample(0, -33.0, 18.0, 0.5),
        mapSample(1, std::nullopt, 18.1, 9.0, 5.0), // no latitude: neither line nor circle
        mapSample(2, -33.1, std::nullopt, 9.0),
        mapSample(3, -33.2, 18.2, 4.5, 4.5),
        mapSample(4, -33.3, 18.3, 1.5, 3.0),
    };
    const auto valid = GpsTrackData::validPoints(pts);
    // Samples 0, 3 and 4 remain. Sample 1 has the hardest braking and no latitude, so it would
    // show up in the events if the filter failed.
    ASSERT_EQ(valid.size(), 3u);
    // The line joins sample 0 straight to sample 3 across the two dropped ones. That segment takes
    // the 4.5 of sample 3 and is a sprint, and the next takes 1.5 and is active. Both runs hold
    // the shared point 18.2, -33.2, so the drawn line has no gap where the colour changes. The
    // comparison is by text, so key order and number format count too.
    EXPECT_EQ(GpsTrackData::buildTrackGeoJson(valid),
              R"({"type":"FeatureCollection","features":[)"
              R"({"type":"Feature","geometry":{"type":"LineString","coordinates":[[18,-33],[18.2,-33.2]]},"properties":{"speedCategory":"sprint"}},)"
              R"({"type":"Feature","geometry":{"type":"LineString","coordinates":[[18.2,-33.2],[18.3,-33.3]]},"properties":{"speedCategory":"active"}}]})");
    // Hard braking at each valid sample; the row's one impact (the braking run from t = 3 s) at its start.
    const Json events = GpsTrackData::buildEventGeoJson(pts, valid);
    EXPECT_EQ(events.dump(),
              R"({"type":"FeatureCollection","features":[)"
              R"({"type":"Feature","geometry":{"type":"Point","coordinates":[18.2,-33.2]},"properties":{"eventType":"deceleration","magnitude":4.5}},)"
              R"({"type":"Feature","geometry":{"type":"Point","coordinates":[18.3,-33.3]},"properties":{"eventType":"deceleration","magnitude":3.0}},)"
              R"({"type":"Feature","geometry":{"type":"Point","coordinates":[18.2,-33.2]},"properties":{"eventType":"impact","magnitude":4.5}}]})");
    // One valid point: no line features.
    const std::vector<GPSDataPoint> one = {mapSample(0, -33.0, 18.0)};
    // A line needs two points, so the feature list is there but empty.
    EXPECT_TRUE(Json::parse(GpsTrackData::buildTrackGeoJson(GpsTrackData::validPoints(one)))["features"].empty());
}

// The track travels as runs of one speed category: together they draw every segment between two
// consecutive positioned samples, in the second sample's colour, at the samples' exact positions.
TEST(GpsTrackData, TrackRunsDrawEverySegmentInItsColour) {
    std::vector<GPSDataPoint> gaps = mapLoop(60);
    // Only the latitude is taken away, which is enough to drop a sample. Samples 5 and 6 make a
    // gap of two, the others gaps of one.
    for (int i : {5, 6, 20, 41}) gaps[std::size_t(i)] = mapSample(i, std::nullopt, 18.4);
    std::vector<GPSDataPoint> steady;
    // All at 2.5, which is hsr by default, so eleven segments must join into one run. Dividing by
    // three gives longitudes with no short decimal form, which tests that positions pass through
    // the JSON text unchanged.
    for (int i = 0; i < 12; ++i) steady.push_back(mapSample(i, -33.9 + i * 1e-5, 18.4 + i * 1e-5 / 3, 2.5));
    struct Case {
        const char* name;
        std::vector<GPSDataPoint> points;
        // The number of runs known in advance; zero means that only the count worked out from the
        // samples is checked.
        std::size_t runs;
    };
    const Case cases[] = {{"changing speeds", mapLoop(200), 0}, {"gaps without positions", gaps, 0},
                          {"one category", steady, 1}, {"one sample", {mapSample(0, -33.9, 18.4)}, 0}};
    for (const Case& c : cases) {
        const auto valid = GpsTrackData::validPoints(c.points);
        struct Segment {
            double lon0, lat0, lon1, lat1;
            std::string category;
            // Compares the doubles exactly, with no tolerance, so a position rounded on its way
            // through the JSON fails the test.
            bool operator==(const Segment&) const = default;
        };
        std::vector<Segment> want;
        std::size_t changes = 0;
        for (std::size_t i = 1; i < valid.size(); ++i) {
            // Builds the expected segments straight from the samples, one for each pair of
            // neighbours, without the code that joins them into runs.
            want.push_back({valid[i - 1]->longitudeOr0(), valid[i - 1]->latitudeOr0(), valid[i]->longitudeOr0(),
                            valid[i]->latitudeOr0(), GpsTrackData::speedCategoryOf(valid[i]->velocity()).toStdString()});
            // Entry i - 1 is the segment just added and i - 2 the one before it, so the comparison
            // starts with the second segment.
            if (i > 1 && want[i - 1].category != want[i - 2].category) ++changes;
        }
        const MapPage page = MapPageBuilder::buildTrackPage(c.points, 0, false, true, {}, QStringLiteral("n"));
        const Json features = Json::parse(page.data.toStdString())["track"]["features"];
        std::vector<Segment> drawn;
        std::string previous;
        for (const Json& f : features) {
            const Json& line = f["geometry"]["coordinates"];
            const std::string category = f["properties"]["speedCategory"];
            EXPECT_EQ(f["geometry"]["type"], "LineString") << c.name;
            EXPECT_GE(line.size(), 2u) << c.name;
            // Two neighbouring runs of one category would draw the same picture, but they should
            // have been a single run. The empty starting value lets the first run pass.
            EXPECT_NE(category, previous) << c.name << ": a run ends where the category changes";
            previous = category;
            // Takes the runs apart again: a line of four points gives three segments, all in the
            // colour of the run.
            for (std::size_t k = 1; k < line.size(); ++k)
                drawn.push_back({line[k - 1][0].get<double>(), line[k - 1][1].get<double>(), line[k][0].get<double>(),
                                 line[k][1].get<double>(), category});
        }
        EXPECT_TRUE(drawn == want) << c.name << ": " << drawn.size() << " segments drawn of " << want.size();
        // Each change of category starts a new run, so two changes make three runs. A track with
        // no segments has none, which is why the one-sample case expects zero and not one.
        EXPECT_EQ(features.size(), want.empty() ? 0 : changes + 1) << c.name;
        if (c.runs) {
            EXPECT_EQ(features.size(), c.runs) << c.name;
        }
    }
}

// Impact circles stand where the session row counts impacts, and nowhere else.
TEST(GpsTrackData, ImpactMarkersAreTheRowsImpacts) {
    // Counts the impact circles in a finished page, so both the event builder and the way its
    // result enters the message are covered. The comparison adds one or zero to the sum.
    const auto impactCircles = [](const std::vector<GPSDataPoint>& pts) {
        const MapPage page = MapPageBuilder::buildTrackPage(pts, 0, false, true, {}, QStringLiteral("n"));
        const Json data = Json::parse(page.data.toStdString());
        int n = 0;
        for (const Json& f : data["events"]["features"]) n += f["properties"]["eventType"] == "impact";
        return n;
    };
    struct Case {
        const char* name;
        std::vector<GPSDataPoint> points;
    };
    // 10 Hz; two braking runs above 4 m/s², one of 0.2 s and one of 0.5 s; with the three axes
    // (calm ones, no impact in them) or without.
    const auto sample = [](int i, bool withAxes) {
        GPSDataPoint::Fields f;
        // Steps of 100,000 microseconds, a tenth of a second each.
        f.timestamp = DateTime::fromMicrosecondsSinceEpoch(1765000000000000LL + int64_t(i) * 100000, true);
        f.latitude = -33.9 + i * 1e-5;
        f.longitude = 18.4;
        f.velocity = 3.0;
        // Samples 20 and 21 form the short run and samples 60 to 64 the long one; the rest brake
        // at a mild 0.1.
        f.deceleration = (i >= 20 && i < 22) || (i >= 60 && i < 65) ? 4.5 : 0.1;
        // A steady 1.0 on the Z axis and nothing on the others, so the axes show no knock although
        // the braking values are the same as in the other track.
        if (withAxes) f.accelX = 0.0, f.accelY = 0.0, f.accelZ = 1.0;
        return GPSDataPoint(f);
    };
    std::vector<GPSDataPoint> braking, axes;
    for (int i = 0; i < 100; ++i) {
        braking.push_back(sample(i, false));
        axes.push_back(sample(i, true));
    }
    const Case cases[] = {{"the demo loop", test::mapLoop(200)}, {"braking runs", braking}, {"three axes", axes}};
    for (const Case& c : cases) {
        // The expected number comes from the calculator and not from a constant, so a changed
        // impact rule must reach the map too.
        const SessionSampleMetrics row = MetricsCalculator::calculateSessionMetrics(c.points);
        EXPECT_EQ(impactCircles(c.points), row.impactCount) << c.name;
    }
    // A fixed number beside the comparison, or both sides could be zero and still agree. Only the
    // braking run of 0.5 s counts; the one of 0.2 s is too short.
    EXPECT_EQ(impactCircles(braking), 1);
    // With the three axes present they decide, and the braking runs no longer make an impact.
    EXPECT_EQ(impactCircles(axes), 0);
}

// The index counts all samples, while the marker can stand only on one with a position, so the
// choice goes by time between the two lists.
TEST(GpsTrackData, CurrentSampleIsTheNearestValidPointInTime) {
    // Positions exist at t = 0 and t = 20 only, so valid holds two entries and its indices differ
    // from those of pts.
    const std::vector<GPSDataPoint> pts = {mapSample(0, -33.0, 18.0), mapSample(10, std::nullopt, std::nullopt),
                                           mapSample(20, -33.2, 18.2), mapSample(30, std::nullopt, std::nullopt)};
    const auto valid = GpsTrackData::validPoints(pts);
    // Index 1 (t = 10) lies as far from t = 0 as from t = 20: the earlier one wins.
    EXPECT_EQ(GpsTrackData::currentSample(pts, valid, 1), valid[0]);
    // Index 3 is at t = 30, ten seconds from t = 20 and thirty from t = 0. The check compares
    // pointers, so it must be that very sample and not one with equal values.
    EXPECT_EQ(GpsTrackData::currentSample(pts, valid, 3), valid[1]);
    EXPECT_EQ(GpsTrackData::currentSample(pts, valid, 99), valid[1]); // past the end: the last point's time
    // A point 999 days or more away is never chosen.
    const std::vector<GPSDataPoint> far = {mapSample(0, -33.0, 18.0), mapSample(999.0 * 86400, std::nullopt, std::nullopt)};
    // At exactly 999 days the only candidate is already too far, so the limit itself is excluded
    // and the result is null.
    EXPECT_EQ(GpsTrackData::currentSample(far, GpsTrackData::validPoints(far), 1), nullptr);
}

// The comparison is cheap on purpose of its use: it looks at the length and the two ends, not at
// each sample, and decides whether a map must load again.
TEST(GpsTrackData, SameTrackComparesLengthAndEnds) {
    // Each list here is a separate object, so apart from comparing a with itself no result can
    // come from equal pointers.
    const auto a = listOf({mapSample(0, 1, 1), mapSample(5, 2, 2), mapSample(9, 3, 3)});
    const auto middleChanged = listOf({mapSample(0, 1, 1), mapSample(6, 9, 9), mapSample(9, 3, 3)});
    const auto endChanged = listOf({mapSample(0, 1, 1), mapSample(5, 2, 2), mapSample(10, 3, 3)});
    const auto shorter = listOf({mapSample(0, 1, 1), mapSample(9, 3, 3)});
    EXPECT_TRUE(GpsTrackData::sameTrackPoints(a, a));
    // The middle sample has another time and place and the lists still match, so a change inside a
    // track does not reload the map.
    EXPECT_TRUE(GpsTrackData::sameTrackPoints(a, middleChanged));
    EXPECT_FALSE(GpsTrackData::sameTrackPoints(a, endChanged));
    // The same first and last times, but two samples against three: the length alone tells them
    // apart.
    EXPECT_FALSE(GpsTrackData::sameTrackPoints(a, shorter));
    // Two empty lists match, and the ends must not be read in that case.
    EXPECT_TRUE(GpsTrackData::sameTrackPoints(listOf({}), listOf({})));
}

TEST(HeatmapData, ActivePointsAndWeights) {
    // The limit of 0.5 is included here, unlike the strict limits of the speed categories.
    EXPECT_TRUE(HeatmapData::isActive(mapSample(0, 1, 1, 0.5)));
    EXPECT_FALSE(HeatmapData::isActive(mapSample(0, 1, 1, 0.49)));
    EXPECT_FALSE(HeatmapData::isActive(mapSample(0, std::nullopt, 1, 3)));
    // The rows follow 1 - v / 6 with a floor of 0.1, so standing weighs most. At 0.5 that gives
    // 11/12 and at 3 it gives 0.5; 5.4 just reaches the floor, and 8, which would come out
    // negative, stays on it.
    const std::vector<std::pair<double, double>> weights = {{0, 1.0}, {0.5, 11.0 / 12.0}, {3, 0.5}, {5.4, 0.1}, {8, 0.1}};
    for (const auto& [v, w] : weights) EXPECT_NEAR(HeatmapData::weightOf(v), w, 1e-12) << v;
    const std::vector<GPSDataPoint> pts = {mapSample(0, -33, 18, 3.0), mapSample(1, -33, 18, 0.2)};
    // The sample at 0.2 is filtered out before the features are built. The other has speed 3 and
    // so weight 0.5, with longitude written first.
    EXPECT_EQ(HeatmapData::buildHeatmapGeoJson(HeatmapData::activePoints(pts)).dump(),
              R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[18.0,-33.0]},"properties":{"weight":0.5}}]})");
}

TEST(HeatmapData, SegmentsAreSharesOfTheTimeSpan) {
    std::vector<GPSDataPoint> pts;
    // 101 samples over 100 seconds, so a percentage of the span equals a time in seconds and the
    // counts can be worked out by hand.
    for (int i = 0; i <= 100; ++i) pts.push_back(mapSample(i, 1, 1));
    SegmentModel seg;
    seg.start = 25;
    seg.end = 50;
    // Both ends belong to the segment: 25 to 50 holds 26 samples, not 25.
    EXPECT_EQ(HeatmapData::filterPointsBySegment(pts, seg).size(), 26u);
    // With neither start nor end set, the segment covers the whole session.
    SegmentModel open;
    EXPECT_EQ(HeatmapData::filterPointsBySegment(pts, open).size(), 101u);
    open.start = 90; // runs to 100 %
    // From 90 to 100 with both ends included makes 11 samples.
    EXPECT_EQ(HeatmapData::filterPointsBySegment(pts, open).size(), 11u);
    // All samples at one time: every segment holds them all.
    const std::vector<GPSDataPoint> same = {mapSample(5, 1, 1), mapSample(5, 2, 2), mapSample(5, 3, 3)};
    EXPECT_EQ(HeatmapData::filterPointsBySegment(same, seg).size(), 3u);
    // No samples means no time span to take a share of, so the empty case must return before first
    // and last are read.
    EXPECT_TRUE(HeatmapData::filterPointsBySegment({}, seg).empty());
}

// Keeps the fixed page apart from the data it shows: layers, colours and functions are looked for
// in the HTML, samples only in the message.
TEST(MapPageBuilder, TrackPageHasTheLayersAndColoursAndNoData) {
    const auto pts = mapLoop(20);
    const MapPage page = MapPageBuilder::buildTrackPage(pts, 3, true, true, {}, QStringLiteral("n0nce"));
    const QString& html = page.html;
    // Layers in drawing order (sprint on top), colours of the table.
    EXPECT_TRUE(html.contains(QStringLiteral("['walking', 'active', 'hsr', 'sprint']")));
    EXPECT_TRUE(html.contains(QStringLiteral("'track-line-' + category")));
    EXPECT_TRUE(html.contains(QStringLiteral("sprint: '#FF4081', hsr: '#00BCD4', active: '#2196F3', walking: '#9E9E9E'")));
    // The fragments are matched letter by letter, spaces and quotes included. Reformatting the
    // page template therefore breaks this test even when the map behaves the same.
    for (const char* s : {"id: 'event-impact'", "'circle-radius': 6, 'circle-color': '#FF1744', 'circle-stroke-width': 2",
                          "'circle-stroke-color': '#FFFFFF', 'circle-opacity': 0.9", "id: 'event-deceleration'",
                          "'circle-radius': 4, 'circle-color': '#FF9100', 'circle-stroke-width': 1.5",
                          "'circle-opacity': 0.8", "'line-width': 4", "zoom: 15", "maxZoom: 18", "padding: 30",
                          "fitToBounds(map, data.bounds, 0.2)", "* share, 0.0003", "marker marker-start', 'S'", "marker marker-end', 'E'", "'current-marker'",
                          "bridge.onMapReady()", "window.__kvMap = map", "window.updateCurrentPosition = function (lng, lat)",
                          "initial-scale=1,maximum-scale=1,user-scalable=no", ".marker-current { background: #2196F3; width: 16px"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(s))) << s;
    // A strict content policy: scripts only from the page's own origin or with the nonce.
    EXPECT_TRUE(html.contains(QStringLiteral("default-src 'none'; script-src 'self' 'nonce-n0nce'")));
    // The nonce handed to the builder must be on the script element as well as in the policy, or
    // the browser would refuse to run the script.
    EXPECT_TRUE(html.contains(QStringLiteral("<script nonce=\"n0nce\">")));
    // The samples travel in the JSON message only.
    EXPECT_FALSE(html.contains(QStringLiteral("-33.92")));
    const Json data = Json::parse(page.data.toStdString());
    EXPECT_FALSE(data["track"]["features"].empty());
    EXPECT_FALSE(data["current"].is_null());
    // Start is the first sample, with longitude before latitude as in the GeoJSON features.
    EXPECT_EQ(data["start"], Json::array({pts.front().longitudeOr0(), pts.front().latitudeOr0()}));
    // Without the current marker the message carries none.
    const MapPage hidden = MapPageBuilder::buildTrackPage(pts, 3, false, true, {}, QStringLiteral("n"));
    EXPECT_TRUE(Json::parse(hidden.data.toStdString())["current"].is_null());
}

// Covers both sources of a style: a built-in one when the settings are empty, and a remote one
// named by a template.
TEST(MapPageBuilder, StylesFollowTheThemeAndTheSetting) {
    const auto pts = mapLoop(3);
    const QString darkLocal = MapPageBuilder::buildTrackPage(pts, 0, false, true, {}, QStringLiteral("n")).html;
    const QString lightLocal = MapPageBuilder::buildTrackPage(pts, 0, false, false, {}, QStringLiteral("n")).html;
    EXPECT_TRUE(darkLocal.contains(QStringLiteral("\"background-color\":\"#1b1f24\"")));
    EXPECT_TRUE(lightLocal.contains(QStringLiteral("\"background-color\":\"#e9ecef\"")));
    // The builder fills the style placeholder with a name that suits the page. The token holds a
    // closing script tag, to test how it is written into the page.
    const MapServiceSettings remote{.styleUrlTemplate = QStringLiteral("https://tiles.example.org/styles/{style}.json"),
                                    .accessToken = QStringLiteral("pk.</script><script>alert(1)</script>")};
    const QString dark = MapPageBuilder::buildTrackPage(pts, 0, false, true, remote, QStringLiteral("n")).html;
    EXPECT_TRUE(dark.contains(QStringLiteral("style: \"https://tiles.example.org/styles/dark-v11.json\"")));
    // The host of the template must also enter the content policy, or the page could not fetch its
    // style.
    EXPECT_TRUE(dark.contains(QStringLiteral("connect-src 'self' https://tiles.example.org")));
    // The token cannot end the script element.
    EXPECT_FALSE(dark.contains(QStringLiteral("</script><script>alert")));
    // The opening angle bracket is written as a Unicode escape. JavaScript reads it back as the
    // same character, so the token keeps its value while the HTML parser sees no tag.
    EXPECT_TRUE(dark.contains(QStringLiteral("lib.accessToken = \"pk.\\u003c/script>")));
    // The same template yields a satellite style for the heat map, where the track page took the
    // dark one.
    const QString heat = MapPageBuilder::buildHeatmapPage(pts, true, remote, QStringLiteral("n")).html;
    EXPECT_TRUE(heat.contains(QStringLiteral("satellite-streets-v12.json")));
}

// The heat map's colours are scaled to the data: the densest spot reaches full colour at every
// zoom stop, however many samples a player stood on, so a player's positions show their spread.
TEST(HeatmapData, IntensityBringsTheBusyPartOfThePitchToFullColour) {
    std::vector<GPSDataPoint> still, twice;
    // Two of three samples, 4000 in all, stay within a few millionths of a degree of one corner.
    // The other 2000 spread over up to 96 × 4e-5 = 0.00384 degrees of latitude.
    for (int i = 0; i < 6000; ++i) {
        // A training half on a pitch: most samples on one corner, the rest over the field.
        const double lat = i % 3 ? -33.9249 + (i % 17) * 1e-6 : -33.9249 + (i % 97) * 4e-5;
        const double lon = i % 3 ? 18.4241 + (i % 13) * 1e-6 : 18.4241 + (i % 89) * 6e-5;
        still.push_back(mapSample(i / 10.0, lat, lon, 1.0));
        // The second list gets each sample again 0.05 s later, at the same place and speed. The
        // weights are therefore equal and every density doubles.
        twice.push_back(still.back());
        twice.push_back(mapSample(i / 10.0 + 0.05, lat, lon, 1.0));
    }
    const auto active = HeatmapData::activePoints(still), activeTwice = HeatmapData::activePoints(twice);
    const MapPage page = MapPageBuilder::buildHeatmapPage(still, false, {}, QStringLiteral("n"));
    const Json stops = Json::parse(page.data.toStdString())["intensity"];
    // A flat list of four pairs, zoom then intensity, in the form that the page's interpolation
    // takes. That is why the loop reads entries 2k and 2k + 1.
    ASSERT_EQ(stops.size(), 8u);
    for (size_t k = 0; k < 4; ++k) {
        const auto [zoom, radius] = HeatmapData::radiusStops()[k];
        EXPECT_EQ(stops[2 * k].get<double>(), zoom);
        const double intensity = stops[2 * k + 1].get<double>();
        // Full colour (a density of 1) where the busiest twentieth of the pitch begins, never
        // brighter than the library draws a lone sample.
        const double full = HeatmapData::peakDensity(active, zoom, radius);
        // The intensity is the inverse of the peak density, capped at one: a peak of 4 gives 0.25,
        // while a peak of 0.5 stays at 1 and not 2.
        EXPECT_NEAR(intensity, full > 1 ? 1.0 / full : 1.0, 1e-12) << zoom;
        if (full > 1) {
            // Twice the samples in the same places: half the intensity, the same colours.
            const double doubled = HeatmapData::intensityStops(activeTwice)[2 * k + 1].get<double>();
            // The tolerance is relative to the intensity, because the values can become very small
            // where many samples overlap.
            EXPECT_NEAR(doubled, intensity / 2, intensity * 1e-9) << zoom;
        }
    }
    // Makes sure that the scaling took place for at least the first stop; if no peak were above
    // one, the loop would check only the cap.
    EXPECT_LT(stops[1].get<double>(), 1.0); // the zoomed-out view is scaled to the data
    // A lone sample is not made brighter than the library draws it.
    const std::vector<GPSDataPoint> one{mapSample(0, -33.9, 18.4, 1.0)};
    // Entry 1 is the intensity of the first zoom stop. One sample does not reach a density above
    // one, so the cap holds.
    EXPECT_EQ(HeatmapData::intensityStops(HeatmapData::activePoints(one))[1], 1.0);
}

// Does for the heat map what the track page test does for the track, with the colour ramp and
// radius stops matched as text.
TEST(MapPageBuilder, HeatmapPageHasTheLayerRampAndOptions) {
    auto pts = mapLoop(10);
    pts.push_back(mapSample(20, -33.9, 18.4, 0.3)); // too slow to count
    const MapPage page = MapPageBuilder::buildHeatmapPage(pts, false, {}, QStringLiteral("n"));
    // The intensity is the one ramp that is joined from the message, since it depends on the
    // samples; radius, opacity and colours stand fixed in the page.
    for (const char* s : {"'heatmap-source'", "id: 'heatmap-layer', type: 'heatmap'", "maxzoom: 22",
                          "'heatmap-weight': ['get', 'weight']",
                          "'heatmap-intensity': ['interpolate', ['linear'], ['zoom']].concat(data.intensity)",
                          "['interpolate', ['linear'], ['zoom'], 14, 6, 16, 12, 18, 20, 20, 28]", "'heatmap-opacity': 0.55",
                          "0.0, 'rgba(0, 0, 255, 0)', 0.25, 'rgba(0, 100, 255, 0.2)', 0.45, 'rgba(0, 200, 255, 0.4)'",
                          "0.6, 'rgba(0, 255, 180, 0.55)', 0.75, 'rgba(220, 255, 0, 0.7)', 0.88, 'rgba(255, 160, 0, 0.85)'",
                          "1.0, 'rgba(255, 0, 0, 1.0)'", "zoom: 16", "fitToBounds(map, data.bounds, 0.15)", "bridge.onMapReady()"})
        EXPECT_TRUE(page.html.contains(QString::fromUtf8(s))) << s;
    // The heat map draws no start, end or current marker, so their styles must not be carried
    // along.
    EXPECT_FALSE(page.html.contains(QStringLiteral(".marker")));
    const Json data = Json::parse(page.data.toStdString());
    // Eleven samples go in and ten come out, as the one at 0.3 is below the active limit.
    EXPECT_EQ(data["heatmap"]["features"].size(), 10u);
    EXPECT_EQ(data["interactive"], false);
}

// These texts are run inside a page that is already loaded, so their exact form is the contract
// between the widgets and the page.
TEST(MapPageBuilder, Scripts) {
    EXPECT_EQ(MapPageBuilder::currentPositionScript(18.5, -33.0), QStringLiteral("window.updateCurrentPosition(18.5, -33.0);"));
    // The script looks for the map first and catches errors, so running it in a page without a map
    // does nothing and a failed zoom ends up in the console.
    EXPECT_EQ(MapPageBuilder::zoomScript(1),
              QStringLiteral("(function () { try { if (window.__kvMap) { window.__kvMap.zoomIn(); } } "
                             "catch (e) { console.log('zoom error:', e); } })();"));
    EXPECT_TRUE(MapPageBuilder::zoomScript(-1).contains(QStringLiteral("zoomOut()")));
    // Two hidden names still give six scripts, one per layer: the four speed lines first, then the
    // two event layers.
    const QStringList v = MapPageBuilder::layerVisibilityScripts({QStringLiteral("hsr"), QStringLiteral("impact")});
    ASSERT_EQ(v.size(), 6);
    const char* ids[] = {"track-line-sprint", "track-line-hsr", "track-line-active", "track-line-walking", "event-impact",
                         "event-deceleration"};
    // The position in the list is checked along with the layer id, so a changed order fails even
    // when all six layers are present.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(v[i].contains(QStringLiteral("getLayer('%1')").arg(QLatin1String(ids[i])))) << i;
        // Index 1 is the hsr line and index 4 the impact circles, the two names passed in; the
        // other four must be set visible.
        const bool hidden = i == 1 || i == 4;
        EXPECT_TRUE(v[i].contains(hidden ? QStringLiteral("'visibility', 'none'") : QStringLiteral("'visibility', 'visible'"))) << i;
    }
}
