/*
 * Checks the session comparison helpers on small hand-built data: percent changes between
 * sessions, the metric rows, the activity and position filters, and the picker names and labels.
 * The cmp builders make rows, sessions and aggregates, and cmpAggregate stamps one id on the
 * session and its rows so that the three agree. Cases that vary only in their input sit in local
 * tables walked by a loop. Each test builds its own data, so the tests can run in any order.
 */
#include "app/utils/session_comparison_helpers.h"

#include "app/models/player_model.h"
#include "app/models/team_model.h"
#include "app/models/team_player_model.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Without a position argument the row's position stays unset, which lets the enrolment or the
// roster supply it; a blank text such as "  " is a different input and is passed on as given.
SessionDataModel cmpRow(const char* player, std::optional<double> metres = std::nullopt, const char* position = nullptr) {
    SessionDataModel r;
    r.player_id = QString::fromLatin1(player);
    r.total_distance_m = metres;
    if (position) r.position = QString::fromUtf8(position);
    return r;
}

// The id is written into the caller's own session object through the shared pointer, so one
// session must not be given to two aggregates with different ids: the second call would rename the
// first one's session. The rows are a copy, and the caller's rows keep their ids.
SessionMetricsAggregate cmpAggregate(const char* id, std::vector<SessionDataModel> rows, std::shared_ptr<SessionModel> session = nullptr) {
    if (session) session->id = QString::fromLatin1(id);
    for (auto& r : rows) r.session_id = QString::fromLatin1(id);
    return SessionMetricsAggregate::fromSessionData(QString::fromLatin1(id), std::move(rows), session);
}

// The id is left for cmpAggregate to fill in. A null name or activity leaves the field unset
// instead of making it empty.
std::shared_ptr<SessionModel> cmpSession(const char* name, const char* activity = nullptr, std::optional<DateTime> date = std::nullopt) {
    auto s = std::make_shared<SessionModel>();
    if (name) s->name = QString::fromUtf8(name);
    if (activity) s->activity = QString::fromLatin1(activity);
    s->date = date;
    return s;
}

// Labels are compared instead of keys because two rows may share a key; keeping the list's order
// lets one comparison check both content and order.
QStringList cmpLabels(const ComparisonMetricDefs& defs) {
    QStringList out;
    for (const auto& d : defs) out.push_back(d.label);
    return out;
}

TEST(SessionComparisonDeltas, ChangeAgainstTheSessionBefore) {
    // The change is (last - previous) / previous * 100: 1000 to 1200 gives 20, and 9999, 1000,
    // 1100 gives 10 from the last pair. An older value of 0 gives no change, as nothing can be
    // divided by it. 1000 to 1000.5 does give 0.05, but that is below 0.1 and so shows the dash
    // icon.
    const struct {
        std::vector<double> values;
        std::optional<double> delta;
        const char* icon;
    } cases[] = {
        {{1000, 1200}, 20.0, "arrow_upward"}, {{1000, 1050}, 5.0, "arrow_upward"}, {{1000, 950}, -5.0, "arrow_downward"},
        {{0, 500}, std::nullopt, "remove"},   {{500}, std::nullopt, "remove"},    {{1000, 1000.5}, 0.05, "remove"},
        {{9999, 1000, 1100}, 10.0, "arrow_upward"}, // only the last two count
    };
    for (const auto& c : cases) {
        const std::optional<double> d = deltaVsImmediatelyOlder(c.values);
        // This has to be an ASSERT: it leaves the test when only one side has a value, so the
        // check below never reads an empty expected delta.
        ASSERT_EQ(d.has_value(), c.delta.has_value()) << c.values.size();
        if (d) {
            EXPECT_NEAR(*d, *c.delta, 1e-9);
        }
        EXPECT_EQ(comparisonDeltaIcon(d).name, QLatin1String(c.icon));
    }
    // A gap in either of the last two places gives no change; the helper does not reach further
    // back for a value. A gap before them does not matter, so none, 1000, 1200 still gives 20.
    EXPECT_EQ(deltaVsImmediatelyOlderNullable({1000.0, std::nullopt}), std::nullopt);
    EXPECT_EQ(deltaVsImmediatelyOlderNullable({std::nullopt, 1000.0}), std::nullopt);
    EXPECT_NEAR(*deltaVsImmediatelyOlderNullable({std::nullopt, 1000.0, 1200.0}), 20.0, 1e-9);
    EXPECT_EQ(deltaKindForMetricKey(QStringLiteral("players")), ComparisonDeltaKind::neutral);
    EXPECT_EQ(deltaKindForMetricKey(QStringLiteral("max_speed_ms")), ComparisonDeltaKind::neutral);
    EXPECT_EQ(deltaKindForMetricKey(QStringLiteral("hsr_distance_m")), ComparisonDeltaKind::load);
}

TEST(SessionComparisonMetrics, BaseListSportRowsAndVisibleKeys) {
    const ComparisonMetricDefs base = filterComparisonMetrics(false, {}, {});
    ASSERT_EQ(base.size(), 12u);
    EXPECT_EQ(cmpLabels(base).front(), "Total Players");
    EXPECT_EQ(cmpLabels(base).back(), "Avg Accelerations");
    EXPECT_EQ(base[2].label, "Team Total Distance");
    // The team total and the row before it read the same column, so a key alone does not identify
    // a row of the comparison.
    EXPECT_EQ(base[2].key, base[1].key);

    // The profile is built to provoke duplicates: its first highlight is already a base row, and
    // "impact_count" is both a highlight and a visible column. Listing the profile twice below
    // repeats every entry once more.
    MetricProfile rugby;
    rugby.highlightMetrics = {{QStringLiteral("sprint_distance_m"), QStringLiteral("Sprints"), {}, MetricAggregation::max}, // a base key
                              {QStringLiteral("impact_count"), QStringLiteral("Total Impacts"), {}, MetricAggregation::sum},
                              {QStringLiteral("power_play_count"), QStringLiteral("Power Plays"), {}, MetricAggregation::sum}};
    rugby.visibleColumns = {metricColumnForKey(QStringLiteral("impact_count")), metricColumnForKey(QStringLiteral("sprint_efforts")),
                            metricColumnForKey(QStringLiteral("player_load"))};
    const std::vector<MetricProfile> profiles{rugby, rugby};

    // Highlights come before visible columns, and a key is kept where it is first met. "Total
    // Impacts" therefore appears once, from the highlight, and the sprint distance is left to the
    // base rows.
    const ComparisonMetricDefs sport = sportComparisonMetrics(false, profiles);
    EXPECT_EQ(cmpLabels(sport), (QStringList{"Total Impacts", "Total Sprint Efforts", "Avg Player Load"}));
    EXPECT_EQ(sport[0].decimals, 0);
    EXPECT_EQ(cmpLabels(sportComparisonMetrics(true, profiles)),
              (QStringList{"Total Impacts", "Power Plays", "Total Sprint Efforts", "Avg Player Load"}));

    // Only "players" and the visible keys; "power_play_count" only when it is visible.
    EXPECT_EQ(cmpLabels(filterComparisonMetrics(true, profiles, {QStringLiteral("hsr_distance_m")})), (QStringList{"Total Players", "Avg HSR"}));
    EXPECT_EQ(cmpLabels(filterComparisonMetrics(true, profiles, {QStringLiteral("power_play_count")})), (QStringList{"Total Players", "Power Plays"}));
    // The key is in the set here, but with applyVisibleKeys off the set does not count as a
    // choice, so the row stays out.
    EXPECT_FALSE(cmpLabels(filterComparisonMetrics(false, profiles, {QStringLiteral("power_play_count")})).contains("Power Plays"));

    // Counts and efforts are summed over the players, other keys averaged, missing values skipped.
    std::vector<SessionDataModel> rows{cmpRow("a"), cmpRow("b"), cmpRow("c")};
    // Each column is missing for one player, which separates skipping from counting as zero: the
    // load average is (100 + 200) / 2 = 150, where a zero for the third player would give 100. The
    // sums are 4 + 6 = 10 and 3 + 5 = 8.
    rows[0].impact_count = 4;
    rows[1].impact_count = 6;
    rows[0].sprint_efforts = 3;
    rows[2].sprint_efforts = 5;
    rows[0].player_load = 100;
    rows[1].player_load = 200;
    const SessionMetricsAggregate a = cmpAggregate("s", rows);
    EXPECT_DOUBLE_EQ(sport[0].value(a), 10);
    EXPECT_DOUBLE_EQ(sport[1].value(a), 8);
    EXPECT_DOUBLE_EQ(sport[2].value(a), 150);
    EXPECT_DOUBLE_EQ(aggregateMetricColumn(cmpAggregate("e", {}), *metricColumnForKey(QStringLiteral("player_load")), MetricAggregation::max), 0);

    // The player keys: "power_play_count" only when asked for.
    EXPECT_FALSE(playerComparisonMetricKeys(profiles).contains("power_play_count"));
    EXPECT_TRUE(playerComparisonMetricKeys(profiles, true).contains("power_play_count"));
    EXPECT_TRUE(playerComparisonMetricKeys(profiles).contains("player_load"));
    // "hie_count" is preferred even when it stands later in the list. "power_play_count" is passed
    // over, and a list holding nothing else gives no default.
    EXPECT_EQ(defaultPlayerComparisonMetricKey({"impact_count", "hie_count"}), "hie_count");
    EXPECT_EQ(defaultPlayerComparisonMetricKey({"power_play_count", "impact_count"}), "impact_count");
    EXPECT_EQ(defaultPlayerComparisonMetricKey({"power_play_count"}), std::nullopt);
}

TEST(SessionComparisonFilters, ActivityFilters) {
    auto match = cmpSession("M", "match");
    auto training = cmpSession("T", "Training");
    // The third aggregate has no session and so no activity; it passes only when nothing is
    // filtered.
    const std::vector<SessionMetricsAggregate> aggregates{cmpAggregate("m", {}, match), cmpAggregate("t", {}, training),
                                                          cmpAggregate("none", {})};
    const struct {
        const char* filter;
        std::vector<QString> ids;
    } cases[] = {{"MATCH", {"m"}}, {"training", {"t"}}, {"", {"m", "t", "none"}}, {"All", {"m", "t", "none"}}};
    for (const auto& c : cases) {
        std::vector<QString> ids;
        for (const auto& a : filterAggregatesByActivity(aggregates, QString::fromLatin1(c.filter))) ids.push_back(a.sessionId);
        EXPECT_EQ(ids, c.ids) << c.filter;
    }
    // The result follows the order of the ids, not that of the aggregates, and "gone" drops out
    // because it has no aggregate.
    EXPECT_EQ(filterSessionIdsByActivity(QStringLiteral("all"), aggregates, {"t", "gone", "m"}), (std::vector<QString>{"t", "m"}));
    EXPECT_EQ(filterSessionsByActivity({*match, *training}, QStringLiteral("Match")).size(), 1u);
    EXPECT_EQ(defaultCompareActivityFilter(QStringLiteral("MATCH")), "match");
    EXPECT_EQ(defaultCompareActivityFilter(std::nullopt), "all");
    // The season filter knows no "all": an activity it does not recognise becomes "training",
    // where the comparison filter answers "all" for a missing one.
    EXPECT_EQ(defaultSeasonActivityFilter(QStringLiteral("Game")), "training");
}

TEST(SessionComparisonFilters, PositionsAndScopes) {
    // Row position, else the enrolment's, else the roster's: "Wing", " wing " and "WING " are one.
    auto first = cmpSession("First");
    SessionPlayerModel enrolled;
    enrolled.player_id = QStringLiteral("b");
    enrolled.position = QStringLiteral(" wing ");
    first->session_players = std::vector<SessionPlayerModel>{enrolled};
    auto team = std::make_shared<TeamModel>();
    TeamPlayerModel member;
    member.player_id = QStringLiteral("c");
    auto cPlayer = std::make_shared<PlayerModel>();
    cPlayer->id = QStringLiteral("c");
    cPlayer->position = QStringLiteral("WING ");
    member.player = cPlayer;
    team->teamPlayers = std::vector<TeamPlayerModel>{member};
    SessionTeamModel st;
    st.team = team;
    first->session_teams = std::vector<SessionTeamModel>{st};
    auto second = cmpSession("Second");
    // Player a has its position on the row, b only in the enrolment and c only in the team
    // membership. Player e has a blank position and a session with neither enrolments nor teams,
    // so no position is found for it.
    const std::vector<SessionMetricsAggregate> aggregates{
        cmpAggregate("s1", {cmpRow("a", 1, "Wing"), cmpRow("b"), cmpRow("c"), cmpRow("d", 1, "Prop")}, first),
        cmpAggregate("s2", {cmpRow("a", 1, "wing"), cmpRow("e", 1, "  ")}, second)};

    // Wing counts a, b and c once each, although a plays in both sessions, and keeps the spelling
    // met first. Player e adds no entry.
    EXPECT_EQ(distinctComparePositions(aggregates),
              (std::vector<ComparePositionCount>{{QStringLiteral("Prop"), 1}, {QStringLiteral("Wing"), 3}}));
    EXPECT_EQ(playerIdsForSelectedPositions(aggregates, {" WING"}), (std::vector<QString>{"a", "b", "c"}));

    // The scope decides which list is read; the first two cases fill the other list to show that
    // it is ignored. No picked position gives an empty list and shows nobody, while no picked
    // player gives none and shows all five.
    const struct {
        ComparePlayerScope scope;
        std::vector<QString> players, positions;
        std::optional<std::vector<QString>> visible;
        size_t shown;
    } cases[] = {
        {ComparePlayerScope::positions, {"a"}, {}, std::vector<QString>{}, 0},
        {ComparePlayerScope::players, {}, {"Wing"}, std::nullopt, 5},
        {ComparePlayerScope::players, {"d"}, {}, std::vector<QString>{"d"}, 1},
        {ComparePlayerScope::positions, {}, {"prop"}, std::vector<QString>{"d"}, 1},
    };
    const SessionComparisonSummary summary = SessionComparisonSummary::fromAggregates(aggregates, {});
    ASSERT_EQ(summary.playerComparisons.size(), 5u);
    for (const auto& c : cases) {
        const auto visible = resolveCompareVisiblePlayerIds(aggregates, c.scope, c.players, c.positions);
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(visiblePlayerComparisons(summary.playerComparisons, visible, c.scope == ComparePlayerScope::positions).size(), c.shown);
    }
}

TEST(SessionComparisonFilters, PickerPlayersAndLabels) {
    auto s = cmpSession("Thirteen char", nullptr, DateTime::local(2026, 3, 1, 10));
    SessionPlayerModel named;
    named.player_id = QStringLiteral("n");
    auto p = std::make_shared<PlayerModel>();
    p->first_name = QStringLiteral("zoe");
    p->is_managed = true;
    named.player = p;
    s->session_players = std::vector<SessionPlayerModel>{named};
    // Player m gets its name from the map and n from the session's enrolment, while x has a name
    // in neither and is left out. "zoe" in lower case follows "Alice", and the players repeated in
    // the second session appear once.
    const std::vector<SessionMetricsAggregate> aggregates{cmpAggregate("s1", {cmpRow("n"), cmpRow("x"), cmpRow("m")}, s),
                                                          cmpAggregate("s2", {cmpRow("m"), cmpRow("n")})};
    const PlayerNameMap names{{QStringLiteral("m"), QStringLiteral("Alice")}};
    EXPECT_EQ(unionComparePickerPlayers(aggregates, names),
              (std::vector<ComparePickerPlayer>{{QStringLiteral("m"), QStringLiteral("Alice")}, {QStringLiteral("n"), QStringLiteral("zoe")}}));

    EXPECT_EQ(comparisonSessionLabel(aggregates[0], 1), QStringLiteral("Thirteen char · Mar 1"));
    // The name has 13 characters, one over the limit, so 12 are kept before the ellipsis.
    EXPECT_EQ(shortComparisonSessionLabel(aggregates[0], 1), QStringLiteral("Thirteen cha…\nMar 1"));
    EXPECT_EQ(comparisonSessionLabel(aggregates[1], 2), QStringLiteral("Session 2"));
    EXPECT_EQ(shortComparisonSessionLabel(aggregates[1], 2), QStringLiteral("S2"));
    EXPECT_EQ(playerCountLabel(0), "0 players");
    EXPECT_EQ(playerCountLabel(1), "1 player");
    EXPECT_EQ(playerCountLabel(2), "2 players");
    // Comparing addresses shows that the helper returns the list's own element and not a copy.
    EXPECT_EQ(compareAggregateBySessionId(&aggregates, QStringLiteral("s2")), &aggregates[1]);
    EXPECT_EQ(compareAggregateBySessionId(nullptr, QStringLiteral("s2")), nullptr);
}

} // namespace
} // namespace kv
