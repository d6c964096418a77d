// The replay page over a real pod recording: its rules, its panels, the replay's controls, the
// exports and their save, closing, and the files it refuses.
#include "app/pages/sessions/desktop/macos_session_playback_page.h"
#include "app/config/metric_catalog.h"
#include "platform/testing/test_output.h"

#include "app/components/components_test_window.h"
#include "app/components/gps_track_view.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_label_test_support.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/recording_navigator.h"
#include "app/pages/maps/live_metrics_dashboard.h"
#include "app/pages/maps/map_test_support.h"
#include "app/pages/maps/web_gps_track_map.h"
#include "app/pages/sessions/desktop/components/macos_analytics_toolbar.h"
#include "app/pages/sessions/desktop/session_page_test_support.h"
#include "app/providers/ble_simulation_provider.h"
#include "app/providers/display_preferences.h"
#include "app/providers/preferences_provider.h"
#include "app/services/ble_simulation_service.h"
#include "app/services/session_pdf_export.h"
#include "platform/base/json.h"
#include "platform/pdf/pdf_read_back.h"
#include "platform/system/documents_folder.h"
#include "platform/system/save_file_dialog.h"

#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

using PlaybackPage = MacOSSessionPlaybackPage;

// The tests rely on three things about this recording: its file name appears in the loading text,
// it loads more than 1000 points, and it is larger than the 1024-byte cap of the oversized case. A
// replacement sample has to keep all three.
const QString kPlaybackSample = test::sourcePath("app/services/assets/data/korvane_export.csv");

class PlaybackPageTest : public ::testing::Test, public test::PageHolder<MacOSSessionPlaybackPage> {
protected:
    // Both instances are global to the process and are set before any page exists. A failed
    // assertion here skips the test body, but googletest still runs TearDown, so the globals are
    // cleared in that case too.
    void SetUp() override {
        ASSERT_TRUE(documents.isValid());
        DocumentsFolder::setInstance(&folder);
        SaveFileDialog::setInstance(&saveDialog);
        c = test::containerWithPreferences(prefs);
    }
    // The page closes while the scripted dialog and the folder are still installed. Both are
    // members of the fixture, so their addresses must be withdrawn before it is destroyed, or the
    // next test would start with dangling pointers.
    void TearDown() override {
        closePage();
        SaveFileDialog::setInstance(nullptr);
        DocumentsFolder::setInstance(nullptr);
    }
    // Returns without waiting for the load. The default name differs from the sample's file name,
    // so the two cannot be mistaken for each other in a check, and a null name makes the page fall
    // back to its default title.
    PlaybackPage* open(const QString& path, std::optional<QString> name = QStringLiteral("RUN.CSV"), int w = 1400, int h = 900) {
        page = new PlaybackPage(*c, path, std::move(name), nav, [this](QWidget* parent) {
            auto surface = std::make_unique<test::FakeMapSurface>(parent);
            // The pointer is noted before the return, because returning moves the unique_ptr out
            // and hands ownership to the caller. The fixture only observes the surface.
            surfaces.push_back(surface.get());
            return surface;
        });
        // Read before the page gets its window and before any events run, so firstTexts holds the
        // loading panel. Read later, the ready or error panel could already have replaced it.
        firstTexts = page->bodyTexts();
        window = std::make_unique<test::PageWindow>(page, w, h);
        return page;
    }
    // True means only that loading has ended, whether it worked or failed, so tests check body()
    // afterwards. It gives false after 15 seconds.
    bool waitLoaded() { return test::waitUntil([&] { return !page->isLoading(); }, 15000); }
    BLESimulationNotifier& sim() { return c->notifier(bLESimulationProvider); }
    // Gives a reference to the holder's current state. A test that needs earlier figures must copy
    // them before the next tick, as the export test does with the live metrics.
    const BLESimulationState& state() { return c->read(bLESimulationProvider); }
    // The holder's queued state changes delivered, then applied as the next frame would.
    void apply() {
        // There are two passes so that work queued by a handler in the first also gets its turn
        // before the flush. Flushing by hand keeps the tests independent of when the frame timer
        // fires.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        page->flushFrame();
    }
    // n ticks of the replay, each state change applied as the next frame would.
    void tick(int n) {
        // Ticks go straight to the service, so the replay advances even while it is paused. Tests
        // pause first, so that its own timer adds no ticks and the position depends on n alone.
        // The flush follows the loop, so checks see the state after the last tick.
        for (int i = 0; i < n; ++i) sim().service()->_onTick();
        QCoreApplication::processEvents();
        page->flushFrame();
    }
    // Null when nothing is open, when the top route holds something other than a KvDialog, or when
    // the dialog has another name. The same call can therefore be polled for a dialog to appear
    // and for it to go away.
    KvDialog* topDialog(const char* name) const {
        OverlayRoute* r = topRoute();
        auto* d = r ? qobject_cast<KvDialog*>(r->content()) : nullptr;
        return d && d->objectName() == QLatin1String(name) ? d : nullptr;
    }

    QTemporaryDir documents;
    // Declared after documents because its initializer reads that folder's path, and members are
    // initialized in declaration order.
    FixedDocumentsFolder folder{documents.path()};
    ScriptedSaveFileDialog saveDialog;
    // The track map may rebuild its surface; a dropped one reads as null.
    std::vector<QPointer<test::FakeMapSurface>> surfaces;
    QStringList firstTexts;
};

TEST(PlaybackPageRules, BadgesIndexZonesAndIntensity) {
    const struct {
        SimulationState status;
        const char* text;
        quint32 color;
    } badges[] = {{SimulationState::idle, "IDLE", 0xFF9E9E9E},     {SimulationState::loading, "LOADING", 0xFF9E9E9E},
                  {SimulationState::ready, "READY", 0xFF9E9E9E},   {SimulationState::playing, "LIVE", 0xFF4CAF50},
                  {SimulationState::paused, "PAUSED", 0xFFFF9800}, {SimulationState::completed, "COMPLETE", 0xFF2196F3},
                  {SimulationState::error, "ERROR", 0xFFF44336}};
    for (const auto& b : badges) {
        EXPECT_EQ(PlaybackPage::badgeFor(b.status).text, QString::fromLatin1(b.text));
        // rgba() includes the alpha byte, so the expected values start with FF and a translucent
        // badge colour would fail.
        EXPECT_EQ(PlaybackPage::badgeFor(b.status).color.rgba(), b.color) << b.text;
    }
    // 1.0 × 11 gives 11, one past the last point, and is clamped to 10. With no points the range
    // 0..n-1 is empty, and the answer is 0 rather than -1.
    EXPECT_EQ(PlaybackPage::currentIndex(1.0, 11), 10);
    EXPECT_EQ(PlaybackPage::currentIndex(0.5, 11), 6); // 5.5 goes to 6
    EXPECT_EQ(PlaybackPage::currentIndex(0.0, 11), 0);
    EXPECT_EQ(PlaybackPage::currentIndex(0.5, 0), 0);
    EXPECT_EQ(PlaybackPage::fileNameOf(QStringLiteral("RUN.CSV")), QStringLiteral("RUN.CSV"));
    EXPECT_EQ(PlaybackPage::fileNameOf(QStringLiteral("/tmp/pods/POD 6/RUN.CSV")), QStringLiteral("RUN.CSV"));

    // No distance: every bar empty, "0 m" each, as the other distances read.
    PlaybackMetricsPanel panel;
    panel.setMetrics(LiveMetrics{});
    for (const auto& z : PlaybackPage::zonesOf(LiveMetrics{})) EXPECT_EQ(z.fraction, 0.0) << z.label.toStdString();
    const QStringList texts = panel.texts();
    for (const QString& zone : {QStringLiteral("Walking"), QStringLiteral("Active"), hsrBandLabel(), QStringLiteral("Sprint")}) {
        // The panel lists each label directly before its value, so the value is at the next index.
        // The assertion stops the test before a missing label (-1) could make that lookup read the
        // wrong entry.
        const qsizetype at = texts.indexOf(zone);
        ASSERT_GE(at, 0);
        EXPECT_EQ(texts[at + 1], QStringLiteral("0 m"));
    }
    // The row's nested speed distances: the zones add up to the total.
    const LiveMetrics zones =
        LiveMetrics{}.copyWith({.totalDistance = 1000, .hmldDistance = 400, .hsrDistance = 150, .sprintDistance = 50, .activityDistance = 400});
    // Each zone is its own distance less the next faster one: 1000 - 400 = 600, 400 - 150 = 250,
    // 150 - 50 = 100, and the sprint zone keeps its 50, which is 50 / 1000 = 0.05 of the total.
    // Taking the nested figures as they are would count the fast metres several times.
    const auto z = PlaybackPage::zonesOf(zones);
    EXPECT_DOUBLE_EQ(z[0].distance, 600);
    EXPECT_DOUBLE_EQ(z[1].distance, 250);
    EXPECT_DOUBLE_EQ(z[2].distance, 100);
    EXPECT_DOUBLE_EQ(z[3].fraction, 0.05);
    EXPECT_DOUBLE_EQ(z[0].distance + z[1].distance + z[2].distance + z[3].distance, 1000);

    // The band is the session row's: red the hardest.
    const struct {
        std::optional<QString> band;
        const char* label;
    } bands[] = {{QStringLiteral("RED"), "High Intensity"}, {QStringLiteral("AMBER"), "Moderate Intensity"}, {QStringLiteral("GREEN"), "Low Intensity"},
                 {std::nullopt, "Not Rated"}};
    for (const auto& b : bands) {
        const LiveMetrics m = LiveMetrics{}.copyWith({.sessionIntensity = b.band});
        EXPECT_EQ(PlaybackPage::intensityOf(m).label, QString::fromLatin1(b.label)) << b.label;
    }
    EXPECT_EQ(PlaybackPage::intensityOf(LiveMetrics{}.copyWith({.sessionIntensity = QStringLiteral("RED")})).color.rgba(), 0xFFF44336);
}

// One long run in which each step starts from the state the previous one left: load, play, pause,
// ticks by hand, hiding the panel, switching views, stop and close. Moving a step changes what the
// later checks mean.
TEST_F(PlaybackPageTest, LoadsReadyThenPlaysWithTheTrackAndMetrics) {
    open(kPlaybackSample);
    EXPECT_TRUE(firstTexts.contains(QStringLiteral("Loading GPS data...")));
    EXPECT_TRUE(firstTexts.contains(QStringLiteral("Preparing korvane_export.csv")));
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(page->body(), PlaybackPage::Body::ready);
    const int n = state().dataPointCount;
    ASSERT_GT(n, 1000);
    const QStringList ready = page->bodyTexts();
    EXPECT_TRUE(ready.contains(QStringLiteral("Ready to Play")));
    EXPECT_TRUE(ready.contains(QString::number(n) + QStringLiteral(" data points loaded")));
    EXPECT_TRUE(ready.contains(QStringLiteral("Duration: ") + state().formattedDuration()));
    EXPECT_EQ(page->captionText(), QString::number(n) + QStringLiteral(" data points • ") + state().formattedDuration());
    // Loaded data alone does not enable the export or show the metrics panel. Both are checked
    // again below, once the replay has produced live metrics.
    EXPECT_FALSE(page->exportButton()->isActive());
    EXPECT_FALSE(page->metricsPanelShown());
    window->snapshots(QStringLiteral("session_playback_ready_1400"));

    QTest::mouseClick(page->bodyButton(QStringLiteral("Start Playback")), Qt::LeftButton);
    // The click changes the holder's status; the page swaps the ready panel for the track only
    // when it applies that state, hence the wait followed by apply().
    ASSERT_TRUE(test::waitUntil([&] { return state().status == SimulationState::playing; }));
    apply();
    EXPECT_EQ(page->body(), PlaybackPage::Body::track);
    ASSERT_NE(page->trackMap(), nullptr);
    sim().pause(); // the test drives the ticks
    apply();
    // At 10 Hz, 600 ticks are 60 seconds of the recording.
    tick(600);
    EXPECT_EQ(page->badgeText(), QStringLiteral("PAUSED"));
    // The page's index must agree with the holder's progress, and the map's index with the page's,
    // so the marker, the badge and the time all describe the same moment.
    EXPECT_EQ(page->shownIndex(), PlaybackPage::currentIndex(state().progress, n));
    EXPECT_EQ(page->trackMap()->map()->inputs().currentIndex, page->shownIndex());
    EXPECT_TRUE(page->trackMap()->map()->inputs().showCurrentPosition);
    EXPECT_EQ(page->trackMap()->map()->inputs().points.get(), sim().allDataPoints().get()); // one shared list
    // The track's colours take the thresholds the figures are computed with.
    const MetricThresholds session =
        MetricThresholds::defaults().copyWith({.sprintThresholdMs = 7.0, .hsrThresholdMs = 5.5, .activityThresholdMs = 2.0});
    sim().service()->setThresholds(session);
    apply();
    EXPECT_EQ(page->trackMap()->map()->inputs().thresholds, std::optional<MetricThresholds>(session));
    EXPECT_EQ(page->timeText(), state().formattedPosition() + QStringLiteral(" / ") + state().formattedDuration());
    EXPECT_TRUE(page->exportButton()->isActive());
    ASSERT_TRUE(page->metricsPanelShown());
    // Dereferencing liveMetrics needs a value, which the ticks above have produced. The comparison
    // is with the holder's current metrics, so no tick may come between apply and this line.
    EXPECT_EQ(page->metricsPanel()->metrics(), *state().liveMetrics);
    EXPECT_TRUE(page->metricsPanel()->texts().contains(QStringLiteral("Total Distance")));
    sim().resume();
    apply();
    EXPECT_EQ(page->badgeText(), QStringLiteral("LIVE"));
    window->snapshots(QStringLiteral("session_playback_playing_1400"));
    // Paused again so that the index cannot move on by itself while the view switches below are
    // compared with it.
    sim().pause();
    apply();

    // Hiding and showing the metrics keeps the replay; switching to 2D keeps the index.
    const int index = page->shownIndex();
    QTest::mouseClick(page->metricsButton(), Qt::LeftButton);
    EXPECT_FALSE(page->metricsPanelShown());
    EXPECT_EQ(state().status, SimulationState::paused);
    QTest::mouseClick(page->metricsButton(), Qt::LeftButton);
    EXPECT_TRUE(page->metricsPanelShown());
    QTest::mouseClick(page->viewSwitch()->segment(QStringLiteral("2D")), Qt::LeftButton);
    test::settle(2);
    ASSERT_NE(page->trackView(), nullptr);
    EXPECT_EQ(page->shownIndex(), index);
    EXPECT_EQ(page->trackView()->height(), 200);
    QTest::mouseClick(page->viewSwitch()->segment(QStringLiteral("Map")), Qt::LeftButton);
    test::settle(2);
    ASSERT_NE(page->trackMap(), nullptr);
    // No tick has happened since the switch back, so the map can only have this index because the
    // page kept it and passed it on. A map that started at 0 would fail here.
    EXPECT_EQ(page->trackMap()->map()->inputs().currentIndex, index);

    // At 1024 x 768 the same page.
    window->window->resize(1024, 768);
    test::settle(3);
    window->snapshots(QStringLiteral("session_playback_playing_1024"));

    // A stop keeps the last metrics and the track; the badge reads READY.
    sim().stop();
    apply();
    EXPECT_EQ(page->body(), PlaybackPage::Body::track);
    EXPECT_EQ(page->badgeText(), QStringLiteral("READY"));

    // Closing stops the replay and goes back once.
    sim().start();
    apply();
    QTest::mouseClick(page->closeButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(state().status, SimulationState::ready);
    EXPECT_EQ(backs, 1);
}

TEST_F(PlaybackPageTest, AtTenTimesTheFramePushesTheIndexOncePerFrame) {
    open(kPlaybackSample);
    ASSERT_TRUE(waitLoaded());
    sim().start();
    sim().setPlaybackSpeed(10);
    apply();
    ASSERT_NE(page->trackMap(), nullptr);
    ASSERT_TRUE(surfaces.back());
    // The fake map reports that its page is loaded; until then, marker scripts may not reach the
    // surface and there would be nothing to count.
    surfaces.back()->ready();
    // Counted on the newest surface; a rebuilt one starts from nothing, which still passes the bound below.
    const auto markerMoves = [this]() -> qsizetype {
        const test::FakeMapSurface* surface = surfaces.back();
        return surface ? surface->scripts.filter(QStringLiteral("updateCurrentPosition")).size() : 0;
    };
    const int before = page->framesApplied();
    // Ten ticks inside one frame: ten state changes, one frame, one marker move.
    sim().pause();
    apply();
    const int frames = page->framesApplied();
    // The tick() helper is not used here because it flushes by hand. This test has to wait for the
    // page's own frame timer to show that ten changes are merged into one frame.
    for (int i = 0; i < 10; ++i) sim().service()->_onTick();
    QCoreApplication::processEvents();
    const qsizetype scripts = markerMoves();
    ASSERT_TRUE(test::waitUntil([&] { return page->framesApplied() > frames; }));
    // The wait above ends at the first new frame. This pause leaves time for an unwanted second
    // one to arrive before the exact count is checked.
    test::settle(3, 20);
    EXPECT_GT(frames, before);
    EXPECT_EQ(page->framesApplied(), frames + 1);
    // The marker moves once for the frame (when the map page has answered ready).
    EXPECT_LE(markerMoves(), scripts + 1);
    // The single frame must show the state after the tenth tick, not the one that scheduled it.
    EXPECT_EQ(page->trackMap()->map()->inputs().currentIndex, PlaybackPage::currentIndex(state().progress, state().dataPointCount));
}

TEST_F(PlaybackPageTest, TheExportUsesTheMetricsOfWhenTheSheetOpenedAndSaveShares) {
    open(kPlaybackSample, std::nullopt);
    EXPECT_EQ(page->title(), QStringLiteral("Session Playback"));
    ASSERT_TRUE(waitLoaded());
    sim().start();
    sim().pause();
    apply();
    tick(300);
    // A copy, not a reference, because the ticks below replace the holder's figures.
    const LiveMetrics snapshot = *state().liveMetrics;
    // The task suspends while the sheet waits for a choice, so it is spawned rather than awaited
    // and the test can go on ticking and clicking.
    spawn(PlaybackPage::showExportOptions(QPointer<PlaybackPage>(page)), "test.export");
    ASSERT_TRUE(test::waitUntil([&] { return sheetAction(QStringLiteral("Export as CSV (with raw data)")) != nullptr; }));
    EXPECT_NE(sheetAction(QStringLiteral("Export as CSV")), nullptr);
    EXPECT_NE(sheetAction(QStringLiteral("Export as PDF")), nullptr);
    EXPECT_NE(sheetAction(QStringLiteral("Cancel")), nullptr);
    // The replay runs on while the sheet is open.
    tick(600);
    // The live total must have moved past the copy; otherwise the CSV check below could not tell
    // the figures of the sheet's opening from the current ones.
    ASSERT_GT(state().liveMetrics->totalDistance, snapshot.totalDistance);
    QTest::mouseClick(sheetAction(QStringLiteral("Export as CSV (with raw data)")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return topDialog("playbackExportDone") != nullptr; }, 15000));
    const QStringList files = QDir(documents.path()).entryList(QStringList{QStringLiteral("*.csv")}, QDir::Files, QDir::NoSort);
    QStringList all;
    // Searches subfolders too, because the export need not land directly in the documents folder.
    // The flat listing above serves only as the failure message.
    QDirIterator it(documents.path(), QStringList{QStringLiteral("*.csv")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) all << it.next();
    ASSERT_EQ(all.size(), 1) << files.join(",").toStdString();
    QFile csv(all.front());
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Total Distance,") + toStringAsFixed(snapshot.totalDistance, 0) + QStringLiteral(",m")));
    EXPECT_FALSE(text.contains(QStringLiteral("Session,"))); // no session name given
    // Counts the lines that begin with "20", as the raw data rows do. A summary line starting with
    // the same digits would upset the count.
    EXPECT_EQ(text.count(QStringLiteral("\r\n20")), state().dataPointCount); // every loaded point
    const QStringList dialogTexts = test::visibleLabelTexts(topDialog("playbackExportDone"));
    EXPECT_TRUE(dialogTexts.contains(QStringLiteral("CSV file exported successfully:")));
    EXPECT_TRUE(dialogTexts.contains(QFileInfo(all.front()).fileName()));
    // "Save" hands the file to the save dialog.
    saveDialog.answer = documents.filePath(QStringLiteral("saved.csv"));
    // The scripted answer must be set before this click, as it is the path the dialog returns. The
    // copy goes into the searched folder only after the export files were counted, so that count
    // stays at one.
    QTest::mouseClick(topDialog("playbackExportDone")->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(documents.filePath(QStringLiteral("saved.csv"))); }));
    ASSERT_EQ(saveDialog.requests.size(), 1u);
    EXPECT_EQ(saveDialog.requests[0].title, QStringLiteral("Save Export"));
    EXPECT_EQ(saveDialog.requests[0].suggestedName, QFileInfo(all.front()).fileName());
    // The message then names the file where the coach saved it.
    const QString savedAs = QStringLiteral("Saved as ") + QDir::toNativeSeparators(documents.filePath(QStringLiteral("saved.csv")));
    // Looks the dialog up again on each poll and gives an empty list when it is gone, so waiting
    // never touches a deleted dialog.
    const auto doneTexts = [&] {
        KvDialog* d = topDialog("playbackExportDone");
        return d ? test::visibleLabelTexts(d) : QStringList();
    };
    ASSERT_TRUE(test::waitUntil([&] { return doneTexts().contains(savedAs); })) << doneTexts().join(QLatin1Char('|')).toStdString();
    QTest::mouseClick(topDialog("playbackExportDone")->secondaryButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return topDialog("playbackExportDone") == nullptr; }));
}

// Prints the file as a JSON array of rows, each an array of strings. newline="" leaves line
// endings to the csv module, which needs them untouched to parse quoted line breaks correctly.
const char* const kPlaybackCsvRows = R"(
import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    print(json.dumps(list(csv.reader(f))))
)";

// The playback's CSV (read by Python's csv module) and PDF (its text) carry the figures the
// screen shows, as it writes them, in both unit systems.
TEST_F(PlaybackPageTest, TheExportsReadBackWithTheScreensFigures) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString fonts = ReportAssets::fontFolder() + QStringLiteral("/fonts/");
    if (python.isEmpty() || !pdf::popplerAvailable() || !QFile::exists(fonts + QStringLiteral("Barlow_400Regular.ttf")))
        GTEST_SKIP() << "python3, poppler-utils or Barlow (asset folder) missing: scripts/setup installs them";
    open(kPlaybackSample, QStringLiteral("U16 vs Eastgate Athletic"));
    ASSERT_TRUE(waitLoaded());
    sim().start();
    sim().pause();
    apply();
    // 3000 ticks are five minutes at 10 Hz. No tick follows, so both unit rounds and all the
    // exports describe the same metrics and differ only in how they are written.
    tick(3000);
    // Uses EXPECT rather than ASSERT because the lambda returns a value, and ASSERT needs a
    // function returning void. It also closes the finished dialog, so the next export does not
    // mistake it for its own.
    const auto exported = [&](const QString& action, const QString& suffix) {
        spawn(PlaybackPage::showExportOptions(QPointer<PlaybackPage>(page)), "test.export");
        EXPECT_TRUE(test::waitUntil([&] { return sheetAction(action) != nullptr; }));
        QTest::mouseClick(sheetAction(action), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return topDialog("playbackExportDone") != nullptr; }, 15000));
        QTest::mouseClick(topDialog("playbackExportDone")->secondaryButton(), Qt::LeftButton);
        EXPECT_TRUE(test::waitUntil([&] { return topDialog("playbackExportDone") == nullptr; }));
        QDirIterator it(documents.path(), QStringList{QStringLiteral("*.") + suffix}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    };
    const struct {
        const char* name;
        DistanceUnit distance;
        SpeedUnit speed;
    } cases[] = {{"metres", DistanceUnit::meters, SpeedUnit::ms}, {"kilometres", DistanceUnit::kilometers, SpeedUnit::kmh}};
    for (const auto& u : cases) {
        SCOPED_TRACE(u.name);
        // Each change runs to completion before apply(), so the panel and the dashboard are read
        // in the new units. No tick is needed for that.
        test::runTask(c->notifier(distanceUnitProvider).set(u.distance));
        test::runTask(c->notifier(speedUnitProvider).set(u.speed));
        apply();
        // The screen: the metrics panel and the dashboard below the track.
        const QStringList panel = page->metricsPanel()->texts();
        // A missing label gives "(missing)" instead of an index out of range, so the failure
        // message shows what was not found.
        const auto after = [&panel](const QString& label) {
            const qsizetype at = panel.indexOf(label);
            return at >= 0 && at + 1 < panel.size() ? panel[at + 1] : QStringLiteral("(missing)");
        };
        const LiveMetricTile* distanceTile = page->dashboard()->tile(QStringLiteral("Distance"));
        ASSERT_NE(distanceTile, nullptr);
        EXPECT_EQ(after(QStringLiteral("Total Distance")), distanceTile->value() + QLatin1Char(' ') + distanceTile->unit());
        // Drops the "Max: " prefix, leaving the number with its unit in the form the file is
        // compared in.
        const QString maxSpeed = page->dashboard()->gaugeScaleTexts()[1].mid(QStringLiteral("Max: ").size());
        const auto intensity = PlaybackPage::intensityOf(page->metricsPanel()->metrics());
        const QString perMinute = panel.filter(QStringLiteral(" m/min HMLD")).value(0);
        ASSERT_FALSE(perMinute.isEmpty()) << panel.join(QLatin1Char('|')).toStdString();

        // The CSV: a summary line's value and unit as the screen writes them.
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QString::fromUtf8(kPlaybackCsvRows), exported(QStringLiteral("Export as CSV"), QStringLiteral("csv"))});
        ASSERT_TRUE(p.waitForFinished(30000));
        // Parsing with exceptions turned off turns bad output into a value that is not an array,
        // so the next line fails with Python's error text instead of throwing.
        const Json rows = Json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
        ASSERT_TRUE(rows.is_array()) << p.readAllStandardError().toStdString();
        // Joins value and unit as the screen does: "Total Distance", "1234", "m" becomes "1234 m".
        // The unit "count" is dropped, so 12 efforts read "12". The first row with the name wins.
        const auto csv = [&rows](const char* name) {
            for (const Json& r : rows)
                if (r.size() >= 2 && r[0] == name) {
                    const QString unit = r.size() > 2 ? QString::fromStdString(r[2].get<std::string>()) : QString();
                    const QString value = QString::fromStdString(r[1].get<std::string>());
                    return unit.isEmpty() || unit == QLatin1String("count") ? value : value + QLatin1Char(' ') + unit;
                }
            return QStringLiteral("(missing)");
        };
        EXPECT_EQ(csv("Session"), QStringLiteral("U16 vs Eastgate Athletic"));
        EXPECT_EQ(csv("Total Distance"), after(QStringLiteral("Total Distance")));
        EXPECT_EQ(csv("HMLD Distance"), after(QStringLiteral("HMLD")));
        EXPECT_EQ(csv("Sprint Efforts"), after(QStringLiteral("Sprint Efforts")));
        EXPECT_EQ(csv("HIE Count"), after(QStringLiteral("HIE Count")));
        EXPECT_EQ(csv("Max Speed"), maxSpeed);
        EXPECT_EQ(csv("HMLD per Minute") + QStringLiteral(" HMLD"), perMinute);
        EXPECT_EQ(csv("Intensity"), intensity.label);
        // The zones: the screen's name leads the file's, the limits in the speed unit and the
        // distances as the screen writes them, in the distance unit.
        const QString speedUnit = u.speed == SpeedUnit::kmh ? QStringLiteral("km/h") : QStringLiteral("m/s");
        const QString distanceUnit = u.distance == DistanceUnit::kilometers ? QStringLiteral("km") : QStringLiteral("m");
        // This is the zone table's heading row. The helper takes its third column for a unit,
        // which is why "Percentage" ends up joined to the distance heading.
        EXPECT_EQ(csv("Zone"), QStringLiteral("Distance (") + distanceUnit + QStringLiteral(") Percentage"));
        QStringList zoneNames;
        for (const auto& z : PlaybackPage::zonesOf(page->metricsPanel()->metrics()))
            for (const Json& r : rows)
                if (r.size() == 3 && QString::fromStdString(r[0].get<std::string>()).startsWith(z.label + QStringLiteral(" ("))) {
                    zoneNames << QString::fromStdString(r[0].get<std::string>());
                    EXPECT_TRUE(zoneNames.back().endsWith(QLatin1Char(' ') + speedUnit + QLatin1Char(')'))) << zoneNames.back().toStdString();
                    EXPECT_EQ(QString::fromStdString(r[1].get<std::string>()) + QLatin1Char(' ') + distanceUnit, after(z.label)) << z.label.toStdString();
                }
        EXPECT_EQ(zoneNames.size(), 4);

        // The PDF: the same figures in its text.
        const QString text = pdf::pdfPageTexts(exported(QStringLiteral("Export as PDF"), QStringLiteral("pdf"))).join(QLatin1Char('\f'));
        for (const QString& figure : {after(QStringLiteral("Total Distance")), after(QStringLiteral("HMLD")), maxSpeed, perMinute, intensity.label,
                                      QStringLiteral("Session: U16 vs Eastgate Athletic")})
            EXPECT_TRUE(text.contains(figure)) << figure.toStdString() << "\n" << text.toStdString();
        for (const auto& z : PlaybackPage::zonesOf(page->metricsPanel()->metrics()))
            EXPECT_TRUE(text.contains(after(z.label) + QStringLiteral(" ("))) << z.label.toStdString();
        for (const QString& name : zoneNames) EXPECT_TRUE(text.contains(name)) << name.toStdString();
    }
}

TEST_F(PlaybackPageTest, MissingUnreadableAndOversizedFilesShowTheReason) {
    QTemporaryDir dir;
    const QString unreadable = dir.filePath(QStringLiteral("locked.csv"));
    QFile::copy(kPlaybackSample, unreadable);
    // Only the write permission remains, so the file exists but cannot be opened for reading. That
    // separates this case from the missing file.
    QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
    const bool root = QFile(unreadable).open(QIODevice::ReadOnly); // root reads anyway
    const struct {
        const char* name;
        QString path;
        qint64 cap;
        const char* reason;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("gone.csv")), BLESimulationService::kDefaultMaxFileBytes, "File not found: "},
        {"oversized", kPlaybackSample, 1024, "The file is too large to play back ("},
        {"unreadable", unreadable, BLESimulationService::kDefaultMaxFileBytes, "The file cannot be read: "},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        if (QString(k.name) == "unreadable" && root) continue;
        // The page holds a reference to the container, so the old window goes before the container
        // is replaced. Each case gets a new container, with the size cap overridden before the
        // page first reads it.
        window.reset();
        c = std::make_unique<ProviderContainer>();
        test::keepPreferencesIn(*c, prefs);
        c->overrideWith(playbackMaxFileBytesProvider, Provider<qint64>([cap = k.cap](Ref&) { return cap; }));
        open(k.path);
        ASSERT_TRUE(waitLoaded());
        EXPECT_EQ(page->body(), PlaybackPage::Body::error);
        ASSERT_TRUE(page->errorText());
        // Only the start is compared, since the rest of the message varies with the file.
        EXPECT_TRUE(page->errorText()->startsWith(QString::fromLatin1(k.reason))) << page->errorText()->toStdString();
        const QStringList texts = page->bodyTexts();
        EXPECT_TRUE(texts.contains(QStringLiteral("Failed to Load Data")));
        EXPECT_TRUE(texts.contains(*page->errorText()));
        ASSERT_NE(page->bodyButton(QStringLiteral("Retry")), nullptr);
        ASSERT_NE(page->bodyButton(QStringLiteral("Go Back")), nullptr);
        if (QString(k.name) == "missing") {
            window->snapshots(QStringLiteral("session_playback_error_1400"));
            window->window->resize(1024, 768);
            test::settle(3);
            window->snapshots(QStringLiteral("session_playback_error_1024"));
            // The file comes back: Retry loads it.
            QFile::copy(kPlaybackSample, k.path);
            QTest::mouseClick(page->bodyButton(QStringLiteral("Retry")), Qt::LeftButton);
            // Both conditions are needed: right after the click the page may not be loading yet
            // while it still shows the error, and isLoading() alone would end the wait too early.
            ASSERT_TRUE(test::waitUntil([&] { return !page->isLoading() && page->body() == PlaybackPage::Body::ready; }, 15000));
            window->window->resize(1024, 768);
            test::settle(3);
            window->snapshots(QStringLiteral("session_playback_ready_1024"));
        } else {
            QTest::mouseClick(page->bodyButton(QStringLiteral("Go Back")), Qt::LeftButton);
            // The counter is not reset between the cases of this loop, so a later case may find it
            // above one.
            EXPECT_GE(backs, 1);
        }
    }
}

TEST_F(PlaybackPageTest, APathWithoutASlashIsShownWholeWhilePreparing) {
    open(QStringLiteral("RUN.CSV"));
    EXPECT_TRUE(firstTexts.contains(QStringLiteral("Preparing RUN.CSV")));
    ASSERT_TRUE(waitLoaded());
    // The bare name is looked up relative to the working directory, where no such file is
    // expected, so the load ends in the error panel.
    EXPECT_EQ(page->body(), PlaybackPage::Body::error);
}

} // namespace
} // namespace kv
