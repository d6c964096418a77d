/*
 * Holds which metrics are shown, at two levels: the user's own set and a per-session selection
 * that falls back to it, plus the visibility of a session's cards. The notifiers publish a default
 * at once, load the stored value in the background, and apply a change to the state before it is
 * written. A missing key set means no choice of one's own and deletes the stored one, while an
 * empty set is a real choice of nothing. At the end, the two selections and their explicit flags
 * are combined with a metric profile into the columns to show.
 */
#include "app/providers/metric_selection.h"
#include "app/services/client_source.h"
#include "app/providers/graphql_client_provider.h"

#include "app/config/metric_profiles.h"
#include "app/providers/auth_providers.h"
#include "app/services/metric_preferences_repository.h"
#include "app/services/service_support.h"
#include "platform/base/task_guard.h"

#include <QSet>

namespace kv {

const Provider<std::shared_ptr<MetricPreferencesRepository>> metricPreferencesRepositoryProvider(
    [](Ref& ref) { return std::make_shared<MetricPreferencesRepository>(ref.read(graphQLClientProvider)); }, Lifetime::keepAlive);

MetricKeySet defaultVisibleMetricKeys() { return MetricKeySet(metricColumnKeys(playertekColumns())); }
MetricKeySet allMetricKeys() { return MetricKeySet(metricColumnKeys(allMetricColumns())); }

namespace {

// Reads the user without watching, so a caller does not rebuild when the user changes. A user with
// a missing or empty id counts as signed out.
std::optional<QString> selectionSignedInUser(const Ref& ref) {
    const std::optional<UserModel> user = ref.read(userStateProvider);
    if (user && user->id && !user->id->isEmpty()) return user->id;
    return std::nullopt;
}

} // namespace

// ---- VisibleMetrics ---------------------------------------------------------------------------

MetricKeySet VisibleMetrics::build() {
    const std::optional<UserModel> user = ref().watch(userStateProvider);
    hasUserPreference_ = false;
    // Numbers this build, so that a load started for an earlier user can tell it is outdated: a
    // load begun as generation 1 is dropped once a second build has raised the counter to 2.
    const int generation = ++generation_;
    if (user && user->id && !user->id->isEmpty()) spawn(loadStored(*user->id, generation), "visibleMetrics.load");
    return defaultVisibleMetricKeys();
}

// The liveness guard is taken before the await and tested before any member is touched, since the
// notifier may be gone when the repository answers.
QCoro::Task<void> VisibleMetrics::loadStored(QString userId, int generation) {
    LivenessGuard alive = guard();
    auto repository = ref().read(metricPreferencesRepositoryProvider);
    std::optional<MetricKeySet> stored = co_await repository->loadUserPreferences(userId);
    // A change the user made meanwhile, or another user signing in, wins over the stored set.
    if (!alive || generation != generation_ || !stored || hasUserPreference_) co_return;
    hasUserPreference_ = true;
    setState(*stored);
}

std::optional<QString> VisibleMetrics::userId() const { return selectionSignedInUser(ref()); }

// Hands the write to writes_ with a check that this notifier still lives. No keys means that the
// stored preferences are deleted.
void VisibleMetrics::queueWrite(std::optional<MetricKeySet> keys) {
    LivenessGuard alive = guard();
    writes_.submit(std::move(keys), [this](std::optional<MetricKeySet> k) { return writeStored(std::move(k)); },
                   [alive] { return alive.alive(); }, "visibleMetrics.save");
}

QCoro::Task<void> VisibleMetrics::writeStored(std::optional<MetricKeySet> keys) {
    const std::optional<QString> id = userId();
    // Signed out, the change stays in memory only.
    if (!id) co_return;
    auto repository = ref().read(metricPreferencesRepositoryProvider);
    if (keys) co_await repository->saveUserPreferences(*id, *keys);
    else co_await repository->deleteUserPreferences(*id);
}

void VisibleMetrics::toggleMetric(const QString& key) {
    MetricKeySet next = state();
    if (next.contains(key)) next.remove(key);
    else next.add(key);
    // Set before the state is published; a load still in flight sees the flag and leaves the
    // user's change alone.
    hasUserPreference_ = true;
    setState(next);
    queueWrite(state());
}

void VisibleMetrics::selectAll() {
    hasUserPreference_ = true;
    setState(allMetricKeys());
    queueWrite(state());
}

void VisibleMetrics::selectNone() {
    hasUserPreference_ = true;
    setState(MetricKeySet{});
    queueWrite(state());
}

// Clears the flag as well as the set, so the defaults count as no preference, unlike selecting the
// same keys by hand.
void VisibleMetrics::resetToDefault() {
    hasUserPreference_ = false;
    setState(defaultVisibleMetricKeys());
    queueWrite(std::nullopt);
}

const NotifierProvider<VisibleMetrics> visibleMetricsProvider(Lifetime::keepAlive);

// ---- SessionMetricSelection -------------------------------------------------------------------

MetricKeySet SessionMetricSelection::build() {
    const MetricKeySet userSet = ref().watch(visibleMetricsProvider);
    // The build runs again whenever the user's set changes, but the stored selection is loaded
    // only once; later builds rely on explicitSelection_.
    if (!loadStarted_) {
        loadStarted_ = true;
        spawn(loadStored(), "sessionMetricSelection.load");
    }
    return explicitSelection_.value_or(userSet);
}

QCoro::Task<void> SessionMetricSelection::loadStored() {
    LivenessGuard alive = guard();
    const QString sessionId = arg();
    auto repository = ref().read(metricPreferencesRepositoryProvider);
    std::optional<MetricKeySet> stored = co_await repository->loadSessionSelection(sessionId);
    // A choice made during the load wins. A reset leaves explicitSelection_ empty, so a write in
    // progress has to stop the load too.
    if (!alive || !stored || explicitSelection_ || writes_.writing()) co_return;
    explicitSelection_ = *stored;
    storedSelection_ = *stored;
    setState(*stored);
}

// The common path of the session's changes: it shows the choice at once, then queues the write.
// Without keys the session follows the user's set again.
void SessionMetricSelection::choose(std::optional<MetricKeySet> keys) {
    explicitSelection_ = keys;
    setState(keys ? *keys : ref().read(visibleMetricsProvider));
    LivenessGuard alive = guard();
    writes_.submit(std::move(keys), [this](std::optional<MetricKeySet> k) { return writeStored(std::move(k)); },
                   [alive] { return alive.alive(); }, "sessionMetricSelection.save");
}

void SessionMetricSelection::toggleMetric(const QString& key) {
    MetricKeySet next = state();
    if (next.contains(key)) next.remove(key);
    else next.add(key);
    choose(std::move(next));
}

void SessionMetricSelection::selectAll(const MetricKeySet& keys) { choose(keys); }
// An empty set is still an explicit selection, so it hides the metrics instead of falling back to
// the user's set.
void SessionMetricSelection::selectNone() { choose(MetricKeySet{}); }
void SessionMetricSelection::resetToDefault() { choose(std::nullopt); }

// Keeps storedSelection_ at the last choice the repository accepted, which is what a failed write
// returns to. With {a} stored and b toggled on, the state shows {a, b}; if the save gives false
// and no other write waits, {a} comes back and a failure is recorded.
QCoro::Task<void> SessionMetricSelection::writeStored(std::optional<MetricKeySet> keys) {
    LivenessGuard alive = guard();
    const QString sessionId = arg();
    auto repository = ref().read(metricPreferencesRepositoryProvider);
    bool stored = false;
    if (keys) stored = co_await repository->saveSessionSelection(sessionId, *keys, selectionSignedInUser(ref()));
    else stored = co_await repository->deleteSessionSelection(sessionId);
    if (!alive) co_return;
    if (stored) storedSelection_ = keys;
    else if (!writes_.hasWaiting()) {
        // A later choice made meanwhile stands; otherwise the last stored one comes back.
        explicitSelection_ = storedSelection_;
        setState(storedSelection_ ? *storedSelection_ : ref().read(visibleMetricsProvider));
        ref().container().notifier(sessionMetricSelectionFailuresProvider(sessionId)).record();
    }
}

const NotifierProviderFamily<SessionMetricSelection, QString> sessionMetricSelectionProvider;
const NotifierProviderFamily<SessionMetricSelectionFailures, QString> sessionMetricSelectionFailuresProvider;

// ---- SessionMetricVisibility ------------------------------------------------------------------

namespace {

MetricCardVisibility visibilityAllVisible() {
    MetricCardVisibility m;
    for (const QString& k : SessionMetricVisibility::cardKeys()) m[k] = true;
    return m;
}

} // namespace

const QStringList& SessionMetricVisibility::cardKeys() {
    static const QStringList keys = {QStringLiteral("distance"), QStringLiteral("speed"),      QStringLiteral("intensity"),
                                     QStringLiteral("load"),     QStringLiteral("timeSeries"), QStringLiteral("acceleration"),
                                     QStringLiteral("heatmap"),  QStringLiteral("sprintRun"),  QStringLiteral("momentum"),
                                     QStringLiteral("gpsMap"),   QStringLiteral("eventTimeline")};
    return keys;
}

// Shows every card until the stored flags arrive.
MetricCardVisibility SessionMetricVisibility::build() {
    svc::log(QStringLiteral("[MetricVisibility] _fetch sessionId=") + arg().first);
    spawn(fetch(), "sessionMetricVisibility.fetch");
    return visibilityAllVisible();
}

QCoro::Task<void> SessionMetricVisibility::fetch() {
    LivenessGuard alive = guard();
    const QString sessionId = arg().first;
    std::optional<QString> failure;
    try {
        SessionMetricVisibilityService service(ref().read(graphQLClientProvider));
        const auto stored = co_await service.getVisibility(sessionId);
        if (!alive || !stored) co_return;
        MetricCardVisibility next = visibilityAllVisible();
        // Stored entries are laid over the all-visible map, so a card without an entry stays
        // visible and keys outside cardKeys are ignored.
        for (const auto& [k, visible] : *stored)
            if (cardKeys().contains(k)) next[k] = visible;
        setState(std::move(next));
    } catch (const std::exception& e) {
        failure = svc::errorText(e);
    }
    if (failure) svc::log(QString::fromUtf8("Exception in _fetch metric visibility: ") + *failure);
}

// Flips the card first and writes afterwards; a false result or an exception puts the card back.
QCoro::Task<void> SessionMetricVisibility::toggleMetric(QString key) {
    LivenessGuard alive = guard();
    const auto it = state().find(key);
    // A key missing from the map counts as visible, so its first toggle hides it.
    const bool previous = it == state().end() ? true : it->second;
    MetricCardVisibility flipped = state();
    flipped[key] = !previous;
    setState(std::move(flipped));
    const QString sessionId = arg().first;
    const std::optional<QString> user = selectionSignedInUser(ref());
    bool failed = false;
    try {
        SessionMetricVisibilityService service(ref().read(graphQLClientProvider));
        failed = !co_await service.setVisibility(sessionId, key, !previous, user);
    } catch (const std::exception& e) {
        svc::log(QString::fromUtf8("Exception in toggleMetric: ") + svc::errorText(e));
        failed = true;
    }
    if (failed && alive) {
        // Starts from the current state, not from a copy taken before the write, so that other
        // cards toggled meanwhile keep their values.
        MetricCardVisibility restored = state();
        restored[key] = previous;
        setState(std::move(restored));
    }
}

const NotifierProviderFamily<SessionMetricVisibility, std::pair<QString, QString>> sessionMetricVisibilityProvider;

// ---- effective columns ------------------------------------------------------------------------

MetricColumns watchEffectiveMetricColumns(const Ref& ref, const QString& sessionId, const MetricProfile& profile) {
    const MetricKeySet selected = ref.watch(sessionMetricSelectionProvider(sessionId));
    const bool explicitSelection = ref.container().notifier(sessionMetricSelectionProvider(sessionId)).hasExplicitSelection();
    // Watched for the rebuild alone: the preference flag is read through the notifier, and a
    // session with its own selection can keep the same keys while the user's set changes.
    ref.watch(visibleMetricsProvider);
    const bool userPreference = ref.container().notifier(visibleMetricsProvider).hasUserPreference();
    QSet<QString> keys(selected.keys().begin(), selected.keys().end());
    return effectiveMetricColumns(profile, keys, explicitSelection, userPreference);
}

// Watches the same providers as watchEffectiveMetricColumns, so it carries the same rebuilds and
// gives just the keys.
MetricKeySet watchEffectiveMetricKeys(const Ref& ref, const QString& sessionId, const MetricProfile& profile) {
    return MetricKeySet(metricColumnKeys(watchEffectiveMetricColumns(ref, sessionId, profile)));
}

} // namespace kv
