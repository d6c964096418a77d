/*
 * Checks a player's performance figures on two levels: plain functions fed with rows built in
 * memory, and providers read through a backend fixture. The in-memory tests cover category
 * scoping, personal bests and the ACWR history, the last against a slower reference that
 * recomputes each point. The fixture classes store players, sessions and metric rows first, and
 * the tests then read the providers with value() or errorOf(). Row ages are given in hours before
 * now, so the expected counts follow from the ages that fall inside 7 or 28 days.
 */
#include "app/providers/player_performance/player_performance_provider.h"

#include "app/providers/load_management/load_management_provider.h"
#include "app/providers/load_management/squad_load_provider.h"
#include "app/providers/player_performance/player_load_test_support.h"
#include "app/providers/session_data/player_analytics_providers.h"
#include "app/models/load_management/core_load_metrics.h"
#include "app/models/load_management/readiness_assessment.h"
#include "devserver/demo_data.h"

namespace kv {
namespace {

using test::PlayerLoadBackendTest;

const DateTime kNow = DateTime::utc(2025, 3, 15, 12);

SessionDataModel rowAt(std::optional<int> hoursAgo, const char* session = nullptr) {
    SessionDataModel r;
    if (hoursAgo) r.session_date = kNow.subtract(Duration::fromHours(*hoursAgo));
    if (session) r.session_id = QString::fromLatin1(session);
    return r;
}

std::vector<QString> scopedSessionIds(const std::vector<SessionDataModel>& rows) {
    std::vector<QString> out;
    for (const auto& r : rows) out.push_back(r.session_id.value_or(QStringLiteral("-")));
    return out;
}

TEST(CategoryScope, NarrowsToTheSessionsOfTheChosenCode) {
    // Session e is missing from the map and rowAt(4) has no id, so both ways of having no category
    // occur in the list.
    const SessionCategoryMap map = {{"a", "U16"}, {"b", "u16"}, {"c", "U18"}, {"d", "U16"}};
    const std::vector<SessionDataModel> all = {rowAt(1, "a"), rowAt(2, "b"), rowAt(3, "c"), rowAt(4), rowAt(5, "e"), rowAt(6, "d")};
    // This list holds a alone, yet the U16 case expects a and d in both results. With a category
    // set, the recent list is drawn from the matching all-time rows; filtering this one would give
    // just a.
    const std::vector<SessionDataModel> recent = {rowAt(1, "a")};
    struct Case {
        std::optional<QString> category;
        std::vector<QString> allTime, recent;
    } cases[] = {
        {std::nullopt, {"a", "b", "c", "-", "e", "d"}, {"a"}}, // no category: both lists as given
        {QStringLiteral("U16"), {"a", "d"}, {"a", "d"}},       // "u16" differs in case; no id / no entry dropped
        {QStringLiteral("U14"), {}, {}},
    };
    for (const Case& k : cases) {
        const _ScopedSessions s = _CategoryScope::scope(k.category, map, all, recent);
        EXPECT_EQ(scopedSessionIds(s.allTime), k.allTime) << k.category.value_or("none").toStdString();
        EXPECT_EQ(scopedSessionIds(s.recent), k.recent) << k.category.value_or("none").toStdString();
    }
}

// Rows are given newest first. 12.5 counts and 13.0 does not, so the limit includes 12.5; a
// skipped speed lets the next best through, here 9.1. A speed of 0.0 is no best, so it leaves the
// session id and the date empty.
TEST(PersonalBestsTest, Table) {
    const auto speed = [](int hoursAgo, const char* id, double v, bool flagged = false) {
        SessionDataModel r = rowAt(hoursAgo, id);
        r.max_speed_ms = v;
        if (flagged) r.detailed_metrics = Json{{"max_speed_flagged", true}};
        return r;
    };
    struct Case {
        const char* name;
        std::vector<SessionDataModel> rows;
        double best;
        std::optional<QString> session;
    } cases[] = {
        {"tie kept by the newer", {speed(1, "new", 9.0), speed(5, "old", 9.0)}, 9.0, "new"},
        {"implausible newest", {speed(1, "new", 13.0), speed(5, "old", 9.1)}, 9.1, "old"},
        {"exactly 12.5 counts", {speed(1, "new", 12.5), speed(5, "old", 9.1)}, 12.5, "new"},
        {"flagged skipped", {speed(1, "new", 11.0, true), speed(5, "old", 9.1)}, 9.1, "old"},
        {"all zero", {speed(1, "new", 0.0), rowAt(5, "old")}, 0.0, std::nullopt},
        {"no rows", {}, 0.0, std::nullopt},
    };
    for (const Case& k : cases) {
        const PersonalBests b = PersonalBests::fromSessionData(k.rows);
        EXPECT_EQ(b.maxSpeed, k.best) << k.name;
        EXPECT_EQ(b.maxSpeedSessionId, k.session) << k.name;
        EXPECT_EQ(b.maxSpeedDate.has_value(), k.session.has_value()) << k.name;
    }
    // The older row's date goes with its best; a flagged row still holds the other bests.
    SessionDataModel flagged = speed(1, "new", 11.0, true);
    flagged.total_distance_m = 8000;
    flagged.hie_count = 12;
    SessionDataModel older = speed(5, "old", 9.1);
    older.total_distance_m = 6000;
    older.hsr_distance_m = 300;
    // Each best is picked on its own: the speed comes from the older row because 11.0 is flagged,
    // while the distance of 8000 still beats 6000. Neither row has HMLD or accelerations, so those
    // bests stay without a date or session.
    const PersonalBests b = PersonalBests::fromSessionData({flagged, older});
    EXPECT_EQ(b.maxSpeedDate, older.session_date);
    EXPECT_EQ(b.maxDistanceSessionId, QStringLiteral("new"));
    EXPECT_EQ(b.maxHie, 12);
    EXPECT_EQ(b.maxHsrSessionId, QStringLiteral("old"));
    EXPECT_EQ(b.maxHmld, 0.0);
    EXPECT_FALSE(b.maxHmldDate);
    EXPECT_FALSE(b.maxAccelerationsSessionId);
}

// The history as the per-row computation gives it: the ACWR over the whole window as of each row.
std::vector<ACWRDataPoint> perRowHistory(std::vector<SessionDataModel> rows, const DateTime& now) {
    const auto dateOf = [&](const SessionDataModel& r) { return loadRowDate(r).value_or(now); };
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return dateOf(a).isBefore(dateOf(b)); });
    std::vector<ACWRDataPoint> out;
    // Each point goes over all rows again, which is slow but keeps no running state between
    // points, so it can serve as the reference.
    for (const auto& r : rows) out.push_back({dateOf(r), CoreLoadMetrics::calculateEnhancedACWR(rows, dateOf(r))["combined_acwr"].get<double>()});
    return out;
}

TEST(AcwrHistory, LinearPointsEqualThePerRowComputation) {
    uint32_t seed = 11;
    // Unsigned overflow wraps by definition, so every run draws the same rows. The shift drops the
    // low bits, which repeat with short periods in this kind of generator.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int round = 0; round < 20; ++round) {
        std::vector<SessionDataModel> rows;
        const int n = 5 + int(next() % 120);
        for (int i = 0; i < n; ++i) {
            // One draw decides how the row is dated. Multiples of 17 get no session_date: an odd
            // one such as 17 has just created_at, an even one such as 34 has no date and counts as
            // now.
            const uint32_t k = next();
            SessionDataModel r;
            // Dates on a coarse grid so that equal dates and window edges occur.
            if (k % 17 != 0) r.session_date = kNow.subtract(Duration::fromHours(int64_t(next() % 70) * 12));
            else if (k % 2) r.created_at = kNow.subtract(Duration::fromDays(int64_t(next() % 28)));
            if (next() % 3) r.hmld_distance_m = double(next() % 1500);
            if (next() % 4) r.explosive_distance_m = double(next() % 300);
            r.max_speed_ms = next() % 25 == 0 ? 13.5 : 8.0;
            if (next() % 30 == 0) r.time_on_pitch_seconds = 90000;
            rows.push_back(std::move(r));
        }
        const auto want = perRowHistory(rows, kNow);
        const auto got = acwrHistoryOf(rows, kNow);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].date, want[i].date) << round << " " << i;
            // The tolerance leaves room for rounding between two ways of adding up. Points with
            // the same date cover the same window, so those must be exactly equal.
            EXPECT_NEAR(got[i].acwr, want[i].acwr, 1e-9) << round << " " << i;
            if (i > 0 && got[i].date == got[i - 1].date) {
                EXPECT_EQ(got[i].acwr, got[i - 1].acwr);
            }
        }
    }
    EXPECT_TRUE(acwrHistoryOf({}, kNow).empty());
}

// A player with 40 rows, 30 in U16 (the newest 30) and 10 in U18.
class PlayerPerformanceHoldersTest : public PlayerLoadBackendTest {
protected:
    void SetUp() override {
        PlayerLoadBackendTest::SetUp();
        id = player("Forty");
        for (int i = 0; i < 40; ++i) {
            // Ages run from 12 hours to 12 + 39 * 40 = 1572 hours, about 65 days, and every fifth
            // session is a match. Distance grows by 10 with each older row, so the highest
            // distance in a selection points to its oldest row.
            const std::string s = session(12 + i * 40, i % 5 == 0 ? "match" : "training");
            row(s, id, {{"hmld_distance_m", 500.0 + i}, {"total_distance_m", 5000.0 + 10 * i}, {"max_speed_ms", 8.0 + i * 0.01},
                        {"explosive_distance_m", 80.0}, {"distance_per_min", 90.0}, {"time_on_pitch_seconds", 4000}});
            attend(s, id, i < 30 ? "U16" : "U18");
        }
    }
    std::string id;
};

TEST_F(PlayerPerformanceHoldersTest, TheCategoryNarrowsTheSummaryNotTheLoad) {
    auto hold = c->listen(playerAnalyticsUIProvider, [](const AnalyticsUIState&) {});
    const PlayerPerformance all = value(playerPerformanceProvider(q(id)));
    EXPECT_EQ(all.sessionCount, 28);
    EXPECT_GT(all.chronicLoad, 0);
    ASSERT_TRUE(all.matchBaseline);

    c->notifier(playerAnalyticsUIProvider).setPlayingCategory(QStringLiteral("U18"));
    const PlayerPerformance u18 = value(playerPerformanceProvider(q(id)));
    // The U18 rows are numbers 30 to 39, all older than the 28 newest that the summary counts at
    // most. Cutting to 28 before narrowing would leave none, so a count of 10 shows that the
    // category is applied to the whole history first.
    EXPECT_EQ(u18.sessionCount, 10);
    // Readiness and ACWR still over all 40 rows.
    EXPECT_EQ(u18.acwr, all.acwr);
    EXPECT_EQ(u18.chronicLoad, all.chronicLoad);
    EXPECT_EQ(u18.recommendation, all.recommendation);

    c->notifier(playerAnalyticsUIProvider).setPlayingCategory(QStringLiteral("U16"));
    EXPECT_EQ(value(playerPerformanceProvider(q(id))).sessionCount, 28);
    // The best comes from row 29, the oldest in U16, which lies beyond the 28 newest: bests use
    // the category's whole history. Row 39 has 5390 but belongs to U18.
    EXPECT_EQ(value(playerPersonalBestsProvider(q(id))).maxDistance, 5000.0 + 10 * 29);

    // Categories are compared with case, so no row matches. The summary and the bests fall back to
    // empty values, while the ACWR history ignores the category and keeps its points.
    c->notifier(playerAnalyticsUIProvider).setPlayingCategory(QStringLiteral("u16"));
    EXPECT_EQ(value(playerPerformanceProvider(q(id))).sessionCount, 0);
    EXPECT_EQ(value(playerPersonalBestsProvider(q(id))), PersonalBests{});
    EXPECT_FALSE(value(playerACWRHistoryProvider(q(id))).empty());
}

// The co_return is never reached, but it makes this function a coroutine. The exception is
// therefore stored in the task and appears when the task is awaited, as with a query that fails,
// instead of being thrown at the call.
QCoro::Task<SessionCategoryMap> failingCategories(Ref, QString) {
    throw std::runtime_error("categories refused");
    co_return SessionCategoryMap{};
}
const FutureProviderFamily<SessionCategoryMap, QString> failingCategoriesProvider(&failingCategories);

TEST_F(PlayerPerformanceHoldersTest, AFailingCategoryQueryFailsTheScopedHolders) {
    // The failure has to reach both scoped holders with its own text; an empty result would look
    // like a category without sessions.
    c->overrideWith(playerSessionCategoriesProvider(q(id)), failingCategoriesProvider(q(id)));
    auto hold = c->listen(playerAnalyticsUIProvider, [](const AnalyticsUIState&) {});
    EXPECT_EQ(value(playerPerformanceProvider(q(id))).sessionCount, 28); // no category: not read
    c->notifier(playerAnalyticsUIProvider).setPlayingCategory(QStringLiteral("U16"));
    EXPECT_EQ(errorOf(playerPerformanceProvider(q(id))), "categories refused");
    EXPECT_EQ(errorOf(playerPersonalBestsProvider(q(id))), "categories refused");
}

TEST_F(PlayerPerformanceHoldersTest, APlayerWithoutRowsAndTheHistoryPoints) {
    const QString none = q(player("None"));
    EXPECT_EQ(value(playerPerformanceProvider(none)).sessionCount, 0);
    EXPECT_EQ(value(playerPersonalBestsProvider(none)), PersonalBests{});
    EXPECT_TRUE(value(playerACWRHistoryProvider(none)).empty());
    EXPECT_TRUE(value(_playerSessionHistoryProvider(none)).allTime.empty());

    // The rows of the last 28 days, oldest first, then today.
    const auto points = value(playerACWRHistoryProvider(q(id)));
    // The last row inside is k = 16 at 652 hours, as k = 17 is already at 692. That makes 17 rows
    // and today's point.
    ASSERT_EQ(points.size(), 18u); // 12 h + k * 40 h within 672 h, and now
    for (size_t i = 1; i < points.size(); ++i) EXPECT_TRUE(points[i - 1].date.isBefore(points[i].date));
    EXPECT_GT(points.back().acwr, 0);
    EXPECT_EQ(playerPerformanceProvider(q(id)).describe(), QStringLiteral("playerPerformanceProvider(") + q(id) + QLatin1Char(')'));
}

// A player with two rows a week for seven weeks, the newest two days old, and drill rows beside
// the full row of the second newest session.
class PlayerLoadAgreementTest : public PlayerLoadBackendTest {
protected:
    static double hmldOf(int i) { return 600.0 + (i * 137) % 500; }
    void SetUp() override {
        PlayerLoadBackendTest::SetUp();
        id = player("Agree");
        for (int i = 0; i < 14; ++i) {
            // 84 hours is half a week. Ages of 50 and 134 hours fall within 7 days (168 hours) and
            // 218 does not; row 7 at 638 hours is the last within 28 days.
            const std::string s = session(50 + i * 84);
            row(s, id, {{"hmld_distance_m", hmldOf(i)}, {"explosive_distance_m", 100.0 + (i * 31) % 80}, {"hie_count", 10 + i}});
            if (i != 1) continue;
            // The two parts add up to the full row's HMLD again. If drills were counted too, the
            // acute load would be 2074 instead of 600 + 737 = 1337.
            for (double part : {0.4, 0.6}) {
                const std::string drill = insertId("session_drills", {{"session_id", s}, {"name", "Drill"}});
                row(s, id, {{"drill_id", drill}, {"full_or_drill", "DRILL"}, {"hmld_distance_m", part * hmldOf(i)},
                            {"explosive_distance_m", 50.0}, {"hie_count", 5}});
            }
        }
    }
    std::string id;
};

TEST_F(PlayerLoadAgreementTest, TheTrendAndTheProgressionEndOnTodaysFigures) {
    const PlayerPerformance summary = value(playerPerformanceProvider(q(id)));
    // Full-session rows only: the sessions 50 h and 134 h ago, without their drills.
    EXPECT_NEAR(summary.acuteLoad, hmldOf(0) + hmldOf(1), 1e-9);
    // With a ratio of zero the comparisons below could pass without proving anything.
    ASSERT_GT(summary.acwr, 0);

    const auto trend = value(playerACWRHistoryProvider(q(id)));
    ASSERT_EQ(trend.size(), 9u); // the 8 rows of the last 28 days, then today
    EXPECT_NEAR(trend.back().acwr, summary.acwr, 1e-9);
    // Every earlier point over its own whole 28 days.
    const std::vector<SessionDataModel> all = value(_playerSessionHistoryProvider(q(id))).allTime;
    for (size_t i = 0; i + 1 < trend.size(); ++i)
        EXPECT_NEAR(trend[i].acwr, CoreLoadMetrics::enhancedACWR(loadRowRefs(all), trend[i].date).combinedAcwr, 1e-9) << i;

    const auto progression = value(loadProgressionProvider(LoadProgressionKey{q(id), 28}));
    ASSERT_EQ(progression.size(), 9u);
    EXPECT_NEAR(progression.back().acuteHmld, summary.acuteLoad, 1e-9);
    EXPECT_NEAR(progression.back().chronicHmld, summary.chronicLoad, 1e-9);
}

// The demo club with a metric row for every attending player.
class DemoSquadTest : public PlayerLoadBackendTest {
protected:
    void SetUp() override {
        PlayerLoadBackendTest::SetUp();
        ASSERT_TRUE(devserver::seedDemoData(*server));
        const Json attended = adminRows("session_players", "session_id player_id", {{"status", {{"_eq", "attended"}}}});
        Json rows = Json::array();
        uint32_t k = 3;
        for (const Json& sp : attended) {
            // The fixed start value gives the same metrics on every run, with different bits of k
            // feeding different fields. Speeds stay between 7.0 and 9.9, under the 12.5 limit, so
            // they can count as a best.
            k = k * 1103515245u + 12345u;
            rows.push_back({{"session_id", sp["session_id"]}, {"player_id", sp["player_id"]},
                            {"total_distance_m", 4000.0 + (k >> 8) % 4000}, {"hmld_distance_m", 400.0 + (k >> 12) % 600},
                            {"explosive_distance_m", 60.0 + (k >> 16) % 100}, {"max_speed_ms", 7.0 + double((k >> 4) % 30) / 10},
                            {"hie_count", int((k >> 20) % 30)}});
        }
        seed("mutation($o: [session_data_insert_input!]!) { insert_session_data(objects: $o) { affected_rows } }", {{"o", rows}});
        signInHolder(devserver::demoCoachId);
    }
};

TEST_F(DemoSquadTest, SquadReadinessAndAnAcademyPlayer) {
    const Json squad = value(coachReadinessProvider);
    EXPECT_EQ(squad["total_players"], 16);
    int sum = 0;
    // The five counts must add up to all 16 players; those with too little data have a group of
    // their own and are not dropped.
    for (const char* key : {"ready_count", "moderate_count", "fatigued_count", "at_risk_count", "insufficient_data_count"})
        sum += squad[key].get<int>();
    EXPECT_EQ(sum, 16);

    const Json academy = adminRows("players", "id", {{"first_name", {{"_eq", "Jayden"}}}});
    ASSERT_EQ(academy.size(), 1u);
    const QString player = q(academy[0]["id"].get<std::string>());
    const PlayerPerformance summary = value(playerPerformanceProvider(player));
    EXPECT_GT(summary.sessionCount, 0);
    EXPECT_GT(summary.chronicLoad, 0);
    const auto history = value(playerACWRHistoryProvider(player));
    ASSERT_FALSE(history.empty());
    EXPECT_TRUE(std::any_of(history.begin(), history.end(), [](const ACWRDataPoint& p) { return p.acwr > 0; }));
    const PersonalBests bests = value(playerPersonalBestsProvider(player));
    EXPECT_GT(bests.maxDistance, 0);
    EXPECT_TRUE(bests.maxSpeedSessionId);
}

} // namespace
} // namespace kv
