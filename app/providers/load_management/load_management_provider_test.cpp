/*
 * Runs the load holders against the test backend with one team of three players who differ in how
 * recent their rows are. The same data serve the group summaries and the single-player ACWR maps,
 * so the expected figures follow from the rows in the set-up. The cases also cover an empty team,
 * a failing request, a repeated id and a signed-out coach.
 */
#include "app/providers/load_management/load_management_provider.h"

#include "app/providers/player_performance/player_load_test_support.h"

namespace kv {
namespace {

using test::PlayerLoadBackendTest;

// Loaded has a recent and an older row, Older only the older one, and Idle none, which covers a
// full ratio, a chronic load without an acute one, and no data.
class LoadManagementHoldersTest : public PlayerLoadBackendTest {
protected:
    void SetUp() override {
        PlayerLoadBackendTest::SetUp();
        team = insertId("teams", {{"name", "U16"}, {"coach_user_id", devserver::test::coachA}});
        // Ages are in hours: 30 falls within the last seven days, while 24 * 20 is twenty days,
        // inside the 28-day window only.
        recent = session(30);
        older = session(24 * 20);
        loaded = player("Loaded");
        // Gives an acute load of 1000 and a chronic load of (1000 + 100) / 4 = 275.
        row(recent, loaded, {{"hmld_distance_m", 1000.0}});
        row(older, loaded, {{"hmld_distance_m", 100.0}});
        olderOnly = player("Older");
        row(older, olderOnly, {{"hmld_distance_m", 400.0}});
        idle = player("Idle");
        for (const std::string& p : {loaded, olderOnly, idle}) insertRow("team_players", {{"team_id", team}, {"player_id", p}});
    }
    std::string team, recent, older, loaded, olderOnly, idle;
};

int summaryCount(const Json& summary, const char* key) { return summary[key].get<int>(); }

TEST_F(LoadManagementHoldersTest, TeamReadinessCountsEveryMemberOnce) {
    const Json s = value(teamReadinessProvider(q(team)));
    EXPECT_EQ(summaryCount(s, "total_players"), 3);
    // The idle player has no rows: insufficient data, never moderate.
    EXPECT_EQ(summaryCount(s, "ready_count") + summaryCount(s, "moderate_count") + summaryCount(s, "fatigued_count") + summaryCount(s, "at_risk_count") +
                  summaryCount(s, "insufficient_data_count"),
              3);
    // Only a lower bound, since Idle is certain to be here and the other players' classes are not
    // what this case checks.
    EXPECT_GE(summaryCount(s, "insufficient_data_count"), 1);
    EXPECT_EQ(s.size(), 9u);

    // A team without members must give zeros, including a percentage of 0.0, and not an error or a
    // division by zero.
    const Json none = value(teamReadinessProvider(q(insertId("teams", {{"name", "Empty"}, {"coach_user_id", devserver::test::coachA}}))));
    EXPECT_EQ(none, (Json{{"team_readiness_score", 0.0}, {"ready_count", 0}, {"moderate_count", 0}, {"fatigued_count", 0},
                          {"at_risk_count", 0}, {"insufficient_data_count", 0}, {"total_players", 0}, {"ready_percentage", 0.0},
                          {"at_risk_players", Json::array()}}));
}

// A provider's loader receives only a Ref, so the ids reach it through this variable, which must
// be set before the provider is first read.
std::vector<QString> gReadinessIds;
QCoro::Task<Json> readinessOfIds(Ref ref) {
    // Copied, because the call below consumes its list.
    std::vector<QString> ids = gReadinessIds;
    co_return co_await _readinessFor(ref, std::move(ids));
}
const FutureProvider<Json> readinessOfIdsProvider(&readinessOfIds);

TEST_F(LoadManagementHoldersTest, AFailingWindowStillCountsAndARepeatedIdCountsOnce) {
    // Four ids, three of them distinct. The malformed id makes its request fail and Idle has no
    // rows, so two players lack data and only Loaded is assessed.
    gReadinessIds = {q(loaded), QStringLiteral("not-a-uuid"), q(loaded), q(idle)};
    const Json s = value(readinessOfIdsProvider);
    EXPECT_EQ(summaryCount(s, "total_players"), 3);
    EXPECT_EQ(summaryCount(s, "insufficient_data_count"), 2);
}

TEST_F(LoadManagementHoldersTest, CoachReadinessFollowsTheRoster) {
    // The same holder is read signed out and then signed in, so this also shows that an earlier
    // error does not stick.
    EXPECT_NE(errorOf(coachReadinessProvider).find("User not authenticated"), std::string::npos);
    signInHolder(devserver::test::coachA);
    const Json s = value(coachReadinessProvider);
    EXPECT_EQ(summaryCount(s, "total_players"), 3);
    EXPECT_EQ(summaryCount(s, "insufficient_data_count") + summaryCount(s, "ready_count") + summaryCount(s, "moderate_count") +
                  summaryCount(s, "fatigued_count") + summaryCount(s, "at_risk_count"),
              3);
}

TEST_F(LoadManagementHoldersTest, PlayerAcwrMaps) {
    const Json high = value(playerACWRProvider(q(loaded))); // 1000 / (1100 / 4)
    EXPECT_EQ(high["risk_level"], "HIGH_RISK");
    EXPECT_NEAR(high["combined_acwr"].get<double>(), 1000.0 / 275.0, 1e-9);
    // The computed map has twelve keys, the no-data map eight, so the size tells which path was
    // taken.
    EXPECT_EQ(high.size(), 12u);

    EXPECT_EQ(value(playerACWRProvider(q(idle))),
              (Json{{"hmld_acwr", 0.0}, {"explosive_acwr", 0.0}, {"combined_acwr", 0.0}, {"risk_level", "INSUFFICIENT_DATA"},
                    {"acute_hmld", 0.0}, {"chronic_hmld", 0.0}, {"sessions_7d", 0}, {"sessions_28d", 0}}));

    // Rows only older than seven days: the computed map, not the no-data one.
    const Json olderMap = value(playerACWRProvider(q(olderOnly)));
    EXPECT_EQ(olderMap.size(), 12u);
    EXPECT_EQ(olderMap["risk_level"], "INSUFFICIENT_DATA");
    // One row of 400 over four weeks: 400 / 4 = 100.
    EXPECT_EQ(olderMap["chronic_hmld"], 100.0);
    EXPECT_EQ(olderMap["sessions_28d"], 1);

    // Unlike the group summary, a single player's failed request surfaces as an error.
    EXPECT_NE(errorOf(playerACWRProvider(QStringLiteral("not-a-uuid"))), "no error");
}

TEST_F(LoadManagementHoldersTest, HoldersCarryTheirNames) {
    EXPECT_EQ(coachReadinessProvider.describe(), QStringLiteral("coachReadinessProvider"));
    EXPECT_EQ(teamReadinessProvider(QStringLiteral("t1")).describe(), QStringLiteral("teamReadinessProvider(t1)"));
    EXPECT_EQ(playerACWRProvider(QStringLiteral("p1")).describe(), QStringLiteral("playerACWRProvider(p1)"));
    EXPECT_EQ(playerLoadProvider(QStringLiteral("p1")).describe(), QStringLiteral("playerLoadProvider(p1)"));
    // Equal arguments give equal providers.
    EXPECT_TRUE(playerLoadProvider(QStringLiteral("p1")) == playerLoadProvider(QStringLiteral("p1")));
}

} // namespace
} // namespace kv
