/*
 * Keeps the metric thresholds of a team or a session as loading, value or error state. Both
 * notifiers only build the key and pick the service call; the shared coroutines do the waiting,
 * logging and publishing. A build returns loading and posts the first load, a refresh clears the
 * service's cache before it loads, and a write publishes what the service returns. Holders can be
 * dropped during a wait, so the coroutines check that theirs still stands before they publish.
 */
#include "app/providers/thresholds/metric_thresholds_provider.h"

#include "app/providers/service_providers.h"
#include "app/models/load_management/metric_threshold_presets.h"
#include "app/services/metric_threshold_service.h"
#include "app/services/service_support.h"
#include "platform/base/exception_text.h"
#include "platform/base/task_guard.h"

#include <memory>

namespace kv {

namespace {

using ThresholdsState = AsyncValue<MetricThresholds>;
using ThresholdsLoad = QCoro::Task<MetricThresholds> (*)(std::shared_ptr<MetricThresholdService>, SessionThresholdsKey);

// Needs a key with a team id, since it is dereferenced unchecked. The team notifier always
// supplies one and leaves the session part empty.
QCoro::Task<MetricThresholds> thrLoadTeam(std::shared_ptr<MetricThresholdService> service, SessionThresholdsKey key) {
    co_return co_await service->loadTeamThresholds(*key.second);
}

// A key without a team is fine here, as the optional is handed on as it is.
QCoro::Task<MetricThresholds> thrLoadSession(std::shared_ptr<MetricThresholdService> service, SessionThresholdsKey key) {
    co_return co_await service->loadThresholds(key.first, key.second);
}

// Runs a load and writes its result (or its failure) while the build or holder it ran for
// still stands. Without `quiet`, the state passes through loading first.
QCoro::Task<void> thrLoadInto(Ref owner, Notifier<ThresholdsState>* self, ThresholdsLoad load, SessionThresholdsKey key,
                              const char* line) {
    // The service is fetched before the first wait and held by this coroutine, so it outlives the
    // load even if the holder goes.
    std::shared_ptr<MetricThresholdService> service = owner.read(metricThresholdServiceProvider);
    std::optional<MetricThresholds> value;
    std::exception_ptr failure;
    try {
        value = co_await load(service, std::move(key));
    } catch (const std::exception& e) {
        svc::log(QString::fromUtf8(line) + exceptionText(e));
        // Kept for the state and not thrown on, so a caller waiting for a refresh does not get the
        // exception.
        failure = std::current_exception();
    }
    // Has to come before any use of self, a plain pointer that may dangle once the holder was
    // dropped during the wait.
    if (!owner.mounted()) co_return;
    self->setState(failure ? ThresholdsState::error(failure) : ThresholdsState::data(std::move(*value)));
}

// Build: loading now, the load right after.
ThresholdsState thrStartLoad(Notifier<ThresholdsState>* self, ThresholdsLoad load, SessionThresholdsKey key,
                             const char* line) {
    const Ref r = self->ref();
    // The load is posted so that the build can first return its loading state. The text is
    // captured as a pointer, so it must be a literal or live as long as the load.
    r.container().post([r, self, load, key, line] {
        // The holder may be gone before the posted call runs, and then no load is started.
        if (r.mounted()) spawn(thrLoadInto(r, self, load, key, line), "thresholds.load");
    });
    return ThresholdsState::loading();
}

// A save or removal: the state becomes the stored row (or the load after it), or the error,
// which is thrown on.
QCoro::Task<void> thrWrite(Notifier<ThresholdsState>* self, QCoro::Task<MetricThresholds> write, const char* line) {
    // Taken before the wait, because afterwards self may no longer be usable to ask.
    const LivenessGuard alive = self->guard();
    std::optional<MetricThresholds> stored;
    std::exception_ptr failure;
    try {
        stored = co_await std::move(write);
    } catch (const std::exception& e) {
        svc::log(QString::fromUtf8(line) + exceptionText(e));
        failure = std::current_exception();
    }
    // The state is set before the exception goes on, so a caller that catches it already finds the
    // error state. With the holder gone only the state is skipped; the caller still learns of the
    // failure.
    if (alive) self->setState(failure ? ThresholdsState::error(failure) : ThresholdsState::data(std::move(*stored)));
    if (failure) std::rethrow_exception(failure);
}

// The load runs only after the removal succeeded, so it finds what applies without the override.
// If the removal throws, nothing is loaded.
QCoro::Task<MetricThresholds> thrDeleteThenLoad(std::shared_ptr<MetricThresholdService> service, SessionThresholdsKey key) {
    co_await service->deleteSessionOverride(key.first);
    co_return co_await service->loadThresholds(key.first, key.second);
}

QCoro::Task<void> thrRefresh(Notifier<ThresholdsState>* self, ThresholdsLoad load, SessionThresholdsKey key,
                             const char* line) {
    const LivenessGuard alive = self->guard();
    if (!alive) co_return;
    // Unlike the first load, a refresh carries the previous state along while loading, so the old
    // thresholds can stay on display.
    self->setState(ThresholdsState::loading().copyWithPrevious(self->state()));
    co_await thrLoadInto(self->ref(), self, load, std::move(key), line);
}

} // namespace

// ---- team -------------------------------------------------------------------------------------

AsyncValue<MetricThresholds> MetricThresholdsNotifier::build() {
    return thrStartLoad(this, &thrLoadTeam, {QString(), teamId()}, "Error loading metric thresholds: ");
}

QCoro::Task<void> MetricThresholdsNotifier::refresh() {
    // Must precede the load, which could otherwise be answered from the cache.
    ref().read(metricThresholdServiceProvider)->clearCache(teamId());
    co_await thrRefresh(this, &thrLoadTeam, {QString(), teamId()}, "Error loading metric thresholds: ");
}

QCoro::Task<void> MetricThresholdsNotifier::save(MetricThresholds thresholds) {
    std::shared_ptr<MetricThresholdService> service = ref().read(metricThresholdServiceProvider);
    // The holder's team replaces whatever the caller left in the thresholds, so they cannot be
    // stored for another team.
    thresholds.teamId = teamId();
    co_await thrWrite(this, service->saveTeamThresholds(std::move(thresholds)), "Error saving metric thresholds: ");
}

// ---- session ----------------------------------------------------------------------------------

AsyncValue<MetricThresholds> SessionThresholdsNotifier::build() {
    return thrStartLoad(this, &thrLoadSession, arg(), "Error loading session thresholds: ");
}

QCoro::Task<void> SessionThresholdsNotifier::refresh() {
    std::shared_ptr<MetricThresholdService> service = ref().read(metricThresholdServiceProvider);
    // The session can fall back to its team's thresholds, so a stale team entry would also give a
    // stale result here.
    if (teamId()) service->clearCache(*teamId());
    // Session entries share the cache with teams and are told apart by this prefix.
    service->clearCache(QStringLiteral("session:") + sessionId());
    co_await thrRefresh(this, &thrLoadSession, arg(), "Error loading session thresholds: ");
}

QCoro::Task<void> SessionThresholdsNotifier::save(MetricThresholds thresholds) {
    std::shared_ptr<MetricThresholdService> service = ref().read(metricThresholdServiceProvider);
    thresholds.sessionId = sessionId();
    // Without a team in the key, the team id the caller passed stays as it is.
    if (teamId()) thresholds.teamId = *teamId();
    co_await thrWrite(this, service->saveSessionOverride(std::move(thresholds)), "Error saving session thresholds: ");
}

QCoro::Task<void> SessionThresholdsNotifier::deleteOverride() {
    std::shared_ptr<MetricThresholdService> service = ref().read(metricThresholdServiceProvider);
    co_await thrWrite(this, thrDeleteThenLoad(service, arg()), "Error deleting session override: ");
}

// ---- holders ----------------------------------------------------------------------------------

const Provider<QStringList> ageGroupPresetNamesProvider([](Ref&) { return MetricThresholdPresets::getAgeGroupNames(); });
const NotifierProviderFamily<MetricThresholdsNotifier, QString> metricThresholdsProvider;
// The key is the pair, so one session with a team and without one has two independent holders.
const NotifierProviderFamily<SessionThresholdsNotifier, SessionThresholdsKey> sessionThresholdsProvider;

} // namespace kv
