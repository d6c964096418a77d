// The player analytics toolbar's actions against the local backend: recache, recalculations,
// the confirmed resync, the busy guard, SEGMENT's push and its extras, compare, and the no-data
// toolbar without actions.
#include "app/pages/sessions/desktop/macos_player_analytics_page.h"
#include "platform/testing/test_output.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_dialog.h"
#include "app/design_system/overlay_host.h"
#include "app/design_system/recording_navigator.h"
#include "app/design_system/standard_snackbar.h"
#include "app/pages/sessions/desktop/components/macos_analytics_toolbar.h"
#include "app/pages/sessions/desktop/session_page_test_support.h"
#include "app/providers/auth_providers.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/service_providers.h"
#include "app/providers/session_data/gps_cache_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/services/desktop_sync_service.h"
#include "app/services/gps_cache_service.h"
#include "app/services/segment_processing_service.h"
#include "app/services/session_data_service.h"
#include "app/services/session_data_test_support.h"
#include "platform/base/clock.h"
#include "platform/router/router.h"
#include "platform/storage/preferences_store.h"
#include "platform/testing/scoped_time_zone.h"

#include <optional>

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

namespace kv {
namespace {

using test::runTask;

QString actionsText(const std::string& s) { return QString::fromStdString(s); }

// Wraps a ready answer as a task, so the stub picker answers without showing a dialog. The answer
// is taken by value because the coroutine frame has to own it.
QCoro::Task<std::optional<DevicePickerResult>> actionsPicked(std::optional<DevicePickerResult> r) { co_return r; }

// A 10 Hz recording of runs and recoveries on the session's day.
std::vector<GPSDataPoint> actionsTrace(size_t n) {
    std::vector<GPSDataPoint> out;
    const DateTime t0 = DateTime::utc(2024, 5, 18, 6, 55);
    for (size_t i = 0; i < n; ++i) {
        // Swings between 0.7 and 8.3 m/s. A full wave takes 2π × 37, about 232 samples or 23 s, so
        // 900 samples hold nearly four of them. The peak stays below the personal maximum of 9.5
        // that SetUp stores for Ann.
        const double v = 4.5 + 3.8 * std::sin(double(i) / 37.0);
        // With n = 900 the last sample lies 89.9 s after the start, at 06:56:29.9, inside the
        // 06:55 to 06:57 that SetUp gives the session. The distance is that of one sample, speed ×
        // 0.1 s, and not a running total.
        out.emplace_back(GPSDataPoint::Fields{.timestamp = t0.add(Duration::fromMilliseconds(int64_t(i) * 100)),
                                              .latitude = 51.5 + 1e-6 * double(i),
                                              .longitude = -0.1,
                                              .velocity = v,
                                              .distance = v * 0.1,
                                              .metabolicPower = 8.0 + 4.0 * v,
                                              .gpsQuality = 92.0});
    }
    return out;
}

// Puts the real page in a window over the test backend. The device picker is a stub and navigation
// is recorded, while the services and the sync options use the backend's store. A test prepares
// rows, calls open(), waits for the content, chooses from the menu and then compares the snackbar
// text with what the backend holds.
class AnalyticsActionsTest : public test::SessionBackendTest {
protected:
    void SetUp() override {
        SessionBackendTest::SetUp();
        zone.emplace("UTC");
        // Fixed at 16:00 UTC on the session's day, so nothing here depends on when or in which
        // zone the test runs.
        Clock::setInstance(std::make_shared<FixedClock>(DateTime::utc(2024, 5, 18, 16)));
        ASSERT_TRUE(files.isValid());
        seed("mutation($id: uuid!) { update_sessions(where: {id: {_eq: $id}}, _set: {date: \"2024-05-18T06:00:00Z\", "
             "start_time: \"2024-05-18T06:55:00Z\", end_time: \"2024-05-18T06:57:00Z\", activity: \"training\"}) { affected_rows } }",
             {{"id", session}});
        // The 9.5 comes back as playerMaxSpeed in the segment test.
        seed("mutation($id: uuid!) { update_players(where: {id: {_eq: $id}}, _set: {is_managed: true, personal_max_speed_ms: 9.5}) "
             "{ affected_rows } }",
             {{"id", playerA}});
        data = std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient), cloud->store);
        gps = std::make_shared<GpsCacheService>(ClientSource(&svc::signedInClient), cloud->store);
        c = std::make_unique<ProviderContainer>();
        prefs = std::make_shared<InMemoryPreferencesStore>();
        test::keepPreferencesIn(*c, prefs);
        syncOptions.rawStore = cloud->store;
        syncOptions.preferences = prefs;
        // The options are copied when the provider runs, not here, so a test can still change
        // syncOptions until something first reads them.
        c->overrideWith(desktopSyncOptionsProvider, Provider<std::shared_ptr<const DesktopSyncOptions>>([this](Ref&) {
            return std::make_shared<const DesktopSyncOptions>(syncOptions);
        }));
        c->overrideWith(sessionDataServiceProvider, Provider<std::shared_ptr<SessionDataService>>([d = data](Ref&) { return d; }));
        // The provider hands out a bare pointer; the shared_ptr captured by the lambda keeps the
        // service alive behind it.
        c->overrideWith(gpsCacheServiceProvider, Provider<GpsCacheService*>([g = gps](Ref&) { return g.get(); }));
        UserModel u;
        u.id = actionsText(coach);
        c->notifier(userStateProvider).set(u);
    }
    // The window with the page goes before the container, because the page was built on a
    // reference to it. The clock and the time zone are put back last, so they do not leak into
    // other tests.
    void TearDown() override {
        page = nullptr;
        window.reset();
        c.reset();
        Clock::setInstance(nullptr);
        zone.reset();
        SessionBackendTest::TearDown();
    }
    // Ann's row as a pod sync leaves it: stored row, raw recording and chart cache.
    std::string syncedRow(size_t samples = 900) {
        SegmentProcessingService sps(cloud->store, data);
        const auto id = runTask(sps.processFullSessionWithProgress(actionsTrace(samples), nullptr, actionsText(playerA), 75.0, std::nullopt,
                                                                   std::nullopt, actionsText(session), std::nullopt, QStringLiteral("a.csv"),
                                                                   std::nullopt));
        // An expectation does not end the helper, so a failed upload is reported here and the
        // caller gets an empty id.
        EXPECT_TRUE(id);
        return id ? id->toStdString() : std::string();
    }
    // Asks the backend itself, not the providers, so a stale row in the container cannot hide a
    // missing cache.
    int64_t cacheRows(const std::string& id) { return count("gps_data_points_cache", {{"session_data_id", {{"_eq", id}}}}); }
    // Without an argument the page is Ann's. Calling it again builds a new page and window on the
    // same container, so data that was already loaded stays until the test invalidates it.
    MacOSPlayerAnalyticsPage* open(const std::string& player = std::string()) {
        page = new MacOSPlayerAnalyticsPage(*c, actionsText(session), actionsText(player.empty() ? playerA : player), nav);
        // pickResult is read at the moment of the call, so a test can change the answer between
        // two resyncs on the same page.
        page->setDevicePicker([this](const QWidget*, QString name) {
            ++picks;
            pickedFor = name;
            return actionsPicked(pickResult);
        });
        window = std::make_unique<test::PageWindow>(page, 1400, 900);
        dataChanges = 0;
        dataWatch = c->listen(sessionDataProvider(actionsText(session)), [this](const AsyncValue<std::vector<SessionDataModel>>& v) {
            // Counts the times the session's rows go into loading, which is how the tests see an
            // invalidation. They compare with a count taken beforehand, because opening the page
            // may add to it as well.
            if (v.isLoading()) ++dataChanges;
        });
        return page;
    }
    // Both conditions are needed: the view can be right while there is no toolbar yet, and the
    // tests go on to use the toolbar at once.
    bool waitContent() { return test::waitUntil([&] { return page->view() == MacOSPlayerAnalyticsPage::View::content && page->toolbar(); }, 15000); }
    // An empty text stands for no snackbar, so comparisons need no null check.
    QString message() const {
        KvSnackBar* bar = SnackbarMessenger::of(window->window.get())->current();
        return bar ? bar->message() : QString();
    }
    bool waitMessage(const QString& text) { return test::waitUntil([&] { return message() == text; }, 20000); }
    AnalyticsOverflowMenu* menu() const { return page->toolbar()->overflowMenu(); }
    // Goes from the topmost route down and skips those already closed. The first open one decides:
    // if it is not the resync question the answer is null, even if the question lies beneath it.
    KvDialog* resyncDialog() const {
        const QList<OverlayRoute*> r = OverlayHost::of(window->window.get())->routes();
        for (auto it = r.rbegin(); it != r.rend(); ++it)
            if (*it && !(*it)->isClosed()) {
                auto* d = qobject_cast<KvDialog*>((*it)->content());
                return d && d->objectName() == QStringLiteral("confirmAnalyticsResync") ? d : nullptr;
            }
        return nullptr;
    }
    // Each call overwrites the same RUN.CSV, so an earlier result then points at the new bytes.
    // The name changes only the device name shown to the user, not the path. The file is closed
    // when f goes out of scope, so its content is on disk before a sync opens it.
    DevicePickerResult fileSource(const QByteArray& bytes, const QString& name = QStringLiteral("RUN.CSV")) {
        const QString path = files.filePath(QStringLiteral("RUN.CSV"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        DevicePickerResult r;
        r.type = DeviceType::file;
        r.deviceName = name;
        r.filePath = path;
        r.podLabel = QStringLiteral("Pod 4");
        return r;
    }
    static QByteArray sampleLog() {
        QFile f(test::sourcePath("app/services/assets/data/korvane_export.csv"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    std::optional<test::ScopedTimeZone> zone;
    QTemporaryDir files;
    std::shared_ptr<SessionDataService> data;
    std::shared_ptr<GpsCacheService> gps;
    std::shared_ptr<InMemoryPreferencesStore> prefs;
    std::unique_ptr<ProviderContainer> c;
    DesktopSyncOptions syncOptions; // what the syncs talk to
    test::RecordingNavigator nav;
    std::unique_ptr<test::PageWindow> window;
    // Not owned here: open() creates the page and passes it to the window. After window.reset()
    // the pointer is stale until the next open().
    MacOSPlayerAnalyticsPage* page = nullptr;
    // A reference into nav, as is backs, so nav has to be declared before them.
    std::vector<test::RecordingNavigator::Push>& pushed = nav.pushes;
    int& backs = nav.backs;
    int picks = 0;
    QString pickedFor;
    std::optional<DevicePickerResult> pickResult;
    ProviderSubscription dataWatch;
    int dataChanges = 0;
};

TEST_F(AnalyticsActionsTest, TheToolbarOffersTheActionsOnlyWithARow) {
    open(playerB); // Ben has no row
    ASSERT_TRUE(test::waitUntil([&] { return page->view() == MacOSPlayerAnalyticsPage::View::noData && page->toolbar(); }, 15000));
    // With no data the toolbar itself exists, but its buttons and menu are null rather than
    // disabled.
    EXPECT_EQ(page->toolbar()->segmentButton(), nullptr);
    EXPECT_EQ(page->toolbar()->exportButton(), nullptr);
    EXPECT_EQ(page->toolbar()->overflowMenu(), nullptr);

    window.reset();
    // Ends the watch of the first page, so the invalidations below are not counted for it.
    dataWatch.close();
    sessionDataRow(playerA, {{"total_distance_m", 5000}});
    // The first page has already loaded the session without rows. Both providers have to be
    // invalidated, or the second page would be built from that empty result.
    c->invalidate(sessionDataProvider(actionsText(session)));
    c->invalidate(allSessionDataProvider(actionsText(session)));
    open();
    ASSERT_TRUE(waitContent());
    ASSERT_NE(page->toolbar()->segmentButton(), nullptr);
    ASSERT_NE(page->toolbar()->exportButton(), nullptr);
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(menu()->toolTip(), QStringLiteral("More actions"));
    // The values are the keys that choose() takes, so their order and spelling are pinned along
    // with the labels.
    EXPECT_EQ(menu()->values(), (QStringList{"resync", "recalc", "recalc_pb", "recache", "compare"}));
    EXPECT_EQ(menu()->labels(),
              (QStringList{"Resync data", "Recalculate metrics", "Recalculate personal bests", "Recache GPS + recalculate", "Compare sessions"}));
    window->snapshots(QStringLiteral("player_analytics_toolbar_actions_1400"));
    // Compare pushes the comparison of this session.
    ASSERT_TRUE(menu()->choose(QStringLiteral("compare")));
    // Exactly one push, so opening the pages and using the menu before this navigated nowhere.
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].location, QStringLiteral("/sessions/compare?ids=") + actionsText(session));
}

TEST_F(AnalyticsActionsTest, PersonalBestsWithABestSpeedOutliveTheServiceHolder) {
    // Nothing else holds the service: the run keeps it while it awaits the backend.
    sessionDataRow(playerA, {{"total_distance_m", 5000}, {"max_speed_ms", 8.5}});
    open();
    ASSERT_TRUE(waitContent());
    ASSERT_TRUE(menu()->choose(QStringLiteral("recalc_pb")));
    // Disposes of providers that nobody listens to while the run is still waiting, which is the
    // moment at which an unheld service would be lost.
    c->flushDisposals();
    // 8.5 m/s × 3.6 is 30.6 km/h. Ann's stored maximum is 9.5, so the text also shows that the new
    // best comes from the session row and not from the old record.
    ASSERT_TRUE(waitMessage(QStringLiteral("Recalculated PB to 30.6 km/h, updated 1 sessions")));
    EXPECT_FALSE(page->isBusy());
}

TEST_F(AnalyticsActionsTest, RecacheRecalculationAndPersonalBests) {
    // No raw link: refused with the reason, nothing called.
    const std::string bare = sessionDataRow(playerA, {{"total_distance_m", 5000}});
    open();
    ASSERT_TRUE(waitContent());
    ASSERT_TRUE(menu()->choose(QStringLiteral("recache")));
    // Can be read without waiting, because the refusal comes before the first await of the action.
    EXPECT_EQ(message(), QStringLiteral("No raw GPS data URL available"));
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(cacheRows(bare), 0);

    // No best speed anywhere: the information, nothing invalidated.
    const int before = dataChanges;
    ASSERT_TRUE(menu()->choose(QStringLiteral("recalc_pb")));
    EXPECT_EQ(message(), QStringLiteral("Recalculating personal best..."));
    // The flag and the first message are set before the run first waits, so both are visible as
    // soon as choose() returns.
    EXPECT_TRUE(page->isBusy());
    EXPECT_TRUE(menu()->isBusy());
    ASSERT_TRUE(waitMessage(QStringLiteral("No data to recalculate")));
    EXPECT_FALSE(page->isBusy());
    // Leaves time for a late invalidation to show up before the counts are compared.
    test::settle(5);
    EXPECT_EQ(dataChanges, before);

    // A synced row: its cache rebuilt from the recording, then the row recomputed.
    window.reset();
    // Ann must have a single row, or the page could show the bare one, which has no raw link.
    seed("mutation($id: uuid!) { delete_session_data(where: {id: {_eq: $id}}) { affected_rows } }", {{"id", bare}});
    const std::string id = syncedRow();
    // The sync has just filled this cache. Emptying it makes the later count above zero proof that
    // the action rebuilt it.
    seed("mutation($id: uuid!) { delete_gps_data_points_cache(where: {session_data_id: {_eq: $id}}) { affected_rows } }", {{"id", id}});
    c->invalidate(sessionDataProvider(actionsText(session)));
    c->invalidate(allSessionDataProvider(actionsText(session)));
    open();
    ASSERT_TRUE(waitContent());
    const int changes = dataChanges;
    ASSERT_TRUE(menu()->choose(QStringLiteral("recache")));
    EXPECT_EQ(message(), QStringLiteral("Re-caching GPS data & recalculating..."));
    // A second request while it runs is dropped.
    ASSERT_TRUE(menu()->choose(QStringLiteral("recalc")));
    // The menu accepts the choice even while busy; it is the page that drops it, so the first
    // message is still there.
    EXPECT_EQ(message(), QStringLiteral("Re-caching GPS data & recalculating..."));
    ASSERT_TRUE(waitMessage(QStringLiteral("GPS re-cached & metrics recalculated")));
    EXPECT_GT(cacheRows(id), 0);
    // The page's rows were loaded again, so the new figures reach the screen and not only the
    // backend.
    EXPECT_GT(dataChanges, changes);
    // The recalculation alone.
    ASSERT_TRUE(test::waitUntil([&] { return !page->isBusy() && page->toolbar(); }));
    ASSERT_TRUE(menu()->choose(QStringLiteral("recalc")));
    EXPECT_EQ(message(), QStringLiteral("Recalculating all metrics..."));
    // The final text is the result's own message, so the test only asks that the first notice
    // gives way to some other text.
    ASSERT_TRUE(test::waitUntil([&] { return !page->isBusy() && message() != QStringLiteral("Recalculating all metrics..."); }, 20000));
    EXPECT_FALSE(message().isEmpty());
}

// Walks one page through the exits of a resync in turn: no device chosen, question cancelled, sync
// done, sync failed. The backend is checked after the second and the third, to show that only a
// confirmed run touches the data.
TEST_F(AnalyticsActionsTest, TheResyncAsksFirstAndReportsFailures) {
    sessionDataRow(playerA, {{"total_distance_m", 5000}});
    open();
    ASSERT_TRUE(waitContent());
    // A dismissed picker changes nothing.
    pickResult = std::nullopt;
    ASSERT_TRUE(menu()->choose(QStringLiteral("resync")));
    test::settle(3);
    EXPECT_EQ(picks, 1);
    // The picker is given the player's display name, which also appears in the question and in the
    // final message.
    EXPECT_EQ(pickedFor, QStringLiteral("Ann"));
    EXPECT_EQ(resyncDialog(), nullptr);
    EXPECT_FALSE(page->isBusy());

    // The confirmation cancelled: nothing synced.
    pickResult = fileSource(sampleLog());
    ASSERT_TRUE(menu()->choose(QStringLiteral("resync")));
    ASSERT_TRUE(test::waitUntil([&] { return resyncDialog() != nullptr; }));
    EXPECT_EQ(resyncDialog()->primaryButton()->label(), QStringLiteral("Resync"));
    EXPECT_EQ(resyncDialog()->secondaryButton()->label(), QStringLiteral("Cancel"));
    window->snapshots(QStringLiteral("player_analytics_resync_confirmation"), resyncDialog());
    QTest::mouseClick(resyncDialog()->secondaryButton(), Qt::LeftButton);
    test::settle(5);
    EXPECT_FALSE(page->isBusy());
    // No row names the file, so choosing a source has not written anything before the answer.
    EXPECT_EQ(count("session_data", {{"source_filename", {{"_eq", "RUN.CSV"}}}}), 0);

    // Confirmed: busy while it runs (a second request is dropped), then the row is replaced.
    ASSERT_TRUE(menu()->choose(QStringLiteral("resync")));
    ASSERT_TRUE(test::waitUntil([&] { return resyncDialog() != nullptr; }));
    QTest::mouseClick(resyncDialog()->primaryButton(), Qt::LeftButton);
    // The flag is set only after the confirmation, so the test waits for it before trying the
    // second request.
    ASSERT_TRUE(test::waitUntil([&] { return page->isBusy(); }));
    EXPECT_TRUE(menu()->isBusy());
    ASSERT_TRUE(menu()->choose(QStringLiteral("recalc")));
    EXPECT_NE(message(), QStringLiteral("Recalculating all metrics..."));
    ASSERT_TRUE(waitMessage(QStringLiteral("RUN.CSV resynced for Ann")));
    EXPECT_FALSE(page->isBusy());
    // Still one full row for Ann: the sync replaced the bare row instead of adding a second one
    // beside it.
    EXPECT_EQ(count("session_data", {{"player_id", {{"_eq", playerA}}}, {"full_or_drill", {{"_eq", "FULL"}}}}), 1);
    EXPECT_EQ(count("session_data", {{"source_filename", {{"_eq", "RUN.CSV"}}}}), 1);

    // A failure whose text carries "Exception: " is shown without it.
    ASSERT_TRUE(test::waitUntil([&] { return page->toolbar() != nullptr && menu() != nullptr; }, 15000));
    // The bytes are no log, so the sync finds no points, and the device name brings the prefix
    // into the error text. "Exception: RUN.CSV" has to come out as "RUN.CSV" in the message.
    pickResult = fileSource(QByteArray("not a pod log\n"), QStringLiteral("Exception: RUN.CSV"));
    ASSERT_TRUE(menu()->choose(QStringLiteral("resync")));
    ASSERT_TRUE(test::waitUntil([&] { return resyncDialog() != nullptr; }));
    QTest::mouseClick(resyncDialog()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitMessage(QStringLiteral("Resync failed: No valid data points found in RUN.CSV")));
    EXPECT_FALSE(page->isBusy());
}

TEST_F(AnalyticsActionsTest, SegmentPushesTheEditorWithTheRowsPoints) {
    insert("session_segments", {{"session_id", session}, {"title", "First half"}, {"start", 0}, {"end", 50}});
    // Ben's segment must not reach Ann's editor. The one above has no player_id and so belongs to
    // the whole session.
    insert("session_segments", {{"session_id", session}, {"player_id", playerB}, {"title", "Ben's drill"}, {"start", 10}, {"end", 20}});
    const std::string id = syncedRow(900);
    open();
    ASSERT_TRUE(waitContent());
    QTest::mouseClick(page->toolbar()->segmentButton(), Qt::LeftButton);
    EXPECT_TRUE(page->isBusy());
    ASSERT_TRUE(test::waitUntil([&] { return !pushed.empty(); }, 20000));
    // The flag has to be down by the time the editor is pushed, or the page would still be busy
    // when the user comes back to it.
    EXPECT_FALSE(page->isBusy());
    // Refers into the vector of pushes, so it must not be read after the second push, which may
    // move the elements.
    const QString& location = pushed[0].location;
    const ExtraMap extra = pushed[0].as<ExtraMap>();
    EXPECT_EQ(location, QStringLiteral("/sessions/details/") + actionsText(session) + QStringLiteral("/snipping/") + actionsText(id));
    // any_cast throws on a different type and at() on a missing key, so these lines pin the exact
    // type and name of each extra the editor is given.
    const auto points = std::any_cast<SharedGpsPoints>(extra.at("gpsDataPoints"));
    ASSERT_TRUE(points);
    // All 900 samples, so the points are the full recording; the flag below confirms that they do
    // not come from the chart cache.
    EXPECT_EQ(points->size(), 900u);
    EXPECT_FALSE(std::any_cast<bool>(extra.at("pointsFromChartCache")));
    EXPECT_EQ(std::any_cast<QString>(extra.at("playerId")), actionsText(playerA));
    EXPECT_DOUBLE_EQ(std::any_cast<double>(extra.at("playerMaxSpeed")), 9.5);
    EXPECT_FALSE(std::any_cast<bool>(extra.at("applyToAll")));
    EXPECT_EQ(std::any_cast<SessionModel>(extra.at("session")).id, actionsText(session));
    const auto segments = std::any_cast<std::vector<SegmentModel>>(extra.at("existingSegments"));
    ASSERT_EQ(segments.size(), 1u); // the session-wide one, not Ben's
    EXPECT_EQ(segments[0].title, QStringLiteral("First half"));

    // The stored recording cannot be read: the chart cache's points, marked.
    seed("mutation($id: uuid!) { update_session_data_by_pk(pk_columns: {id: $id}, _set: {raw_data_url: \"gps_data/gone.json.gz\"}) { id } }",
         {{"id", id}});
    // The row was changed behind the container's back, so both providers have to be told to load
    // it again.
    c->invalidate(sessionDataProvider(actionsText(session)));
    c->invalidate(allSessionDataProvider(actionsText(session)));
    // The click takes the rows as they are at that moment. Without waiting for the new link, the
    // action could still read the old recording and the fallback would not be tried.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto* rows = c->read(segmentFilteredSessionDataProvider(actionsText(session))).valueOrNull();
        return rows && !rows->empty() && rows->front().raw_data_url == QStringLiteral("gps_data/gone.json.gz") && page->toolbar();
    }, 15000));
    test::settle(5);
    QTest::mouseClick(page->toolbar()->segmentButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return pushed.size() == 2; }, 20000));
    const auto cached = std::any_cast<SharedGpsPoints>(pushed[1].as<ExtraMap>().at("gpsDataPoints"));
    ASSERT_TRUE(cached);
    // Compared with the backend's own count rather than a fixed number, so the test does not
    // depend on how many points the cache keeps.
    EXPECT_EQ(int64_t(cached->size()), cacheRows(id));
    EXPECT_TRUE(std::any_cast<bool>(pushed[1].as<ExtraMap>().at("pointsFromChartCache")));
}

} // namespace
} // namespace kv
