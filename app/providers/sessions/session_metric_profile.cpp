/*
 * Works out which metric profile a session is shown with, along two paths. One waits for the
 * session's context and then lets the threshold service resolve the profile asynchronously; the
 * other derives it at once from whatever context is at hand, and the shown metric keys are built
 * on that second one. Both depend on the session's context. The team functions at the end hold no
 * state: they hand the work to the profile service.
 */
#include "app/providers/sessions/session_metric_profile.h"
#include "app/services/metric_preferences_repository.h"
#include "app/providers/graphql_client_provider.h"

#include "app/config/metric_profiles.h"
#include "app/models/team_model.h"
#include "app/providers/metric_selection.h"
#include "app/providers/preferences_provider.h"
#include "app/providers/sessions/session_context_providers.h"
#include "app/services/metric_profile_service.h"
#include "app/services/metric_threshold_service.h"
#include "platform/state/watch_value.h"
#include "platform/base/log_categories.h"

#include <QDebug>
#include <typeinfo>

namespace kv {

namespace {

// Again when the session's context is loaded anew (its team may have changed).
QCoro::Task<MetricProfile> loadResolvedSessionProfile(Ref ref, QString sessionId) {
    // The value itself is dropped. Waiting for it ties this provider to the context and holds the
    // resolving back until the context is there.
    co_await watchValue(ref, sessionContextProvider(sessionId));
    MetricThresholdService thresholds(ref.read(graphQLClientProvider), ref.read(preferencesStoreProvider));
    // Awaited here instead of handing the task back, because `thresholds` lives in this
    // coroutine's frame and has to outlast the call.
    co_return co_await thresholds.resolveSessionProfile(sessionId);
}

MetricProfile buildSessionMetricProfile(Ref& ref, const QString& sessionId) {
    const AsyncValue<SessionModel> context = ref.watch(sessionContextProvider(sessionId));
    // The pointer is only used while the local `context` exists, so keep that copy in scope for as
    // long as `session` is read.
    const SessionModel* session = context.valueOrNull();
    if (!session) return generalMetricProfile();
    std::optional<QString> ageGroup, teamId;
    if (session->session_teams && !session->session_teams->empty()) {
        // With several teams only the front one counts; reordering session_teams can therefore
        // change the profile.
        const SessionTeamModel& first = session->session_teams->front();
        // Id and age group are filled independently: a link that has an id but no loaded team
        // gives a teamId and leaves ageGroup unset.
        if (!first.team_id.isEmpty()) teamId = first.team_id;
        if (first.team) ageGroup = first.team->age_group;
    }
    // A failed resolve is logged and answered with the general profile, so widgets watching this
    // provider get a usable value instead of an exception.
    try {
        return MetricProfileService::resolveProfile(session->sport, ageGroup, teamId, sessionId);
    } catch (const std::exception& e) {
        // C++ exceptions carry no stack trace: the line ends with the exception's type.
        qCDebug(kvApp).noquote() << QStringLiteral("[MacOSTeamAnalytics] profile resolution failed: ") + QString::fromUtf8(e.what()) +
                                  QLatin1Char('\n') + QString::fromLatin1(typeid(e).name());
        return generalMetricProfile();
    }
}

} // namespace

const FutureProviderFamily<MetricProfile, QString> sessionResolvedProfileProvider(&loadResolvedSessionProfile);
const ProviderFamily<MetricProfile, QString> sessionMetricProfileProvider(&buildSessionMetricProfile);

// The profile is watched, not read, so the keys are worked out again when the session's profile
// changes.
const ProviderFamily<MetricKeySet, QString> sessionShownMetricKeysProvider([](Ref& ref, const QString& sessionId) {
    return watchEffectiveMetricKeys(ref, sessionId, ref.watch(sessionMetricProfileProvider(sessionId)));
});

std::vector<MetricProfile> comparedSessionProfiles(const std::vector<SessionMetricsAggregate>& aggregates) {
    return comparisonProfilesForAggregates(aggregates);
}

// No team or session id is passed, unlike in buildSessionMetricProfile, so the result depends on
// sport and age group alone.
MetricProfile teamBaseMetricProfile(const std::optional<QString>& sport, const std::optional<QString>& ageGroup) {
    return MetricProfileService::resolveProfile(sport, ageGroup);
}

// The container is used only before the first suspension. The id is taken by value, so it stays
// valid while the coroutine waits.
QCoro::Task<std::optional<MetricProfileOverride>> loadTeamMetricProfileOverride(ProviderContainer* container, QString teamId) {
    const MetricProfileService service(container->read(graphQLClientProvider));
    co_return co_await service.loadTeamOverride(std::move(teamId));
}

// No provider is invalidated here; a caller that needs dependent profiles read again has to see to
// that itself.
QCoro::Task<MetricProfileOverride> saveTeamMetricProfileOverride(ProviderContainer* container, MetricProfileOverride override_) {
    const MetricProfileService service(container->read(graphQLClientProvider));
    co_return co_await service.saveTeamOverride(std::move(override_));
}

QCoro::Task<void> deleteTeamMetricProfileOverride(ProviderContainer* container, QString teamId) {
    const MetricProfileService service(container->read(graphQLClientProvider));
    co_await service.deleteTeamOverride(std::move(teamId));
}

} // namespace kv
