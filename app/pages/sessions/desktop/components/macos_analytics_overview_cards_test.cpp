// The overview, zone, event and map cards' rules, the session timeline's data and painting, and
// the section frame.
#include "app/pages/sessions/desktop/components/macos_analytics_overview_cards.h"

#include "app/components/analytics/analytics_test_support.h"
#include "app/design_system/kv_button_base.h"
#include "app/pages/sessions/desktop/components/macos_analytics_map_cards.h"
#include "app/design_system/overlay_host.h"
#include "app/pages/maps/map_test_support.h"
#include "app/pages/maps/web_gps_track_map.h"
#include "app/pages/maps/web_position_heatmap.h"
#include "app/providers/display_preferences.h"
#include "app/providers/session_data/gps_cache_providers.h"
#include "app/pages/sessions/desktop/components/macos_analytics_section.h"
#include "app/pages/sessions/desktop/components/macos_segment_overview_chart.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace kv {
namespace {

// The position is the same for each point, so the distances expected below can come only from
// speed times time, not from the coordinates. v is in m/s and t in seconds.
GpsHeatmapPoint zonePoint(double v, double t) { return GpsHeatmapPoint{.latitude = 51, .longitude = -1, .velocity = v, .elapsedSeconds = t}; }

// Builds n bands that touch, each 2 m/s wide, the last one open at the top. The tests below lean
// on these round bounds: four bands start at 0, 2, 4 and 6.
SpeedBandScheme zoneBands(int n) {
    SpeedBandScheme s;
    // The last band gets no upper bound. For n = 3 and i = 2 that is Z3 from 4.0 upwards.
    for (int i = 0; i < n; ++i) s.bands.push_back(SpeedBand{QStringLiteral("Z%1").arg(i + 1), double(i * 2), i + 1 < n ? std::optional<double>((i + 1) * 2.0) : std::nullopt});
    return s;
}

TEST(AnalyticsZoneCards, BreakdownSpreadsThePointsOverTheBands) {
    const SpeedBandScheme three = zoneBands(3); // 0–2, 2–4, 4+
    struct Case {
        const char* name;
        std::vector<GpsHeatmapPoint> points;
        std::vector<double> minutes, metres;
    };
    // The expected arrays run in band order. A single point, or points that share one time, span
    // no time, so they give zero minutes and zero metres instead of a division by zero.
    const std::vector<Case> cases{
        {"one point", {zonePoint(5, 0)}, {0, 0, 0}, {0, 0, 0}},
        {"equal times", {zonePoint(1, 10), zonePoint(3, 10), zonePoint(5, 10)}, {0, 0, 0}, {0, 0, 0}},
        // dt = 60 s: one point per band, a point below every band in the first.
        {"spread", {zonePoint(-1, 0), zonePoint(3, 60), zonePoint(5, 120), zonePoint(4, 180)}, {1, 1, 2}, {-60, 180, 540}},
    };
    // In the spread case a point stands for one 60 s step. The speeds 5 and 4 both fall in the top
    // band, as a lower bound belongs to its own band, so it gets 2 minutes and (5 + 4) × 60 = 540
    // m. The speed of -1 is counted with its sign, which gives -60 m.
    for (const Case& c : cases) {
        const auto zones = analyticsZoneBreakdown(c.points, three, SpeedUnit::ms);
        ASSERT_EQ(zones.size(), 3u) << c.name;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(zones[i].minutes, c.minutes[i]) << c.name << i;
            EXPECT_DOUBLE_EQ(zones[i].distanceM, c.metres[i]) << c.name << i;
        }
    }
    // Metres are rounded to whole numbers and kilometres to two decimals, so 487.2 m reads 487 m
    // or 0.49 km, and a tiny distance still shows a zero with its unit.
    for (const auto& [metres, m, km] : std::vector<std::tuple<double, const char*, const char*>>{
             {0.4, "0 m", "0.00 km"}, {487.2, "487 m", "0.49 km"}, {3210, "3210 m", "3.21 km"}}) {
        EXPECT_EQ(analyticsZoneDistance(metres, DistanceUnit::meters), m);
        EXPECT_EQ(analyticsZoneDistance(metres, DistanceUnit::kilometers), km);
    }
    // A band without an upper bound reads as its lower bound and a plus. The bounds are held in
    // m/s and converted for display: 2.0 × 3.6 = 7.2 and 4.0 × 3.6 = 14.4 km/h.
    EXPECT_EQ(analyticsBandRange(SpeedBand{"Sprint", 7.0, std::nullopt}, SpeedUnit::ms), "7.0+ m/s");
    EXPECT_EQ(analyticsBandRange(SpeedBand{"Run", 2.0, 4.0}, SpeedUnit::ms), "2.0–4.0 m/s");
    EXPECT_EQ(analyticsBandRange(SpeedBand{"Run", 2.0, 4.0}, SpeedUnit::kmh), "7.2–14.4 km/h");
    std::vector<KvColor> threeColours, sevenColours;
    for (int i = 0; i < 3; ++i) threeColours.push_back(analyticsZoneColor(i, 3));
    for (int i = 0; i < 7; ++i) sevenColours.push_back(analyticsZoneColor(i, 7));
    // With either count the top band is red and the one below it amber. The longer scheme fills
    // its lower end with quieter inks, so a colour depends on both the index and the number of
    // bands.
    EXPECT_EQ(threeColours, (std::vector<KvColor>{KvColor::accent, KvColor::amber, KvColor::red}));
    EXPECT_EQ(sevenColours, (std::vector<KvColor>{KvColor::inkSubtle, KvColor::inkSubtle, KvColor::inkMuted, KvColor::accent, KvColor::accent,
                                                  KvColor::amber, KvColor::red}));
    // The running distance: fewer than two points give nothing; it starts at 0.
    EXPECT_TRUE(analyticsCumulativeDistance({zonePoint(3, 0)}).empty());
    // A step is priced at the speed of its later point: 3 m/s over 2 s gives 6, then 4 m/s over 1
    // s adds 4, which makes 10.
    EXPECT_EQ(analyticsCumulativeDistance({zonePoint(3, 0), zonePoint(3, 2), zonePoint(4, 3)}), (std::vector<double>{0, 6, 10}));
    std::vector<GpsHeatmapPoint> many;
    // A long input is thinned: 960 points come back as 49 values, so the result can't be indexed
    // side by side with the points.
    for (int i = 0; i < 960; ++i) many.push_back(zonePoint(1, i));
    EXPECT_EQ(analyticsCumulativeDistance(many).size(), 49u);
}

QCoro::Task<std::vector<GpsHeatmapPoint>> zoneCardPoints(Ref) {
    // Two minutes in the 0–2 m/s band and one in the 4+ band of a three-band scheme.
    co_return std::vector<GpsHeatmapPoint>{zonePoint(1, 0), zonePoint(1, 60), zonePoint(5, 120)};
}

// Every distance on the card follows the distance setting, and changes with it.
TEST(AnalyticsZoneCards, SpeedZoneDistancesFollowTheDistanceUnit) {
    test::AnalyticsWindow w;
    SessionDataModel row;
    row.id = QStringLiteral("zone-row");
    // The override is keyed by the row's id and goes in before the card is built, so the card
    // loads the three points above.
    w.container.overrideWith(gpsHeatmapPointsProvider(*row.id), FutureProvider<std::vector<GpsHeatmapPoint>>(&zoneCardPoints));
    auto* card = w.window.add(new MacOSAnalyticsSpeedZonesCard(w.container, row, zoneBands(3)));
    // The points arrive through a coroutine, so the card reaches its data state some time after it
    // is built. The assertion stops the test here if that takes longer than five seconds.
    ASSERT_TRUE(test::waitUntil([&] { return card->stateName() == "data"; }, 5000));
    // Picks the distances out of the card's texts by their unit. The leading space belongs to the
    // match, and a speed range ending in m/s is passed over.
    const auto distances = [&] {
        QStringList out;
        for (const QString& t : card->bodyTexts())
            if (t.endsWith(" m") || t.endsWith(" km")) out << t;
        return out;
    };
    // With 60 s per point, the two points at 1 m/s make 120 m, the middle band stays empty, and
    // the one at 5 m/s makes 300 m.
    for (const auto& [unit, texts] : std::vector<std::pair<DistanceUnit, QStringList>>{
             {DistanceUnit::kilometers, {"0.12 km", "0.00 km", "0.30 km"}}, {DistanceUnit::meters, {"120 m", "0 m", "300 m"}}}) {
        // The same card lives through both rounds, so it has to renew its texts in place when the
        // setting changes. Pending events are handled before the texts are read again.
        test::runTask(w.container.notifier(distanceUnitProvider).set(unit));
        QCoreApplication::processEvents();
        EXPECT_EQ(distances(), texts);
    }
}

TEST(AnalyticsZoneCards, WorkRatioReadsWithOneDecimalEverywhere) {
    // The ratio appears in two cards and comes from one formatter, so all three places are held to
    // the same text.
    for (const auto& [ratio, text] : std::vector<std::pair<double, QString>>{{0.6, "0.6"}, {1.5, "1.5"}, {3.2, "3.2"}}) {
        EXPECT_EQ(analyticsWorkRatioText(ratio), text);
        SessionDataModel row;
        row.work_ratio = ratio;
        test::AnalyticsWindow w;
        auto* supplement = new MacOSAnalyticsZoneSupplementCard(row, false);
        w.window.add(supplement);
        EXPECT_EQ(supplement->workRatioLine(), "WORK RATIO " + text);
        auto* work = new MacOSAnalyticsWorkRateCard(w.container, row);
        // The work ratio is the last of this card's values, and the check depends on that order.
        EXPECT_EQ(work->values().back(), text);
        // Distance per minute goes by the catalogue's name, as on the player's performance page.
        EXPECT_TRUE(work->bodyTexts().contains("DISTANCE PER MIN")) << work->bodyTexts().join('|').toStdString();
        // The row carries nothing but the ratio, so the chart has no series to draw and reports
        // this state instead.
        EXPECT_EQ(work->chartState(), "no-sync");
        // This card was not handed to the window, so the test deletes it, and does so while the
        // container it was built on still exists.
        delete work;
    }
    // A missing ratio reads as a dash, which keeps it apart from a real ratio of zero.
    EXPECT_EQ(analyticsWorkRatioText(std::nullopt), "—");
    SessionDataModel row;
    row.hmld_distance_m = 812.4;
    // The second argument asks for the compact form, which leaves out HSR and the work ratio line.
    MacOSAnalyticsZoneSupplementCard compact(row, true);
    EXPECT_EQ(compact.labels(), (QStringList{"HMLD", "HIE"}));
    EXPECT_EQ(compact.values(), (QStringList{"812", "—"}));
    // A value that is missing loses its unit too, so the dash stands alone and doesn't read as a
    // number of metres.
    EXPECT_EQ(compact.units(), (QStringList{"m", ""}));
    EXPECT_TRUE(compact.workRatioLine().isEmpty());
    // In kilometres HMLD and HSR follow.
    row.hsr_distance_m = 312.0;
    MacOSAnalyticsZoneSupplementCard km(row, false, DistanceUnit::kilometers);
    EXPECT_EQ(km.labels().mid(0, 3), (QStringList{"HMLD", "HIE", "HSR"}));
    // 812.4 m is 0.8124 km and reads 0.81; 312 m reads 0.31. HIE is not a distance, so the unit
    // setting leaves it as it is.
    EXPECT_EQ(km.values().mid(0, 3), (QStringList{"0.81", "—", "0.31"}));
    EXPECT_EQ(km.units().mid(0, 3), (QStringList{"km", "", "km"}));
}

TEST(AnalyticsEventCards, MinutesColoursAndWhichEventsCount) {
    // Whole minutes that have passed, padded to two digits: 65 s is one full minute and reads 01'.
    EXPECT_EQ(analyticsEventMinute(65), "01'");
    EXPECT_EQ(analyticsEventMinute(600), "10'");
    SessionEventModel injury;
    injury.event_type = SessionEventType::injury;
    // A severity, once set, decides the colour over the event type: the injury goes from red to
    // amber when it is moderate, and the water break from subtle ink to red when it is severe. The
    // type counts only while no severity is given.
    EXPECT_EQ(analyticsEventColor(injury), KvColor::red);
    injury.severity = EventSeverity::moderate;
    EXPECT_EQ(analyticsEventColor(injury), KvColor::amber);
    SessionEventModel water;
    water.event_type = SessionEventType::waterBreak;
    EXPECT_EQ(analyticsEventColor(water), KvColor::inkSubtle);
    water.severity = EventSeverity::severe;
    EXPECT_EQ(analyticsEventColor(water), KvColor::red);

    std::vector<SessionEventModel> events;
    // The events are out of time order on purpose, and one has no player, so the result shows both
    // the filter and the sorting.
    for (const auto& [t, player] : std::vector<std::pair<int, std::optional<QString>>>{{300, "p1"}, {100, std::nullopt}, {200, "p2"}, {50, "p1"}}) {
        SessionEventModel e;
        e.event_time_seconds = t;
        e.player_id = player;
        events.push_back(e);
    }
    std::vector<int64_t> times;
    // The player's own events at 300 and 50 stay, the one without a player at 100 stays as well,
    // and the one of p2 at 200 goes.
    for (const SessionEventModel& e : analyticsPlayerEvents(events, "p1")) times.push_back(e.event_time_seconds);
    EXPECT_EQ(times, (std::vector<int64_t>{50, 100, 300}));
}

TEST(AnalyticsMapCards, SegmentsRestrictThePointsByTheirTimes) {
    std::vector<GPSDataPoint> points;
    // One point per second from 0 to 100, so a point's index, its second and its percentage of the
    // whole span are the same number.
    for (int s = 0; s <= 100; ++s) {
        GPSDataPoint::Fields f;
        f.timestamp = DateTime::fromMicrosecondsSinceEpoch(int64_t(1'700'000'000 + s) * 1'000'000, true);
        f.latitude = 51;
        f.longitude = -1;
        points.push_back(GPSDataPoint(f));
    }
    SegmentModel mid;
    mid.start = 25;
    mid.end = 75;
    // Both ends of the segment are included: 25 to 75 is 51 points, not 50.
    const auto kept = analyticsPointsInSegments(points, {mid});
    ASSERT_EQ(kept.size(), 51u);
    EXPECT_EQ(kept.front().timestampUs(), points[25].timestampUs());
    EXPECT_EQ(kept.back().timestampUs(), points[75].timestampUs());
    // No segments means no restriction, not an empty result.
    EXPECT_EQ(analyticsPointsInSegments(points, {}).size(), points.size());
    // Points that share one time have no span on which a segment could be placed, so they are kept
    // whole.
    const std::vector<GPSDataPoint> same(5, points[3]);
    EXPECT_EQ(analyticsPointsInSegments(same, {mid}).size(), 5u);
    // The percentage is cut, not rounded: 0.456 reads 45%, so a load doesn't show 100% before it
    // is complete.
    EXPECT_EQ(analyticsMapProgressText(0.456), "45%");
    EXPECT_EQ(analyticsMapProgressText(0), "0%");

    test::AnalyticsWindow w;
    // A default row has no id, so there is nothing to load and the card settles on its message at
    // once, without waiting.
    auto* card = new MacOSAnalyticsMapCard(w.container, MacOSAnalyticsMapCard::Kind::heatmap, SessionDataModel{}, {}, "Ann");
    w.window.add(card);
    EXPECT_EQ(card->stateName(), "no-session");
    EXPECT_EQ(card->bodyTexts(), QStringList{"NO SESSION DATA"});
}

QCoro::Task<std::vector<GPSDataPoint>> mapCardPoints(Ref) { co_return test::mapLoop(120); }

// Each card's full-screen button opens its own map, and sits clear of the map's zoom buttons,
// legend and point count.
TEST(AnalyticsMapCards, FullscreenButtonsOpenTheirOwnMapAndCoverNothing) {
    // The fake surfaces are declared outside the inner block, so they outlive the window and the
    // cards that use them.
    test::FakeSurfaces surfaces;
    // The factory is a default shared by the whole process. It has to be in place before the first
    // card is built and has to be taken back at the end of the test.
    setDefaultMapWebSurfaceFactory(surfaces.factory());
    {
        test::AnalyticsWindow w;
        SessionDataModel row;
        row.id = QStringLiteral("row-1");
        // Both kinds of card must reach their data state from this one override.
        w.container.overrideWith(gpsTrackPointsProvider(*row.id), FutureProvider<std::vector<GPSDataPoint>>(&mapCardPoints));
        for (const auto kind : {MacOSAnalyticsMapCard::Kind::track, MacOSAnalyticsMapCard::Kind::heatmap}) {
            const bool track = kind == MacOSAnalyticsMapCard::Kind::track;
            auto* card = new MacOSAnalyticsMapCard(w.container, kind, row, {}, "Ann");
            card->setFixedWidth(600);
            w.window.add(card);
            w.window->resize(1000, 700);
            ASSERT_TRUE(test::waitUntil([&] { return card->stateName() == "data"; }, 5000)) << track;
            QCoreApplication::processEvents();
            KvButtonBase* button = card->fullscreenButton();
            ASSERT_NE(button, nullptr);
            // The button and the overlays may have different parents, so their rectangles are
            // brought into the card's coordinates before they are compared.
            const QRect buttonRect(button->mapTo(card, QPoint(0, 0)), button->size());
            int overlays = 0;
            for (const char* name : {"mapZoomColumn", "mapLegend", "mapPointBadge"})
                for (QWidget* o : card->findChildren<QWidget*>(QString::fromLatin1(name))) {
                    ++overlays;
                    const QRect r(o->mapTo(card, QPoint(0, 0)), o->size());
                    EXPECT_FALSE(r.intersects(buttonRect)) << name << (track ? " on the track" : " on the heat map");
                }
            // Counts the overlays that were found. Without this the overlap check would pass even
            // if a name had changed and the loop above had visited nothing.
            EXPECT_EQ(overlays, track ? 2 : 3);

            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_EQ(w.routes().size(), 1) << track;
            QWidget* content = w.routes()[0]->content();
            // Together the two checks ask for exactly one kind of map in the opened route: the
            // track for the track card and the heat map for the other.
            EXPECT_EQ(content->findChild<WebGPSTrackMap*>() != nullptr, track);
            EXPECT_EQ(content->findChild<WebPositionHeatmap*>() != nullptr, !track);
            // The route has to be gone before the next round, which again expects exactly one open
            // route after its click.
            w.routes()[0]->closeWith();
            test::settle(2);
            delete card;
        }
    }
    // Runs after the block has destroyed the window, so no later test picks up a factory tied to
    // this test's fake surfaces.
    setDefaultMapWebSurfaceFactory({});
}

// An acceleration or deceleration that isn't given leaves its key out of the row altogether, so a
// test can tell a missing value from a zero.
Json timelineRow(double t, double v, std::optional<double> a = {}, std::optional<double> d = {}, int64_t seq = 0) {
    Json r = {{"elapsed_seconds", t}, {"velocity", v}, {"sequence_index", seq}};
    if (a) r["acceleration"] = *a;
    if (d) r["deceleration"] = *d;
    return r;
}

TEST(SegmentTimeline, DataAccelerationsThresholdsAndSegments) {
    // No rows give a null pointer, not an empty object, so callers have to check before they read.
    EXPECT_EQ(SegmentTimelineData::fromRows(Json::array()), nullptr);
    // All zero: derived from the speeds (1 m/s per second here).
    auto derived = SegmentTimelineData::fromRows(Json::array({timelineRow(0, 0), timelineRow(1, 1), timelineRow(2, 2)}));
    EXPECT_EQ(derived->accelerations, (std::vector<double>{0, 1, 1}));
    // One non-zero value is enough to keep the recorded figures. The first row's deceleration of
    // 2.5 becomes -2.5, the second keeps 1.2 although its speed rose by 3 in one second, and the
    // last row, which has neither key, gets 0.
    auto mixed = SegmentTimelineData::fromRows(Json::array({timelineRow(0, 0, 0.0, 2.5), timelineRow(1, 3, 1.2), Json{{"velocity", 4}}}));
    EXPECT_EQ(mixed->accelerations, (std::vector<double>{-2.5, 1.2, 0}));
    // A row without a time gets 0 as well, so the times need not rise to the end of the list.
    EXPECT_EQ(mixed->elapsedSeconds.back(), 0);
    EXPECT_EQ(mixed->peakSpeedIndex(), 2);

    // The first number is the lower bound of the top band, the second that of the band below. With
    // two bands the lower one starts at 0 and gives no second threshold.
    EXPECT_EQ(segmentTimelineThresholds(zoneBands(2)), (std::pair<double, std::optional<double>>{2.0, std::nullopt}));
    EXPECT_EQ(segmentTimelineThresholds(zoneBands(4)), (std::pair<double, std::optional<double>>{6.0, 4.0}));

    std::vector<SegmentModel> eleven;
    for (int i = 0; i < 11; ++i) {
        SegmentModel s;
        // Segments 1, 4 and 7 stay without a title. They must drop out, and the loop further down
        // reads the title of each kept segment without a check.
        if (i != 1 && i != 4 && i != 7) s.title = QStringLiteral("S%1").arg(i);
        eleven.push_back(s);
    }
    QStringList titles;
    for (const SegmentModel& s : segmentTimelineDisplaySegments(eleven)) titles << *s.title;
    EXPECT_EQ(titles, (QStringList{"S0", "S2", "S3", "S5", "S6", "S8", "S9", "S10"}));
    EXPECT_EQ(segmentTimelinePeakText(QStringLiteral("9.3 m/s"), 65), "PEAK 9.3 m/s @ 1:05");
    // Without a speed the time is left out as well, although one is passed in.
    EXPECT_EQ(segmentTimelinePeakText(std::nullopt, 65), "PEAK —");

    // Sequence indexes all 0: segments by the share of the total seconds; open ends span it all.
    Json rows = Json::array();
    // The speeds run from 3.0 to 6.0, below the threshold of 7 used here, and the accelerations
    // swing between 3.5 and -3.5.
    for (int i = 0; i <= 100; ++i) rows.push_back(timelineRow(i, 3.0 + (i % 7) * 0.5, std::optional<double>((i % 2 ? 3.5 : -3.5))));
    auto data = SegmentTimelineData::fromRows(rows);
    SegmentModel open, half;
    half.start = 50;
    SegmentTimelinePainter painter({.mode = TimelineMode::acceleration, .data = data, .sprintThreshold = 7, .segments = {open, half}});
    EXPECT_EQ(painter.segmentSeconds(open), (std::pair<double, double>{0, 100}));
    // A start of 50 is a percentage: half of the 100 s total, with the missing end taken as the
    // end of the session.
    EXPECT_EQ(painter.segmentSeconds(half), (std::pair<double, double>{50, 100}));
    EXPECT_DOUBLE_EQ(painter.accelMax(), 3.9);
    // Speeds below the sprint threshold: the scale is the threshold's.
    EXPECT_DOUBLE_EQ(painter.speedMax(), 7 * 1.15);
}

TEST(SegmentTimeline, TheTraceKeepsOnePointPerColumnWithItsSpike) {
    Json rows = Json::array();
    // 7200 rows on 200 columns are 36 rows per column. The single fast row at 3601 would vanish if
    // the trace just took a row at regular intervals.
    for (int i = 0; i < 7200; ++i) rows.push_back(timelineRow(i * 0.1 * 10, i == 3601 ? 9.0 : 3.0));
    auto data = SegmentTimelineData::fromRows(rows);
    SegmentTimelinePainter painter({.data = data, .sprintThreshold = 7});
    const auto pts = painter.tracePoints(228); // a plot 200 wide
    EXPECT_LE(pts.size(), 201u);
    EXPECT_GE(pts.size(), 190u);
    // The plot is 72 high with y growing downwards, so the spike lies at 72 minus its share of the
    // scale.
    const double spikeY = 72 - 9.0 / painter.speedMax() * 72;
    EXPECT_TRUE(std::any_of(pts.begin(), pts.end(), [&](const QPointF& p) { return std::abs(p.y() - spikeY) < 1e-9; }));
    QImage image(600, 94, QImage::Format_ARGB32);
    QPainter p(&image);
    // Checks that painting into an image runs through; the picture itself isn't compared.
    painter.paint(p, QSizeF(600, 94), KvTokens::dark());
}

TEST(AnalyticsSectionFrame, ACollapsedSectionShowsOnlyItsHeader) {
    test::AnalyticsWindow w;
    int toggles = 0;
    auto* host = new QWidget;
    auto* v = new QVBoxLayout(host);
    // The third widget is the trailing one, so this call takes the longer constructor, which wants
    // the parent spelled out. The frames get their real parent from the layout of the host.
    auto* collapsed = new MacOSAnalyticsSection("Team Metrics Table", true, [&] { ++toggles; }, new QWidget, new QWidget, nullptr);
    auto* fixed = new MacOSAnalyticsSection("Activity", true, {}, new QWidget);
    v->addWidget(collapsed);
    v->addWidget(fixed);
    w.window.add(host);
    EXPECT_TRUE(collapsed->isCollapsed());
    // Asks for visibility relative to the frame, so the answer doesn't depend on whether the
    // window itself is on the screen.
    EXPECT_FALSE(collapsed->content()->isVisibleTo(collapsed));
    EXPECT_TRUE(collapsed->trailing()->isVisibleTo(collapsed));
    QTest::mouseClick(collapsed->header(), Qt::LeftButton);
    collapsed->header()->setFocus(Qt::TabFocusReason);
    // The key goes to the focused header and counts as the second toggle after the click.
    QTest::keyClick(collapsed->header(), Qt::Key_Space);
    EXPECT_EQ(toggles, 2);
    // The owner flips the flag; without a toggle the frame is always open.
    EXPECT_TRUE(collapsed->isCollapsed());
    EXPECT_FALSE(fixed->isCollapsed());
    EXPECT_TRUE(fixed->content()->isVisibleTo(fixed));
    EXPECT_EQ(fixed->header()->focusPolicy(), Qt::NoFocus);
}

// Content whose height follows its width, as wrapped texts and card grids do: 240,000 px² of it.
class AreaForWidth : public QWidget {
public:
    bool hasHeightForWidth() const override { return true; }
    // A width of 600 needs a height of 400. The lower limit of 1 keeps a width of zero from
    // dividing by zero.
    int heightForWidth(int w) const override { return 240000 / std::max(w, 1); }
    QSize sizeHint() const override { return {1200, 200}; }
    // No minimum height is claimed, so only the height for the width can tell the layouts how much
    // room is needed.
    QSize minimumSizeHint() const override { return {100, 0}; }
};

TEST(AnalyticsSectionFrame, ANarrowSectionIsAsTallAsItsContentNeedsAtThatWidth) {
    test::AnalyticsWindow w;
    // Borders and padding take 38 of the width, so the content gets 1198, 898 and 598 and needs
    // 200, 267 and 401 in height. At the two narrower widths that is more than its preferred 200.
    for (const int width : {1236, 936, 636}) {
        auto* host = new QWidget;
        auto* v = new QVBoxLayout(host);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* content = new AreaForWidth;
        auto* section = new MacOSAnalyticsSection("Sport-Specific Metrics", false, {}, content);
        auto* below = new QWidget;
        below->setFixedHeight(10);
        v->addWidget(section);
        v->addWidget(below);
        v->addStretch(1);
        host->setFixedSize(width, 2000);
        w.window.add(host);
        QCoreApplication::processEvents();
        EXPECT_EQ(content->height(), content->heightForWidth(content->width())) << width;
        EXPECT_GE(below->y(), section->mapTo(host, content->geometry().bottomLeft()).y()) << width;
        // The room left over goes to the stretch, not to the frame.
        EXPECT_EQ(section->height(), section->heightForWidth(width)) << width;
        // The next width starts with a fresh host, so no size from this round carries over.
        delete host;
    }
}

} // namespace
} // namespace kv
