/*
 * Tests the holders behind the session pages: one session's context, comparison aggregates and
 * picker players, segment-filtered rows, pod status, and a player's analytics view, history and
 * baseline. The fixture seeds a small team on a test backend and gives the container an in-memory
 * preferences store and a reader for cached chart points. Tests change rows directly, then
 * invalidate a holder or wait for it to follow. The rules that need no backend are tested as plain
 * functions on hand-made rows.
 */
#include "app/models/player_model.h"
#include "app/providers/auth_providers.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/session_comparison/compare_picker_players.h"
#include "app/providers/session_comparison/session_comparison_providers.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/session_data/session_pod_data_provider.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/providers/teams/teams_provider.h"
#include "app/services/service_test_support.h"
#include "app/utils/session_comparison_helpers.h"

#include <QUuid>
#include <map>

namespace kv {
namespace {

using namespace devserver::test;

QString sq(const std::string& s) { return QString::fromStdString(s); }

// Chart points by session-data row id, for the overridden cache reader.
std::map<QString, std::vector<GPSDataPoint>>& stateCachedPoints() {
    // Made on first use and shared by the tests of one process, which is why SetUp empties it.
    static std::map<QString, std::vector<GPSDataPoint>> points;
    return points;
}

// The id is taken by value, so the coroutine owns it for as long as the task lives. A row with no
// entry gives nullopt, which means no cached points and is not an error.
QCoro::Task<std::optional<std::vector<GPSDataPoint>>> stateReadCachedPoints(QString rowId) {
    auto it = stateCachedPoints().find(rowId);
    if (it == stateCachedPoints().end()) co_return std::nullopt;
    co_return it->second;
}

// A 100-second run at 5 m/s along a meridian.
std::vector<GPSDataPoint> stateRun() {
    // 1001 points, 0.1 s and 0.5 m apart, make 100 s and 500 m. A degree of latitude is taken as
    // 111320 m, so positions, velocity and distances agree. The first point has no step before it
    // and gets distance 0.
    std::vector<GPSDataPoint> pts;
    const DateTime t0 = DateTime::utc(2026, 3, 3, 10, 0, 0);
    for (int i = 0; i <= 1000; ++i) {
        GPSDataPoint::Fields f;
        f.timestamp = t0.add(Duration::fromMicroseconds(int64_t(i) * 100000));
        f.latitude = 51.0 + i * 0.5 / 111320.0;
        f.longitude = -0.1;
        f.velocity = 5.0;
        f.distance = i ? 0.5 : 0.0;
        f.gpsQuality = 100;
        pts.emplace_back(f);
    }
    return pts;
}

class SessionStateTest : public test::ServiceBackendTest {
protected:
    void SetUp() override {
        ServiceBackendTest::SetUp();
        // The test and the overridden provider share this store, so a test can plant a preference
        // or look at what was written through store->values.
        store = std::make_shared<InMemoryPreferencesStore>();
        c = std::make_unique<ProviderContainer>();
        // The overrides are in place before anything is read from the container, so the holders
        // use them from their first build.
        c->overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                      [s = store](Ref&) -> std::shared_ptr<PreferencesStore> { return s; },
                                                      Lifetime::keepAlive));
        c->overrideWith(cachedChartPointsLoaderProvider,
                        Provider<CachedChartPointsLoader>([](Ref&) -> CachedChartPointsLoader { return &stateReadCachedPoints; },
                                                          Lifetime::keepAlive));
        stateCachedPoints().clear();
        insertRow("teams", {{"id", teamA}, {"name", "Hawks"}, {"coach_user_id", coachA}});
        insertRow("players", {{"id", playerA1}, {"first_name", "Ann"}, {"last_name", "Archer"}, {"coach_id", coachA}, {"is_managed", true},
                              {"weight_kg", 70}});
        insertRow("players", {{"id", playerA2}, {"first_name", "Ben"}, {"last_name", "Baker"}, {"coach_id", coachA}, {"is_managed", true}});
        insertRow("team_players", {{"team_id", teamA}, {"player_id", playerA1}});
        insertRow("team_players", {{"team_id", teamA}, {"player_id", playerA2}});
        insertRow("pod", {{"id", podA}, {"name", "Pod 1"}, {"coach_user_id", coachA}, {"battery_percentage", 64}});
        insertRow("sessions", {{"id", sessionA}, {"name", "Tuesday"}, {"user_id", coachA}, {"activity", "Training"},
                               {"date", "2026-03-03T09:00:00Z"}});
        insertRow("sessions", {{"id", sessionB}, {"name", "Friday"}, {"user_id", coachA}, {"activity", "Training"},
                               {"date", "2026-03-06T09:00:00Z"}});
        insertRow("session_teams", {{"session_id", sessionA}, {"team_id", teamA}});
    }
    void TearDown() override {
        // The container goes first, so its holders are gone before the base class tears down its
        // part.
        c.reset();
        ServiceBackendTest::TearDown();
    }
    // Watches the holder until it leaves loading; its state.
    template <typename P>
    typename P::State settle(const P& p) {
        // Each call adds its subscription to `subs`, so the holder stays loaded until the test
        // clears that list. The wait does not stop the test, and after a timeout the returned
        // state is still loading.
        subs.push_back(c->listen(p, [](const typename P::State&) {}));
        EXPECT_TRUE(test::waitUntil([&] { return !c->read(p).isLoading(); }, 15000));
        return c->read(p);
    }
    std::string addRow(const std::string& session, const std::string& player, double distance, const Json& extra = {}) {
        Json row = {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                    {"session_id", session}, {"player_id", player}, {"total_distance_m", distance}};
        // update overwrites keys that exist, so `extra` can replace a default such as the distance
        // as well as add columns.
        if (extra.is_object()) row.update(extra);
        return insertRow("session_data", row);
    }
    // Changes the backend alone. A loaded holder keeps the old name until it is invalidated.
    void rename(const std::string& session, const std::string& name) {
        seed("mutation($id: uuid!, $n: String) { update_sessions_by_pk(pk_columns: {id: $id}, _set: {name: $n}) { id } }",
             {{"id", session}, {"n", name}});
    }
    std::shared_ptr<InMemoryPreferencesStore> store;
    std::unique_ptr<ProviderContainer> c;
    std::vector<ProviderSubscription> subs;
};

TEST_F(SessionStateTest, ContextHolderLoadsRefreshesAndIsDroppedWhenUnwatched) {
    auto a = sessionContextProvider(sq(sessionA));
    // The first read creates the holder and starts its load, so loading is what it shows at once.
    EXPECT_TRUE(c->read(a).isLoading());
    auto s = settle(a);
    ASSERT_TRUE(s.hasValue());
    EXPECT_EQ(s.requireValue().name, "Tuesday");

    rename(sessionA, "Renamed");
    c->invalidate(a);
    EXPECT_TRUE(c->read(a).isRefreshing()); // the old session stays visible while loading
    EXPECT_TRUE(test::waitUntil([&] { return !c->read(a).isLoading(); }, 15000));
    EXPECT_EQ(c->read(a).requireValue().name, "Renamed");

    // A pod's id names no session, so the lookup comes back empty. The holder turns that into an
    // error that carries the id.
    auto missing = settle(sessionContextProvider(sq(podA)));
    EXPECT_TRUE(missing.hasError());
    EXPECT_EQ(missing.errorText(), sq("Session not found: " + podA));

    // Dropping the subscriptions leaves the holder unwatched, but disposal is deferred, so it has
    // to be flushed before exists() can turn false.
    subs.clear();
    c->flushDisposals();
    EXPECT_FALSE(c->exists(a));
}

TEST_F(SessionStateTest, ContextHolderNeverShowsAnOlderAnswerOverANewerOne) {
    auto a = sessionContextProvider(sq(sessionA));
    std::vector<QString> seen;
    subs.push_back(c->listen(a, [&](const AsyncValue<SessionModel>& v) {
        // A reload still carries the old value in its loading state. Checking for the data kind
        // records published answers alone.
        if (v.kind() == AsyncValue<SessionModel>::Kind::data) seen.push_back(*v.valueOrNull()->name);
    }));
    // Three builds in flight at once; only the last may publish.
    for (const char* name : {"one", "two", "three"}) {
        // The rename comes before the invalidate, so the build started for a name can already find
        // it on the backend.
        rename(sessionA, name);
        c->invalidate(a);
    }
    ASSERT_TRUE(test::waitUntil([&] { return !c->read(a).isLoading(); }, 15000));
    // The condition never holds, so this just lets time pass for a late answer to arrive. Without
    // it, an older answer published after the check would go unnoticed.
    test::waitUntil([] { return false; }, 200);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front(), "three");
}

TEST_F(SessionStateTest, ComparisonHoldersAggregateInTheOrderAsked) {
    addRow(sessionA, playerA1, 5000, {{"max_speed_ms", 8.0}});
    addRow(sessionA, playerA2, 3000);
    addRow(sessionB, playerA1, 6000);
    // The later session is asked for first, so request order and date order differ and the checks
    // below can tell which one a holder follows.
    const std::vector<QString> ids = {sq(sessionB), sq(sessionA)};
    EXPECT_TRUE(settle(multipleSessionDataProvider({})).requireValue().empty());
    auto aggregates = settle(multipleSessionDataProvider(ids)).requireValue();
    ASSERT_EQ(aggregates.size(), 2u);
    EXPECT_EQ(aggregates[0].sessionId, sq(sessionB));
    EXPECT_EQ(aggregates[0].sessionName, "Friday");
    // Session A has two rows, so its aggregate counts 2 players and 5000 + 3000 = 8000 m.
    EXPECT_EQ(aggregates[1].playerCount, 2);
    EXPECT_DOUBLE_EQ(aggregates[1].totalDistance, 8000);

    // Names come from the coach's teams once they are there; oldest session first.
    c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    auto summary = settle(sessionComparisonSummaryProvider(ids)).requireValue();
    ASSERT_EQ(summary.aggregates.size(), 2u);
    // The same ids, asked as B then A, come back by date: A is 3 March and B is 6 March.
    EXPECT_EQ(summary.aggregates[0].sessionId, sq(sessionA));
    // The summary can have a value before the team's player names have arrived, so the wait is for
    // the name itself and not for the end of loading.
    ASSERT_TRUE(test::waitUntil([&] {
        auto v = c->read(sessionComparisonSummaryProvider(ids));
        if (!v.hasValue()) return false;
        for (const auto& p : v.requireValue().playerComparisons)
            if (p.playerName == QStringLiteral("Ann Archer")) return true;
        return false;
    }, 15000));

    // One session, or two of which one has no data: the empty summary.
    EXPECT_TRUE(settle(sessionComparisonSummaryProvider({sq(sessionA)})).requireValue().aggregates.empty());
    // The pod's id has no session and no rows, yet it still gets an aggregate, so the result has
    // one entry for each id asked.
    EXPECT_EQ(settle(multipleSessionDataProvider({sq(sessionA), sq(podA)})).requireValue().size(), 2u);
}

TEST_F(SessionStateTest, PickerPlayersComeFromOneSessionOrTheSummary) {
    // Ann has data in session A and Ben in both. Session B alone must therefore offer just Ben,
    // while the pair offers both players, including Ann, who is missing from one of the sessions.
    addRow(sessionA, playerA1, 5000);
    addRow(sessionA, playerA2, 3000);
    addRow(sessionB, playerA2, 4000);
    c->notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachA}, {"role_id", 2}}));
    const std::vector<QString> one = {sq(sessionB)};
    const std::vector<QString> both = {sq(sessionB), sq(sessionA)};
    // With nothing selected there is nothing to load: the picker is empty but not loading.
    EXPECT_FALSE(c->read(comparePlayersLoadingProvider({})));
    EXPECT_TRUE(c->read(eligibleComparePlayersProvider({})).empty());

    auto names = [](const std::vector<ComparePickerPlayer>& players) {
        std::vector<QString> out;
        for (const auto& p : players) out.push_back(p.name);
        return out;
    };
    for (const auto& ids : {one, both}) {
        subs.push_back(c->listen(comparePlayersLoadingProvider(ids), [](const bool&) {}));
        subs.push_back(c->listen(eligibleComparePlayersProvider(ids), [](const std::vector<ComparePickerPlayer>&) {}));
        EXPECT_TRUE(c->read(comparePlayersLoadingProvider(ids))); // the records are on their way
        EXPECT_TRUE(c->read(eligibleComparePlayersProvider(ids)).empty());
        ASSERT_TRUE(test::waitUntil([&] { return !c->read(comparePlayersLoadingProvider(ids)); }, 15000));
        const std::vector<QString> expected = ids.size() == 1 ? std::vector<QString>{"Ben Baker"} : std::vector<QString>{"Ann Archer", "Ben Baker"};
        // Loading can end before the names are filled in, so this second wait is for the expected
        // names in their expected order.
        ASSERT_TRUE(test::waitUntil([&] { return names(c->read(eligibleComparePlayersProvider(ids))) == expected; }, 15000))
            << names(c->read(eligibleComparePlayersProvider(ids))).size();
    }
}

TEST_F(SessionStateTest, FailedMetadataStillGivesAnAggregatePerSession) {
    addRow(sessionA, playerA1, 5000);
    const std::vector<QString> ids = {sq(sessionA), sq(sessionB)};
    // The override applies to this exact list of ids. The later read of session B alone uses a
    // different key and does not meet it.
    c->overrideWith(compareSessionMetaProvider(ids),
                    FutureProvider<std::vector<SessionModel>>(+[](Ref) -> QCoro::Task<std::vector<SessionModel>> {
                        throw std::runtime_error("metadata down");
                        // Never reached, but the co_return makes the lambda a coroutine. The
                        // exception is then kept in the task and raised when it is awaited;
                        // without the keyword the call itself would throw.
                        co_return std::vector<SessionModel>{};
                    }));
    auto aggregates = settle(multipleSessionDataProvider(ids));
    ASSERT_TRUE(aggregates.hasValue());
    ASSERT_EQ(aggregates.requireValue().size(), 2u);
    // The name came from the failed metadata and is unset, while the player count comes from the
    // data rows and is still right.
    EXPECT_FALSE(aggregates.requireValue()[0].sessionName.has_value());
    EXPECT_EQ(aggregates.requireValue()[0].playerCount, 1);
    // A failing row read is the holder's error.
    signOut();
    auto failed = settle(multipleSessionDataProvider({sq(sessionB)}));
    EXPECT_TRUE(failed.hasError());
}

TEST_F(SessionStateTest, SegmentFilteredRowsFollowTheSelection) {
    const std::string rowA1 = addRow(sessionA, playerA1, 5000);
    addRow(sessionA, playerA2, 4000);
    insertRow("session_segments", {{"session_id", sessionA}, {"title", "A"}, {"start", 0}, {"end", 50}});
    insertRow("session_segments", {{"session_id", sessionA}, {"title", "B"}, {"start", 50}, {"end", 100}});
    insertRow("session_segments", {{"session_id", sessionA}, {"title", "A"}, {"start", 0}, {"end", 10},
                                   {"player_id", playerA1}});
    stateCachedPoints()[sq(rowA1)] = stateRun(); // A2 has no cached points
    const QString id = sq(sessionA);

    // Two segments are called "A", one for the session and one for the player, but the title is
    // listed once.
    EXPECT_EQ(settle(uniqueSessionSegmentTitlesProvider(id)).requireValue(), (std::vector<QString>{"A", "B"}));
    EXPECT_EQ(settle(sessionDataProvider(id)).requireValue().size(), 2u);
    auto whole = settle(segmentFilteredSessionDataProvider(id)).requireValue();
    ASSERT_EQ(whole.size(), 2u);
    // With no segment selected, the rows come back uncut. The check uses the sum, so it does not
    // depend on their order.
    EXPECT_DOUBLE_EQ(*whole[0].total_distance_m + *whole[1].total_distance_m, 9000);

    // A1's own segment A (the first 10 %) wins over the session-wide one; A2 is left out.
    c->notifier(analyticsSegmentSelectionProvider(id)).select(QStringLiteral("A"));
    ASSERT_TRUE(test::waitUntil([&] { return !c->read(segmentFilteredSessionDataProvider(id)).isLoading(); }, 15000));
    auto seg = c->read(segmentFilteredSessionDataProvider(id)).requireValue();
    ASSERT_EQ(seg.size(), 1u);
    EXPECT_EQ(seg[0].id, sq(rowA1));
    // The player's own segment covers 10 of the 100 seconds, and 10 s at 5 m/s is 50 m. The
    // session-wide A covers half the run and would give 250 m, far outside the tolerance of 5.
    EXPECT_NEAR(seg[0].total_distance_m.value_or(0), 50, 5);
    // The cut row must still carry its player, not just the recomputed figures.
    ASSERT_TRUE(seg[0].player);
    EXPECT_EQ(seg[0].player->first_name, "Ann");

    // A title that matches no segment gives no rows; it does not fall back to the whole session.
    c->notifier(analyticsSegmentSelectionProvider(id)).select(QStringLiteral("nowhere"));
    ASSERT_TRUE(test::waitUntil([&] { return !c->read(segmentFilteredSessionDataProvider(id)).isLoading(); }, 15000));
    EXPECT_TRUE(c->read(segmentFilteredSessionDataProvider(id)).requireValue().empty());

    // The selection is forgotten when nothing watches it.
    subs.clear();
    c->flushDisposals();
    // The filtered rows' holder depends on the selection, so the selection can become unwatched
    // only after that holder is gone. The second flush then drops it, and the read below starts
    // from no selection.
    c->flushDisposals();
    EXPECT_FALSE(c->read(analyticsSegmentSelectionProvider(id)).has_value());
}

TEST_F(SessionStateTest, PodDataJoinsAssignmentsAndRows) {
    insertRow("player_pod_assignments", {{"session_id", sessionA}, {"player_id", playerA1}, {"pod_id", podA}});
    const QString id = sq(sessionA);
    auto empty = settle(sessionPodDataProvider(id)).requireValue();
    // The assignment alone produces an entry, with the pod's name and battery and the player's
    // name but no measurements.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].syncStatus, PodSyncStatus::noData);
    EXPECT_EQ(empty[0].podName, "Pod 1");
    EXPECT_EQ(empty[0].batteryPercentage, 64);
    EXPECT_EQ(empty[0].playerName, "Ann Archer");
    EXPECT_FALSE(empty[0].hasData());

    const QString processed = Clock::instance().now().toUtc().subtract(Duration::fromSeconds(3600)).toIso8601String();
    // Processed an hour ago, the row is recent enough not to be stale, so the quality of 65
    // decides and the status becomes error.
    addRow(sessionA, playerA1, 5000, {{"pod_id", podA}, {"processed_at", processed.toStdString()}, {"gps_quality_percentage", 65}});
    addRow(sessionA, playerA2, 4000); // no pod: under no pod
    // Only the session's rows are invalidated. The pod holder has to follow them, so the test does
    // not touch it.
    c->invalidate(sessionDataProvider(id));
    ASSERT_TRUE(test::waitUntil([&] {
        auto v = c->read(sessionPodDataProvider(id));
        // The previous value without data stays readable for a while, so the wait asks for an
        // entry that has data and not just for a value.
        return !v.isLoading() && v.hasValue() && v.requireValue().size() == 1 && v.requireValue()[0].hasData();
    }, 15000));
    auto pods = c->read(sessionPodDataProvider(id)).requireValue();
    EXPECT_EQ(pods[0].syncStatus, PodSyncStatus::error);
    EXPECT_DOUBLE_EQ(*pods[0].data.total_distance_m, 5000);
}

TEST(SessionStateRules, OneFullSessionRowPerPlayer) {
    // The distance also serves as the row's id. Leaving out `kind` leaves full_or_drill unset,
    // which the rule treats as a full session, just like "FULL".
    auto r = [](const char* player, double distance, const char* kind = nullptr) {
        SessionDataModel m;
        if (player) m.player_id = QString::fromLatin1(player);
        m.total_distance_m = distance;
        if (kind) m.full_or_drill = QString::fromLatin1(kind);
        m.id = QString::number(distance);
        return m;
    };
    // Newest first: a tie keeps the newer row, a longer older row replaces it in place.
    auto kept = fullSessionRowsPerPlayer({r("a", 5000), r("b", 1), r("a", 5000.0), r(nullptr, 9), r("c", 9, "DRILL")});
    // The row without a player and the DRILL row are dropped, which leaves one row each for a and
    // b.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].player_id, "a");
    kept = fullSessionRowsPerPlayer({r("a", 4000), r("b", 1), r("a", 5000, "FULL")});
    ASSERT_EQ(kept.size(), 2u);
    // The longer 5000 m row takes over the slot of the 4000 m one, so a stays ahead of b although
    // the winning row came last.
    EXPECT_EQ(kept[0].total_distance_m, 5000);
    EXPECT_EQ(kept[1].player_id, "b");
}

TEST(SessionStateRules, PodRowsMergeAndSyncStatus) {
    SessionDataModel a{.id = QStringLiteral("1"), .pod_id = QStringLiteral("p"), .total_distance_m = 3000,
                       .distance_per_min = 100, .hmld_distance_m = 600, .hsr_efforts = 2, .max_speed_ms = 7,
                       .load_score = 10, .gps_quality_percentage = 90};
    SessionDataModel b{.id = QStringLiteral("2"), .pod_id = QStringLiteral("p"), .total_distance_m = 2000,
                       .distance_per_min = 50, .hmld_distance_m = 400, .max_speed_ms = 9,
                       .session_intensity = QStringLiteral("RED"), .load_score = 20};
    // Distances add up: 3000 + 2000 = 5000, and 600 + 400 = 1000. The percentage is worked out
    // anew as 1000 / 5000 = 20 %. Speed takes the larger value, load the mean (10 + 20) / 2 = 15,
    // and the id is the first row's. A value that one row lacks comes from the other.
    SessionDataModel m = mergePodRows({a, b});
    EXPECT_EQ(m.id, "1");
    EXPECT_EQ(m.full_or_drill, "FULL");
    EXPECT_DOUBLE_EQ(*m.total_distance_m, 5000);
    EXPECT_DOUBLE_EQ(*m.hmld_distance_m, 1000);
    EXPECT_DOUBLE_EQ(*m.hmld_percentage, 20);
    EXPECT_EQ(m.hsr_efforts, 2);
    EXPECT_DOUBLE_EQ(*m.max_speed_ms, 9);
    EXPECT_DOUBLE_EQ(*m.load_score, 15);
    EXPECT_DOUBLE_EQ(*m.gps_quality_percentage, 90); // only the row that has it
    // Each row's minutes are recovered as distance over rate: 3000 / 100 = 30 and 2000 / 50 = 40.
    // The merged rate is 5000 / 70, about 71.4, and not the mean of the two rates, 75.
    EXPECT_DOUBLE_EQ(*m.distance_per_min, 5000.0 / 70.0); // 30 + 40 minutes
    EXPECT_EQ(m.session_intensity, "RED");
    EXPECT_FALSE(m.hie_per_min.has_value());
    EXPECT_EQ(mergePodRows({a}).distance_per_min, 100);
    // Merging no rows gives an empty model instead of failing.
    EXPECT_FALSE(mergePodRows({}).id.has_value());

    const DateTime now = DateTime::utc(2026, 3, 4, 12, 0, 0);
    // Leaving out minutesAgo means that the row was never processed. Times are counted back from
    // the fixed `now`, so the results do not depend on the clock.
    auto row = [&](std::optional<int> minutesAgo, std::optional<double> quality, std::optional<int64_t> gaps) {
        SessionDataModel r;
        if (minutesAgo) r.processed_at = now.subtract(Duration::fromMinutes(*minutesAgo));
        r.gps_quality_percentage = quality;
        r.data_gaps_count = gaps;
        return r;
    };
    // Age is judged before quality: the 30-hour row has a quality of 50 and is still stale, not
    // error. Five gaps are accepted and six are not. In the last case the row of 10 minutes ago
    // outweighs the poor one of an hour ago, and the unprocessed row between them does not make
    // the result pending.
    struct Case {
        const char* what;
        std::vector<SessionDataModel> rows;
        PodSyncStatus status;
    } cases[] = {
        {"no rows", {}, PodSyncStatus::noData},
        {"no processing time", {row(std::nullopt, 90, 0)}, PodSyncStatus::pending},
        {"30 hours ago", {row(30 * 60, 50, 0)}, PodSyncStatus::stale},
        {"24 h 59 min is not stale", {row(24 * 60 + 59, 90, 0)}, PodSyncStatus::synced},
        {"65 % quality", {row(60, 65, 0)}, PodSyncStatus::error},
        {"6 gaps", {row(60, 80, 6)}, PodSyncStatus::error},
        {"5 gaps", {row(60, 80, 5)}, PodSyncStatus::synced},
        {"the latest processed row decides", {row(60, 50, 0), row(std::nullopt, 90, 0), row(10, 90, 0)}, PodSyncStatus::synced},
    };
    for (const auto& c : cases) EXPECT_EQ(podSyncStatusFromData(c.rows, now), c.status) << c.what;
}

TEST_F(SessionStateTest, PlayerAnalyticsViewState) {
    // The preference is planted before the first read. The state still starts as basic, because
    // the stored density arrives later.
    store->values["player_analytics_density"] = "advanced";
    auto sub = c->listen(playerAnalyticsUIProvider, [](const AnalyticsUIState&) {});
    EXPECT_EQ(c->read(playerAnalyticsUIProvider).density, AnalyticsDensity::basic);
    ASSERT_TRUE(test::waitUntil([&] { return c->read(playerAnalyticsUIProvider).density == AnalyticsDensity::advanced; }));

    auto& ui = c->notifier(playerAnalyticsUIProvider);
    int changes = 0;
    // The counter starts listening after the stored density has arrived, so that change is not
    // counted. Of the four calls that follow, the new category alone notifies.
    auto counter = c->listen(playerAnalyticsUIProvider, [&](const AnalyticsUIState&) { ++changes; });
    ui.setPlayingCategory(QStringLiteral("U18"));
    ui.enableComparison(ComparisonType::teamAverage); // already on: nothing
    ui.disableComparison(ComparisonType::seasonAverage); // already off: nothing
    ui.setSeasonActivityFilter(QStringLiteral("match")); // the same: nothing
    EXPECT_EQ(changes, 1);
    ui.enableComparison(ComparisonType::seasonAverage);
    ui.setSeasonActivityFilter(QStringLiteral("all"));
    test::runTask(ui.setDensity(AnalyticsDensity::basic));
    const AnalyticsUIState& s = c->read(playerAnalyticsUIProvider);
    EXPECT_TRUE(s.showSeasonAverage() && s.showTeamAverage() && !s.showPersonalHistory());
    EXPECT_EQ(s.playingCategory, "U18");
    EXPECT_EQ(s.seasonActivityFilter, "all");
    EXPECT_EQ(store->values["player_analytics_density"], "basic");
    // With the key removed, a write would put it back, so its absence afterwards shows that
    // setting the density already in force stores nothing.
    store->values.erase("player_analytics_density");
    test::runTask(ui.setDensity(AnalyticsDensity::basic)); // in force: nothing written
    EXPECT_FALSE(store->values.count("player_analytics_density"));
    ui.setPlayingCategory(std::nullopt);
    EXPECT_FALSE(c->read(playerAnalyticsUIProvider).playingCategory.has_value());
}

TEST_F(SessionStateTest, PlayerHistoryAndSeasonBaseline) {
    // Dates run from 1 to 8 February and distances from 1000 to 1007 m. The last session gets no
    // name. The date text has room for one digit, so i + 1 must stay below 10.
    for (int i = 0; i < 8; ++i) {
        const std::string session = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        Json s = {{"id", session}, {"user_id", coachA}, {"date", "2026-02-0" + std::to_string(i + 1) + "T09:00:00Z"}};
        if (i != 7) s["name"] = "S" + std::to_string(i);
        insertRow("sessions", s);
        addRow(session, playerA1, 1000 + i, {{"load_score", 10 + i}});
    }
    auto history = settle(playerRecentSessionsProvider(sq(playerA1))).requireValue();
    // Eight sessions are cut to the latest six, oldest first: i = 2 to 7. The front is therefore
    // 1002 m, and the back is the unnamed session with its fallback title.
    ASSERT_EQ(history.size(), 6u);
    EXPECT_DOUBLE_EQ(history.front().totalDistanceM, 1002);
    EXPECT_EQ(history.back().name, "Session"); // the newest has no name
    EXPECT_TRUE(settle(playerRecentSessionsProvider(sq(playerA2))).requireValue().empty());

    // Equal queries are one holder.
    const QString recent = Clock::instance().now().toUtc().subtract(Duration::fromSeconds(86400)).toIso8601String();
    // This date is taken from the clock, a day back, so the session lies inside the 28-day window
    // whenever the test runs.
    insertRow("sessions", {{"id", "5a000000-0000-4000-8000-00000000000a"}, {"user_id", coachA}, {"activity", "Match"},
                           {"date", recent.toStdString()}});
    addRow("5a000000-0000-4000-8000-00000000000a", playerA1, 7000);
    PlayerSeasonBaselineQuery q1{sq(playerA1), sq(sessionA), QStringLiteral("match")};
    PlayerSeasonBaselineQuery q2 = q1;
    auto baseline = settle(playerSeasonBaselineProvider(q1)).requireValue();
    // The count is taken after the first query has its holder. Settling the equal copy adds a
    // subscription but must add no holder.
    const size_t holders = c->holderCount();
    settle(playerSeasonBaselineProvider(q2));
    EXPECT_EQ(c->holderCount(), holders);
    ASSERT_TRUE(baseline.has_value());
    EXPECT_DOUBLE_EQ(*baseline->totalDistanceM, 7000); // the February rows are older than 28 days
    // The session being viewed is itself the sole match in the window. It does not count towards
    // its own baseline, so none is left and the result is empty instead of zero.
    PlayerSeasonBaselineQuery viewed{sq(playerA1), QStringLiteral("5a000000-0000-4000-8000-00000000000a"), QStringLiteral("match")};
    EXPECT_FALSE(settle(playerSeasonBaselineProvider(viewed)).requireValue().has_value());
}

} // namespace
} // namespace kv
