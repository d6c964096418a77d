/*
 * Holds the view settings of the player analytics page and loads the season baseline and the
 * recent history shown there. The settings notifier starts with defaults and then reads the stored
 * density in the background; a change counter keeps that late answer from overwriting a choice
 * made in the meantime. Its setters replace the whole state, and only the density is written to
 * the preferences. The two loaders fetch through the session data service and are exposed as
 * providers keyed by player, or by player, session and activity.
 */
#include "app/providers/session_data/player_analytics_providers.h"

#include "app/providers/preferences_provider.h"
#include "app/providers/service_providers.h"
#include "app/services/service_support.h"
#include "app/services/session_data_service.h"
#include "platform/base/clock.h"
#include "platform/base/task_guard.h"

#include <QHash>
#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace kv {

namespace {

constexpr int kAnalyticsHistoryLimit = 6;
constexpr int64_t kAnalyticsBaselineWindowSeconds = 2419200; // 28 days

void analyticsLog(const QString& line) { svc::log(line); }

QCoro::Task<std::optional<PlayerSeasonBaseline>> analyticsLoadBaseline(Ref ref, PlayerSeasonBaselineQuery query) {
    std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
    // The window slides with the clock: it reaches back 28 days from the moment of loading, not
    // from the date of the viewed session.
    DateTime since = Clock::instance().now().toLocal().subtract(Duration::fromSeconds(kAnalyticsBaselineWindowSeconds));
    std::vector<SessionDataModel> rows = co_await service->getSessionDataByPlayer(query.playerId, 100, since);
    // The activity and the viewed session play no part in the request; they are applied here to
    // the fetched rows.
    co_return buildPlayerSeasonBaseline(query.activityFilter, query.sessionId, rows);
}

QCoro::Task<std::vector<PlayerHistorySession>> analyticsLoadHistory(Ref ref, QString playerId) {
    const QString prefix = QStringLiteral("playerRecentSessions(") + playerId + QStringLiteral("): ");
    try {
        std::shared_ptr<SessionDataService> service = ref.read(sessionDataServiceProvider);
        QueryResult r = co_await service->queryPlayerRecentSessions(playerId, kAnalyticsHistoryLimit);
        svc::throwOnError(r, prefix);
        std::vector<PlayerHistorySession> out =
            svc::convertRows<PlayerHistorySession>(r.data, "session_data", "[playerRecentSessions]", &PlayerHistorySession::fromMap);
        // Turns the order of the answer round, so that the oldest session comes first.
        std::reverse(out.begin(), out.end());
        co_return out;
    } catch (const std::exception& e) {
        analyticsLog(prefix + QStringLiteral("exception ") + svc::errorText(e));
        throw;
    }
}

} // namespace

QString rowText(AnalyticsDensity density) {
    // loadDensity compares the stored text with this same "advanced", so both places must change
    // together.
    return density == AnalyticsDensity::advanced ? QStringLiteral("advanced") : QStringLiteral("basic");
}

AnalyticsUIState AnalyticsUIState::copyWith(const AnalyticsUIStatePatch& p) const {
    AnalyticsUIState s = *this;
    // An absent patch field means "keep". The playing category cannot be patched this way, since
    // an empty value is itself a choice (every category); setPlayingCategory assigns it directly.
    if (p.comparisonModes) s.comparisonModes = *p.comparisonModes;
    if (p.density) s.density = *p.density;
    if (p.seasonActivityFilter) s.seasonActivityFilter = *p.seasonActivityFilter;
    return s;
}

AnalyticsUIState PlayerAnalyticsUI::build() {
    auto alive = guard();
    // Taken now rather than when the posted task runs, so that a density set in between is noticed
    // too.
    const uint64_t changes = densityChanges_;
    PlayerAnalyticsUI* self = this;
    // The load is posted instead of started here because it works on the state that this method
    // has yet to return. The guard is checked before self is used, as the notifier may be gone by
    // then.
    ref().container().post([alive, self, changes] {
        if (alive) spawn(loadDensity(self, alive, changes), "PlayerAnalyticsUI.loadDensity");
    });
    return AnalyticsUIState{};
}

QCoro::Task<void> PlayerAnalyticsUI::loadDensity(PlayerAnalyticsUI* self, LivenessGuard alive, uint64_t changesAtStart) {
    std::optional<QString> stored;
    try {
        std::shared_ptr<PreferencesStore> store = self->ref().read(preferencesStoreProvider);
        stored = co_await store->getString(QString::fromLatin1(kDensityKey));
    } catch (...) {
        // When the preferences cannot be read, the default density simply stays.
        co_return;
    }
    // The guard must be tested first, since self may be gone after the await. With a counter of 0
    // at build, one setDensity makes it 1, and the stored value is dropped.
    if (!alive || self->densityChanges_ != changesAtStart) co_return; // the user chose meanwhile
    // Only "advanced" needs action, as build starts with basic; an absent or unknown text changes
    // nothing. Setting the state directly avoids writing the value back to storage.
    if (stored == QStringLiteral("advanced") && self->state().density != AnalyticsDensity::advanced)
        self->setState(self->state().copyWith({.density = AnalyticsDensity::advanced}));
}

QCoro::Task<void> PlayerAnalyticsUI::setDensity(AnalyticsDensity density) {
    if (state().density == density) co_return;
    // Counted before the first await, so a load still under way sees the change when it resumes.
    ++densityChanges_;
    setState(state().copyWith({.density = density}));
    try {
        std::shared_ptr<PreferencesStore> store = ref().read(preferencesStoreProvider);
        co_await store->setString(QString::fromLatin1(kDensityKey), rowText(density));
    } catch (...) {
        // The density stays as it is in memory.
    }
}

void PlayerAnalyticsUI::setPlayingCategory(std::optional<QString> category) {
    AnalyticsUIState s = state();
    s.playingCategory = std::move(category);
    setState(std::move(s));
}

void PlayerAnalyticsUI::setSeasonActivityFilter(QString filter) {
    if (state().seasonActivityFilter == filter) return;
    setState(state().copyWith({.seasonActivityFilter = std::move(filter)}));
}

void PlayerAnalyticsUI::enableComparison(ComparisonType type) {
    // Leaving early avoids publishing a new state when nothing changes.
    if (state().comparisonModes.count(type)) return;
    auto modes = state().comparisonModes;
    modes.insert(type);
    setState(state().copyWith({.comparisonModes = std::move(modes)}));
}

void PlayerAnalyticsUI::disableComparison(ComparisonType type) {
    if (!state().comparisonModes.count(type)) return;
    auto modes = state().comparisonModes;
    // Removing the last mode is allowed and leaves an empty set, with which all three show queries
    // answer false.
    modes.erase(type);
    setState(state().copyWith({.comparisonModes = std::move(modes)}));
}

bool PlayerSeasonBaselineQuery::operator<(const PlayerSeasonBaselineQuery& o) const {
    // Ordering and hash cover the same three fields as equality. A new field must be added to
    // both, or different queries could be taken for the same key.
    return std::tie(playerId, sessionId, activityFilter) < std::tie(o.playerId, o.sessionId, o.activityFilter);
}

size_t PlayerSeasonBaselineQuery::hashCode() const {
    return qHashMulti(0, playerId, sessionId, activityFilter);
}

PlayerHistorySession PlayerHistorySession::fromMap(const Json& row) {
    if (!row.is_object()) throw ServiceException(QStringLiteral("history row is not an object"));
    const Json session = row.value("session", Json());
    // The date is read further down without another check, which relies on this test.
    if (!session.is_object() || !session.value("date", Json()).is_string())
        throw ServiceException(QStringLiteral("history row without a session date"));
    const Json distance = row.value("total_distance_m", Json());
    if (!distance.is_number()) throw ServiceException(QStringLiteral("history row without a distance"));
    PlayerHistorySession h;
    const Json name = session.value("name", Json());
    // Only a missing or non-text name gets the substitute; an empty name is kept.
    h.name = name.is_string() ? QString::fromStdString(name.get<std::string>()) : QStringLiteral("Session");
    h.date = DateTime::parse(QString::fromStdString(session["date"].get<std::string>())).toLocal();
    h.totalDistanceM = distance.get<double>();
    const Json load = row.value("load_score", Json());
    // A missing load score stays absent instead of becoming 0, so it cannot be mistaken for a
    // measured zero.
    if (load.is_number()) h.loadScore = load.get<double>();
    const Json intensity = row.value("session_intensity", Json());
    if (intensity.is_string()) h.sessionIntensity = QString::fromStdString(intensity.get<std::string>());
    return h;
}

const NotifierProvider<PlayerAnalyticsUI> playerAnalyticsUIProvider;
const FutureProviderFamily<std::optional<PlayerSeasonBaseline>, PlayerSeasonBaselineQuery> playerSeasonBaselineProvider(
    &analyticsLoadBaseline);
const FutureProviderFamily<std::vector<PlayerHistorySession>, QString> playerRecentSessionsProvider(&analyticsLoadHistory);

} // namespace kv
