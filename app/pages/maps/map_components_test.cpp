/*
 * Drives the map widgets over fake surfaces in place of web views and checks which page loads and
 * scripts reach them. FakeSurfaces is declared before the MapWindow, so the window and its widgets
 * are destroyed first. put() shows a widget and settles the page builds, so the first page has
 * reached its surface when put() returns. Calling ready() on the surface then plays the page's own
 * report, and the recorded loads and scripts show what an input, theme or click caused. After an
 * input change the pages must be settled again before a reload can be counted.
 */
#include "app/pages/maps/fullscreen_position_heatmap.h"
#include "app/pages/maps/map_engine_module.h"
#include "app/pages/maps/map_page_builder.h"
#include "app/pages/maps/map_test_support.h"
#include "app/pages/maps/map_track_data.h"
#include "app/pages/maps/map_zoom_button.h"
#include "app/pages/maps/web_gps_track_map.h"
#include "app/pages/maps/web_position_heatmap.h"
#include "app/models/session_segment_model.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/base/json.h"
#include "platform/testing/test_output.h"

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace kv;
using kv::test::FakeSurfaces;
using kv::test::mapLoop;
using kv::test::mapSample;

namespace {

// Every call makes a new list object, so a test that must hand over the identical list keeps it in
// a variable and passes that twice.
GpsPointList mapList(std::vector<GPSDataPoint> v) { return std::make_shared<const std::vector<GPSDataPoint>>(std::move(v)); }

// A themed window holding one widget that fills it.
struct MapWindow {
    // The theme manager is set up before put() adds a map, so a map is shown under the chosen
    // theme from the start.
    explicit MapWindow(int w = 1400, int h = 900, ThemeMode mode = ThemeMode::dark) {
        widget = std::make_unique<QWidget>();
        manager = new ThemeManager(widget.get(), mode);
        widget->resize(w, h);
        box = new QVBoxLayout(widget.get());
        box->setContentsMargins(24, 24, 24, 24);
    }
    // The layout gives the widget to the window, which deletes it, so callers pass a bare new and
    // keep only the returned pointer. Events run before the settling, so showing and layout are
    // done when page builds are waited for.
    template <typename W>
    W* put(W* w) {
        box->addWidget(w);
        widget->show();
        QCoreApplication::processEvents();
        kv::test::settleMapPages();
        return w;
    }
    // Moves the theme animation straight to its full length, so the next check or snapshot sees
    // the end colours without waiting for real time to pass.
    void setMode(ThemeMode mode) {
        manager->setMode(mode);
        manager->animation()->setCurrentTime(ThemeManager::kAnimationMs);
        QCoreApplication::processEvents();
    }
    // <name>_<w>x<h>_dark and _light.
    void snapshotBothThemes(const QString& name) {
        const QString size = QStringLiteral("_%1x%2").arg(widget->width()).arg(widget->height());
        // Two passes, each saving first and switching after. From dark this saves dark, goes to
        // light, saves light and goes back to dark, so the window ends in the theme it began with.
        for (int i = 0; i < 2; ++i) {
            const bool dark = KvTokens::of(widget.get()).isDark();
            kv::test::saveSnapshot(widget.get(), name + size + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
            setMode(dark ? ThemeMode::light : ThemeMode::dark);
        }
    }
    // Owns the window and, through Qt's parent links, the layout and all that put() adds.
    std::unique_ptr<QWidget> widget;
    ThemeManager* manager;
    QVBoxLayout* box;
};

// Collects the debug lines written while it lives.
struct LogCapture {
    // Static because a Qt message handler is a plain function: the lambda below can capture
    // nothing and needs this to find the list. It therefore serves one LogCapture at a time.
    static inline QStringList* lines = nullptr;
    QStringList captured;
    // The handler in force before this one, kept so that the destructor can put it back.
    QtMessageHandler previous;
    // The list is set before the handler goes in, since the handler writes through it on the first
    // message. The message type is not looked at, so warnings are collected along with debug
    // lines, and nothing is passed on to the earlier handler.
    LogCapture() {
        lines = &captured;
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { lines->append(m); });
    }
    // Goes in the reverse order of the constructor: the old handler returns first, so no message
    // meets a null list.
    ~LogCapture() {
        qInstallMessageHandler(previous);
        lines = nullptr;
    }
};

// Searches the whole tree under root and finds hidden buttons too, which lets the tests ask a
// button whether it is shown. Gives null when no button has the label.
MapZoomButton* zoomButton(QWidget* root, const QString& label) {
    for (auto* b : root->findChildren<MapZoomButton*>())
        if (b->label() == label) return b;
    return nullptr;
}

} // namespace

// The two messages tell an empty list from a list whose samples cannot be placed.
TEST(WebGPSTrackMap, EmptyStatesTellWhyThereIsNoMap) {
    FakeSurfaces surfaces;
    MapWindow w(1024, 768);
    auto* none = w.put(new WebGPSTrackMap({.points = mapList({})}, surfaces.factory()));
    EXPECT_EQ(none->emptyMessage(), QStringLiteral("No GPS data available"));
    // Each sample lacks one half of its position, the first the latitude and the second the
    // longitude. Neither counts as a coordinate, so both halves are needed.
    auto* noCoords = w.put(new WebGPSTrackMap({.points = mapList({mapSample(0, std::nullopt, 18.0), mapSample(1, -33.0, std::nullopt)})},
                                              surfaces.factory()));
    EXPECT_EQ(noCoords->emptyMessage(), QStringLiteral("No GPS coordinates in data"));
    EXPECT_TRUE(surfaces.made.empty()); // no web view for an empty state
    w.snapshotBothThemes(QStringLiteral("track_map_empty"));
}

// Follows one page from load to ready. The same tap on Zoom in is tried before and after ready(),
// so the difference comes from the bridge call alone.
TEST(WebGPSTrackMap, LoadsOnceAndBecomesReadyOnTheBridgeCall) {
    FakeSurfaces surfaces;
    MapWindow w;
    auto* map = w.put(new AdaptiveGPSTrackMap({.points = mapList(mapLoop(40))}, surfaces.factory()))->map();
    ASSERT_EQ(surfaces.made.size(), 1u);
    auto* s = surfaces.last();
    ASSERT_EQ(s->loads.size(), 1u);
    EXPECT_EQ(s->loads[0].html, map->mapHtml());
    EXPECT_FALSE(map->mapReady());
    // Zoom taps before the page is ready do nothing.
    QTest::mouseClick(zoomButton(map, QStringLiteral("Zoom in")), Qt::LeftButton);
    EXPECT_TRUE(s->scripts.isEmpty());
    s->ready();
    EXPECT_TRUE(map->mapReady());
    EXPECT_TRUE(s->scripts.isEmpty()); // no hidden categories: no visibility scripts
    QTest::mouseClick(zoomButton(map, QStringLiteral("Zoom in")), Qt::LeftButton);
    auto* out = zoomButton(map, QStringLiteral("Zoom out"));
    // Return on the focused button must zoom just as a click does. The two scripts are thus one
    // step in from the mouse and one step out from the key.
    out->setFocus();
    QTest::keyClick(out, Qt::Key_Return);
    ASSERT_EQ(s->scripts.size(), 2);
    EXPECT_EQ(s->scripts[0], MapPageBuilder::zoomScript(1));
    EXPECT_EQ(s->scripts[1], MapPageBuilder::zoomScript(-1));
    EXPECT_EQ(zoomButton(map, QStringLiteral("Zoom in"))->toolTip(), QStringLiteral("Zoom in"));
    // Zooming works through scripts in the page that is already there, so the load count stays at
    // one.
    EXPECT_EQ(s->loads.size(), 1u);
}

// Hiding one category sends a script for each layer, the visible ones included, because every
// layer is told its state. They go out when the page reports ready, as there are no layers to
// address earlier.
TEST(WebGPSTrackMap, HiddenCategoriesRunOneScriptPerLayerInOrder) {
    FakeSurfaces surfaces;
    MapWindow w;
    auto* map = w.put(new WebGPSTrackMap({.points = mapList(mapLoop(10)), .hiddenCategories = {QStringLiteral("walking")}},
                                         surfaces.factory()));
    surfaces.last()->ready();
    EXPECT_TRUE(map->mapReady());
    EXPECT_EQ(surfaces.last()->scripts, MapPageBuilder::layerVisibilityScripts({QStringLiteral("walking")}));
}

// Walks through the input changes in order on one surface, so each count of loads or scripts
// includes the steps before it.
TEST(WebGPSTrackMap, InputChangesMoveTheMarkerOrReloadOnlyWhenTheyShould) {
    FakeSurfaces surfaces;
    MapWindow w;
    const auto track = mapList(mapLoop(30));
    auto* map = w.put(new WebGPSTrackMap({.points = track, .currentIndex = 0, .showCurrentPosition = true}, surfaces.factory()));
    auto* s = surfaces.last();
    // Points replaced while the page still loads: no reload.
    map->setInputs({.points = mapList(mapLoop(31)), .currentIndex = 0, .showCurrentPosition = true});
    EXPECT_EQ(s->loads.size(), 1u);
    // Brings the first track back, so the inputs agree with the page already loaded when it
    // reports ready.
    map->setInputs({.points = track, .currentIndex = 0, .showCurrentPosition = true});
    s->ready();

    // An index change sends the current-position script, no reload.
    map->setInputs({.points = track, .currentIndex = 12, .showCurrentPosition = true});
    // Exactly one script also shows that ready() itself sent none for the marker.
    ASSERT_EQ(s->scripts.size(), 1);
    const GPSDataPoint& p12 = (*track)[12];
    // The script takes longitude first, the reverse of the usual spoken order.
    EXPECT_EQ(s->scripts[0], MapPageBuilder::currentPositionScript(p12.longitudeOr0(), p12.latitudeOr0()));
    // With the marker hidden, index changes send nothing.
    map->setInputs({.points = track, .currentIndex = 20, .showCurrentPosition = false});
    EXPECT_EQ(s->scripts.size(), 1);
    // Same length, same first and last times, other samples between: no reload.
    auto changed = mapLoop(30);
    // Only sample 10 of 30 changes, so the length and both ends stay as they were and the two
    // lists count as the same track.
    changed[10] = mapSample(10, -30.0, 10.0);
    map->setInputs({.points = mapList(changed), .currentIndex = 20});
    EXPECT_EQ(s->loads.size(), 1u);
    // A different track reloads: the veil returns until the new page reports.
    map->setInputs({.points = mapList(mapLoop(35)), .currentIndex = 20});
    kv::test::settleMapPages();
    // The second page goes to the same surface; a change of track does not make a new web view.
    EXPECT_EQ(s->loads.size(), 2u);
    EXPECT_FALSE(map->mapReady());
    s->ready();
    EXPECT_TRUE(map->mapReady());
}

// The track's colours take the thresholds given with the points; other thresholds colour it anew.
TEST(WebGPSTrackMap, TrackColoursTakeTheThresholdsGiven) {
    FakeSurfaces surfaces;
    MapWindow w;
    std::vector<GPSDataPoint> pts;
    // Five samples give four segments, each coloured by its second sample, so 0.5 colours nothing.
    // By default 6.2, 6.2, 1.5 and 3.0 are sprint, sprint, active and hsr, which join into three
    // runs. Under the session limits of 7.0, 5.5 and 2.0 the same speeds are hsr, hsr, walking and
    // active.
    const double speeds[] = {0.5, 6.2, 6.2, 1.5, 3.0};
    for (int i = 0; i < 5; ++i) pts.push_back(mapSample(i, -33.9 + i * 1e-4, 18.4, speeds[i]));
    const auto track = mapList(pts);
    // Reads one category per run, not per segment, so neighbouring segments of one colour show up
    // once.
    const auto categories = [](const MapPage& page) {
        std::vector<std::string> out;
        const Json data = Json::parse(page.data.toStdString());
        for (const Json& f : data["track"]["features"]) out.push_back(f["properties"]["speedCategory"]);
        return out;
    };
    const MetricThresholds session =
        MetricThresholds::defaults().copyWith({.sprintThresholdMs = 7.0, .hsrThresholdMs = 5.5, .activityThresholdMs = 2.0});
    auto* map = w.put(new WebGPSTrackMap({.points = track}, surfaces.factory()));
    auto* s = surfaces.last();
    kv::test::settleMapPages();
    ASSERT_EQ(s->loads.size(), 1u);
    EXPECT_EQ(categories(s->loads[0]), (std::vector<std::string>{"sprint", "active", "hsr"}));
    s->ready();
    // The list is the identical one, so the thresholds alone must cause the second load.
    map->setInputs({.points = track, .thresholds = session});
    kv::test::settleMapPages();
    ASSERT_EQ(s->loads.size(), 2u);
    EXPECT_EQ(categories(s->loads[1]), (std::vector<std::string>{"hsr", "walking", "active"}));
}

// A theme change gives the loaded page the other style and colours; the track is not built again.
TEST(WebGPSTrackMap, ThemeChangeRestylesTheLoadedTrack) {
    FakeSurfaces surfaces;
    MapWindow w;
    auto* map = w.put(new WebGPSTrackMap({.points = mapList(mapLoop(10))}, surfaces.factory()));
    auto* s = surfaces.last();
    // The window starts dark, so the page is built with the dark background.
    EXPECT_TRUE(s->loads[0].html.contains(QStringLiteral("#1b1f24")));
    const QString light = MapPageBuilder::trackThemeScript(false, MapServiceSettings::fromConfiguration());
    const QString dark = MapPageBuilder::trackThemeScript(true, MapServiceSettings::fromConfiguration());
    EXPECT_TRUE(light.contains(QStringLiteral("#e9ecef")) && light.contains(QStringLiteral("\"sprint\":\"#FF4081\"")));
    w.setMode(ThemeMode::light); // not ready yet: the page takes the theme once it is
    EXPECT_TRUE(s->scripts.isEmpty());
    s->ready();
    // The page was built dark and the theme changed before it was ready. The switch is made up for
    // here, with one script for the theme that holds now.
    EXPECT_EQ(s->scripts, QStringList{light});
    w.setMode(ThemeMode::dark);
    // Settling first gives a page build, had one been started, the time to show up in the load
    // count below.
    kv::test::settleMapPages();
    EXPECT_EQ(s->scripts, (QStringList{light, dark}));
    EXPECT_EQ(s->loads.size(), 1u);
    EXPECT_TRUE(map->mapReady());
}

// The page is built off the UI thread behind the veil; only the newest build reaches the view,
// and none reaches a component that is gone.
TEST(WebGPSTrackMap, PagesArriveFromTheWorkerNewestOnly) {
    FakeSurfaces surfaces;
    MapWindow w;
    // Built outside the window with no events run yet. The surface exists at once, while the page
    // is still on its way, which is why loads and mapHtml() are empty until put().
    auto* map = new WebGPSTrackMap({.points = mapList(mapLoop(30))}, surfaces.factory());
    auto* s = surfaces.last();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->loads.empty());
    EXPECT_TRUE(map->mapHtml().isEmpty());
    w.put(map);
    const auto* veil = map->findChild<QWidget*>(QStringLiteral("mapLoadingVeil"));
    ASSERT_NE(veil, nullptr);
    ASSERT_EQ(s->loads.size(), 1u);
    // The page has been loaded but has not reported, so the veil must stay up. isVisibleTo() asks
    // about the veil relative to the map, whatever the state of the window.
    EXPECT_TRUE(veil->isVisibleTo(map));
    s->ready();
    EXPECT_FALSE(veil->isVisibleTo(map));

    const auto first = mapList(mapLoop(40));
    const auto second = mapList(mapLoop(50));
    map->setInputs({.points = first});
    // Follows the first change with no events in between, so two builds are under way together.
    // One more load, not two, shows that the older result was dropped.
    map->setInputs({.points = second});
    EXPECT_TRUE(veil->isVisibleTo(map));
    kv::test::settleMapPages();
    ASSERT_EQ(s->loads.size(), 2u);
    const Json data = Json::parse(s->loads[1].data.toStdString());
    // The end coordinate tells which track arrived: it is the last sample of the 50-point list,
    // longitude first.
    EXPECT_EQ(data["end"], Json::array({second->back().longitudeOr0(), second->back().latitudeOr0()}));
    EXPECT_EQ(s->loads[1].html, map->mapHtml());

    auto* gone = new WebGPSTrackMap({.points = mapList(mapLoop(60))}, surfaces.factory());
    // The guarded pointer turns null when the surface is destroyed, which shows that the surface
    // goes with its component.
    QPointer<kv::test::FakeMapSurface> goneSurface = surfaces.last();
    delete gone;
    // Gives the build begun for the deleted map time to finish and find nobody to deliver to.
    kv::test::settleMapPages();
    EXPECT_TRUE(goneSurface.isNull());
}

// Plays the three kinds of trouble a page can report and checks the exact log line for each. The
// component's name leads each line, and a load error also carries the address that failed.
TEST(WebGPSTrackMap, LogsConsoleLoadErrorsAndFailedScripts) {
    FakeSurfaces surfaces;
    MapWindow w;
    auto* map = w.put(new WebGPSTrackMap({.points = mapList(mapLoop(10))}, surfaces.factory()));
    auto* s = surfaces.last();
    LogCapture log;
    s->console(QStringLiteral("hello"));
    s->fail(QStringLiteral("not found"), QStringLiteral("kvmap://app/x.js"));
    // A failed resource does not stop the page from becoming ready; the last check of this test
    // relies on it.
    s->ready();
    // From here the fake refuses scripts, so the zoom tap has a failure to log.
    s->failScripts = true;
    QTest::mouseClick(zoomButton(map, QStringLiteral("Zoom out")), Qt::LeftButton);
    EXPECT_TRUE(log.captured.contains(QStringLiteral("WebGPSTrackMap console: hello")));
    EXPECT_TRUE(log.captured.contains(QStringLiteral("WebGPSTrackMap error: not found (kvmap://app/x.js)")));
    EXPECT_TRUE(log.captured.contains(QStringLiteral("WebGPSTrackMap zoom failed: script refused")));
    EXPECT_TRUE(map->mapReady());
}

// Uses the real surface factory over a module whose file does not exist, so the reason must travel
// from the loader through the surface to the log.
TEST(WebGPSTrackMap, LogsWhyWhenTheMapModuleCannotBeLoaded) {
    const MapEngineModule module = loadMapEngineModule({QStringLiteral("/nonexistent/libkv_map_engine.so")});
    MapWindow w;
    // Installed before the map is made, so an error raised during construction is caught as well.
    LogCapture log;
    auto* map = w.put(new WebGPSTrackMap({.points = mapList(mapLoop(10))},
                                         [&](QWidget* parent) { return createMapSurfaceOver(module, parent); }));
    // Compares with the module's own error text, since the wording of a failed library load
    // differs between systems.
    EXPECT_TRUE(log.captured.contains(QStringLiteral("WebGPSTrackMap error: ") + module.error + QStringLiteral(" (kvmap://app)")))
        << log.captured.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(map->mapReady());
}

// Checks the swatches against the category table and then against painted pixels, as a correct
// table could still be drawn wrongly.
TEST(WebGPSTrackMap, LegendSwatchesTakeTheirLinesColours) {
    FakeSurfaces surfaces;
    MapWindow w;
    auto* map = w.put(new WebGPSTrackMap({.points = mapList(mapLoop(40))}, surfaces.factory()));
    surfaces.last()->ready();
    for (const auto& c : GpsTrackData::categories()) EXPECT_EQ(TrackMapLegend::swatchColor(c), QColor(c.pageColor)) << c.name.toStdString();
    // The first dot of the painted legend is the sprint line's pink.
    const QImage legend = map->legend()->grab().toImage();
    const double midY = legend.height() / 2.0;
    // Column 16 at half height lies inside the first dot. rgb() leaves transparency out of the
    // comparison.
    EXPECT_EQ(legend.pixelColor(16, int(midY)).rgb(), QColor(QStringLiteral("#FF4081")).rgb());
    w.snapshotBothThemes(QStringLiteral("track_map"));
    MapWindow small(1024, 768, ThemeMode::light);
    // ready() is not called for this map, so the snapshots show it under its loading veil.
    small.put(new WebGPSTrackMap({.points = mapList(mapLoop(40))}, surfaces.factory()));
    small.snapshotBothThemes(QStringLiteral("track_map_loading"));
}

// Height and interactivity apply to the widget at once; only a new list of points costs a page
// load.
TEST(WebPositionHeatmap, CountsActivePointsAndReloadsOnlyForNewPoints) {
    FakeSurfaces surfaces;
    MapWindow w;
    auto pts = mapLoop(20);
    pts.push_back(mapSample(30, -33.9, 18.4, 0.49)); // too slow
    pts.push_back(mapSample(31, std::nullopt, 18.4, 3.0)); // no position
    const auto list = mapList(pts);
    auto* map = w.put(new AdaptivePositionHeatmap({.points = list, .height = 400, .interactive = true}, surfaces.factory()))->map();
    // Of 22 samples the last two drop out, one for a speed of 0.49 and one for its absent
    // latitude, which leaves the 20 of the loop.
    EXPECT_EQ(map->activePointCount(), 20);
    EXPECT_EQ(map->badgeText(), QStringLiteral("20 active pts"));
    EXPECT_EQ(map->height(), 400);
    auto* s = surfaces.last();
    s->ready();
    map->setInputs({.points = list, .height = 300, .interactive = false}); // height and interactive alone
    EXPECT_EQ(s->loads.size(), 1u);
    EXPECT_EQ(map->height(), 300);
    // The page is ready here, so the buttons are hidden by the interactive flag alone. The later
    // check covers the other reason, a page that is still loading.
    EXPECT_FALSE(zoomButton(map, QStringLiteral("Zoom in"))->isVisibleTo(map));
    map->setInputs({.points = mapList(mapLoop(25)), .height = 300, .interactive = true});
    kv::test::settleMapPages();
    EXPECT_EQ(s->loads.size(), 2u);
    EXPECT_FALSE(zoomButton(map, QStringLiteral("Zoom in"))->isVisibleTo(map)); // loading again
    s->ready();
    EXPECT_TRUE(zoomButton(map, QStringLiteral("Zoom in"))->isVisibleTo(map));
    LogCapture log;
    s->console(QStringLiteral("x"));
    EXPECT_TRUE(log.captured.contains(QStringLiteral("WebPositionHeatmap console: x")));
}

// Puts a map with data above one whose samples have positions but speeds of only 0.3 and 0.2, too
// slow to count as active.
TEST(WebPositionHeatmap, SnapshotsAndTheSlowOnlyEmptyState) {
    FakeSurfaces surfaces;
    MapWindow w;
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    auto* map = new WebPositionHeatmap({.points = mapList(mapLoop(80)), .height = 420, .interactive = true}, surfaces.factory());
    auto* still = new WebPositionHeatmap({.points = mapList({mapSample(0, -33.9, 18.4, 0.3), mapSample(1, -33.9, 18.4, 0.2)}),
                                          .height = 200, .interactive = true},
                                         surfaces.factory());
    v->addWidget(map);
    v->addWidget(still);
    // The stretch takes up the spare height, so both maps keep the heights given to them.
    v->addStretch(1);
    w.put(column);
    // The upper map was made first, so its surface is at the front.
    surfaces.made.front()->ready();
    EXPECT_EQ(still->activePointCount(), 0);
    EXPECT_EQ(surfaces.made.size(), 1u); // the empty state makes no web view
    w.snapshotBothThemes(QStringLiteral("position_heatmap"));
}

TEST(FullscreenPositionHeatmap, HalvesSegmentsAndTheToggle) {
    // Shared by both blocks below, so it outlives the window of each.
    FakeSurfaces surfaces;
    {
        MapWindow w;
        auto pts = mapLoop(7);
        pts[0] = mapSample(0, std::nullopt, std::nullopt, 2.0);
        auto* page = w.put(new FullscreenPositionHeatmap(mapList(pts), QStringLiteral("Sam Lee"), {}, surfaces.factory()));
        EXPECT_EQ(page->title(), QStringLiteral("Sam Lee - Position Heatmap"));
        // The tooltip names what a press will do next, not the view now shown. With no segments
        // given, the split is by halves.
        EXPECT_EQ(page->action()->toolTip(), QStringLiteral("Split by half"));
        w.snapshotBothThemes(QStringLiteral("fullscreen_heatmap_full"));
        QTest::mouseClick(page->action(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(page->splitView());
        EXPECT_EQ(page->action()->toolTip(), QStringLiteral("Full session"));
        const auto maps = page->heatmaps();
        ASSERT_EQ(maps.size(), 2);
        // Seven samples part into 3 and 4. Sample 0 is counted although it has no position; were
        // it dropped first, only six would be left to share.
        EXPECT_EQ(maps[0]->inputs().points->size(), 3u);
        EXPECT_EQ(maps[1]->inputs().points->size(), 4u);
        w.snapshotBothThemes(QStringLiteral("fullscreen_heatmap_halves"));
        page->action()->setFocus();
        // The key must reach the same toggle as the mouse, and one heat map in place of two shows
        // the way back.
        QTest::keyClick(page->action(), Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_FALSE(page->splitView());
        EXPECT_EQ(page->heatmaps().size(), 1);
    }
    {
        MapWindow w(1024, 768);
        std::vector<GPSDataPoint> pts = mapLoop(100);
        SegmentModel a;
        a.title = QStringLiteral("Warm-up");
        a.end = 30;
        SegmentModel b; // untitled, open-ended
        b.start = 60;
        SegmentModel c; // a window without positions
        c.title = QStringLiteral("Drinks");
        c.start = 40;
        c.end = 50;
        // The third segment covers 40 to 50 % of the session. Over 99 even steps that is 39.6 to
        // 49.5, so clearing samples 40 to 50 empties it.
        for (int i = 40; i <= 50; ++i) pts[std::size_t(i)] = mapSample(i, std::nullopt, std::nullopt);
        auto* page = w.put(new FullscreenPositionHeatmap(mapList(pts), QStringLiteral("Sam Lee"), {a, b, c}, surfaces.factory()));
        EXPECT_EQ(page->action()->toolTip(), QStringLiteral("Split by segment"));
        page->toggleSplitView();
        QCoreApplication::processEvents();
        // A title is used as it stands; a segment without one is numbered by its place, counted
        // from one.
        EXPECT_EQ(page->segmentHeading(0), QStringLiteral("Warm-up"));
        EXPECT_EQ(page->segmentHeading(1), QStringLiteral("Segment 2"));
        const auto maps = page->heatmaps();
        ASSERT_EQ(maps.size(), 2); // the third segment has no positions
        EXPECT_EQ(maps[0]->height(), 250);
        // Over 99 even steps, 60 % falls at 59.4, so samples 60 to 99 remain, which is 40.
        EXPECT_EQ(maps[1]->inputs().points->size(), 40u);
        w.snapshotBothThemes(QStringLiteral("fullscreen_heatmap_segments"));
    }
}
