/*
 * Sets up one signed-in coach with a team, a session and three players, then shows the details
 * toolbar over that data in a real window. SetUp seeds what the tests share, and a test adds the
 * figures it needs with dataRow or syncedRow before it loads the session and passes it to open.
 * The toolbar, the providers and the raw store work on the same backend, so a test can act on the
 * widget and then read the stored row back. Navigation is only recorded, in nav. useRawStore has
 * to run before a syncedRow that stores a recording.
 */
#pragma once
// Test fixture: the session details toolbar over the local backend, with seeded sessions, rows and recordings.

#include "app/design_system/recording_navigator.h"
#include "app/pages/sessions/desktop/components/macos_session_details_toolbar.h"
#include "app/pages/sessions/desktop/components/macos_session_info_panel.h"
#include "app/pages/sessions/desktop/components/save_template_sheet.h"
#include "app/pages/sessions/desktop/components/session_recalculation_flows.h"
#include "app/pages/sessions/desktop/components/session_row_menu.h"
#include "app/pages/sessions/desktop/components/session_toolbar_stand_ins.h"
#include "app/pages/sessions/sheets/export_settings_sheet.h"
#include "app/providers/session_data/session_recalculation.h"
#include "app/providers/preferences_provider.h"
#include "platform/storage/preferences_store.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_button.h"
#include "app/components/brutalist_segmented.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_label.h"
#include "app/components/kv_label_test_support.h"
#include "app/design_system/standard_snackbar.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/providers/auth_providers.h"
#include "app/providers/feature_flags.h"
#include "app/providers/gps_import/gps_import_provider.h"
#include "app/providers/graphql_client_provider.h"
#include "app/providers/session_data/gps_cache_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/sessions/segment_apply_provider.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/services/gps_cache_service.h"
#include "app/services/raw_store_test_support.h"
#include "app/services/segment_processing_service.h"
#include "app/providers/service_providers.h"
#include "app/services/session_data_service.h"
#include "app/services/service_test_support.h"
#include "app/theme/kv/theme_manager.h"
#include "platform/router/router.h"
#include "platform/system/documents_folder.h"
#include "platform/system/save_file_dialog.h"
#include "platform/testing/run_task.h"
#include "platform/testing/test_output.h"
#include "platform/testing/scoped_time_zone.h"
#include "platform/testing/widget_actions.h"

#include <optional>

#include <QApplication>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <ctime>

namespace kv::toolbar_test {

using namespace devserver::test;

// The third player of the session, beside playerA1 and playerA2; no figures are seeded for this
// one either.
inline const std::string kToolbarCara = "2a000000-0000-4000-8000-0000000000c7";

// Ids are std::string on the backend side of the tests and QString in the models and providers.
inline QString tq(const std::string& s) { return QString::fromStdString(s); }

class SessionDetailsToolbarTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        // Times are read in UTC, so a start at 10:00Z shows as 10:00 whatever zone the machine is
        // in.
        zone.emplace("UTC");
        c = std::make_unique<ProviderContainer>();
        c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
        insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"coach_user_id", coachA}});
        // date and start_time lie four days apart (27 February and 3 March), so a text made from
        // one can't pass for the other.
        insertRow("sessions", {{"id", sessionA}, {"name", "Tuesday Training"}, {"user_id", coachA}, {"activity", "training"},
                               {"date", "2026-02-27T09:00:00Z"}, {"start_time", "2026-03-03T10:00:00Z"}});
        insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
        // extra is merged last, so it can add columns and also replace the defaults.
        const auto player = [&](const std::string& id, const char* first, const char* last, Json extra) {
            Json row = {{"id", id}, {"first_name", first}, {"last_name", last}, {"coach_id", coachA}, {"is_managed", true}};
            row.update(extra);
            insertRow("players", row);
        };
        // Only this player has a weight and a personal top speed; the other two cover the case
        // where both are absent.
        player(playerA1, "Ann", "Archer", {{"weight_kg", 68.5}, {"personal_max_speed_ms", 8.2}});
        player(playerA2, "Ben", "Baker", Json::object());
        player(kToolbarCara, "Cara", "Cole", Json::object());
        // The players are linked to the session but have no session_data row yet; dataRow and
        // syncedRow add those.
        for (const std::string& id : {playerA1, playerA2, kToolbarCara})
            insertRow("session_players", {{"session_id", sessionA}, {"player_id", id}});
    }
    void TearDown() override {
        // Takes things down from the user inwards: the window with its toolbar goes before the
        // container it was built on, and the raw store before the backend it was opened on. The
        // toolbar belongs to the window, so its pointer is only cleared.
        toolbar = nullptr;
        window.reset();
        c.reset();
        cloud.reset();
        zone.reset();
        ServiceBackendTest::TearDown();
    }

    // A full-session row of a player; with points, its chart cache (one point a second).
    std::string dataRow(const std::string& playerId, int points, Json extra = Json::object()) {
        // The counter fills the last group, so the first row is
        // 6a000000-0000-4000-8000-000000000001 and ids repeat from run to run. The 36 characters
        // and the terminator fit in 40.
        char id[40];
        std::snprintf(id, sizeof id, "6a000000-0000-4000-8000-%012d", ++rowCount);
        Json row = {{"id", id}, {"session_id", sessionA}, {"player_id", playerId}, {"full_or_drill", "FULL"}, {"total_distance_m", 1}};
        // extra can replace the defaults, such as the token distance of 1, which does not follow
        // from points.
        row.update(extra);
        insertRow("session_data", row);
        Json cache = Json::array();
        for (int i = 0; i < points; ++i) {
            // The points start at the session's start_time and move north by 3.6e-5 degrees, about
            // 4 m, which agrees with the 4 m/s and the distance_delta of 4. Point 2 is at 10:00:02
            // and latitude 51.500072.
            const DateTime at = DateTime::utc(2026, 3, 3, 10).add(Duration::fromMilliseconds(int64_t(i) * 1000));
            cache.push_back({{"session_data_id", id}, {"player_id", playerId}, {"timestamp", at.toIso8601String().toStdString()},
                             {"elapsed_seconds", i}, {"sequence_index", i}, {"latitude", 51.5 + 3.6e-5 * i},
                             {"longitude", -0.1}, {"velocity", 4.0}, {"distance_delta", 4.0}, {"gps_quality", 95}});
        }
        // With no points nothing is sent and the row has no chart cache. The row itself is
        // inserted above, since the cache rows refer to its id.
        if (points > 0)
            seed("mutation($o: [gps_data_points_cache_insert_input!]!) { insert_gps_data_points_cache(objects: $o) { affected_rows } }",
                 {{"o", cache}});
        return id;
    }
    // The rows' raw recordings in the backend's object storage, read by the flows from there.
    void useRawStore() {
        // Opened on the fixture's server; syncedRow uploads through this same store, so the flows
        // find what it stored.
        cloud = std::make_unique<test::RawStoreSession>(*server);
        auto gps = std::make_shared<GpsCacheService>(ClientSource(&svc::signedInClient), cloud->store);
        // The provider hands out a raw pointer; the shared_ptr captured by the lambda is what
        // keeps the service alive.
        c->overrideWith(gpsCacheServiceProvider, Provider<GpsCacheService*>([gps](Ref&) { return gps.get(); }));
        std::shared_ptr<RawObjectStore> store = cloud->store;
        c->overrideWith(segmentProcessingServiceProvider, Provider<std::shared_ptr<SegmentProcessingService>>([store](Ref& ref) {
                            return std::make_shared<SegmentProcessingService>(
                                store, std::make_shared<SessionDataService>(ref.read(graphQLClientProvider), store));
                        }));
    }
    // missing writes a link to an object that was not uploaded; none writes no link, and
    // raw_data_url is then set only if extra holds it.
    enum class Recording { stored, missing, none };
    // A full-session row as a pod sync leaves it: `samples` samples ten a second at 4 m/s, the
    // row's distance from them, its chart cache of every tenth sample and the link to its raw
    // recording, which is in storage, missing from it or not linked at all.
    std::string syncedRow(const std::string& playerId, int samples, Recording recording, Json extra = Json::object()) {
        // Ten samples a second at 4 m/s make 0.4 m each, and 3.6e-6 degrees of latitude is about
        // that far. 600 samples are one minute and 240 m.
        std::vector<GPSDataPoint> points;
        for (int i = 0; i < samples; ++i)
            points.emplace_back(GPSDataPoint::Fields{.timestamp = DateTime::utc(2026, 3, 3, 10).add(Duration::fromMilliseconds(int64_t(i) * 100)),
                                                     .latitude = 51.5 + 3.6e-6 * i,
                                                     .longitude = -0.1,
                                                     .velocity = 4.0,
                                                     .distance = 0.4,
                                                     .gpsQuality = 95});
        // A caller's own total is kept, which lets a test start from a distance that disagrees
        // with the recording.
        if (!extra.contains("total_distance_m")) extra["total_distance_m"] = 0.4 * samples;
        // The upload comes before the row because the row stores the key it returns. It goes
        // through cloud, so useRawStore must have run.
        if (recording == Recording::stored) {
            SegmentProcessingService upload(cloud->store, std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient)));
            const std::optional<QString> key = test::runTask(upload.uploadRawGpsData(points, tq(playerId), tq(sessionA)));
            EXPECT_TRUE(key);
            extra["raw_data_url"] = key.value_or(QString()).toStdString();
        } else if (recording == Recording::missing) {
            extra["raw_data_url"] = "gps_data/" + sessionA + "/" + playerId + "_gone.json.gz";
        }
        // Zero points, so that dataRow writes no cache of its own; the cache below is built from
        // the samples by the service's own code and needs the new row's id.
        const std::string id = dataRow(playerId, 0, extra);
        const std::vector<Json> cache =
            GpsCacheService::buildCacheRows(points, tq(id), std::nullopt, tq(playerId), SpeedBandScheme{}, nullptr);
        seed("mutation($o: [gps_data_points_cache_insert_input!]!) { insert_gps_data_points_cache(objects: $o) { affected_rows } }",
             {{"o", Json(cache)}});
        return id;
    }
    Json rowFigures(const std::string& id) {
        // Read as admin, past the toolbar's providers, so this is what is stored and not what a
        // provider holds. With updated_at a test can tell a rewritten row from an untouched one.
        return adminRow("session_data", id, "total_distance_m max_speed_ms hsr_efforts accelerations_3ms updated_at");
    }
    double rowDistance(const std::string& id) {
        const Json r = adminRow("session_data", id, "total_distance_m");
        // -1 stands for a row that is absent or has no distance, which keeps both apart from a
        // real distance of 0.
        return r.is_null() || r["total_distance_m"].is_null() ? -1 : r["total_distance_m"].get<double>();
    }
    SessionModel loadSession(const std::string& id = sessionA) {
        // Goes through the container's provider, as the pages do, and runs until the future is
        // done.
        return test::runTask(c->future(sessionContextProvider(tq(id))));
    }

    MacOSSessionDetailsToolbar* open(const SessionModel& session, int w = 1400, int h = 900) {
        // A second call replaces the window, and the earlier toolbar and theme manager go with it
        // as its children.
        window = std::make_unique<QWidget>();
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        auto* v = new QVBoxLayout(window.get());
        v->setContentsMargins(0, 0, 0, 0);
        // A session without an id is opened under sessionA.
        toolbar = new MacOSSessionDetailsToolbar(*c, session, session.id.value_or(tq(sessionA)), nav, window.get());
        v->addWidget(toolbar);
        // Takes the spare height, so the toolbar stays at the top at its own height.
        v->addStretch(1);
        window->resize(w, h);
        window->show();
        // Focus and key handling need an active window, which show alone does not ensure.
        QApplication::setActiveWindow(window.get());
        test::settle(4);
        return toolbar;
    }
    QString snack() const {
        // Only the current message is seen; an empty text means that there is none.
        KvSnackBar* bar = SnackbarMessenger::of(window.get())->current();
        return bar ? bar->message() : QString();
    }
    std::optional<SnackbarType> snackType() const {
        KvSnackBar* bar = SnackbarMessenger::of(window.get())->current();
        return bar ? std::optional<SnackbarType>(bar->type()) : std::nullopt;
    }
    template <typename W = QWidget>
    W* shown(const QString& name) const {
        // Looks past hidden widgets of the same name. A widget counts only when its parents are
        // shown too; null means none is.
        for (W* w : window->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    bool waitSnack(const QString& text) {
        // Snack bars follow asynchronous work, so the text is waited for; it must match in full.
        return test::waitUntil([&] { return snack() == text; }, 15000);
    }
    bool noRouteOpen() const { return OverlayHost::of(window.get())->routes().isEmpty(); }
    void snapshots(const QString& name, QWidget* only = nullptr) {
        test::settle(2);
        // Each theme gets time to settle before its picture is taken; only narrows the picture to
        // one widget.
        test::snapshotBothThemes(manager, only ? only : window.get(), name, [] { test::settle(2); });
    }

    std::unique_ptr<ProviderContainer> c;
    std::unique_ptr<test::RawStoreSession> cloud;
    std::unique_ptr<QWidget> window;
    ThemeManager* manager = nullptr;
    MacOSSessionDetailsToolbar* toolbar = nullptr;
    test::RecordingNavigator nav;
    // Short names for what nav records. They are references into it, so nav has to be declared
    // before them.
    std::vector<test::RecordingNavigator::Push>& pushed = nav.pushes;
    QStringList& went = nav.went;
    int& backs = nav.backs;
    int rowCount = 0;
    std::optional<test::ScopedTimeZone> zone;
};

} // namespace kv::toolbar_test
