/*
 * Tests the cohort comparison, the team comparison and the view state, the first two against a
 * test backend with real queries. The fixture inserts players, sessions, memberships and figures;
 * a test signs in as a coach and reads the result through the providers. The expected numbers can
 * be worked out from the speeds and distances given to the helpers. The access test also sends raw
 * queries, to show what one coach may read of another's rows. Parsing and session choice are
 * checked directly on JSON as well.
 */
#include "app/providers/player_performance/player_cohort_comparison_provider.h"

#include "app/providers/player_performance/player_benchmark_ui_provider.h"
#include "app/providers/player_performance/player_load_test_support.h"
#include "app/providers/player_performance/player_team_comparison_provider.h"
#include "app/providers/players_provider.h"
#include "app/providers/teams/team_analytics_complete_provider.h"
#include "app/services/player_cohort_service.h"

#include <QTest>

namespace kv {
namespace {

using devserver::test::coachA;
using devserver::test::coachB;

// Taken in UTC, since the competition year is a UTC calendar year. Session dates and cohort keys
// must share this value, or the queries would find nothing.
const int kYear = Clock::instance().now().toUtc().year();

// "<prefix>000000-0000-4000-8000-<n>"
std::string fixedId(const char* prefix, int n) {
    // Two prefix characters and 12 padded digits give 36 characters, which fits the buffer with
    // its terminator. The prefixes 9a to 9d keep players and the three sets of test sessions from
    // sharing an id.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s000000-0000-4000-8000-%012d", prefix, n);
    return buf;
}

// Counts from midnight UTC on 2 January, so 60 means 01:00. A larger number is a later session,
// which is what the newest-first order depends on.
std::string dayOfYear(int minutes) { return DateTime::utc(kYear, 1, 2).add(Duration::fromSeconds(int64_t(minutes) * 60)).toIso8601String().toStdString(); }

class CohortComparisonTest : public test::PlayerLoadBackendTest {
protected:
    // A player of a coach, with a preferred sport.
    std::string playerOf(const std::string& coach, int n, const char* first, Json extra = Json::object()) {
        // The columns set here overwrite the same keys in extra; others, such as preferred_sport
        // or team_id, pass through.
        extra["id"] = fixedId("9a", n);
        extra["first_name"] = first;
        extra["last_name"] = std::string(first) + "son";
        extra["coach_id"] = coach;
        extra["is_managed"] = true;
        insertRow("players", extra);
        return extra["id"].get<std::string>();
    }
    // A session of a coach on a minute of the year, each player with its top speed.
    std::string sessionOf(const std::string& coach, int n, int minute, const std::vector<std::pair<std::string, double>>& players,
                          const char* category = "U16") {
        const std::string id = fixedId("9b", n);
        insertRow("sessions", {{"id", id}, {"name", "S" + std::to_string(n)}, {"user_id", coach}, {"date", dayOfYear(minute)}});
        for (const auto& [player, speed] : players) {
            // The notes, and the pod_label below, are there to be hidden: the access test needs
            // columns that hold something.
            insertRow("session_players", {{"session_id", id}, {"player_id", player}, {"category_at_session", category},
                                          {"position", "Wing"}, {"notes", "private note"}});
            insertRow("session_data", {{"session_id", id}, {"player_id", player}, {"max_speed_ms", speed}, {"total_distance_m", 5000 + speed * 100},
                                       {"distance_per_min", 90}, {"load_score", 300}, {"pod_label", "secret pod"}});
        }
        return id;
    }

    PlayerPeerBenchmark cohort(const std::string& player, std::optional<QString> position = std::nullopt, const char* category = "U16") {
        return value(playerCohortComparisonProvider(PlayerCohortKey{QString::fromLatin1(category), q(player), std::move(position), kYear}));
    }
};

// Coach B's players' figures count in coach A's comparison; their names, other columns, other
// tables and writes stay closed to A.
TEST_F(CohortComparisonTest, OtherCoachesFiguresCountButStayUnreadable) {
    const std::string a1 = playerOf(coachA, 1, "Ann", {{"preferred_sport", "soccer"}}), a2 = playerOf(coachA, 2, "Amy");
    const std::string b1 = playerOf(coachB, 3, "Bea"), b2 = playerOf(coachB, 4, "Bo");
    // The four U16 speeds are 9, 8, 10 and 7: mean 34 / 4 = 8.5. Two of Ann's three peers are
    // slower, 66.7, so the percentile is 67.
    sessionOf(coachA, 1, 60, {{a1, 9.0}, {a2, 8.0}});
    const std::string sb = sessionOf(coachB, 2, 120, {{b1, 10.0}, {b2, 7.0}});
    sessionOf(coachB, 3, 180, {{b1, 9.5}}, "U18"); // another category
    signInHolder(coachA);

    const PlayerPeerBenchmark b = cohort(a1);
    ASSERT_TRUE(b.comparison);
    EXPECT_EQ(b.comparison->playerCount, 4);
    EXPECT_EQ(b.comparison->rows[0].label, QStringLiteral("Top speed"));
    EXPECT_DOUBLE_EQ(b.comparison->rows[0].peerMean, 8.5);
    EXPECT_EQ(b.comparison->rows[0].percentile, 67);
    EXPECT_EQ(b.categoriesPlayed, std::vector<QString>{QStringLiteral("U16")});
    EXPECT_EQ(b.positionsPlayed, std::vector<QString>{QStringLiteral("Wing")});

    // What A reads of B's session: the peer columns only, by a query that names nothing else.
    const Json peers = as(coachA, R"(query { session_players(where: {session_id: {_eq: ")" + sb + R"("}}) { player_id position session { date } } })");
    EXPECT_EQ(peers["data"]["session_players"].size(), 2u) << peers.dump();
    // Each query selects or filters on something beyond the peer columns: notes, a name,
    // pod_label, the row id, the session's name or owner, or the player row itself. One such field
    // must be enough to close the rows.
    const Json ownOnly[] = {
        as(coachA, R"(query { session_players(where: {session_id: {_eq: ")" + sb + R"("}}) { player_id notes } })"),
        as(coachA, R"(query { session_players(where: {session_id: {_eq: ")" + sb + R"("}}) { player_id player { first_name } } })"),
        as(coachA, R"(query { session_players(where: {session_id: {_eq: ")" + sb + R"("}, player: {first_name: {_eq: "Bea"}}}) { player_id } })"),
        as(coachA, R"(query { session_data(where: {session_id: {_eq: ")" + sb + R"("}}) { player_id pod_label } })"),
        as(coachA, R"(query { session_data(where: {session_id: {_eq: ")" + sb + R"("}}) { id } })"),
        as(coachA, R"(query { session_data(where: {session_id: {_eq: ")" + sb + R"("}}) { player_id session { name } } })"),
        as(coachA, R"(query { sessions(where: {id: {_eq: ")" + sb + R"("}}) { name } })"),
        as(coachA, R"(query { sessions(where: {id: {_eq: ")" + sb + R"("}}) { date user_id } })"),
        as(coachA, R"(query { players(where: {id: {_eq: ")" + b1 + R"("}}) { id } })"),
    };
    for (const Json& r : ownOnly) {
        // An error reply without data must not pass for an empty result: the query has to run, and
        // its single root field has to hold no rows.
        ASSERT_TRUE(r.contains("data")) << r.dump();
        EXPECT_TRUE(r["data"].begin()->empty()) << r.dump();
    }
    const Json counted = as(coachA, R"(query { session_data_aggregate(where: {session_id: {_eq: ")" + sb + R"("}}) { aggregate { count } } })");
    // A count would reveal that rows exist, so it must be 0 as well.
    EXPECT_EQ(counted["data"]["session_data_aggregate"]["aggregate"]["count"], 0) << counted.dump();
    // Through the session to its other rows: the session is not a peer read then.
    const Json nested = as(coachA, R"(query { session_players(where: {session_id: {_eq: ")" + sb + R"("}}) { session { date session_players { notes } } } })");
    // Both rows still come back; it is the session inside them that is null, because asking it for
    // session_players goes beyond its date.
    ASSERT_EQ(nested["data"]["session_players"].size(), 2u) << nested.dump();
    for (const Json& r : nested["data"]["session_players"]) EXPECT_TRUE(r["session"].is_null()) << nested.dump();
    const Json written = as(coachA, R"(mutation { update_session_players(where: {session_id: {_eq: ")" + sb +
                                        R"("}}, _set: {position: "Prop"}) { affected_rows } })");
    EXPECT_EQ(written["data"]["update_session_players"]["affected_rows"], 0) << written.dump();
    const Json removed = as(coachA, R"(mutation { delete_session_data(where: {session_id: {_eq: ")" + sb + R"("}}) { affected_rows } })");
    EXPECT_EQ(removed["data"]["delete_session_data"]["affected_rows"], 0) << removed.dump();
    // The cohort's own query selects no names.
    EXPECT_EQ(QString::fromLatin1(PlayerCohortService::sessionPlayersByCategoryDocument()).indexOf(QStringLiteral("first_name")), -1);
}

// 450 sessions of the category: 400 are asked for, the newest, and the player's own (the oldest
// of all) among them.
TEST_F(CohortComparisonTest, CappedAtTheNewestFourHundredWithThePlayersOwn) {
    const std::string a1 = playerOf(coachA, 1, "Ann");
    const std::string b[] = {playerOf(coachB, 2, "B1"), playerOf(coachB, 3, "B2"), playerOf(coachB, 4, "B3"), playerOf(coachB, 5, "Old")};
    // The rows are gathered and sent in one request instead of through the helpers, 451 of each
    // kind.
    Json sessions = Json::array(), members = Json::array(), rows = Json::array();
    auto add = [&](int n, int minute, const std::string& coach, const std::string& player, double speed) {
        const std::string id = fixedId("9c", n);
        sessions.push_back({{"id", id}, {"name", "S"}, {"user_id", coach}, {"date", dayOfYear(minute)}});
        members.push_back({{"session_id", id}, {"player_id", player}, {"category_at_session", "U16"}});
        rows.push_back({{"session_id", id}, {"player_id", player}, {"max_speed_ms", speed}});
    };
    add(0, 0, coachA, a1, 9.0); // the oldest session
    // The cap keeps Ann's session and the 399 newest others, i = 52 to 450. Old holds i = 1 to 40
    // and so has no figures in the result; from 41 on the sessions rotate among B1, B2 and B3 by i
    // % 3.
    for (int i = 1; i <= 450; ++i) add(i, 10 + i, coachB, i <= 40 ? b[3] : b[i % 3], i <= 40 ? 12.0 : 8.0 + i % 3);
    seed("mutation($s: [sessions_insert_input!]!, $m: [session_players_insert_input!]!, $r: [session_data_insert_input!]!) {"
         " insert_sessions(objects: $s) { affected_rows } insert_session_players(objects: $m) { affected_rows }"
         " insert_session_data(objects: $r) { affected_rows } }",
         {{"s", sessions}, {"m", members}, {"r", rows}});
    signInHolder(coachA);

    const PlayerPeerBenchmark result = cohort(a1);
    ASSERT_TRUE(result.comparison);
    EXPECT_EQ(result.comparison->playerCount, 4); // Ann and B1..B3; "Old" plays only in the oldest 40

    // The choice itself.
    std::vector<CohortMembershipRow> memberships = cohortMembershipRowsFromJson(
        Json::array({{{"session_id", "x"}, {"player_id", "p"}, {"session", {{"date", dayOfYear(5)}}}},
                     {{"session_id", "own"}, {"player_id", "me"}, {"session", {{"date", dayOfYear(1)}}}},
                     {{"session_id", "y"}, {"player_id", "p"}, {"session", {{"date", dayOfYear(9)}}}},
                     {{"session_id", "x"}, {"player_id", "q"}, {"session", {{"date", dayOfYear(5)}}}},
                     {{"session_id", "z"}, {"player_id", "p"}, {"session", {{"date", dayOfYear(7)}}}}}));
    int distinct = 0;
    // The first order is own, y, z, x; the cap of 3 drops x, and sorting by date gives y, z, own.
    // Without the own-first step the oldest session, own, would be the one cut.
    EXPECT_EQ(cohortSessionsToFetch(memberships, QStringLiteral("me"), 3, &distinct),
              (std::vector<QString>{QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("own")}));
    // Five rows but four sessions, as x appears with two players. The count is taken before the
    // cap.
    EXPECT_EQ(distinct, 4);
    EXPECT_EQ(cohortSessionsToFetch(memberships, QStringLiteral("me"), 10).size(), 4u);
}

TEST_F(CohortComparisonTest, BenchmarksNeedASportAndASampleSize) {
    const std::string a1 = playerOf(coachA, 1, "Ann", {{"preferred_sport", "soccer"}});
    const std::string a2 = playerOf(coachA, 2, "Amy"), a3 = playerOf(coachA, 3, "Ava");
    // Three players are the fewest that give a comparison; the check on a2 below needs one
    // although a2 has no overlays.
    sessionOf(coachA, 1, 60, {{a1, 9.0}, {a2, 8.0}, {a3, 7.0}});
    auto bench = [](const char* metric, Json samples, Json year, const char* source) {
        return Json{{"sport", "soccer"}, {"category", "U16"}, {"metric_key", metric}, {"sample_size", samples}, {"p50", 7.5},
                    {"competition_year", year}, {"source", source}};
    };
    // A sample size of 0 is a number and keeps its row, unlike the null in the next one.
    insertRow("position_age_benchmarks", bench("max_speed_ms", 0, nullptr, "seed"));
    insertRow("position_age_benchmarks", bench("distance_per_min", nullptr, nullptr, "seed")); // no sample size: dropped
    insertRow("position_age_benchmarks", bench("total_distance_m", 40, kYear - 1, "observed")); // another year: not asked for
    signInHolder(coachA);

    const PlayerPeerBenchmark b = cohort(a1);
    ASSERT_EQ(b.overlays.size(), 1u);
    EXPECT_EQ(b.overlays[0].metricKey, QStringLiteral("max_speed_ms"));
    EXPECT_EQ(b.overlays[0].source, QStringLiteral("seed"));
    // Without a preferred sport, no benchmarks.
    EXPECT_TRUE(cohort(a2).overlays.empty());
    ASSERT_TRUE(cohort(a2).comparison);

    // The parse, alone.
    const auto overlays = benchmarkOverlaysFromJson(Json::array({{{"metric_key", "a"}}, {{"metric_key", "b"}, {"sample_size", 3}}}));
    // Row a has no sample_size and is dropped. Row b stays, with an empty source since none was
    // given, and so is not picked as an overlay.
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0].source, QString());
    EXPECT_FALSE(pickOverlayForMetric(QStringLiteral("b"), overlays));
}

// A player without a session in the category: the global scope, no comparison, the categories
// of the year listed.
TEST_F(CohortComparisonTest, NoSessionInTheCategory) {
    const std::string a1 = playerOf(coachA, 1, "Ann", {{"preferred_sport", "soccer"}});
    // The session is in U18 while the cohort asked for is U16, so the category query finds no row
    // for Ann but the year query does.
    sessionOf(coachA, 1, 60, {{a1, 9.0}}, "U18");
    signInHolder(coachA);
    // Ann did play Wing, in U18, yet the filter has no effect: a player absent from the category
    // gets the global scope.
    const PlayerPeerBenchmark b = cohort(a1, QStringLiteral("Wing"));
    EXPECT_EQ(b.scope, PeerBenchmarkScope::global());
    EXPECT_FALSE(b.comparison);
    EXPECT_EQ(b.categoriesPlayed, std::vector<QString>{QStringLiteral("U18")});
}

TEST_F(CohortComparisonTest, CurrentPeerGroup) {
    // The code is lower case while the team says U16, so the result shows that the category's own
    // spelling replaces the team's.
    insertRow("playing_categories", {{"code", "u16"}, {"label", "Under 16"}, {"sort_order", 1}});
    insertRow("teams", {{"id", devserver::test::teamA}, {"name", "Academy"}, {"coach_user_id", coachA}, {"age_group", "U16"}});
    const std::string teamed = playerOf(coachA, 1, "Ann", {{"team_id", devserver::test::teamA}, {"age_group", "U18"}});
    // The trailing space is trimmed; no category matches, so the text itself is the result.
    const std::string alone = playerOf(coachA, 2, "Amy", {{"age_group", "Senior "}});
    const std::string none = playerOf(coachA, 3, "Ava");
    signInHolder(coachA);
    // The holder follows its sources as they load; wait until it settles on the expected value.
    auto group = [&](const std::string& id, std::optional<QString> expected) {
        // The subscription keeps the holder alive and updating between the reads in the loop.
        ProviderSubscription keep = c->listen(playerCurrentPeerGroupProvider(q(id)), [](const auto&) {});
        // Waits for the player first, or the case that expects none could pass before the player
        // had loaded.
        value(playerByIdProvider(q(id)));
        // Waits at most 250 times 20 ms, 5 seconds in all, then returns whatever is there, so a
        // wrong value fails the comparison instead of hanging the test.
        for (int i = 0; i < 250 && c->read(playerCurrentPeerGroupProvider(q(id))) != expected; ++i) QTest::qWait(20);
        return c->read(playerCurrentPeerGroupProvider(q(id)));
    };
    EXPECT_EQ(group(teamed, QStringLiteral("u16")), QStringLiteral("u16")); // the team's U16 as the category's code
    EXPECT_EQ(group(alone, QStringLiteral("Senior")), QStringLiteral("Senior"));
    EXPECT_EQ(group(none, std::nullopt), std::nullopt);
}

TEST_F(CohortComparisonTest, TeamComparison) {
    const std::string a1 = playerOf(coachA, 1, "Ann"), a2 = playerOf(coachA, 2, "Amy"), a3 = playerOf(coachA, 3, "Ava");
    const std::string loner = playerOf(coachA, 4, "Lee");
    insertRow("teams", {{"id", devserver::test::teamA}, {"name", "Academy"}, {"coach_user_id", coachA}});
    for (const std::string& p : {a1, a2, a3}) insertRow("team_players", {{"team_id", devserver::test::teamA}, {"player_id", p}, {"is_active", true}});
    const DateTime recent = Clock::instance().now().toUtc().subtract(Duration::fromHours(48));
    auto teamSession = [&](int n, const std::vector<std::pair<std::string, double>>& players) {
        const std::string id = fixedId("9d", n);
        insertRow("sessions", {{"id", id}, {"name", "T"}, {"user_id", coachA}, {"date", recent.toIso8601String().toStdString()}});
        insertRow("session_teams", {{"session_id", id}, {"team_id", devserver::test::teamA}});
        // Speed is the distance over 1000, so 6000 m gives 6 m/s. hmld_distance_m is left out,
        // which is why the comparison ends with two rows.
        for (const auto& [p, d] : players) insertRow("session_data", {{"session_id", id}, {"player_id", p}, {"total_distance_m", d}, {"max_speed_ms", d / 1000}});
    };
    teamSession(1, {{a1, 6000}, {a2, 5000}});
    signInHolder(coachA);
    EXPECT_EQ(value(playerTeamComparisonProvider(q(loner))), std::nullopt); // no team
    EXPECT_EQ(value(playerTeamComparisonProvider(q(a1))), std::nullopt);    // a squad of 2 with figures

    teamSession(2, {{a3, 7000}});
    // The earlier result is held, so it must be invalidated, along with the team analytics, before
    // the new session can count.
    c->invalidate(teamAnalyticsCompleteProvider(TeamAnalyticsKey{28, q(devserver::test::teamA)}));
    c->invalidate(playerTeamComparisonProvider(q(a1)));
    const auto cmp = value(playerTeamComparisonProvider(q(a1)));
    ASSERT_TRUE(cmp);
    EXPECT_EQ(cmp->playerCount, 3);
    ASSERT_EQ(cmp->rows.size(), 2u); // distance and top speed; no HMLD figures
    // The distances are 6000, 5000 and 7000: mean 6000, and one of the two others is lower, so 50.
    EXPECT_EQ(cmp->rows[0], (MetricComparison{QStringLiteral("Distance / session"), 6000, 6000, QStringLiteral("m"), 0, 50}));
    EXPECT_EQ(cmp->rows[1].label, QStringLiteral("Top speed"));
    EXPECT_EQ(cmp->rows[1].decimals, 1);
}

TEST(PlayerBenchmarkUi, CategoryResetsThePositionAndHydrationFillsOnce) {
    ProviderContainer c;
    auto ui = playerBenchmarkUiProvider(QStringLiteral("p"));
    // The listener keeps the state alive from one read to the next; the steps below build on each
    // other.
    ProviderSubscription keep = c.listen(ui, [](const auto&) {});
    EXPECT_EQ(c.read(ui).year, Clock::instance().now().toLocal().year());
    c.notifier(ui).hydrateCategory(QString());
    EXPECT_FALSE(c.read(ui).category);
    c.notifier(ui).hydrateCategory(QStringLiteral("U16"));
    c.notifier(ui).setPositionFilter(QStringLiteral("Wing"));
    // Has no effect: U16 is already set, and the position filter survives too.
    c.notifier(ui).hydrateCategory(QStringLiteral("U18"));
    EXPECT_EQ(c.read(ui).category, QStringLiteral("U16"));
    EXPECT_EQ(c.read(ui).positionFilter, QStringLiteral("Wing"));
    c.notifier(ui).setCategory(QStringLiteral("U18"));
    // The whole state is compared, so this also shows that the year is kept and Wing is gone.
    EXPECT_EQ(c.read(ui), (PlayerBenchmarkUi{QStringLiteral("U18"), Clock::instance().now().toLocal().year(), std::nullopt}));
}

} // namespace
} // namespace kv
