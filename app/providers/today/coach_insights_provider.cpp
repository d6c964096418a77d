/*
 * Turns the coach's players into today's insights and counts those insights by priority. The
 * engine provider puts the session-data service behind a row-source adapter and builds an insights
 * engine on it; the insights provider gathers the players and hands them to that engine; the
 * counts provider watches the result and tallies it. Data passes between the three through watched
 * providers, not through direct calls.
 */
#include "app/providers/today/coach_insights_provider.h"

#include "app/providers/players_provider.h"
#include "app/providers/service_providers.h"
#include "app/providers/teams/teams_provider.h"
#include "app/services/load_management/insights_engine.h"
#include "app/services/session_data_service.h"
#include "platform/base/uuid.h"
#include "platform/state/watch_value.h"

namespace kv {

const InsightCounts InsightCounts::empty{};

// One critical and two low insights give critical 1, low 2 and a total of 3; an empty list leaves
// every count at zero.
InsightCounts InsightCounts::fromInsights(const std::vector<CoachInsight>& insights) {
    InsightCounts c;
    for (const CoachInsight& i : insights) {
        switch (i.priority) {
        case InsightPriority::critical: ++c.critical; break;
        case InsightPriority::high: ++c.high; break;
        case InsightPriority::medium: ++c.medium; break;
        case InsightPriority::low: ++c.low; break;
        }
    }
    return c;
}

QString InsightCounts::toString() const {
    return QStringLiteral("InsightCounts(critical: %1, high: %2, medium: %3, low: %4, total: %5)")
        .arg(critical)
        .arg(high)
        .arg(medium)
        .arg(low)
        .arg(total());
}

namespace {

// The engine's rows through the session-data service.
class SessionDataRows final : public InsightRowSource {
public:
    explicit SessionDataRows(std::shared_ptr<SessionDataService> service) : service_(std::move(service)) {}
    QCoro::Task<std::vector<SessionDataModel>> getSessionDataByPlayer(QString playerId, int limit,
                                                                      std::optional<DateTime> since) override {
        // The coroutine keeps its own hold on the service, so a query still waiting does not
        // depend on this row source staying alive.
        std::shared_ptr<SessionDataService> service = service_;
        co_return co_await service->getSessionDataByPlayer(playerId, limit, since);
    }

private:
    std::shared_ptr<SessionDataService> service_;
};

// Teams are taken as they stand, not awaited: while they load, or when the front team has no id,
// the result is an empty list. The three watches come before that early return, so a run registers
// the same dependencies whether or not it reaches the engine.
QCoro::Task<std::vector<CoachInsight>> coachInsightsToday(Ref ref) {
    const AsyncValue<std::vector<TeamModel>> teams = ref.watch(browseableTeamsProvider);
    const bool hasTeam = teams.kind() == AsyncValue<std::vector<TeamModel>>::Kind::data && !teams.requireValue().empty() &&
                         teams.requireValue().front().id.has_value();
    std::shared_ptr<InsightsEngine> engine = ref.watch(insightsEngineProvider);
    const std::vector<CoachPlayerListItem> items = co_await watchValue(ref, coachPlayersProvider);
    std::vector<PlayerModel> players;
    players.reserve(items.size());
    for (const CoachPlayerListItem& item : items) players.push_back(item.player);
    if (!hasTeam || players.empty()) co_return std::vector<CoachInsight>{};
    co_return co_await engine->generateInsights(std::move(players));
}

InsightCounts countsOfToday(Ref& ref) {
    const AsyncValue<std::vector<CoachInsight>> insights = ref.watch(coachInsightsTodayProvider);
    // The kind is checked first because requireValue is meant for a state that holds data.
    if (insights.kind() != AsyncValue<std::vector<CoachInsight>>::Kind::data) return InsightCounts::empty;
    return InsightCounts::fromInsights(insights.requireValue());
}

} // namespace

const Provider<std::shared_ptr<InsightsEngine>> insightsEngineProvider([](Ref& ref) {
    auto rows = std::make_shared<SessionDataRows>(ref.watch(sessionDataServiceProvider));
    return std::make_shared<InsightsEngine>(std::move(rows), [] { return uuidV4(); });
});
const FutureProvider<std::vector<CoachInsight>> coachInsightsTodayProvider(&coachInsightsToday);
const Provider<InsightCounts> insightCountsProvider(&countsOfToday);

} // namespace kv
