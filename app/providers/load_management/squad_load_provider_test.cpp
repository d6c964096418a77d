// The squad panels' holders over the local backend and their pure rules: the progression points
// (window edges, future rows, the sliding sums against the direct rule), the load card figures,
// the days since the last session and the initials.
#include "app/providers/load_management/squad_load_provider.h"

#include "app/providers/player_performance/player_load_test_support.h"
#include "app/models/load_management/load_test_support.h"

namespace kv {
namespace {

using test::loadRow;

SessionDataModel hieRow(DateTime date, double hmld, int64_t hie) { return loadRow(date, hmld, std::nullopt, hie); }

TEST(LoadProgressionPoints, RangeEdgesFutureRowsAndEarlierHistory) {
    test::ScopedTimeZone tz("UTC");
    const DateTime now = DateTime::utc(2025, 3, 20, 12);
    const DateTime start = now.subtract(Duration::fromDays(7));
    const std::vector<SessionDataModel> rows = {
        hieRow(start, 100, 2),                                       // exactly at the range start: shown
        hieRow(now.add(Duration::fromHours(5)), 999, 9),             // in the future: not shown
        hieRow(start.subtract(Duration::fromDays(3)), 400, 4),       // before the range: raises later values
        hieRow(now.subtract(Duration::fromDays(1)), 200, 1),
    };
    const auto points = loadProgressionPoints(rows, now, 7);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].date, start);
    EXPECT_DOUBLE_EQ(points[0].acuteHmld, 500);  // 100 + the 400 three days before
    EXPECT_DOUBLE_EQ(points[0].chronicHmld, 125);
    EXPECT_DOUBLE_EQ(points[0].acuteHie, 6);
    EXPECT_DOUBLE_EQ(points[1].acuteHmld, 300);  // the 400 is 9 days before
    EXPECT_DOUBLE_EQ(points[1].chronicHmld, 175);
    EXPECT_EQ(points, loadProgressionPointsDirect(rows, now, 7));
}

TEST(LoadProgressionPoints, TheSlidingSumsMatchTheDirectRule) {
    test::ScopedTimeZone tz("UTC");
    const DateTime now = DateTime::utc(2025, 3, 20, 12);
    std::vector<SessionDataModel> rows;
    for (int i = 0; i < 120; ++i) {
        SessionDataModel r = hieRow(now.subtract(Duration::fromHours(13 * i)), 300 + (i * 37) % 500, i % 7);
        if (i % 17 == 0) r.max_speed_ms = 14.0; // implausible: left out of the sums
        rows.push_back(r);
    }
    for (int days : {7, 14, 28}) {
        const auto fast = loadProgressionPoints(rows, now, days);
        const auto direct = loadProgressionPointsDirect(rows, now, days);
        ASSERT_EQ(fast.size(), direct.size()) << days;
        for (size_t i = 0; i < fast.size(); ++i) {
            EXPECT_NEAR(fast[i].acuteHmld, direct[i].acuteHmld, 1e-6) << days << " " << i;
            EXPECT_NEAR(fast[i].chronicHmld, direct[i].chronicHmld, 1e-6);
            EXPECT_NEAR(fast[i].acuteHie, direct[i].acuteHie, 1e-6);
            EXPECT_NEAR(fast[i].chronicHie, direct[i].chronicHie, 1e-6);
        }
    }
}

TEST(SquadRules, InitialsDaysAndStatuses) {
    const std::pair<const char*, const char*> names[] = {{"ava stone", "AS"},   {"Ava", "A"},        {"Ava Mae Stone", "AM"},
                                                         {"Ava  Stone", "AS"},  {"   ", "?"},        {"", "?"},
                                                         {" ben  ", "B"}};
    for (const auto& [name, initials] : names) EXPECT_EQ(loadInitials(QString::fromUtf8(name)), QString::fromLatin1(initials)) << name;
    const std::pair<std::optional<int>, RecoveryStatus> statuses[] = {
        {0, RecoveryStatus::optimal},   {2, RecoveryStatus::optimal},   {3, RecoveryStatus::moderate}, {4, RecoveryStatus::moderate},
        {5, RecoveryStatus::needsRest}, {7, RecoveryStatus::needsRest}, {8, RecoveryStatus::atRisk},   {std::nullopt, RecoveryStatus::unknown}};
    for (const auto& [days, status] : statuses) EXPECT_EQ(recoveryStatusFor(days), status);

    const DateTime now = DateTime::utc(2025, 3, 20, 12);
    PlayerModel p;
    p.id = QStringLiteral("p");
    // 2 days 23 hours counts 2; a future row is passed over; all-future rows count 0.
    auto ago = [&](double hours) { return loadRow(now.subtract(Duration::fromSeconds(int64_t(hours * 3600))), 100.0); };
    EXPECT_EQ(recoveryOf(p, {ago(71)}, now).daysSinceLastSession, 2);
    EXPECT_EQ(recoveryOf(p, {ago(-30), ago(200)}, now).daysSinceLastSession, 8);
    EXPECT_EQ(recoveryOf(p, {ago(-30)}, now).daysSinceLastSession, 0);
    EXPECT_EQ(recoveryOf(p, {}, now).status, RecoveryStatus::unknown);
    // Card figures: earlier today 0 days, 30 hours 1 day; rows within 7 days only: not enough history.
    const PlayerLoadData today = playerLoadDataOf(p, {ago(3)}, now);
    EXPECT_TRUE(today.hasData);
    EXPECT_EQ(today.daysSinceLastSession, 0);
    EXPECT_EQ(today.riskRating, QStringLiteral("INSUFFICIENT_DATA"));
    EXPECT_DOUBLE_EQ(today.acuteLoad, 100);
    EXPECT_EQ(playerLoadDataOf(p, {ago(30)}, now).daysSinceLastSession, 1);
    const PlayerLoadData none = playerLoadDataOf(p, {}, now);
    EXPECT_FALSE(none.hasData);
    EXPECT_FALSE(none.recoveryValue);
    EXPECT_EQ(none.riskRating, QStringLiteral("INSUFFICIENT_DATA"));
}

class SquadHoldersTest : public test::PlayerLoadBackendTest {
protected:
    void SetUp() override {
        PlayerLoadBackendTest::SetUp();
        signInHolder(devserver::test::coachA);
    }
};

TEST_F(SquadHoldersTest, ThePanelsHoldersOverTheBackend) {
    const std::string a = player("Ann"), b = player("Bob");
    for (int i = 0; i < 6; ++i) row(session(24.0 * 4 * i + 2), a, {{"hmld_distance_m", 500 + 10 * i}, {"hie_count", 3}});
    // An empty id sends no query and has no points.
    EXPECT_TRUE(value(loadProgressionProvider(LoadProgressionKey{QString(), 28})).empty());
    const auto points = value(loadProgressionProvider(LoadProgressionKey{q(a), 28}));
    EXPECT_EQ(points.size(), 7u); // the six rows, then today
    EXPECT_EQ(value(loadProgressionProvider(LoadProgressionKey{q(a), 7})).size(), 3u);
    const auto loads = value(squadLoadProvider);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_TRUE(loads[0].hasData);
    EXPECT_FALSE(loads[1].hasData);
    const auto recovery = value(squadRecoveryProvider);
    ASSERT_EQ(recovery.size(), 2u);
    EXPECT_EQ(recovery[0].daysSinceLastSession, 0);
    EXPECT_EQ(recovery[1].status, RecoveryStatus::unknown);
}

} // namespace
} // namespace kv
