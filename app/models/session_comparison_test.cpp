/*
 * Tests the path from session rows to comparison output: SessionMetricsAggregate condenses rows,
 * SessionComparisonSummary and PlayerComparison line up the aggregates, and the name functions
 * pick a player's label. PlayerPerformance, which works on one player's rows over time, is covered
 * at the end. The helpers build rows and players with few fields set, because most cases turn on
 * what happens when a value is absent. Expected numbers are small enough to work out by hand.
 */
#include "app/models/player_model.h"
#include "app/models/player_performance.h"
#include "app/models/session_comparison.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"
#include "app/models/team_player_model.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

SessionDataModel rowOf(std::optional<QString> playerId, std::optional<double> distance = std::nullopt) {
    return SessionDataModel{.player_id = std::move(playerId), .total_distance_m = distance};
}

// An id passed as QString() is present but empty, which is not the same as a player with no id
// value.
std::shared_ptr<const PlayerModel> playerNamed(const QString& id, std::optional<QString> first,
                                               std::optional<QString> last = std::nullopt, bool managed = true) {
    auto p = std::make_shared<PlayerModel>();
    p->id = id;
    p->first_name = std::move(first);
    p->last_name = std::move(last);
    p->is_managed = managed;
    return p;
}

// Covers three kinds of column: one that also has a named list in PlayerComparison, one that has
// none, and one with an empty reader.
const ComparisonMetrics kColumns = {
    {QStringLiteral("total_distance_m"), [](const SessionDataModel& r) { return r.total_distance_m; }},
    {QStringLiteral("sprint_efforts"),
     [](const SessionDataModel& r) {
         // The count is an integer, so it is widened to double while absence is passed on rather
         // than turned into 0.
         return r.sprint_efforts ? std::optional<double>(double(*r.sprint_efforts)) : std::nullopt;
     }},
    {QStringLiteral("no_reader"), {}},
};

} // namespace

TEST(SessionMetricsAggregateTest, MeansTotalsAndMaximaSkipAbsentValues) {
    std::vector<SessionDataModel> rows = {
        {.player_id = QStringLiteral("p1"), .hsr_distance_m = 300, .hie_count = 12},
        {.player_id = std::nullopt, .hie_count = 7},
        {.player_id = QStringLiteral("p1"), .hsr_distance_m = 500},
    };
    const auto a = SessionMetricsAggregate::fromSessionData(QStringLiteral("s1"), rows);
    EXPECT_EQ(a.playerCount, 3);
    // The row without a player id adds nothing here, yet it counts in playerCount. Repeated ids
    // are kept; the summary removes the duplicates.
    EXPECT_EQ(a.playerIds, (std::vector<QString>{QStringLiteral("p1"), QStringLiteral("p1")}));
    // (300 + 500) / 2: the row without a value is left out of the divisor, which would otherwise
    // give about 267.
    EXPECT_DOUBLE_EQ(a.avgHSR, 400);
    // 12 + 7, so a row without a player id still adds to the totals.
    EXPECT_EQ(a.totalHIE, 19);
    // No row has a speed, and the maximum is then 0 rather than absent.
    EXPECT_DOUBLE_EQ(a.maxSpeed, 0);
    EXPECT_DOUBLE_EQ(a.totalDistance, 0);
    EXPECT_EQ(a.rows.size(), 3u);
    ASSERT_NE(a.getPlayerData(QStringLiteral("p1")), nullptr);
    // Two rows belong to p1, and the lookup returns the first, with 300 and not 500.
    EXPECT_EQ(a.getPlayerData(QStringLiteral("p1"))->hsr_distance_m, 300);
    EXPECT_EQ(a.getPlayerData(QStringLiteral("zz")), nullptr);
}

TEST(SessionMetricsAggregateTest, ZeroCountsAsPresentAndNoRowsGiveTheEmptyAggregate) {
    const auto a = SessionMetricsAggregate::fromSessionData(
        QStringLiteral("s1"), {{.total_distance_m = 0, .max_speed_ms = -1}, {.total_distance_m = 1000}});
    // (0 + 1000) / 2: a stored zero counts as a value, unlike an absent one.
    EXPECT_DOUBLE_EQ(a.avgTotalDistance, 500);
    // A negative maximum shows that the search starts from the first present value; starting from
    // 0 would give 0.
    EXPECT_DOUBLE_EQ(a.maxSpeed, -1);

    auto session = std::make_shared<SessionModel>();
    session->name = QStringLiteral("Tuesday");
    session->date = DateTime::utc(2024, 5, 7, 18);
    // Without rows the aggregate still takes its name and date from the session.
    const auto e = SessionMetricsAggregate::fromSessionData(QStringLiteral("s1"), {}, session);
    EXPECT_EQ(e.playerCount, 0);
    EXPECT_TRUE(e.playerIds.empty());
    EXPECT_EQ(e.sessionName, QStringLiteral("Tuesday"));
    EXPECT_EQ(e.date, DateTime::utc(2024, 5, 7, 18));
    EXPECT_DOUBLE_EQ(e.avgLoadScore, 0);
    EXPECT_FALSE(SessionMetricsAggregate::empty(QStringLiteral("s2")).sessionName);
}

TEST(SessionComparisonSummaryTest, UnionOfPlayersInFirstSeenOrder) {
    // The third row's id is present but empty, so the summary must pass over it; otherwise there
    // would be four players below.
    const auto a1 = SessionMetricsAggregate::fromSessionData(
        QStringLiteral("s1"), {rowOf(QStringLiteral("p1"), 1000), rowOf(QStringLiteral("p2"), 2000), rowOf(QString())});
    const auto a2 = SessionMetricsAggregate::fromSessionData(
        QStringLiteral("s2"), {rowOf(QStringLiteral("p2"), 2100), rowOf(QStringLiteral("p3"), 3000)});

    EXPECT_TRUE(SessionComparisonSummary::fromAggregates({a1}, kColumns).playerComparisons.empty());
    EXPECT_TRUE(SessionComparisonSummary::fromAggregates({a1}, kColumns).aggregates.empty());

    const auto s = SessionComparisonSummary::fromAggregates({a1, a2}, kColumns);
    ASSERT_EQ(s.playerComparisons.size(), 3u);
    EXPECT_EQ(s.aggregates.size(), 2u);
    EXPECT_EQ(s.playerComparisons[0].playerId, QStringLiteral("p1"));
    EXPECT_EQ(s.playerComparisons[1].playerId, QStringLiteral("p2"));
    const auto& p3 = s.playerComparisons[2];
    EXPECT_EQ(p3.playerId, QStringLiteral("p3"));
    // p3 is missing from the first session, and the empty first entry keeps 3000 under the second.
    EXPECT_EQ(p3.totalDistance, (OptionalValues{std::nullopt, 3000.0}));
    // Neither the rows nor the aggregates carry a player or session, so there is no source for a
    // name.
    EXPECT_EQ(p3.playerName, QStringLiteral("Unknown player"));
}

TEST(SessionComparisonSummaryTest, ValuesForFallsBackToNamedListsThenAbsentValues) {
    auto a1 = SessionMetricsAggregate::fromSessionData(QStringLiteral("s1"),
                                                       {{.player_id = QStringLiteral("p1"), .total_distance_m = 10,
                                                         .hsr_distance_m = 4, .sprint_efforts = 3}});
    auto a2 = SessionMetricsAggregate::fromSessionData(QStringLiteral("s2"), {rowOf(QStringLiteral("p1"), 20)});
    const auto c = PlayerComparison::fromAggregates(QStringLiteral("p1"), {a1, a2}, kColumns);
    EXPECT_EQ(c.valuesFor(QStringLiteral("total_distance_m")), c.totalDistance);
    // The second session's row has no sprint count, which stays absent instead of becoming 0.
    EXPECT_EQ(c.valuesFor(QStringLiteral("sprint_efforts")), (OptionalValues{3.0, std::nullopt}));
    EXPECT_EQ(c.valuesFor(QStringLiteral("no_reader")), (OptionalValues{std::nullopt, std::nullopt}));
    // kColumns has no such column, so the value comes from the named list filled from the rows.
    EXPECT_EQ(c.valuesFor(QStringLiteral("hsr_distance_m")), (OptionalValues{4.0, std::nullopt}));
    // An unknown key still gives two entries, one per session, so callers can index the result
    // safely by session.
    EXPECT_EQ(c.valuesFor(QStringLiteral("not_a_column")), (OptionalValues{std::nullopt, std::nullopt}));
    ASSERT_EQ(c.valuesByKey.size(), 3u);
    EXPECT_EQ(c.valuesByKey[1].first, QStringLiteral("sprint_efforts"));
}

TEST(ComparePlayerNameTest, SessionPlayersThenRostersThenRowsThenNameMap) {
    // A session player known only as "Unknown Player" with a first name padded by spaces.
    auto s1 = std::make_shared<SessionModel>();
    SessionPlayerModel sp;
    sp.player_id = QStringLiteral("p1");
    // The display name is expected to give no usable label here, which forces the fallback to the
    // first name.
    sp.player = playerNamed(QStringLiteral("p1"), QStringLiteral("  Sam  "), std::nullopt, false);
    s1->session_players = std::vector<SessionPlayerModel>{sp};
    EXPECT_EQ(resolveComparePlayerName(QStringLiteral("p1"), {s1}), QStringLiteral("Sam"));

    // A team roster of the session names the player.
    auto team = std::make_shared<TeamModel>();
    TeamPlayerModel m;
    m.player_id = QStringLiteral("p2");
    m.player = playerNamed(QStringLiteral("p2"), QStringLiteral("Lee"), QStringLiteral("Ng"));
    team->teamPlayers = std::vector<TeamPlayerModel>{m};
    SessionTeamModel st;
    st.team = team;
    auto s2 = std::make_shared<SessionModel>();
    s2->session_teams = std::vector<SessionTeamModel>{st};
    // The null session is skipped and s1 does not list p2, so the search has to reach the roster
    // in s2.
    EXPECT_EQ(resolveComparePlayerName(QStringLiteral("p2"), {nullptr, s1, s2}), QStringLiteral("Lee Ng"));

    // Else the player of an aggregate's row.
    SessionDataModel row = rowOf(QStringLiteral("p3"));
    row.player = playerNamed(QStringLiteral("p3"), QStringLiteral("Ana"));
    const auto agg = SessionMetricsAggregate::fromSessionData(QStringLiteral("s"), {row});
    // s1 knows no p3, so the search moves on to the rows of the aggregate.
    EXPECT_EQ(resolveComparePlayerName(QStringLiteral("p3"), {s1}, {agg}), QStringLiteral("Ana"));

    // Else the name map, unless it holds the id itself or an unknown label.
    const PlayerNameMap names = {{QStringLiteral("p4"), QStringLiteral(" Kim ")},
                                 {QStringLiteral("p5"), QStringLiteral("p5")},
                                 {QStringLiteral("p6"), QStringLiteral("unknown PLAYER")}};
    EXPECT_EQ(resolveComparePlayerName(QStringLiteral("p4"), {s1}, {}, names), QStringLiteral("Kim"));
    EXPECT_EQ(resolveComparePlayerName(QStringLiteral("p5"), {s1}, {}, names), QStringLiteral("Unknown player"));
    EXPECT_EQ(resolveComparePlayerName(QStringLiteral("p6"), {s1}, {}, names), QStringLiteral("Unknown player"));

    // The session-data player wins over the rows.
    EXPECT_EQ(resolveComparePlayerName(QStringLiteral("p3"), {}, {agg}, {}, playerNamed(QStringLiteral("p3"), QStringLiteral("Bo"))),
              QStringLiteral("Bo"));
}

TEST(ComparePlayerNameTest, DisplayLabelAndTeamNameMap) {
    EXPECT_FALSE(resolvedPlayerDisplayLabel(nullptr));
    // A player with neither a usable display name nor given names yields an absent label, not an
    // empty one.
    EXPECT_FALSE(resolvedPlayerDisplayLabel(playerNamed(QStringLiteral("p"), std::nullopt).get()));
    EXPECT_EQ(resolvedPlayerDisplayLabel(playerNamed(QStringLiteral("p"), QStringLiteral(" A "), QStringLiteral("B"), false).get()),
              QStringLiteral("A B"));

    TeamModel t1, t2;
    TeamPlayerModel m1;
    m1.player_id = QStringLiteral("p1");
    m1.player = playerNamed(QString(), QStringLiteral("First")); // no player id: the membership's
    t1.teamPlayers = std::vector<TeamPlayerModel>{m1};
    // The first name equals the id, so the label is rejected and p2 must not appear in the map.
    PlayerModel idOnly = *playerNamed(QStringLiteral("p2"), QStringLiteral("p2"));
    t1.players = std::vector<PlayerModel>{idOnly};
    // A second label for p1 in a later team, which must lose to the one found first.
    t2.players = std::vector<PlayerModel>{*playerNamed(QStringLiteral("p1"), QStringLiteral("Second"))};
    // An empty id falls back to the membership's player id.
    auto withoutId = std::make_shared<PlayerModel>(*m1.player);
    withoutId->id = std::nullopt;
    t1.teamPlayers->at(0).player = withoutId;

    const auto map = comparePlayerNameMapFromTeams({t1, t2});
    EXPECT_EQ(map.value(QStringLiteral("p1")), QStringLiteral("First"));
    EXPECT_FALSE(map.contains(QStringLiteral("p2")));
    EXPECT_EQ(map.size(), 1);
}

// Rows are put in date order and split in half; a change is the percentage by which the later
// half's mean differs from the earlier one's.
TEST(PlayerPerformanceTest, ChangesCompareTheLaterHalfWithTheEarlierHalf) {
    auto dated = [](int day, std::optional<double> distance, std::optional<double> hmld = std::nullopt) {
        return SessionDataModel{.total_distance_m = distance, .hmld_distance_m = hmld,
                                .session_date = DateTime::utc(2024, 3, day)};
    };
    // Handed in newest first.
    const std::vector<SessionDataModel> rows = {dated(4, 1500), dated(3, 1500), dated(2, 1000, 200),
                                                dated(1, 1000)};
    const auto p = PlayerPerformance::fromSessionData(rows, nullptr, QStringLiteral("Rest"), 10, 8, 1.25);
    EXPECT_EQ(p.sessionCount, 4);
    // (1500 - 1000) / 1000 * 100. Splitting the rows as handed in, newest first, would give a fall
    // instead.
    EXPECT_DOUBLE_EQ(p.distanceChange, 50);
    EXPECT_DOUBLE_EQ(p.hmldChange, 0); // the later half has no HMLD
    EXPECT_DOUBLE_EQ(p.acwr, 1.25);
    EXPECT_DOUBLE_EQ(p.acuteLoad, 10);
    EXPECT_EQ(p.recommendation, QStringLiteral("Rest"));
    ASSERT_EQ(p.trendData.size(), 4u);
    EXPECT_EQ(p.trendData.front().date, DateTime::utc(2024, 3, 1));
    EXPECT_EQ(p.trendData.back().date, DateTime::utc(2024, 3, 4));
    // The sessions keep the order they were handed in, newest first, while trendData runs from
    // oldest to newest.
    EXPECT_EQ(p.sessions.front().session_date, DateTime::utc(2024, 3, 4));

    const auto three = PlayerPerformance::fromSessionData({dated(1, 100), dated(2, 200), dated(3, 900)});
    // Three rows give no change even though the distances rise steeply, whereas the four above do.
    EXPECT_DOUBLE_EQ(three.distanceChange, 0);

    const auto noEarlier = PlayerPerformance::fromSessionData(
        {dated(1, std::nullopt), dated(2, std::nullopt), dated(3, 900), dated(4, 900)});
    // The earlier half has no distance to divide by, so the change is 0.
    EXPECT_DOUBLE_EQ(noEarlier.distanceChange, 0);

    // Five rows split 2 and 3.
    const auto five = PlayerPerformance::fromSessionData(
        {dated(1, 100), dated(2, 100), dated(3, 100), dated(4, 200), dated(5, 300)});
    // The odd row goes to the later half: (100 + 200 + 300) / 3 = 200 against 100. With three rows
    // in the earlier half the result would be 150.
    EXPECT_DOUBLE_EQ(five.distanceChange, 100);
}

TEST(PlayerPerformanceTest, RowsWithoutDatesUseTheClockAndNoRowsGiveTheEmptyPerformance) {
    // A fixed clock makes the date given to an undated row predictable.
    FixedClock clock(DateTime::utc(2024, 6, 1));
    const auto p = PlayerPerformance::fromSessionData(
        {SessionDataModel{.total_distance_m = 5}, SessionDataModel{.created_at = DateTime::utc(2024, 1, 1)}}, nullptr,
        std::nullopt, 0, 0, 0, clock);
    ASSERT_EQ(p.trendData.size(), 2u);
    // The second row has no session date, so its creation date is used, and it sorts ahead of the
    // first row, which has neither and takes the clock's date.
    EXPECT_EQ(p.trendData[0].date, DateTime::utc(2024, 1, 1));
    EXPECT_EQ(p.trendData[1].date, DateTime::utc(2024, 6, 1));
    // The distance of 5 proves that this entry is the undated row, moved to the end by sorting.
    EXPECT_DOUBLE_EQ(p.trendData[1].totalDistance, 5);

    const auto e = PlayerPerformance::fromSessionData({});
    EXPECT_EQ(e.sessionCount, 0);
    EXPECT_TRUE(e.trendData.empty());
    EXPECT_FALSE(e.recommendation);
    EXPECT_FALSE(e.matchBaseline);

    // Figures can also be set directly without any rows; those left out, such as distanceChange,
    // start at 0.
    const PlayerPerformance snapshot{.sessionCount = 12, .acwr = 1.1, .acuteLoad = 400, .chronicLoad = 360};
    EXPECT_EQ(snapshot.sessionCount, 12);
    EXPECT_DOUBLE_EQ(snapshot.distanceChange, 0);
}
