/*
 * Checks InsightsEngine in two ways: its detectors are called directly with hand-made readiness
 * values and rows, and generateInsights is run whole against an in-memory row source. The fixture
 * pins the time zone and the clock, so "now" is one known moment and row ages in hours are exact.
 * The fake source records how it was called and can fail for chosen players, which lets the later
 * tests check concurrency, the requested time window and error handling. Most expected values sit
 * right at a limit, so a changed comparison or rounding shows up as a failure.
 */
#include "app/services/load_management/insights_engine.h"
#include "app/models/load_management/load_test_support.h"
#include "platform/testing/run_task.h"

#include <QCoroTimer>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace kv {
namespace {

using test::loadRow;

class FakeRowSource final : public InsightRowSource {
public:
    QHash<QString, std::vector<SessionDataModel>> rows;
    QSet<QString> failing;
    int calls = 0, inFlight = 0, maxInFlight = 0;
    std::optional<DateTime> lastSince;
    int lastLimit = 0;

    QCoro::Task<std::vector<SessionDataModel>> getSessionDataByPlayer(QString playerId, int limit,
                                                                      std::optional<DateTime> since) override {
        ++calls;
        // Counts the calls that have started and not yet finished. The highest value seen tells
        // whether the engine started its fetches together or one after another.
        maxInFlight = std::max(maxInFlight, ++inFlight);
        lastSince = since;
        lastLimit = limit;
        // The pause suspends this call so that others can start before it ends. Without it each
        // call would finish at once and maxInFlight would stay at 1 even for an engine that starts
        // all fetches together.
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        // Lowered before the possible throw, so a failing fetch does not stay counted as in
        // flight.
        --inFlight;
        // The exception is kept in the task and comes out where the engine awaits it, as a lost
        // connection would.
        if (failing.contains(playerId)) throw std::runtime_error("connection reset");
        // A player without an entry gets an empty list, not an error.
        co_return rows.value(playerId);
    }
};

PlayerModel player(const char* id, const char* first) {
    PlayerModel p;
    // A null id leaves the model's default id in place, which stands for a player who can't be
    // looked up.
    if (id) p.id = QString::fromLatin1(id);
    p.is_managed = true;
    p.first_name = QString::fromLatin1(first);
    p.last_name = QStringLiteral("Test");
    return p;
}

Json readiness(double acwr, double acute, double chronic) {
    return Json{{"acwr", acwr}, {"acute_load", acute}, {"chronic_load", chronic}};
}

// The result points into the given vector, so keep that vector in a variable for as long as the
// pointer is used. Null means no insight has exactly this title.
const CoachInsight* squadInsight(const std::vector<CoachInsight>& insights) {
    for (const auto& i : insights) {
        if (i.title == "Team-wide fatigue detected") return &i;
    }
    return nullptr;
}

// A Qt message handler is a plain function and can't capture anything, so the lines go to this
// shared list. A test that reads it must clear it first.
QStringList debugLines;
void collect(QtMsgType, const QMessageLogContext&, const QString& msg) { debugLines << msg; }

class InsightsEngineTest : public ::testing::Test {
protected:
    // Members are built in this order, and it matters: the zone must be set before the local time
    // is computed, and the clock needs that time.
    test::ScopedTimeZone tz{"Europe/London"};
    DateTime now = DateTime::local(2024, 4, 10, 12, 0);
    test::ScopedClock clock{now};
    std::shared_ptr<FakeRowSource> source = std::make_shared<FakeRowSource>();
    int ids = 0;
    // Ids count up from id-1 in each test, because every test gets a fresh fixture.
    InsightsEngine engine{source, [this] { return QStringLiteral("id-%1").arg(++ids); }};
    PlayerModel ann = player("p1", "Ann");

    DateTime hoursAgo(int h) const { return now.subtract(Duration::fromHours(h)); }
    SessionDataModel created(int hoursBack, double distance, double speed = 0, const char* intensity = nullptr) const {
        SessionDataModel r{.total_distance_m = distance, .max_speed_ms = speed, .created_at = hoursAgo(hoursBack)};
        // Without an intensity the field stays unset, which is different from an empty text.
        if (intensity) r.session_intensity = QString::fromLatin1(intensity);
        return r;
    }
    // ACWR 2.0.
    std::vector<SessionDataModel> overloaded() const { return {loadRow(hoursAgo(12), 400.0), loadRow(hoursAgo(240), 400.0)}; }
    // ACWR 1.0 with a healthy acute load.
    std::vector<SessionDataModel> steady() const {
        // These rows lie 4, 10, 15 and 20 days back. One falls in the last week and all four in
        // the last 28 days, so 800 against a weekly average of 3200 / 4 = 800 gives the ratio 1.0.
        return {loadRow(hoursAgo(96), 800.0), loadRow(hoursAgo(240), 800.0), loadRow(hoursAgo(360), 800.0),
                loadRow(hoursAgo(480), 800.0)};
    }
};

TEST_F(InsightsEngineTest, InjuryRiskBands) {
    // The ratio 1.5 itself is still fine; the rule starts above it. Acute over chronic is 600 /
    // 500 = 1.2 throughout this test, low enough to keep the load spike rule quiet, so each result
    // comes from the acwr value alone.
    EXPECT_TRUE(engine._detectInjuryRisks(ann, readiness(1.5, 600, 500), now).empty());
    // Readiness without any values must give no insight instead of failing on a missing key.
    EXPECT_TRUE(engine._detectInjuryRisks(ann, Json::object(), now).empty());

    const auto high = engine._detectInjuryRisks(ann, readiness(1.8, 600, 500), now);
    ASSERT_EQ(high.size(), 1u);
    EXPECT_EQ(high[0].priority, InsightPriority::high);
    EXPECT_EQ(high[0].type, InsightType::injuryRisk);
    EXPECT_EQ(high[0].title, "Ann Test at elevated injury risk");
    EXPECT_EQ(high[0].description, "ACWR of 1.80 exceeds safe threshold of 1.5. Elevated injury risk detected.");
    EXPECT_EQ(*high[0].metadata, (Json{{"acwr", 1.8}, {"acute_load", 600.0}, {"chronic_load", 500.0}}));
    EXPECT_EQ(high[0].recommendations->size(), 4u);
    EXPECT_EQ(high[0].playerId, "p1");
    EXPECT_EQ(high[0].playerName, "Ann Test");
    EXPECT_EQ(high[0].timestamp, now);
    EXPECT_FALSE(high[0].sessionId);

    // The upper limit is exclusive too: 1.80 was still high, and 1.81 is the first step into
    // critical. The two bands exclude each other, so there is one insight and not two.
    const auto critical = engine._detectInjuryRisks(ann, readiness(1.81, 600, 500), now);
    ASSERT_EQ(critical.size(), 1u);
    EXPECT_EQ(critical[0].priority, InsightPriority::critical);
    EXPECT_EQ(critical[0].title, "Ann Test at very high injury risk");
}

TEST_F(InsightsEngineTest, LoadSpikeStatesItsPercentage) {
    // 650 / 500 is exactly 1.3 and gives nothing, while 651 / 500 = 1.302 is a spike. The rise of
    // 30.2 percent is then reported as the whole number 30. The ratio 1.0 keeps the injury bands
    // out of the way.
    EXPECT_TRUE(engine._detectInjuryRisks(ann, readiness(1.0, 650, 500), now).empty());
    const auto spike = engine._detectInjuryRisks(ann, readiness(1.0, 651, 500), now);
    ASSERT_EQ(spike.size(), 1u);
    EXPECT_EQ(spike[0].title, "Ann Test experiencing load spike");
    EXPECT_EQ((*spike[0].metadata)["spike_percentage"], 30);
    EXPECT_EQ(spike[0].description, "Recent load is 30% higher than normal baseline. Sudden increases in training load "
                                    "are associated with injury risk.");
    const auto big = engine._detectInjuryRisks(ann, readiness(1.0, 800, 500), now);
    ASSERT_EQ(big.size(), 1u);
    EXPECT_TRUE(big[0].description.startsWith("Recent load is 60% higher"));
    // With a chronic load of zero there is no baseline to compare with, so no percentage is formed
    // and nothing is reported.
    EXPECT_TRUE(engine._detectInjuryRisks(ann, readiness(1.0, 651, 0), now).empty());
}

TEST_F(InsightsEngineTest, PerformanceTrends) {
    // The newest distance is far above the others, but three sessions are too few for a trend.
    std::vector<SessionDataModel> three{created(1, 9000), created(2, 5000), created(3, 5000)};
    EXPECT_TRUE(engine._identifyPerformanceTrends(ann, three, now).empty());

    // Given oldest first; ordered newest first by created_at.
    std::vector<SessionDataModel> up{created(4, 5000), created(3, 5000), created(2, 8000), created(1, 8000)};
    const auto improving = engine._identifyPerformanceTrends(ann, up, now);
    ASSERT_EQ(improving.size(), 1u);
    EXPECT_EQ(improving[0].priority, InsightPriority::medium);
    EXPECT_EQ(improving[0].title, "Ann Test showing strong improvement");
    EXPECT_EQ(improving[0].description, "Distance metrics up 23% compared to recent baseline. Consistent performance "
                                        "improvement detected.");
    // The baseline covers all four sessions, the recent ones included: (8000 + 8000 + 5000 + 5000)
    // / 4 = 6500. The rise is 1500 / 6500 = 23.1 percent, given as 23.
    EXPECT_EQ(*improving[0].metadata, (Json{{"recent_avg", 8000.0}, {"baseline_avg", 6500.0}, {"improvement_percent", 23}}));
    // The detector sorts the caller's own vector, so the session from one hour ago is now in
    // front.
    EXPECT_EQ(up.front().created_at, hoursAgo(1));

    std::vector<SessionDataModel> down{created(1, 4000), created(2, 4000), created(3, 8000), created(4, 8000)};
    // Here the recent average is 4000 and the baseline 24000 / 4 = 6000, so the drop is 2000 /
    // 6000 = 33.3 percent, given as 33. A decline ranks high where an improvement ranks medium.
    const auto declining = engine._identifyPerformanceTrends(ann, down, now);
    ASSERT_EQ(declining.size(), 1u);
    EXPECT_EQ(declining[0].priority, InsightPriority::high);
    EXPECT_EQ(declining[0].description, "Metrics down 33% compared to baseline. Performance decline detected over "
                                        "recent sessions.");
    EXPECT_EQ((*declining[0].metadata)["decline_percent"], 33);
}

TEST_F(InsightsEngineTest, TrainingRecommendations) {
    const auto under = engine._generateTrainingRecommendations(ann, {created(200, 5000)}, readiness(0, 0, 100), now);
    ASSERT_EQ(under.size(), 1u);
    EXPECT_EQ(under[0].title, "Ann Test may be undertraining");
    EXPECT_EQ(*under[0].metadata, (Json{{"current_load", 0.0}}));

    // The two red sessions are 22 - 2 = 20 hours apart. The older amber row comes first and one
    // intensity is in lower case, so the result must depend neither on row order nor on letter
    // case.
    const std::vector<SessionDataModel> twoRed{created(30, 5000, 0, "AMBER"), created(2, 5000, 0, "RED"),
                                               created(22, 5000, 0, "red")};
    const auto close = engine._generateTrainingRecommendations(ann, twoRed, readiness(1, 900, 900), now);
    ASSERT_EQ(close.size(), 1u);
    EXPECT_EQ(close[0].priority, InsightPriority::high);
    EXPECT_EQ(close[0].title, "Insufficient recovery time for Ann Test");
    EXPECT_EQ(*close[0].metadata, (Json{{"hours_between", 20}}));

    // Both conditions are needed: this pair has the same 20-hour gap but only one red session, and
    // the next pair is red twice but 48 hours apart.
    const std::vector<SessionDataModel> redAmber{created(2, 5000, 0, "RED"), created(22, 5000, 0, "AMBER")};
    EXPECT_TRUE(engine._generateTrainingRecommendations(ann, redAmber, readiness(1, 900, 900), now).empty());
    const std::vector<SessionDataModel> farApart{created(2, 5000, 0, "RED"), created(50, 5000, 0, "RED")};
    EXPECT_TRUE(engine._generateTrainingRecommendations(ann, farApart, readiness(1, 900, 900), now).empty());
}

TEST_F(InsightsEngineTest, PersonalBests) {
    // A first session has nothing earlier to beat, so it is no record.
    std::vector<SessionDataModel> one{created(1, 9000, 9)};
    EXPECT_TRUE(engine._findNoteworthyPatterns(ann, one, now).empty());

    // The newest session stands in the middle. It is compared with the best of the earlier ones:
    // 8.46 against 8.04 for speed and 7250 against 7000 for distance. The description rounds the
    // speeds to 8.5 and 8.0, while the metadata keeps the full values.
    std::vector<SessionDataModel> rows{created(48, 7000, 8.04), created(1, 7250, 8.46), created(24, 6000, 7)};
    const auto found = engine._findNoteworthyPatterns(ann, rows, now);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].title, "Ann Test achieved personal best!");
    EXPECT_EQ(found[0].priority, InsightPriority::low);
    EXPECT_EQ(found[0].description, "New max speed record: 8.5 m/s (previous: 8.0 m/s)");
    EXPECT_EQ(*found[0].metadata, (Json{{"metric", "max_speed"}, {"new_value", 8.46}, {"previous_value", 8.04}}));
    EXPECT_EQ(found[1].description, "New distance record: 7.25 km (previous: 7.00 km)");
    EXPECT_EQ((*found[1].metadata)["metric"], "total_distance");
}

TEST_F(InsightsEngineTest, RunFetchesAllPlayersAtOnceAndSortsByPriority) {
    source->rows["a"] = overloaded();
    source->rows["b"] = overloaded();
    source->rows["c"] = overloaded();
    source->rows["d"] = steady();
    const std::vector<PlayerModel> players{player("a", "Ann"), player("b", "Ben"), player("c", "Cat"),
                                           player("d", "Dan"), player(nullptr, "Nobody")};
    const auto insights = test::runTask(engine.generateInsights(players));

    EXPECT_EQ(source->calls, 4); // each player with an id, once
    // All four fetches were open at the same moment, so none waited for another to finish.
    EXPECT_EQ(source->maxInFlight, 4);
    EXPECT_EQ(source->lastLimit, 500);
    EXPECT_EQ(source->lastSince, now.subtract(Duration::fromDays(28)));

    const CoachInsight* squad = squadInsight(insights);
    ASSERT_TRUE(squad);
    EXPECT_EQ(squad->priority, InsightPriority::critical);
    EXPECT_FALSE(squad->playerId);
    // The player without an id is never fetched but still counts towards the squad size, hence 5
    // and not 4.
    EXPECT_TRUE(squad->description.startsWith("3 of 5 players showing elevated injury risk (ACWR > 1.5)."));
    EXPECT_EQ(squad->metadata->value("at_risk_players", Json()), (Json{"Ann Test", "Ben Test", "Cat Test"}));
    EXPECT_EQ(squad->metadata->value("total_players", Json()), 5);
    // Comparing neighbours is enough to prove the whole order, and equal priorities may stand in
    // any order.
    for (size_t i = 1; i < insights.size(); ++i) {
        EXPECT_LE(int(insights[i - 1].priority), int(insights[i].priority));
        EXPECT_EQ(insights[i].timestamp, now);
        EXPECT_TRUE(insights[i].id.startsWith("id-"));
    }
    int annCritical = 0;
    // The ratio 2.0 is above 1.8, so Ann gets one critical insight of her own. The squad insight
    // is critical too but has no player id, so it isn't counted here.
    for (const auto& i : insights) annCritical += i.playerId == "a" && i.priority == InsightPriority::critical;
    EXPECT_EQ(annCritical, 1);
}

TEST_F(InsightsEngineTest, OneOfThreeAtRiskGivesNoSquadInsight) {
    source->rows["a"] = overloaded();
    source->rows["c"] = steady();
    // Ben has no rows and Cat is steady, so one player in three is at risk. That share is too
    // small for a squad insight, but Ann's own insights must still come out.
    const auto insights = test::runTask(engine.generateInsights({player("a", "Ann"), player("b", "Ben"), player("c", "Cat")}));
    EXPECT_FALSE(squadInsight(insights));
    EXPECT_FALSE(insights.empty());
}

TEST_F(InsightsEngineTest, FailedFetchSkipsOnlyThatPlayer) {
    source->rows["a"] = overloaded();
    // Ben gets overloaded rows as well, so he would produce insights if his failed fetch were
    // ignored.
    source->rows["b"] = overloaded();
    source->failing.insert("b");
    debugLines.clear();
    const auto previous = qInstallMessageHandler(collect);
    const auto insights = test::runTask(engine.generateInsights({player("a", "Ann"), player("b", "Ben")}));
    // The old handler goes back before the checks, so that messages from them and from later tests
    // are not collected here.
    qInstallMessageHandler(previous);

    // The whole list is compared, so an extra log line would fail the test as well as a missing
    // one.
    EXPECT_EQ(debugLines, QStringList{"Error generating insights for player Ben Test: connection reset"});
    bool annSeen = false;
    for (const auto& i : insights) {
        EXPECT_NE(i.playerId, "b");
        annSeen = annSeen || i.playerId == "a";
    }
    EXPECT_TRUE(annSeen);
    // One of two players at risk is half the squad.
    EXPECT_TRUE(squadInsight(insights));
}

TEST_F(InsightsEngineTest, NoPlayersNoInsights) {
    // An empty squad must end quietly, with no fetch and no share of players worked out from a
    // size of zero.
    EXPECT_TRUE(test::runTask(engine.generateInsights({})).empty());
    EXPECT_EQ(source->calls, 0);
}

} // namespace
} // namespace kv
