// Team analytics: the figures of raw rows, and the paged query against the local backend.
#include "app/providers/teams/team_analytics_complete_provider.h"
#include "app/services/client_source.h"
#include "app/providers/teams/teams_test_support.h"
#include "app/services/team_analytics_rows.h"
#include "platform/base/clock.h"
#include "platform/base/uuid.h"
#include "platform/testing/scoped_time_zone.h"

#include <gtest/gtest.h>
#include <ctime>

namespace kv {
namespace {

using namespace devserver::test;

// A raw row of the query's shape.
Json row(const char* player, const char* session, Json extra = Json::object(), const char* date = "2024-03-05T10:00:00Z") {
    // A null player or session pointer stands for a missing id, and the two differ in shape.
    // Without a player the id is null but the name map stays, filled with "x"; without a session
    // the whole session value is null.
    Json r{{"player_id", player ? Json(player) : Json()},
           {"session", session ? Json{{"id", session}, {"date", date}, {"start_time", nullptr}} : Json()},
           {"player", {{"first_name", player ? player : "x"}, {"last_name", "Doe"}}}};
    // Applied last, so a test can replace a built-in field as well as add one; the unreadable-row
    // test swaps player_id for a number this way.
    for (auto& [k, v] : extra.items()) r[k] = v;
    return r;
}

TeamAnalyticsComplete of(std::vector<Json> rows) { return TeamAnalyticsComplete::fromRawRows(rows); }

// The two rows of each case share player and session but carry loads 1 and 2, so the average load
// reveals which one was kept. The later row wins only with a strictly greater distance, and a
// missing distance ranks level with 0: 6000 replaces 5000, while 5000 against 5000, or 0 against
// missing in either order, leaves the first row in place.
TEST(TeamAnalyticsRows, DeduplicationKeepsTheLongestRowPerPlayerAndSession) {
    const struct {
        const char* name;
        Json first, second;
        double avgLoad;
    } cases[] = {
        {"longer wins", {{"total_distance_m", 5000}, {"load_score", 1}}, {{"total_distance_m", 6000}, {"load_score", 2}}, 2},
        {"equal: first stays", {{"total_distance_m", 5000}, {"load_score", 1}}, {{"total_distance_m", 5000}, {"load_score", 2}}, 1},
        {"missing never beats 0", {{"total_distance_m", 0}, {"load_score", 1}}, {{"load_score", 2}}, 1},
        {"0 does not beat missing", {{"load_score", 1}}, {{"total_distance_m", 0}, {"load_score", 2}}, 1},
    };
    for (const auto& c : cases) {
        const TeamAnalyticsComplete a = of({row("p1", "s1", c.first), row("p1", "s1", c.second)});
        EXPECT_EQ(a.overview.rowCount, 1) << c.name;
        EXPECT_EQ(a.overview.avgLoad, c.avgLoad) << c.name;
    }
}

// Two rows with a null player in the same session must both survive, because rows are merged only
// when both ids are known. All four therefore enter the averages: (10 + 20 + 30 + 40) / 4 = 25.
TEST(TeamAnalyticsRows, RowsWithoutIdsCountInTheOverviewButNotInDistinctCounts) {
    const TeamAnalyticsComplete a = of({row("p1", "s1", {{"load_score", 10}, {"total_distance_m", 1000}}),
                                        row(nullptr, "s1", {{"load_score", 20}, {"total_distance_m", 3000}}),
                                        row(nullptr, "s1", {{"load_score", 30}}), row("p2", nullptr, {{"load_score", 40}})});
    EXPECT_EQ(a.overview.rowCount, 4);
    EXPECT_EQ(a.overview.playerCount, 2);
    EXPECT_EQ(a.overview.sessionCount, 1);
    EXPECT_EQ(a.overview.avgLoad, 25);
    // Only two rows carry a distance, so the total is 1000 + 3000; the others add nothing.
    EXPECT_EQ(a.overview.totalDistance, 4000);
    ASSERT_EQ(a.sessions.size(), 1u);
    // One known player, although three rows belong to the session. The load average still uses all
    // three, (10 + 20 + 30) / 3 = 20, while the distance is divided only by the rows that have
    // one: (1000 + 3000) / 2 = 2000.
    EXPECT_EQ(a.sessions[0].playerCount, 1);
    EXPECT_EQ(a.sessions[0].avgLoad, 20);
    EXPECT_EQ(a.sessions[0].avgDistance, 2000);
    ASSERT_EQ(a.players.size(), 2u);
    EXPECT_EQ(a.players[1].sessionCount, 0); // p2's only row has no session
}

// A name is built from whichever parts are usable. Null, empty and blank parts are dropped without
// leaving a stray space, a number is turned into text, and "Unknown" appears only when nothing
// remains.
TEST(TeamAnalyticsRows, NamesAndPlayerOrder) {
    const struct {
        Json player;
        const char* name;
    } cases[] = {{{{"first_name", "Ann"}}, "Ann"},
                 {{{"first_name", "Ann"}, {"last_name", nullptr}}, "Ann"},
                 {{{"last_name", "Lee"}}, "Lee"},
                 {Json::object(), "Unknown"},
                 {nullptr, "Unknown"},
                 {{{"first_name", " "}, {"last_name", ""}}, "Unknown"},
                 {{{"first_name", 7}, {"last_name", "Bo"}}, "7 Bo"}};
    for (const auto& c : cases) {
        Json r = row("p1", "s1");
        // Replaces the whole map, not just its fields, so that the helper's default last name
        // "Doe" cannot slip into the expected names.
        r["player"] = c.player;
        const TeamAnalyticsComplete a = of({r});
        ASSERT_EQ(a.players.size(), 1u);
        EXPECT_EQ(a.players[0].name, QString::fromUtf8(c.name)) << c.player.dump();
    }
    Json zed = row("p1", "s1"), amy = row("p2", "s1"), bob = row("p3", "s1");
    zed["player"] = {{"first_name", "zed"}};
    amy["player"] = {{"first_name", "Amy"}};
    bob["player"] = {{"first_name", "Bob"}};
    // The rows arrive as zed, Bob, Amy and the ids run zed, Amy, Bob, so neither arrival order nor
    // id order would give the expected result; only sorting by name does.
    const TeamAnalyticsComplete a = of({zed, bob, amy});
    EXPECT_EQ(a.players[0].name, "Amy");
    EXPECT_EQ(a.players[1].name, "Bob");
    EXPECT_EQ(a.players[2].name, "zed");
}

// A missing source and an empty one are different things: the first counts as "pod", the second
// counts nowhere. Intensities are merged after upper-casing, so "amber" and "Amber" give AMBER 2.
TEST(TeamAnalyticsRows, IntensityAndSourceCountsCountRows) {
    const struct {
        const char* name;
        std::vector<Json> rows;
        TeamCounts intensity, source;
    } cases[] = {
        {"no source anywhere: pod",
         {row("p1", "s1"), row("p2", "s1")},
         {},
         {{"pod", 2}}},
        {"empty source and intensity not counted",
         {row("p1", "s1", {{"data_source", ""}, {"session_intensity", ""}}), row("p2", "s1", {{"data_source", "csv"}})},
         {},
         {{"csv", 1}}},
        {"amber upper-cased, first appearance order",
         {row("p1", "s1", {{"session_intensity", "amber"}}), row("p2", "s1", {{"session_intensity", "RED"}}),
          row("p3", "s1", {{"session_intensity", "Amber"}})},
         {{"AMBER", 2}, {"RED", 1}},
         {{"pod", 3}}},
    };
    for (const auto& c : cases) {
        const TeamAnalyticsComplete a = of(c.rows);
        // TeamCounts is a vector, so this comparison checks the order of first appearance along
        // with the numbers.
        EXPECT_EQ(a.intensityCounts, c.intensity) << c.name;
        EXPECT_EQ(a.sourceCounts, c.source) << c.name;
    }
}

// POSIX zone strings have their sign reversed: XST-10 is ten hours ahead of UTC and XST+8 eight
// hours behind. The trend days must not move with the machine's zone in either direction.
TEST(TeamAnalyticsRows, TrendDaysAreTheDaysAsWrittenInAnyZone) {
    for (const char* zone : {"UTC", "XST-10", "XST+8"}) {
        test::ScopedTimeZone pinned(zone);
        Json startOnly = row("p2", "s2", {{"load_score", 30}, {"total_distance_m", 100}});
        // With no date the start time supplies the day. At 23:30 UTC it is already 6 March in the
        // zone ten hours ahead, so a conversion to local time would put this row on the wrong day.
        startOnly["session"] = {{"id", "s2"}, {"date", nullptr}, {"start_time", "2024-03-05T23:30:00Z"}};
        Json undated = row("p3", "s3", {{"load_score", 99}});
        // A date that is not text leaves the row undated but still readable: it is absent from the
        // trend, yet counted in the overview's four rows.
        undated["session"] = {{"id", "s3"}, {"date", 12345}};
        const TeamAnalyticsComplete a =
            of({row("p1", "s1", {{"load_score", 10}, {"total_distance_m", 200}}, "2024-03-05"), startOnly, undated,
                row("p1", "s4", {{"hmld_distance_m", 7}}, "2024-03-01T00:10:00+02:00")});
        ASSERT_EQ(a.trend.size(), 2u) << zone;
        // 00:10 on 1 March at +02:00 is 22:10 UTC on the day before, and 2024 is a leap year,
        // hence 29 February.
        EXPECT_EQ(a.trend[0].day, DateTime::local(2024, 2, 29)) << zone; // the offset form parses as UTC
        EXPECT_EQ(a.trend[0].avgHmld, 7) << zone;
        EXPECT_EQ(a.trend[1].day, DateTime::local(2024, 3, 5)) << zone;
        EXPECT_EQ(a.trend[1].playerCount, 2) << zone;
        // Rows of two different sessions meet on this day: load (10 + 30) / 2 = 20 and distance
        // 200 + 100 = 300.
        EXPECT_EQ(a.trend[1].avgLoad, 20) << zone;
        EXPECT_EQ(a.trend[1].totalDistance, 300) << zone;
        EXPECT_EQ(a.sessions.back().sessionId, "s3") << zone; // undated sorts last
        EXPECT_EQ(a.overview.rowCount, 4) << zone;
    }
}

// Positions are grouped by case-sensitive text and an empty position forms no group. "forward"
// averages 30 and "Forward" (10 + 20) / 2 = 15, so the smaller group comes first because its load
// is higher.
TEST(TeamAnalyticsRows, PositionsByExactTextAndSessionsNewestFirst) {
    const TeamAnalyticsComplete a = of({row("p1", "s1", {{"position", "Forward"}, {"load_score", 10}}, "2024-03-01T10:00:00Z"),
                                        row("p2", "s2", {{"position", "forward"}, {"load_score", 30}}, "2024-03-03T10:00:00Z"),
                                        row("p3", "s1", {{"position", "Forward"}, {"load_score", 20}}),
                                        row("p4", "s3", {{"position", ""}, {"load_score", "high"}}, "2024-03-02T10:00:00Z")});
    ASSERT_EQ(a.positions.size(), 2u);
    EXPECT_EQ(a.positions[0].position, "forward");
    EXPECT_EQ(a.positions[1].position, "Forward");
    EXPECT_EQ(a.positions[1].rowCount, 2);
    EXPECT_EQ(a.positions[1].avgLoad, 15);
    QStringList order;
    for (const auto& s : a.sessions) order << s.sessionId;
    // The two rows of s1 disagree on the date: 1 March from p1, and the helper's default of 5
    // March from p3. The expected order holds only if the session keeps the date of its first row;
    // the later one would move s1 to the front.
    EXPECT_EQ(order, (QStringList{"s2", "s3", "s1"}));
    EXPECT_EQ(a.sessions[1].avgLoad, std::nullopt); // a text load is missing
}

// With no rows, counts are 0 but averages, totals and peaks are absent, so a screen can tell "no
// data" from a measured zero.
TEST(TeamAnalyticsRows, AnEmptyAnswerAndUnreadableRowsAreSkipped) {
    const TeamAnalyticsComplete empty = of({});
    EXPECT_EQ(empty.overview.rowCount, 0);
    EXPECT_EQ(empty.overview.sessionCount, 0);
    EXPECT_EQ(empty.overview.avgDistance, std::nullopt);
    EXPECT_EQ(empty.overview.totalHie, std::nullopt);
    EXPECT_EQ(empty.overview.peakSpeed, std::nullopt);
    EXPECT_TRUE(empty.players.empty() && empty.sessions.empty() && empty.positions.empty() && empty.trend.empty());
    EXPECT_TRUE(empty.intensityCounts.empty() && empty.sourceCounts.empty());

    Json badSession = row("p1", "s1");
    badSession["session"] = "s1";
    Json badSessionId = row("p1", "s1");
    badSessionId["session"]["id"] = 5;
    // Seven elements are unreadable: a number, an array, a numeric player id, a session that is
    // text, a numeric session id, a boolean position and a numeric source. Each is dropped on its
    // own, and the valid row for p2 still yields its figures. Null ids, by contrast, are accepted
    // elsewhere in these tests.
    const TeamAnalyticsComplete a = of({Json(3), Json::array(), row("p1", "s1", {{"player_id", 12}}), badSession, badSessionId,
                                        row("p1", "s1", {{"position", true}}), row("p1", "s1", {{"data_source", 1}}),
                                        row("p2", "s1", {{"max_speed_ms", 8.5}})});
    EXPECT_EQ(a.skippedRows, 7);
    EXPECT_EQ(a.overview.rowCount, 1);
    EXPECT_EQ(a.overview.peakSpeed, 8.5);
}

// The pinned zone is ten hours ahead of UTC, so text built from local fields would show a
// different hour. The UTC and the local form of the same moment must give identical text: 10 March
// 12:00 less 7 × 24 h is 3 March 12:00.
TEST(TeamAnalyticsRows, TheLowerBoundIsUtcText) {
    test::ScopedTimeZone pinned("XST-10");
    const DateTime now = DateTime::utc(2026, 3, 10, 12);
    EXPECT_EQ(teamAnalyticsSince(0, now), "2000-01-01T00:00:00.000Z");
    EXPECT_EQ(teamAnalyticsSince(-3, now), "2000-01-01T00:00:00.000Z");
    EXPECT_EQ(teamAnalyticsSince(7, now), "2026-03-03T12:00:00.000Z");
    EXPECT_EQ(teamAnalyticsSince(7, now.toLocal()), "2026-03-03T12:00:00.000Z");
}

// ---- against the local backend ----------------------------------------------------------------

class TeamAnalyticsQueryTest : public test::TeamsBackendTest {
protected:
    // Inserts a session and its link to the team, since the team is recorded in session_teams and
    // not on the session row. The owner defaults to coachA, and extra fields may override the
    // defaults.
    std::string session(const std::string& team, const DateTime& date, const char* owner = nullptr,
                        const Json& extra = Json::object()) {
        Json s{{"id", uuidV4().toStdString()}, {"name", "S"}, {"user_id", owner ? owner : coachA},
               {"date", date.toUtc().toIso8601String().toStdString()}};
        for (auto& [k, v] : extra.items()) s[k] = v;
        const std::string id = insertRow("sessions", s);
        insertRow("session_teams", {{"session_id", id}, {"team_id", team}});
        return id;
    }
    // Every row gets the same distance of 1000 unless extra replaces it, so the load is what tells
    // rows apart in the assertions.
    void data(const std::string& sessionId, const std::string& player, double load, const Json& extra = Json::object()) {
        Json r{{"session_id", sessionId}, {"player_id", player}, {"load_score", load}, {"total_distance_m", 1000}};
        for (auto& [k, v] : extra.items()) r[k] = v;
        insertRow("session_data", r);
    }
    // Goes straight to the paged query, bypassing the holder, so that a test can choose the page
    // size and see the rows before any deduplication.
    std::vector<Json> fetch(const std::string& team, const QString& since, int pageSize) {
        return test::runTask(fetchTeamSessionRows(ClientSource(&svc::signedInClient), QString::fromStdString(team), since, pageSize));
    }
    // The provider is held before it is awaited because its value is dropped with the last
    // watcher. A failed query records a test failure and returns null, so callers check the
    // pointer before reading through it.
    TeamAnalyticsValue held(int days, const std::string& team) {
        const auto provider = teamAnalyticsCompleteProvider(TeamAnalyticsKey{days, QString::fromStdString(team)});
        hold(provider);
        const auto state = settled(provider);
        EXPECT_FALSE(state.hasError()) << state.errorText().toStdString();
        return state.hasValue() ? state.requireValue() : nullptr;
    }
};

// Each excluded row fails for a reason of its own: age, a deleted session, another team, or being
// a drill row. The loads differ so that a row let in by mistake shifts an average.
TEST_F(TeamAnalyticsQueryTest, PeriodsPagingAndAccess) {
    signInHolder(coachA);
    const DateTime now = DateTime::nowFromSystem();
    const std::string recent = session(teamA, now.subtract(Duration::fromDays(6)));
    const std::string old = session(teamA, now.subtract(Duration::fromDays(40)));
    // Two days old, so it lies inside every period tested; only its deletion mark can keep it out.
    const std::string deleted = session(teamA, now.subtract(Duration::fromDays(2)), nullptr, {{"deleted_at", "2026-01-01T00:00:00Z"}});
    const std::string other = session(teamB, now.subtract(Duration::fromDays(1)), coachB.c_str());
    data(recent, playerA1, 10, {{"full_or_drill", "FULL"}});
    data(recent, playerA2, 20);
    const std::string drill = uuidV4().toStdString();
    insertRow("session_drills", {{"id", drill}, {"session_id", recent}, {"name", "Rondo"}, {"planned_duration_minutes", 10}, {"order_index", 0}});
    data(recent, playerA2, 99, {{"full_or_drill", "DRILL"}, {"drill_id", drill}});
    data(old, playerA1, 30);
    data(deleted, playerA1, 50);
    data(other, playerB1, 70);

    const struct {
        int days;
        int rows, sessions;
        std::optional<double> avgLoad;
    } periods[] = {{7, 2, 1, 15}, {30, 2, 1, 15}, {0, 3, 2, 20}};
    for (const auto& p : periods) {
        const TeamAnalyticsValue a = held(p.days, teamA);
        ASSERT_NE(a, nullptr) << p.days;
        EXPECT_EQ(a->overview.rowCount, p.rows) << p.days;
        EXPECT_EQ(a->overview.sessionCount, p.sessions) << p.days;
        EXPECT_EQ(a->overview.avgLoad, p.avgLoad) << p.days;
    }
    // Another coach's team gives nothing.
    EXPECT_EQ(held(0, teamB)->overview.rowCount, 0);

    // Pages of 2 over 3 rows, and of 3 (a full page, then an empty one): every row once, in
    // session date order.
    for (int pageSize : {1, 2, 3, 50}) {
        const std::vector<Json> rows = fetch(teamA, teamAnalyticsSince(0, now), pageSize);
        // This count is taken before deduplication, so it also proves that the drill row is left
        // out by the query itself and not merely merged into the player's full-session row.
        ASSERT_EQ(rows.size(), 3u) << pageSize;
        EXPECT_EQ(rows[0]["session"]["id"], old) << pageSize;
        // The last two rows belong to one session and share its date, so their mutual order is
        // left open. With page sizes 1 and 2 a page boundary falls between them, where an unstable
        // order could repeat one player and lose the other.
        EXPECT_NE(rows[1]["player_id"], rows[2]["player_id"]) << pageSize;
    }
}

// The sessions lie two hours either side of the bound, well within the zone's ten-hour offset. A
// bound sent as local time without its zone would shift by more than that margin and change which
// session is counted.
TEST_F(TeamAnalyticsQueryTest, TheSevenDayBoundIsTheSameMomentInEveryZone) {
    signInHolder(coachA);
    test::ScopedTimeZone pinned("XST-10");
    const DateTime now = DateTime::nowFromSystem();
    const std::string inside = session(teamA, now.subtract(Duration::fromDays(7)).add(Duration::fromHours(2)));
    const std::string outside = session(teamA, now.subtract(Duration::fromDays(7)).subtract(Duration::fromHours(2)));
    data(inside, playerA1, 10);
    data(outside, playerA1, 30);
    const TeamAnalyticsValue a = held(7, teamA);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->sessions.size(), 1u);
    EXPECT_EQ(a->sessions[0].sessionId, QString::fromStdString(inside));
}

// A failed request must reach watchers as an error and not as analytics with zero rows, which
// would look like a team without sessions.
TEST_F(TeamAnalyticsQueryTest, AFailedQueryIsTheErrorState) {
    signInHolder(coachA);
    signOut(); // no token: the request fails
    const auto provider = teamAnalyticsCompleteProvider(TeamAnalyticsKey{30, QString::fromStdString(teamA)});
    hold(provider);
    EXPECT_TRUE(settled(provider).hasError());
}

} // namespace
} // namespace kv
