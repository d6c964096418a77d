/*
 * Checks the day window of the statistics filter on its own, then the statistics providers against
 * stored rows. The fixture gives one player five rows of different age and session type, and the
 * tests derive their expected counts from those ages. Several tests change the filter or add data
 * between reads of the same provider. An id that is not a UUID serves as the failing query, which
 * shows where errors become empty lists and where they surface.
 */
#include "app/providers/player_performance/player_stats_provider.h"

#include "app/providers/player_performance/player_load_test_support.h"
#include "app/providers/player_performance/player_sessions_provider.h"
#include "app/providers/player_session_categories_provider.h"

namespace kv {
namespace {

using test::PlayerLoadBackendTest;

TEST(PlayerStatsFilterWindow, DaysBelowOneMeanAllTime) {
    const DateTime now = DateTime::utc(2025, 3, 15, 12);
    EXPECT_EQ(playerStatsSince({.days = 0}, now), std::nullopt);
    EXPECT_EQ(playerStatsSince({.days = -3}, now), std::nullopt);
    EXPECT_EQ(playerStatsSince({.days = 7}, now), DateTime::utc(2025, 3, 8, 12));
    EXPECT_EQ(PlayerStatsFilterState{}.days, 30);
}

class PlayerStatsHoldersTest : public PlayerLoadBackendTest {
protected:
    void SetUp() override {
        PlayerLoadBackendTest::SetUp();
        id = player();
        // The two spellings of match count as different types, while the empty text and the null
        // must not show up in the list of types.
        const Json types[] = {"match", "Match", "training", "", nullptr};
        // Two rows are younger than 7 days (20 and 100 hours), a third at 9 days is within 30, and
        // those at 40 and 60 days appear for all time alone. This gives the counts 2, 3 and 5
        // below.
        const double hoursAgo[] = {20, 100, 24 * 9, 24 * 40, 24 * 60};
        for (int i = 0; i < 5; ++i) {
            sessions.push_back(session(hoursAgo[i]));
            row(sessions.back(), id, {{"session_type", types[i]}, {"hmld_distance_m", 300.0 + i}});
        }
    }
    std::vector<std::string> sessions;
    std::string id;
};

TEST_F(PlayerStatsHoldersTest, SessionTypesAreDistinctAndInCodeUnitOrder) {
    // Capital M is code unit 77 and small m is 109, so Match comes first.
    EXPECT_EQ(value(playerSessionTypesProvider(q(id))), (std::vector<QString>{"Match", "match", "training"}));
    EXPECT_TRUE(value(playerSessionTypesProvider(q(player()))).empty());
    EXPECT_TRUE(value(playerSessionTypesProvider(QStringLiteral("not-a-uuid"))).empty()); // errors give an empty list
}

TEST_F(PlayerStatsHoldersTest, FilteredSessionsFollowTheFilterDays) {
    auto hold = c->listen(playerStatsFilterProvider(q(id)), [](const PlayerStatsFilterState&) {});
    EXPECT_EQ(value(playerFilteredSessionsProvider(q(id))).size(), 3u); // 30 days
    // The same provider is read again without being invalidated, so the smaller count shows that
    // it follows the filter by itself.
    c->notifier(playerStatsFilterProvider(q(id))).setState({.days = 7});
    EXPECT_EQ(value(playerFilteredSessionsProvider(q(id))).size(), 2u);
    c->notifier(playerStatsFilterProvider(q(id))).setState({.days = 0});
    const auto all = value(playerFilteredSessionsProvider(q(id)));
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.front().session_id, q(sessions.front())); // newest first
    EXPECT_TRUE(value(playerFilteredSessionsProvider(QStringLiteral("not-a-uuid"))).empty());
}

TEST_F(PlayerStatsHoldersTest, LoadMetricsAndTheirSessions) {
    EXPECT_EQ(value(playerLoadMetricsProvider(q(player()))), PlayerLoadMetrics{});
    EXPECT_EQ(PlayerLoadMetrics{}.recommendation, QStringLiteral("No session data available"));

    const PlayerLoadMetrics m = value(playerLoadMetricsProvider(q(id)));
    EXPECT_NE(m.readiness, QStringLiteral("UNKNOWN"));
    EXPECT_TRUE(m.recommendation);
    EXPECT_GE(m.recoveryValue, 0);
    // The newest row was 20 hours ago: the fatigue index counts the hours since it.
    EXPECT_GT(m.fatigueValue, 0);
    // The rows at 40 and 60 days are included, because this provider limits the number of rows and
    // not their age.
    EXPECT_EQ(value(playerSessionsProvider({28, q(id)})).size(), 5u);
    EXPECT_EQ(value(playerSessionsProvider({2, q(id)})).size(), 2u);
    EXPECT_EQ(playerSessionsProvider({28, QStringLiteral("p")}).describe(), QStringLiteral("playerSessionsProvider(28, p)"));
    // Unlike the session types and the filtered rows, the load figures pass the error on, so a
    // failed query cannot pass for a player without data.
    EXPECT_NE(errorOf(playerLoadMetricsProvider(QStringLiteral("not-a-uuid"))), "no error");
}

TEST_F(PlayerStatsHoldersTest, SessionCategoriesAndReturnToPlay) {
    attend(sessions[0], id, "U16");
    // Attendance without a category leaves no entry in the map, so two of the three sessions
    // remain.
    attend(sessions[1], id, nullptr);
    attend(sessions[2], id, "U18");
    EXPECT_EQ(value(playerSessionCategoriesProvider(q(id))),
              (SessionCategoryMap{{q(sessions[0]), "U16"}, {q(sessions[2]), "U18"}}));
    EXPECT_TRUE(value(playerSessionCategoriesProvider(q(player()))).empty());
    EXPECT_NE(errorOf(playerSessionCategoriesProvider(QStringLiteral("not-a-uuid"))), "no error");
    // Another coach's sessions stay out of the map.
    const std::string other = insertId("sessions", {{"name", "B"}, {"user_id", devserver::test::coachB}});
    attend(other, id, "U20");
    // The map was already loaded above. Without this call the next read could return the earlier
    // result, and the check would pass without the other coach's session having been considered.
    c->invalidate(playerSessionCategoriesProvider(q(id)));
    EXPECT_EQ(value(playerSessionCategoriesProvider(q(id))).count(q(other)), 0u);

    EXPECT_EQ(value(playerRTPProgressionProvider(q(id))), std::nullopt);
    // The plan is completed and inactive, yet it must still be returned: the provider does not
    // filter on is_active.
    insertId("return_to_play", {{"player_id", id}, {"injury_type", "Hamstring"}, {"injury_date", "2025-01-10"},
                                {"current_stage", "monitoring"}, {"stage_started_at", "2025-02-01T10:00:00Z"},
                                {"completed_at", "2025-03-01T10:00:00Z"}, {"stage_history", Json::array()},
                                {"notes", Json::array()}, {"load_data", Json::array()}, {"is_active", false}});
    const auto plan = value(playerRTPProgressionProvider(q(id)));
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->isActive);
}

} // namespace
} // namespace kv
