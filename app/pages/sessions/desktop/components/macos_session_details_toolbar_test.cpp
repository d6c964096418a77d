// The session details toolbar against the local backend: breadcrumbs, buttons and what they
// open, the more-actions menu, the import and delete actions, and the three recalculation and
// segmentation flows over seeded rows, their raw recordings and their cached GPS points.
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
#include "app/components/brutalist_secondary_button.h"
#include "app/components/brutalist_segmented.h"
#include "app/components/kv_primary_button.h"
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
#include "app/providers/session_data/gps_cache_providers.h"
#include "app/providers/session_data/session_data_providers.h"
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

namespace kv {
namespace {

using namespace devserver::test;

const std::string kToolbarCara = "2a000000-0000-4000-8000-0000000000c7";

QString tq(const std::string& s) { return QString::fromStdString(s); }

void toolbarClick(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

class SessionDetailsToolbarTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        oldTz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        tzset();
        c = std::make_unique<ProviderContainer>();
        c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
        insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"coach_user_id", coachA}});
        insertRow("sessions", {{"id", sessionA}, {"name", "Tuesday Training"}, {"user_id", coachA}, {"activity", "training"},
                               {"date", "2026-02-27T09:00:00Z"}, {"start_time", "2026-03-03T10:00:00Z"}});
        insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
        const auto player = [&](const std::string& id, const char* first, const char* last, Json extra) {
            Json row = {{"id", id}, {"first_name", first}, {"last_name", last}, {"coach_id", coachA}, {"is_managed", true}};
            row.update(extra);
            insertRow("players", row);
        };
        player(playerA1, "Ann", "Archer", {{"weight_kg", 68.5}, {"personal_max_speed_ms", 8.2}});
        player(playerA2, "Ben", "Baker", Json::object());
        player(kToolbarCara, "Cara", "Cole", Json::object());
        for (const std::string& id : {playerA1, playerA2, kToolbarCara})
            insertRow("session_players", {{"session_id", sessionA}, {"player_id", id}});
    }
    void TearDown() override {
        toolbar = nullptr;
        window.reset();
        c.reset();
        cloud.reset();
        if (oldTz.isEmpty()) qunsetenv("TZ");
        else qputenv("TZ", oldTz);
        tzset();
        ServiceBackendTest::TearDown();
    }

    // A full-session row of a player; with points, its chart cache (one point a second).
    std::string dataRow(const std::string& playerId, int points, Json extra = Json::object()) {
        char id[40];
        std::snprintf(id, sizeof id, "6a000000-0000-4000-8000-%012d", ++rowCount);
        Json row = {{"id", id}, {"session_id", sessionA}, {"player_id", playerId}, {"full_or_drill", "FULL"}, {"total_distance_m", 1}};
        row.update(extra);
        insertRow("session_data", row);
        Json cache = Json::array();
        for (int i = 0; i < points; ++i) {
            const DateTime at = DateTime::utc(2026, 3, 3, 10).add(Duration::fromMilliseconds(int64_t(i) * 1000));
            cache.push_back({{"session_data_id", id}, {"player_id", playerId}, {"timestamp", at.toIso8601String().toStdString()},
                             {"elapsed_seconds", i}, {"sequence_index", i}, {"latitude", 51.5 + 3.6e-5 * i},
                             {"longitude", -0.1}, {"velocity", 4.0}, {"distance_delta", 4.0}, {"gps_quality", 95}});
        }
        if (points > 0)
            seed("mutation($o: [gps_data_points_cache_insert_input!]!) { insert_gps_data_points_cache(objects: $o) { affected_rows } }",
                 {{"o", cache}});
        return id;
    }
    // The rows' raw recordings in the backend's object storage, read by the flows from there.
    void useRawStore() {
        cloud = std::make_unique<test::RawStoreSession>(*server);
        auto gps = std::make_shared<GpsCacheService>(cloud->store);
        c->overrideWith(gpsCacheServiceProvider, Provider<GpsCacheService*>([gps](Ref&) { return gps.get(); }));
    }
    enum class Recording { stored, missing, none };
    // A full-session row as a pod sync leaves it: `samples` samples ten a second at 4 m/s, the
    // row's distance from them, its chart cache of every tenth sample and the link to its raw
    // recording, which is in storage, missing from it or not linked at all.
    std::string syncedRow(const std::string& playerId, int samples, Recording recording, Json extra = Json::object()) {
        std::vector<GPSDataPoint> points;
        for (int i = 0; i < samples; ++i)
            points.emplace_back(GPSDataPoint::Fields{.timestamp = DateTime::utc(2026, 3, 3, 10).add(Duration::fromMilliseconds(int64_t(i) * 100)),
                                                     .latitude = 51.5 + 3.6e-6 * i,
                                                     .longitude = -0.1,
                                                     .velocity = 4.0,
                                                     .distance = 0.4,
                                                     .gpsQuality = 95});
        if (!extra.contains("total_distance_m")) extra["total_distance_m"] = 0.4 * samples;
        if (recording == Recording::stored) {
            SegmentProcessingService upload(cloud->store);
            const std::optional<QString> key = test::runTask(upload.uploadRawGpsData(points, tq(playerId), tq(sessionA)));
            EXPECT_TRUE(key);
            extra["raw_data_url"] = key.value_or(QString()).toStdString();
        } else if (recording == Recording::missing) {
            extra["raw_data_url"] = "gps_data/" + sessionA + "/" + playerId + "_gone.json.gz";
        }
        const std::string id = dataRow(playerId, 0, extra);
        const std::vector<Json> cache =
            GpsCacheService::buildCacheRows(points, tq(id), std::nullopt, tq(playerId), SpeedBandScheme{}, nullptr);
        seed("mutation($o: [gps_data_points_cache_insert_input!]!) { insert_gps_data_points_cache(objects: $o) { affected_rows } }",
             {{"o", Json(cache)}});
        return id;
    }
    Json rowFigures(const std::string& id) {
        return adminRow("session_data", id, "total_distance_m max_speed_ms hsr_efforts accelerations_3ms updated_at");
    }
    double rowDistance(const std::string& id) {
        const Json r = adminRow("session_data", id, "total_distance_m");
        return r.is_null() || r["total_distance_m"].is_null() ? -1 : r["total_distance_m"].get<double>();
    }
    SessionModel loadSession(const std::string& id = sessionA) {
        return test::runTask(c->future(sessionContextProvider(tq(id))));
    }

    MacOSSessionDetailsToolbar* open(const SessionModel& session, MacOSSessionDetailsToolbar::Openers openers =
                                                                      MacOSSessionDetailsToolbar::defaultOpeners(),
                                     int w = 1400, int h = 900) {
        window = std::make_unique<QWidget>();
        manager = new ThemeManager(window.get(), ThemeMode::dark);
        auto* v = new QVBoxLayout(window.get());
        v->setContentsMargins(0, 0, 0, 0);
        toolbar = new MacOSSessionDetailsToolbar(*c, session, session.id.value_or(tq(sessionA)), nav, std::move(openers), window.get());
        v->addWidget(toolbar);
        v->addStretch(1);
        window->resize(w, h);
        window->show();
        QApplication::setActiveWindow(window.get());
        test::settle(4);
        return toolbar;
    }
    QString snack() const {
        KvSnackBar* bar = SnackbarMessenger::of(window.get())->current();
        return bar ? bar->message() : QString();
    }
    std::optional<SnackbarType> snackType() const {
        KvSnackBar* bar = SnackbarMessenger::of(window.get())->current();
        return bar ? std::optional<SnackbarType>(bar->type()) : std::nullopt;
    }
    template <typename W = QWidget>
    W* shown(const QString& name) const {
        for (W* w : window->findChildren<W*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    bool waitSnack(const QString& text) {
        return test::waitUntil([&] { return snack() == text; }, 15000);
    }
    bool noRouteOpen() const { return OverlayHost::of(window.get())->routes().isEmpty(); }
    void snapshots(const QString& name, QWidget* only = nullptr) {
        test::settle(2);
        test::snapshotBothThemes(manager, only ? only : window.get(), name, [] { test::settle(2); });
    }

    std::unique_ptr<ProviderContainer> c;
    std::unique_ptr<test::RawStoreSession> cloud;
    std::unique_ptr<QWidget> window;
    ThemeManager* manager = nullptr;
    MacOSSessionDetailsToolbar* toolbar = nullptr;
    test::RecordingNavigator nav;
    std::vector<test::RecordingNavigator::Push>& pushed = nav.pushes;
    QStringList& went = nav.went;
    int& backs = nav.backs;
    int rowCount = 0;
    QByteArray oldTz;
};

// ---- Breadcrumbs and buttons -------------------------------------------------------------------

TEST(SessionDetailsToolbarCrumbs, MonthAndYearComeFromTheStartTimeElseTheDate) {
    SessionModel s;
    EXPECT_EQ(MacOSSessionDetailsToolbar::monthYearOf(s), std::nullopt);
    s.date = DateTime::local(2025, 12, 31, 12);
    EXPECT_EQ(MacOSSessionDetailsToolbar::monthYearOf(s), QStringLiteral("DEC 2025"));
    s.start_time = DateTime::local(2025, 3, 1, 9);
    EXPECT_EQ(MacOSSessionDetailsToolbar::monthYearOf(s), QStringLiteral("MAR 2025"));
}

TEST_F(SessionDetailsToolbarTest, BreadcrumbsAndButtonsFollowTheSession) {
    insertRow("sessions", {{"id", sessionB}, {"user_id", coachA}, {"activity", "match"}});
    struct Case {
        std::string id;
        QStringList crumbs;
    };
    const std::vector<Case> cases{
        {sessionA, {"\u2190 SESSIONS", "/", "MAR 2026", "/", "TUESDAY TRAINING"}},
        {sessionB, {"\u2190 SESSIONS", "/", "UNTITLED SESSION"}}, // no name, no date, no start
    };
    for (const Case& k : cases) {
        open(loadSession(k.id));
        EXPECT_EQ(toolbar->breadcrumbTexts(), k.crumbs) << k.id;
    }
    open(loadSession());
    EXPECT_EQ(toolbar->buttonLabels(),
              (QStringList{"EDIT", "DUPLICATE", "EXPORT", "SEGMENT", "THRESHOLDS", "COMPARE", "METRICS", "MORE"}));
    EXPECT_EQ(toolbar->teamId(), tq(teamA));
    EXPECT_FALSE(toolbar->isCompact());
    EXPECT_EQ(toolbar->button("EDIT")->toolTip(), "EDIT");
    snapshots("session_toolbar_1400", toolbar);

    // Hovering a button tints it; the back crumb replaces the location with the list.
    QTest::mouseMove(toolbar->button("SEGMENT"));
    test::settle(10, 15);
    snapshots("session_toolbar_hover_1400", toolbar);
    toolbarClick(toolbar->backCrumb());
    EXPECT_EQ(went, QStringList{"/sessions"});

    // Keyboard: Tab walks from the back crumb through the buttons; Enter runs the focused one.
    toolbar->backCrumb()->setFocus(Qt::TabFocusReason);
    QStringList order;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->accessibleName();
    }
    EXPECT_EQ(order, toolbar->buttonLabels());
    toolbar->button("COMPARE")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toolbar->button("COMPARE"), Qt::Key_Return);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].location, tq("/sessions/compare?ids=" + sessionA));

    // A narrower window keeps every button, with icons alone.
    window->resize(1024, 768);
    test::settle(4);
    EXPECT_FALSE(toolbar->isCompact());
    snapshots("session_toolbar_1024", toolbar);
    window->resize(820, 600);
    test::settle(4);
    EXPECT_TRUE(toolbar->isCompact());
    EXPECT_LE(toolbar->button("MORE")->geometry().right(), toolbar->width());
    snapshots("session_toolbar_compact", toolbar);
}

TEST_F(SessionDetailsToolbarTest, ButtonsOpenTheirSheetsWithTheSessionAndId) {
    struct Calls {
        QStringList opened;
        QString sessionName, sessionId, userId;
        std::optional<QString> teamId = QStringLiteral("unset");
    };
    static Calls calls;
    calls = Calls{};
    MacOSSessionDetailsToolbar::Openers o = MacOSSessionDetailsToolbar::defaultOpeners();
    o.edit = [](const QWidget*, const SessionModel& s) -> QCoro::Task<void> {
        calls.opened << "edit";
        calls.sessionName = s.name.value_or(QString());
        co_return;
    };
    o.duplicate = [](const QWidget*, const SessionModel&, const QString& id) -> QCoro::Task<void> {
        calls.opened << "duplicate";
        calls.sessionId = id;
        co_return;
    };
    o.exportSession = [](const QWidget*, const SessionModel&, QString id) -> QCoro::Task<std::optional<QString>> {
        calls.opened << "export:" + id;
        co_return std::nullopt;
    };
    o.metricVisibility = [](const QWidget*, QString id, QString userId) -> QCoro::Task<void> {
        calls.opened << "metrics:" + id;
        calls.userId = userId;
        co_return;
    };
    o.thresholdEditor = [](std::optional<QString> teamId, QString, std::function<void(const MetricThresholds&)>) -> QWidget* {
        calls.opened << "thresholds";
        calls.teamId = teamId;
        return new KvDialog(QStringLiteral("Thresholds"), new QWidget, {});
    };
    SessionModel session = loadSession();
    open(session, o);
    for (const char* label : {"EDIT", "DUPLICATE", "EXPORT", "METRICS", "THRESHOLDS"}) toolbarClick(toolbar->button(label));
    test::settle(4);
    EXPECT_EQ(calls.opened, (QStringList{"edit", "duplicate", "export:" + tq(sessionA), "metrics:" + tq(sessionA), "thresholds"}));
    EXPECT_EQ(calls.sessionName, "Tuesday Training");
    EXPECT_EQ(calls.sessionId, tq(sessionA));
    EXPECT_EQ(calls.userId, tq(coachA));
    EXPECT_EQ(calls.teamId, tq(teamA));
    // The threshold editor sits in a dialog that a click outside closes, without a recalculation.
    OverlayRoute* route = OverlayHost::of(window.get())->routes().value(0);
    ASSERT_NE(route, nullptr);
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }));
    test::settle(4);
    EXPECT_EQ(shown("recalculationProgress"), nullptr);

    // Without team rows or a user: no team id, an empty user id.
    session.session_teams = std::vector<SessionTeamModel>{};
    session.user_id.reset();
    toolbar->setSession(session);
    toolbarClick(toolbar->button("THRESHOLDS"));
    toolbarClick(toolbar->button("METRICS"));
    test::settle(4);
    EXPECT_EQ(calls.teamId, std::nullopt);
    EXPECT_EQ(calls.userId, "");
}

TEST_F(SessionDetailsToolbarTest, EditAndDuplicateOpenTheirDialogs) {
    open(loadSession());
    for (const auto& [label, name] : {std::pair{"EDIT", "editSessionDialog"}, std::pair{"DUPLICATE", "duplicateSessionDialog"}}) {
        toolbarClick(toolbar->button(label));
        ASSERT_TRUE(test::waitUntil([&] { return shown(name) != nullptr; })) << label;
        closeRouteOf(shown(name));
        ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); })) << label;
    }
}

TEST_F(SessionDetailsToolbarTest, TheMoreMenuFollowsTheTemplatesFlagAndRunsItsEntries) {
    // While the flags load, templates count as on.
    open(loadSession());
    toolbarClick(toolbar->button("MORE"));
    SessionRowMenu* menu = toolbar->moreActionsMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->labels(), (QStringList{"SAVE AS TEMPLATE", "START TRACKING", "IMPORT GPS DATA", "RECALCULATE METRICS", "DELETE SESSION"}));
    // Near the window's top right corner (kept on the screen).
    const QRect at = menu->geometry();
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect screen = menu->screen()->availableGeometry();
    EXPECT_EQ(at.top(), frame.top() + 60);
    EXPECT_NEAR(at.right(), std::min(frame.right() - 16, screen.right()), 1);
    test::saveSnapshot(menu, QStringLiteral("session_toolbar_menu"));
    // Escape dismisses it and nothing happens.
    QTest::keyClick(menu, Qt::Key_Escape);
    test::settle(3);
    EXPECT_EQ(toolbar->moreActionsMenu(), nullptr);
    EXPECT_TRUE(pushed.empty());
    EXPECT_TRUE(noRouteOpen());

    // START TRACKING waits for the tracking screen: disabled, it says so and does nothing.
    toolbar->showMoreActionsMenu();
    const SessionRowMenu::Entry* tracker = toolbar->moreActionsMenu()->entry("tracker");
    ASSERT_NE(tracker, nullptr);
    EXPECT_FALSE(tracker->enabled);
    EXPECT_EQ(tracker->tooltip, QString::fromLatin1(kSessionTrackingMissing));
    toolbar->moreActionsMenu()->choose("tracker");
    EXPECT_TRUE(pushed.empty());
    ASSERT_NE(toolbar->moreActionsMenu(), nullptr);
    toolbar->moreActionsMenu()->close();
    test::settle(3);

    // SAVE AS TEMPLATE opens the sheet for the session.
    toolbar->showMoreActionsMenu();
    toolbar->moreActionsMenu()->choose("template");
    test::settle(4);
    auto* sheet = shown<SaveTemplateSheet>("saveTemplateSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->session().id, tq(sessionA));
    snapshots("session_toolbar_template_sheet", sheet);
    toolbarClick(sheet->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }));

    // With the flag off the menu starts with START TRACKING.
    window.reset();
    c = std::make_unique<ProviderContainer>();
    c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    c->overrideWith(templatesEnabledProvider, Provider<bool>([](Ref&) { return false; }));
    open(loadSession());
    toolbar->showMoreActionsMenu();
    EXPECT_EQ(toolbar->moreActionsMenu()->labels(), (QStringList{"START TRACKING", "IMPORT GPS DATA", "RECALCULATE METRICS", "DELETE SESSION"}));
    toolbar->moreActionsMenu()->close();
}

// ---- Import and delete -------------------------------------------------------------------------

TEST_F(SessionDetailsToolbarTest, ImportInvalidatesTheSessionOnlyAfterAnImport) {
    static std::optional<bool> answer;
    static bool freshImport = false;
    MacOSSessionDetailsToolbar::Openers o = MacOSSessionDetailsToolbar::defaultOpeners();
    o.importGps = [](const QWidget*, ProviderContainer&, QString, KvNavigator&) -> QCoro::Task<std::optional<bool>> { co_return answer; };
    open(loadSession(), o);
    const QString id = tq(sessionA);
    // Watch the three holders; count their reloads.
    int reloads = 0;
    std::vector<ProviderSubscription> watches;
    watches.push_back(c->listen(sessionDataProvider(id), [&](const AsyncValue<std::vector<SessionDataModel>>& v) { reloads += v.isLoading(); }));
    watches.push_back(c->listen(allSessionDataProvider(id), [&](const AsyncValue<std::vector<SessionDataModel>>& v) { reloads += v.isLoading(); }));
    watches.push_back(c->listen(sessionContextProvider(id), [&](const AsyncValue<SessionModel>& v) { reloads += v.isLoading(); }));
    test::settle(20, 10);
    reloads = 0;
    for (const std::optional<bool> a : {std::optional<bool>(false), std::optional<bool>()}) {
        answer = a;
        toolbar->handleMenuAction("import");
        test::settle(10);
        EXPECT_EQ(reloads, 0);
    }
    answer = true;
    c->notifier(gPSImportProvider).selectProvider(GPSProvider::catapult);
    toolbar->handleMenuAction("import");
    test::settle(10);
    EXPECT_EQ(reloads, 3);
    freshImport = !c->read(gPSImportProvider).provider.has_value();
    EXPECT_TRUE(freshImport);
    for (ProviderSubscription& w : watches) w.close();

    // The real sheet opens on the source step; its close button leaves without importing.
    open(loadSession());
    toolbar->handleMenuAction("import");
    test::settle(4);
    QWidget* sheet = shown<QWidget>("importGpsDataSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->findChild<QWidget*>("importStep_idle"), nullptr);
    toolbarClick(sheet->findChild<QWidget*>("importSheetClose"));
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }));
}

TEST_F(SessionDetailsToolbarTest, DeleteAsksFirstThenSoftDeletesAndLeaves) {
    open(loadSession());
    const auto dialog = [&] { return shown<KvDialog>("confirmDeleteSession"); };
    // CANCEL, a click outside and Escape each leave the session as it is.
    for (int way = 0; way < 3; ++way) {
        toolbar->handleMenuAction("delete");
        test::settle(4);
        KvDialog* d = dialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->shownTitle(), "DELETE SESSION?");
        EXPECT_EQ(d->findChild<KvLabel*>("deleteSessionText")->text(),
                  QString("Delete \"Tuesday Training\"?\n\nThis action cannot be undone.").replace('\n', QChar::LineSeparator));
        if (way == 0) {
            if (way == 0) snapshots("session_toolbar_delete_dialog", d);
            toolbarClick(d->findChild<QWidget*>("CANCEL"));
        } else if (way == 1) {
            QTest::mouseClick(OverlayRoute::of(d), Qt::LeftButton, {}, QPoint(4, 4));
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); })) << way;
        test::settle(4);
        EXPECT_EQ(snack(), "") << way;
    }
    EXPECT_TRUE(adminRow("sessions", sessionA, "deleted_at")["deleted_at"].is_null());
    EXPECT_EQ(backs, 0);

    // A failure keeps the page: signed out, the deletion is refused.
    signOut();
    toolbar->handleMenuAction("delete");
    test::settle(4);
    toolbarClick(dialog()->findChild<QWidget*>("DELETE"));
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith("Failed to delete session: "); }, 15000)) << snack().toStdString();
    EXPECT_EQ(snackType(), SnackbarType::error);
    EXPECT_EQ(backs, 0);
    EXPECT_TRUE(adminRow("sessions", sessionA, "deleted_at")["deleted_at"].is_null());

    // DELETE: "Deleting session…", the soft delete, "Session deleted", then back.
    signInAs(coachA);
    toolbar->handleMenuAction("delete");
    test::settle(4);
    toolbarClick(dialog()->findChild<QWidget*>("DELETE"));
    test::settle(1);
    EXPECT_TRUE(snack() == "Deleting session\u2026" || snack() == "Session deleted") << snack().toStdString();
    ASSERT_TRUE(waitSnack("Session deleted"));
    EXPECT_EQ(snackType(), SnackbarType::success); // a done deletion is no error
    EXPECT_EQ(backs, 1);
    EXPECT_FALSE(adminRow("sessions", sessionA, "deleted_at")["deleted_at"].is_null());
}

TEST_F(SessionDetailsToolbarTest, DeletingAnUnnamedSessionAsksAboutThisSession) {
    SessionModel session = loadSession();
    session.name.reset();
    open(session);
    toolbar->handleMenuAction("delete");
    test::settle(4);
    KvDialog* d = shown<KvDialog>("confirmDeleteSession");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->findChild<KvLabel*>("deleteSessionText")->text(), QString("Delete \"this session\"?\n\nThis action cannot be undone.").replace('\n', QChar::LineSeparator));
    EXPECT_EQ(toolbar->breadcrumbTexts().constLast(), "UNTITLED SESSION");
    closeRouteOf(d);
}

// ---- Recalculation and segmentation flows ---------------------------------------------------------

TEST(SessionRecalculationFlowHelpers, KeptRowsNamesSegmentsAndMessages) {
    const auto row = [](const char* id, std::optional<QString> kind, std::optional<QString> player) {
        SessionDataModel r;
        r.id = QString::fromLatin1(id);
        r.full_or_drill = std::move(kind);
        r.player_id = std::move(player);
        return r;
    };
    const std::vector<SessionDataModel> kept = keptSessionRows(
        {row("a", std::nullopt, "p1"), row("b", "DRILL", "p1"), row("c", "FULL", std::nullopt), row("d", "FULL", "p2")});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id, "a");
    EXPECT_EQ(kept[1].id, "d");

    EXPECT_EQ(SessionRecalculationFlows::recalculatedText(1), "Recalculated metrics for 1 player");
    EXPECT_EQ(SessionRecalculationFlows::recalculatedText(3), "Recalculated metrics for 3 players");
    struct Kept {
        int recalculated;
        QStringList unchanged;
        QString text;
    };
    const std::vector<Kept> keptCases{
        {0, {"Ann"}, "Raw recording unavailable for Ann: metrics kept unchanged"},
        {1, {"Ann", "Ben"}, "Recalculated metrics for 1 player. Raw recording unavailable for Ann and Ben: metrics kept unchanged"},
        {2, {"Ann", "Ben", "Cara"}, "Recalculated metrics for 2 players. Raw recording unavailable for Ann, Ben and Cara: metrics kept unchanged"},
        {0, {"Ann", "Ben", "Cara", "Dee", "Eve"}, "Raw recording unavailable for Ann, Ben, Cara and 2 more: metrics kept unchanged"},
    };
    for (const Kept& k : keptCases)
        EXPECT_EQ(SessionRecalculationFlows::keptUnchangedText(k.recalculated, k.unchanged), k.text) << k.text.toStdString();

    SessionModel s;
    EXPECT_EQ(SessionRecalculationFlows::segmentsForPlayer(s, "p1"), std::nullopt);
    const auto seg = [](std::optional<QString> player, double start) {
        SegmentModel m;
        m.player_id = std::move(player);
        m.start = start;
        return m;
    };
    s.session_segments = std::vector<SegmentModel>{seg(std::nullopt, 1), seg("p2", 2), seg("p1", 3), seg(std::nullopt, 4)};
    const auto mine = SessionRecalculationFlows::segmentsForPlayer(s, "p1");
    ASSERT_TRUE(mine);
    std::vector<double> starts;
    for (const SegmentModel& m : *mine) starts.push_back(*m.start);
    EXPECT_EQ(starts, (std::vector<double>{1, 3, 4}));
}

TEST_F(SessionDetailsToolbarTest, RecalculateMetricsReportsWhatTheServiceDid) {
    // The rows' recordings live in the backend's object storage.
    test::RawStoreSession cloud(*server);
    auto data = std::make_shared<SessionDataService>(nullptr, cloud.store);
    c->overrideWith(sessionDataServiceProvider, Provider<std::shared_ptr<SessionDataService>>([data](Ref&) { return data; }));
    open(loadSession());
    // No rows at all.
    toolbar->handleMenuAction("recalculate");
    ASSERT_TRUE(waitSnack("No GPS data found. Import GPS data first.")) << snack().toStdString();
    EXPECT_EQ(snackType(), SnackbarType::info);
    EXPECT_TRUE(noRouteOpen());

    // A row without a recording: skipped, the service's message as an error.
    dataRow(playerA2, 10);
    toolbar->handleMenuAction("recalculate");
    test::settle(1);
    QPointer<QWidget> progress = shown("recalculationProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->findChild<KvLabel*>()->text(), "Recalculating metrics...");
    ASSERT_TRUE(waitSnack("1 skipped (no GPS data)")) << snack().toStdString();
    EXPECT_EQ(snackType(), SnackbarType::error);
    EXPECT_TRUE(noRouteOpen());

    // A row with its recording is updated: success, and the rows reload.
    std::vector<GPSDataPoint> points;
    for (int i = 0; i < 300; ++i)
        points.emplace_back(GPSDataPoint::Fields{.timestamp = DateTime::utc(2026, 3, 3, 10).add(Duration::fromMilliseconds(int64_t(i) * 100)),
                                                 .latitude = 51.5 + 1e-6 * i,
                                                 .longitude = -0.1,
                                                 .velocity = 3.0 + (i % 50 < 10 ? 4.0 : 0.0),
                                                 .distance = 0.4,
                                                 .gpsQuality = 95});
    SegmentProcessingService processing(cloud.store, data);
    const std::optional<QString> key = test::runTask(processing.uploadRawGpsData(points, tq(playerA1), tq(sessionA)));
    ASSERT_TRUE(key);
    dataRow(playerA1, 0, {{"raw_data_url", key->toStdString()}});
    int reloads = 0;
    ProviderSubscription watch = c->listen(sessionDataProvider(tq(sessionA)),
                                           [&](const AsyncValue<std::vector<SessionDataModel>>& v) { reloads += v.isLoading(); });
    test::settle(20, 10);
    reloads = 0;
    toolbar->handleMenuAction("recalculate");
    ASSERT_TRUE(waitSnack("1 record updated, 1 skipped (no GPS data)")) << snack().toStdString();
    EXPECT_EQ(snackType(), SnackbarType::success);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(noRouteOpen());
    watch.close();
}

TEST_F(SessionDetailsToolbarTest, TheProgressDialogStaysUntilItsFlowClosesIt) {
    open(loadSession());
    for (const bool small : {false, true}) {
        QPointer<OverlayRoute> route =
            SessionRecalculationFlows::showProgress(toolbar, small ? QStringLiteral("RECALCULATING METRICS...") : QString(), small);
        test::settle(4);
        // Neither a click outside nor Escape closes it.
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::keyClick(route, Qt::Key_Escape);
        test::settle(2);
        ASSERT_TRUE(route && !route->isClosed());
        snapshots(small ? QStringLiteral("session_toolbar_recalculating_thresholds") : QStringLiteral("session_toolbar_loading_points"),
                  route->content());
        route->closeWith();
        ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }));
    }
}

TEST_F(SessionDetailsToolbarTest, ALeftScreenShowsNothingAndClosesItsProgress) {
    dataRow(playerA1, 40);
    open(loadSession());
    toolbar->handleMenuAction("recalculate");
    // The progress is up at once; the screen leaves before the backend can answer.
    ASSERT_FALSE(noRouteOpen());
    toolbar->hide();
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }, 15000));
    test::settle(20, 10);
    EXPECT_EQ(snack(), "");
}

TEST_F(SessionDetailsToolbarTest, NewThresholdsRecomputeEverySyncedPlayerOneAfterAnother) {
    useRawStore();
    const std::string ann = syncedRow(playerA1, 400, Recording::stored, {{"total_distance_m", 1}});
    const std::string ben = syncedRow(playerA2, 300, Recording::stored, {{"total_distance_m", 1}});
    const std::string cara = syncedRow(kToolbarCara, 200, Recording::stored, {{"total_distance_m", 1}});
    const std::string dee = "2a000000-0000-4000-8000-0000000000d8";
    insertRow("players", {{"id", dee}, {"first_name", "Dee"}, {"coach_id", coachA}, {"is_managed", true}});
    insertRow("session_drills", {{"id", "7a000000-0000-4000-8000-000000000001"}, {"session_id", sessionA}, {"name", "Rondo"}, {"planned_duration_minutes", 10}, {"order_index", 0}});
    const std::string drill =
        dataRow(dee, 20, {{"full_or_drill", "DRILL"}, {"drill_id", "7a000000-0000-4000-8000-000000000001"}}); // not recomputed
    insertRow("session_segments", {{"session_id", sessionA}, {"title", "First half"}, {"start", 0}, {"end", 50}});
    open(loadSession());

    toolbarClick(toolbar->button("THRESHOLDS"));
    test::settle(4);
    auto* editor = shown<ThresholdSettingsPageStandIn>("thresholdSettingsPage");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->teamId(), tq(teamA));
    EXPECT_EQ(editor->sessionId(), tq(sessionA));
    snapshots("session_toolbar_thresholds", editor);
    toolbarClick(editor->primaryButton());
    ASSERT_TRUE(waitSnack("Recalculated metrics for 3 players"));
    EXPECT_EQ(snackType(), SnackbarType::success);
    EXPECT_TRUE(noRouteOpen());
    // Each full row was recomputed from its whole recording (400, 300 and 200 samples of 0.4 m),
    // not from the tenth of it in the chart cache.
    EXPECT_NEAR(rowDistance(ann), 160, 1);
    EXPECT_NEAR(rowDistance(ben), 120, 1);
    EXPECT_NEAR(rowDistance(cara), 80, 1);
    EXPECT_EQ(rowDistance(drill), 1);
}

TEST_F(SessionDetailsToolbarTest, RecalculatingWithThresholdsCountsPlayersAndKeepsRowsWithoutTheirRecording) {
    useRawStore();
    open(loadSession());
    const auto run = [&](const SessionModel& session) {
        SnackbarMessenger::of(window.get())->hideCurrent();
        test::runTask(SessionRecalculationFlows::recalculateSessionData(QPointer<QWidget>(toolbar), c.get(), session, tq(sessionA),
                                                                        MetricThresholds{}));
        test::settle(3);
    };
    // No synced player: the progress closes and the coach is told there is nothing to recalculate.
    run(toolbar->session());
    EXPECT_TRUE(noRouteOpen());
    EXPECT_EQ(snack(), "No GPS data found. Import GPS data first.");

    // Rows whose recording is gone from storage or was never linked: their chart cache holds one
    // sample in ten, so they keep what the sync stored, and the coach is told which ones.
    const std::string ben = syncedRow(playerA2, 300, Recording::missing, {{"created_at", "2026-03-03T12:00:00Z"}});
    const std::string cara = syncedRow(kToolbarCara, 200, Recording::none, {{"created_at", "2026-03-03T12:01:00Z"}});
    const Json benBefore = rowFigures(ben), caraBefore = rowFigures(cara);
    run(toolbar->session());
    EXPECT_EQ(snack(), "Raw recording unavailable for Cara Cole and Ben Baker: metrics kept unchanged");
    EXPECT_EQ(snackType(), SnackbarType::warning);
    EXPECT_TRUE(noRouteOpen());
    EXPECT_EQ(rowFigures(ben), benBefore);
    EXPECT_EQ(rowFigures(cara), caraBefore);

    // With one recording in storage: that row is recomputed from all of it, the others stay.
    const std::string ann = syncedRow(playerA1, 600, Recording::stored, {{"created_at", "2026-03-03T11:00:00Z"}, {"total_distance_m", 1}});
    run(toolbar->session());
    EXPECT_EQ(snack(), "Recalculated metrics for 1 player. Raw recording unavailable for Cara Cole and Ben Baker: metrics kept unchanged");
    EXPECT_EQ(snackType(), SnackbarType::warning);
    EXPECT_NEAR(rowDistance(ann), 240, 1);
    EXPECT_EQ(rowFigures(ben), benBefore);
    EXPECT_EQ(rowFigures(cara), caraBefore);
    EXPECT_TRUE(noRouteOpen());
}

TEST_F(SessionDetailsToolbarTest, AFailedRecalculationSaysSoAndClosesItsProgress) {
    dataRow(playerA1, 30);
    open(loadSession());
    toolbarClick(toolbar->button("THRESHOLDS"));
    test::settle(4);
    auto* editor = shown<ThresholdSettingsPageStandIn>("thresholdSettingsPage");
    ASSERT_NE(editor, nullptr);
    signOut(); // the thresholds fall back to the defaults; the rows cannot be read
    toolbarClick(editor->primaryButton());
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith("Recalculation failed: "); }, 15000)) << snack().toStdString();
    EXPECT_EQ(snackType(), SnackbarType::error);
    EXPECT_TRUE(noRouteOpen());
}

TEST_F(SessionDetailsToolbarTest, SegmentOpensTheEditorForTheOnlySyncedPlayer) {
    // No rows: nothing to segment.
    open(loadSession());
    toolbarClick(toolbar->button("SEGMENT"));
    ASSERT_TRUE(waitSnack("No GPS data available. Sync pods first."));
    EXPECT_TRUE(pushed.empty());

    const std::string ann = dataRow(playerA1, 25);
    insertRow("session_segments", {{"session_id", sessionA}, {"title", "All"}, {"start", 0}, {"end", 100}});
    insertRow("session_segments", {{"session_id", sessionA}, {"player_id", playerA2}, {"title", "Ben"}, {"start", 10}, {"end", 20}});
    insertRow("session_segments", {{"session_id", sessionA}, {"player_id", playerA1}, {"title", "Ann"}, {"start", 30}, {"end", 60}});
    open(loadSession());
    toolbarClick(toolbar->button("SEGMENT"));
    ASSERT_TRUE(test::waitUntil([&] { return !pushed.empty(); }, 15000));
    EXPECT_EQ(shown("referencePlayerDialog"), nullptr); // one player: no question
    EXPECT_EQ(pushed[0].location, tq("/sessions/details/" + sessionA + "/snipping/" + ann));
    const auto* extra = std::any_cast<ExtraMap>(&pushed[0].extra);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(std::any_cast<std::shared_ptr<const std::vector<GPSDataPoint>>>(extra->at("gpsDataPoints"))->size(), 25u);
    EXPECT_TRUE(std::any_cast<bool>(extra->at("pointsFromChartCache"))); // the row has no raw recording
    EXPECT_EQ(std::any_cast<SessionModel>(extra->at("session")).id, tq(sessionA));
    EXPECT_EQ(std::any_cast<QString>(extra->at("playerId")), tq(playerA1));
    EXPECT_DOUBLE_EQ(std::any_cast<double>(extra->at("playerMaxSpeed")), 8.2);
    EXPECT_DOUBLE_EQ(std::any_cast<double>(extra->at("playerWeight")), 68.5);
    EXPECT_TRUE(std::any_cast<bool>(extra->at("applyToAll")));
    QStringList titles;
    for (const SegmentModel& s : std::any_cast<std::vector<SegmentModel>>(extra->at("existingSegments"))) titles << s.title.value_or("");
    EXPECT_EQ(titles, (QStringList{"All", "Ann"})); // Ben's segment stays out
    EXPECT_TRUE(noRouteOpen());
}

TEST_F(SessionDetailsToolbarTest, SegmentAsksForTheReferencePlayerAmongSeveral) {
    dataRow(playerA1, 25, {{"created_at", "2026-03-03T12:00:00Z"}});
    const std::string ben = dataRow(playerA2, 0, {{"created_at", "2026-03-03T12:01:00Z"}});
    const std::string stranger = "2a000000-0000-4000-8000-0000000000f9";
    insertRow("players", {{"id", stranger}, {"first_name", "Zed"}, {"coach_id", coachA}, {"is_managed", true}});
    const std::string zed = dataRow(stranger, 15, {{"created_at", "2026-03-03T12:02:00Z"}}); // not enrolled: listed by id
    open(loadSession());
    const auto ask = [&] {
        toolbarClick(toolbar->button("SEGMENT"));
        EXPECT_TRUE(test::waitUntil([&] { return shown("referencePlayerDialog") != nullptr; }, 15000));
        test::settle(3);
        return shown<KvDialog>("referencePlayerDialog");
    };
    KvDialog* dialog = ask();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->shownTitle(), "SELECT REFERENCE PLAYER");
    QStringList options;
    for (QWidget* o : dialog->findChildren<QWidget*>("referencePlayerOption")) options << o->accessibleName();
    // Newest row first, as the service gives them.
    EXPECT_EQ(options, (QStringList{tq(stranger), "Ben Baker", "Ann Archer"}));
    snapshots("session_toolbar_reference_player", dialog);

    // Dismissed: nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }));
    test::settle(4);
    EXPECT_TRUE(pushed.empty());
    EXPECT_EQ(snack(), "");

    // A player without points: the error, no editor.
    dialog = ask();
    ASSERT_NE(dialog, nullptr);
    QWidget* benOption = dialog->findChildren<QWidget*>("referencePlayerOption").value(1);
    toolbarClick(benOption);
    ASSERT_TRUE(waitSnack("Could not load GPS data for this player"));
    EXPECT_TRUE(pushed.empty());
    EXPECT_TRUE(noRouteOpen());

    // Arrows move between the options, Enter chooses: the unenrolled player, no weight.
    dialog = ask();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "Ben Baker");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !pushed.empty(); }, 15000));
    EXPECT_EQ(pushed[0].location, tq("/sessions/details/" + sessionA + "/snipping/" + zed));
    const auto* extra = std::any_cast<ExtraMap>(&pushed[0].extra);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->count("playerWeight"), 0u);
    EXPECT_EQ(extra->count("playerMaxSpeed"), 0u);
    EXPECT_EQ(extra->count("existingSegments"), 1u); // an empty list: the session has none
    (void)ben;
}

TEST_F(SessionDetailsToolbarTest, ExportWritesCsvAndWorkbookAndSavesACopy) {
    // The user's documents folder, the save dialog and the stored settings, here the test's own.
    QTemporaryDir documents;
    FixedDocumentsFolder folder(documents.path());
    DocumentsFolder::setInstance(&folder);
    ScriptedSaveFileDialog saveDialog;
    SaveFileDialog::setInstance(&saveDialog);
    const auto restore = qScopeGuard([] {
        DocumentsFolder::setInstance(nullptr);
        SaveFileDialog::setInstance(nullptr);
    });
    auto store = std::make_shared<InMemoryPreferencesStore>();
    c->overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                  [store](Ref&) -> std::shared_ptr<PreferencesStore> { return store; }, Lifetime::keepAlive));
    const QString exports = documents.path() + QStringLiteral("/Korvane Exports");
    const auto exportAs = [&](const char* format) {
        toolbarClick(toolbar->button("EXPORT"));
        ExportSettingsSheet* sheet = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (sheet = shown<ExportSettingsSheet>("exportSettingsSheet")) && !sheet->isLoading(); }));
        if (!sheet) return sheet;
        QTest::mouseClick(sheet->formatChoice()->segment(QString::fromLatin1(format)), Qt::LeftButton);
        QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
        return sheet;
    };

    open(loadSession());
    c->attachTo(window.get()); // the sheet finds the holders through the window, as in the program
    // Without rows there is nothing to export: the sheet stays with its sentence.
    ExportSettingsSheet* sheet = exportAs("csv");
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !sheet->isExporting(); }, 15000));
    EXPECT_EQ(sheet->errorText(), "Export failed. Please try again.");
    EXPECT_TRUE(QDir(exports).entryList(QDir::Files).isEmpty());
    test::settle(40, 10); // the button's colour back from its busy state
    snapshots("session_toolbar_export", sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }));

    // The CSV is named by the session's name and date, offered for saving and copied there.
    dataRow(playerA1, 0, {{"total_distance_m", 4523.25}, {"max_speed_ms", 8.5}, {"sprint_efforts", 4}, {"full_or_drill", "FULL"}});
    saveDialog.answer = documents.filePath(QStringLiteral("copy.csv"));
    ASSERT_NE(exportAs("csv"), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }, 15000));
    const QString csv = exports + QStringLiteral("/Tuesday Training_2026-02-27.csv");
    ASSERT_EQ(saveDialog.requests.size(), 1u);
    EXPECT_EQ(saveDialog.requests[0].suggestedName, "Tuesday Training_2026-02-27.csv");
    QFile file(*saveDialog.answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Player Name,Position,Split Name,Session Date,"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Ann Archer,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",Full Session,2026-02-27,"))) << lines[1].toStdString();
    EXPECT_TRUE(QFile::exists(csv));

    // The workbook, the save dialog cancelled: the export stays in its folder.
    saveDialog.answer.reset();
    ASSERT_NE(exportAs("xlsx"), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return noRouteOpen(); }, 15000));
    QFile book(exports + QStringLiteral("/Tuesday Training_2026-02-27.xlsx"));
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    EXPECT_TRUE(book.read(4) == QByteArray("PK\x03\x04", 4));
}

} // namespace
} // namespace kv
