// The home page's risk holders, and the global search and recent-search holders.
#include "app/providers/dashboard/player_risk_provider.h"
#include "app/providers/players_provider.h"
#include "app/providers/search/search_provider.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/teams/teams_provider.h"
#include "app/providers/teams/teams_test_support.h"
#include "app/providers/today/coach_insights_provider.h"
#include "platform/base/clock.h"
#include "platform/testing/run_task.h"

namespace kv {
namespace {

using namespace devserver::test;

const DateTime kNow = DateTime::utc(2026, 12, 16, 12);

class PinnedClock {
public:
    PinnedClock() { Clock::setInstance(std::make_shared<FixedClock>(kNow)); }
    ~PinnedClock() { Clock::setInstance(nullptr); }
};

CoachPlayerListItem rosterEntry(std::optional<QString> id, std::optional<QString> level, std::optional<double> acwr,
                                std::optional<int> daysAgo = std::nullopt) {
    CoachPlayerListItem item;
    item.player.id = std::move(id);
    item.player.load_risk_level = std::move(level);
    item.player.acwr_current = acwr;
    if (daysAgo) item.lastSessionDate = kNow.subtract(Duration::fromHours(24 * *daysAgo + 1));
    return item;
}

TEST(PlayerRiskTest, LevelScoreAndInactivityOfOnePlayer) {
    PinnedClock clock;
    struct Case {
        const char* name;
        CoachPlayerListItem item;
        RiskLevel level;
        int score;
        bool inactive;
        bool attention;
    };
    const QString id = QStringLiteral("p");
    const Case cases[] = {
        {"stored 'elevated' beats a low ratio", rosterEntry(id, QStringLiteral("eLeVaTeD"), 0.5), RiskLevel::elevated, 80, false, true},
        {"stored unknown text", rosterEntry(id, QStringLiteral("SOMETHING"), 1.9), RiskLevel::noData, 0, false, false},
        {"empty level, ratio 1.3", rosterEntry(id, QString(), 1.3), RiskLevel::optimal, 20, false, false},
        {"empty level, ratio 1.31", rosterEntry(id, QString(), 1.31), RiskLevel::elevated, 80, false, true},
        {"ratio above 1.5", rosterEntry(id, std::nullopt, 1.51), RiskLevel::highRisk, 100, false, true},
        {"ratio 0.5", rosterEntry(id, std::nullopt, 0.5), RiskLevel::lowLoad, 40, false, false},
        {"ratio 0", rosterEntry(id, QString(), 0.0), RiskLevel::noData, 0, false, false},
        {"no ratio", rosterEntry(id, std::nullopt, std::nullopt), RiskLevel::noData, 0, false, false},
        {"optimal, 7 days out", rosterEntry(id, QStringLiteral("OPTIMAL"), 1.0, 7), RiskLevel::optimal, 60, true, true},
        {"optimal, 6 days out", rosterEntry(id, QStringLiteral("OPTIMAL"), 1.0, 6), RiskLevel::optimal, 20, false, false},
        {"low load, 9 days out keeps 40", rosterEntry(id, QStringLiteral("LOW_LOAD"), 0.4, 9), RiskLevel::lowLoad, 40, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const PlayerRiskData d = _toPlayerRiskData(k.item);
        EXPECT_EQ(d.riskRating, k.level);
        EXPECT_EQ(_getRiskScore(d), k.score);
        EXPECT_EQ(d.isInactive(), k.inactive);
        EXPECT_EQ(d.needsAttention(), k.attention);
    }
    EXPECT_EQ(_toPlayerRiskData(rosterEntry(id, std::nullopt, 1.0)).daysSinceLastSession(), -1);
}

std::vector<CoachPlayerListItem>& fixedRoster() {
    static std::vector<CoachPlayerListItem> roster;
    return roster;
}
QCoro::Task<std::vector<CoachPlayerListItem>> readFixedRoster(Ref) { co_return fixedRoster(); }

TEST(PlayerRiskTest, AtRiskListAndCountsFromTheRoster) {
    PinnedClock clock;
    auto& roster = fixedRoster();
    roster.clear();
    for (int i = 0; i < 10; ++i) roster.push_back(rosterEntry(QStringLiteral("h%1").arg(i), QStringLiteral("HIGH_RISK"), 1.6 + i * 0.1));
    roster.push_back(rosterEntry(QStringLiteral("o"), QStringLiteral("OPTIMAL"), 1.0, 8));
    roster.push_back(rosterEntry(std::nullopt, QStringLiteral("HIGH_RISK"), 3.0)); // no id
    ProviderContainer c;
    c.overrideWith(coachPlayersProvider, FutureProvider<std::vector<CoachPlayerListItem>>(&readFixedRoster));
    auto sub = c.listen(topAtRiskPlayersProvider, [](const auto&) {});
    auto counts = c.listen(playerRiskCountsProvider, [](const auto&) {});
    test::runTask(c.future(coachPlayersProvider));
    QStringList ids;
    for (const PlayerRiskData& d : c.read(topAtRiskPlayersProvider)) ids << d.playerId;
    EXPECT_EQ(ids.join(QLatin1Char(' ')).toStdString(), "h9 h8 h7 h6 h5 h4 h3");
    const PlayerRiskCounts expected{.highRisk = 10, .optimal = 1, .inactive = 1, .total = 12};
    EXPECT_EQ(c.read(playerRiskCountsProvider), expected);
}

class HomeHoldersTest : public test::TeamsBackendTest {};

TEST_F(HomeHoldersTest, NoInsightsWithoutTeamsOrWithoutPlayers) {
    const std::string teamsOnly = "0c000000-0000-4000-8000-0000000000c1";
    const std::string playersOnly = "0c000000-0000-4000-8000-0000000000c2";
    insertRow("teams", {{"name", "Empty squad"}, {"coach_user_id", teamsOnly}});
    insertRow("teams", {{"name", "Generic"}, {"coach_user_id", playersOnly}, {"is_generic", true}});
    insertRow("players", {{"first_name", "Pat"}, {"coach_id", playersOnly}});
    signInHolder(coachA);
    hold(topAtRiskPlayersProvider);
    hold(playerRiskCountsProvider);
    EXPECT_TRUE(c->read(coachPlayersProvider).isLoading());
    EXPECT_TRUE(c->read(topAtRiskPlayersProvider).empty()); // empty, not loading, on the first load
    EXPECT_EQ(c->read(playerRiskCountsProvider), PlayerRiskCounts{});
    settled(coachPlayersProvider);
    EXPECT_EQ(c->read(playerRiskCountsProvider).total, 2);
    subs.clear();
    for (const std::string& coach : {teamsOnly, playersOnly}) {
        SCOPED_TRACE(coach);
        signInHolder(coach);
        hold(coachInsightsTodayProvider);
        hold(insightCountsProvider);
        settled(coachPlayersProvider);
        const auto insights = settled(coachInsightsTodayProvider);
        ASSERT_FALSE(insights.hasError()) << insights.errorText().toStdString();
        EXPECT_TRUE(insights.requireValue().empty());
        EXPECT_EQ(c->read(insightCountsProvider).toString().toStdString(),
                  "InsightCounts(critical: 0, high: 0, medium: 0, low: 0, total: 0)");
        subs.clear();
    }
}

std::string found(const SearchResults& r) {
    QStringList out;
    for (const PlayerModel& p : r.players) out << QStringLiteral("player:") + p.displayName();
    for (const SessionModel& s : r.sessions) out << QStringLiteral("session:") + s.name.value_or(QString());
    for (const TeamModel& t : r.teams) out << QStringLiteral("team:") + t.name.value_or(QString());
    return out.join(QLatin1Char(' ')).toStdString();
}

TEST_F(HomeHoldersTest, GlobalSearchOverTheLoadedHolders) {
    signInHolder(coachA);
    insertRow("players", {{"first_name", "Wes"}, {"last_name", "Wing"}, {"position", "Winger"}, {"is_managed", true}, {"coach_id", coachA}});
    insertRow("sessions", {{"name", "Zebra drills"}, {"user_id", coachA}, {"date", "2026-05-02T10:00:00Z"}});
    hold(browseableTeamsProvider);
    hold(coachPlayersProvider);
    settled(coachPlayersProvider);
    EXPECT_TRUE(test::waitUntil([&] { return !c->read(browseableTeamsProvider).isLoading(); }));
    // The sessions are still loading at the first search: teams and players only.
    EXPECT_EQ(found(test::runTask(c->future(globalSearchProvider(QStringLiteral("ze"))))), "team:Zebras");
    hold(sessionProvider);
    settled(sessionProvider);
    struct Case {
        const char* query;
        const char* expected;
    };
    const Case cases[] = {
        {"   ", ""},
        {"ze", "session:Zebra drills team:Zebras"},  // two letters: by substring or prefix
        {"zs", ""},                                     // no edit distance below three letters
        {"zebas", "team:Zebras"},                       // one edit away
        {"wing", "player:Wes Wing"},                   // a managed player by position only
        {"wes", ""},                                    // not by the managed name
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.query);
        const SearchResults r = test::runTask(c->future(globalSearchProvider(QString::fromLatin1(k.query))));
        EXPECT_EQ(found(r), k.expected);
        EXPECT_EQ(r.query.toStdString(), k.query);
    }
    EXPECT_TRUE(test::runTask(c->future(globalSearchProvider(QStringLiteral("  ")))).isEmpty());

    // Typing fast: an instance dropped during its pause never searches.
    std::vector<std::string> firstSeen;
    {
        auto typing = c->listen(globalSearchProvider(QStringLiteral("zeb")),
                                [&](const AsyncValue<SearchResults>& s) { firstSeen.push_back(kindText(s)); });
    }
    EXPECT_EQ(found(test::runTask(c->future(globalSearchProvider(QStringLiteral("zebr"))))), "session:Zebra drills team:Zebras");
    EXPECT_TRUE(firstSeen.empty());
}

TEST(RecentSearchesTest, AddRemoveAndClearRules) {
    using N = RecentSearchesNotifier;
    const QStringList ten = {"j", "i", "h", "g", "f", "e", "d", "c", "b", "a"};
    struct Case {
        const char* name;
        QStringList before;
        N::Change change;
        QStringList after;
    };
    const Case cases[] = {
        {"the third moves to the front", {"c", "b", "a"}, N::Add{"a"}, {"a", "c", "b"}},
        {"an eleventh drops the oldest", ten, N::Add{"k"}, {"k", "j", "i", "h", "g", "f", "e", "d", "c", "b"}},
        {"letter case is kept apart", {"Eastgate"}, N::Add{"eastgate"}, {"eastgate", "Eastgate"}},
        {"blanks are ignored", {"a"}, N::Add{"  "}, {"a"}},
        {"untrimmed text is kept", {}, N::Add{" u16 "}, {" u16 "}},
        {"remove the first equal", {"b", "a"}, N::Remove{"a"}, {"b"}},
        {"clear", {"b", "a"}, N::Clear{}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(N::applied(k.before, k.change), k.after);
    }
}

class FailingReads final : public PreferencesStore {
public:
    QCoro::Task<std::optional<QString>> getString(QString) override {
        throw std::runtime_error("unreadable");
        co_return std::nullopt;
    }
    QCoro::Task<void> setString(QString, QString) override { co_return; }
    QCoro::Task<void> remove(QString) override { co_return; }
};

TEST(RecentSearchesTest, StoredListReadAtCreationWithEarlyChangesOnTop) {
    auto store = std::make_shared<InMemoryPreferencesStore>();
    store->values[QStringLiteral("recent_searches")] = QStringLiteral(R"(["b","a"])");
    store->holdReads(true);
    ProviderContainer c;
    std::shared_ptr<PreferencesStore> shared = store;
    c.overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>([shared](Ref&) { return shared; }));
    auto sub = c.listen(recentSearchesProvider, [](const QStringList&) {});
    EXPECT_TRUE(c.read(recentSearchesProvider).isEmpty());
    test::runTask(c.notifier(recentSearchesProvider).addSearch(QStringLiteral("c")));
    EXPECT_EQ(c.read(recentSearchesProvider), QStringList{QStringLiteral("c")});
    EXPECT_EQ(store->values[QStringLiteral("recent_searches")].toStdString(), R"(["b","a"])"); // not overwritten
    store->release();
    const QStringList expected = {QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")};
    EXPECT_TRUE(test::waitUntil([&] { return c.read(recentSearchesProvider) == expected; }));
    EXPECT_TRUE(test::waitUntil([&] { return store->values[QStringLiteral("recent_searches")] == QStringLiteral(R"(["c","b","a"])"); }));

    ProviderContainer failing;
    std::shared_ptr<PreferencesStore> broken = std::make_shared<FailingReads>();
    failing.overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>([broken](Ref&) { return broken; }));
    auto held = failing.listen(recentSearchesProvider, [](const QStringList&) {});
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(failing.read(recentSearchesProvider).isEmpty());
}

} // namespace
} // namespace kv
