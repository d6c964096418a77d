#include "app/providers/metric_selection.h"

#include "app/config/metric_profiles.h"
#include "app/providers/auth_providers.h"
#include "app/services/service_support.h"
#include "platform/base/task_guard.h"

#include <QSet>

namespace kv {

const Provider<std::shared_ptr<MetricPreferencesRepository>> metricPreferencesRepositoryProvider(
    [](Ref&) { return std::make_shared<MetricPreferencesRepository>(); }, Lifetime::keepAlive);

MetricKeySet defaultVisibleMetricKeys() { return MetricKeySet(metricColumnKeys(playertekColumns())); }
MetricKeySet allMetricKeys() { return MetricKeySet(metricColumnKeys(allMetricColumns())); }

namespace {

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
    const int generation = ++generation_;
    if (user && user->id && !user->id->isEmpty()) spawn(loadStored(*user->id, generation), "visibleMetrics.load");
    return defaultVisibleMetricKeys();
}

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

void VisibleMetrics::save() {
    hasUserPreference_ = true;
    if (auto id = userId()) spawn(ref().read(metricPreferencesRepositoryProvider)->saveUserPreferences(*id, state()), "visibleMetrics.save");
}

void VisibleMetrics::toggleMetric(const QString& key) {
    MetricKeySet next = state();
    if (next.contains(key)) next.remove(key);
    else next.add(key);
    setState(next);
    save();
}

void VisibleMetrics::selectAll() {
    setState(allMetricKeys());
    save();
}

void VisibleMetrics::selectNone() {
    setState(MetricKeySet{});
    save();
}

void VisibleMetrics::resetToDefault() {
    setState(defaultVisibleMetricKeys());
    hasUserPreference_ = false;
    if (auto id = userId()) spawn(ref().read(metricPreferencesRepositoryProvider)->deleteUserPreferences(*id), "visibleMetrics.delete");
}

const NotifierProvider<VisibleMetrics> visibleMetricsProvider(Lifetime::keepAlive);

// ---- SessionMetricSelection -------------------------------------------------------------------

MetricKeySet SessionMetricSelection::build() {
    const MetricKeySet userSet = ref().watch(visibleMetricsProvider);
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
    if (!alive || !stored || explicitSelection_) co_return;
    explicitSelection_ = *stored;
    setState(*stored);
}

void SessionMetricSelection::choose(MetricKeySet keys) {
    explicitSelection_ = keys;
    setState(keys);
    spawn(ref().read(metricPreferencesRepositoryProvider)->saveSessionSelection(arg(), keys, selectionSignedInUser(ref())),
          "sessionMetricSelection.save");
}

void SessionMetricSelection::toggleMetric(const QString& key) {
    MetricKeySet next = state();
    if (next.contains(key)) next.remove(key);
    else next.add(key);
    choose(std::move(next));
}

void SessionMetricSelection::selectAll(const MetricKeySet& keys) { choose(keys); }
void SessionMetricSelection::selectNone() { choose(MetricKeySet{}); }

void SessionMetricSelection::resetToDefault() {
    explicitSelection_.reset();
    setState(ref().read(visibleMetricsProvider));
    spawn(ref().read(metricPreferencesRepositoryProvider)->deleteSessionSelection(arg()), "sessionMetricSelection.delete");
}

const NotifierProviderFamily<SessionMetricSelection, QString> sessionMetricSelectionProvider;

// ---- SessionMetricVisibility ------------------------------------------------------------------

namespace {

const char* const kVisibilityGet =
    "query GetSessionMetricVisibility($session_id: uuid!) { session_metric_visibility(where: {session_id: {_eq:"
    " $session_id}}) { id session_id metric_key is_visible updated_at } }";
const char* const kVisibilityUpsert =
    "mutation UpsertSessionMetricVisibility($session_id: uuid!, $metric_key: String!, $is_visible: Boolean!,"
    " $updated_by: uuid) { insert_session_metric_visibility_one(object: {session_id: $session_id, metric_key:"
    " $metric_key, is_visible: $is_visible, updated_by: $updated_by, updated_at: \"now()\"}, on_conflict: {constraint:"
    " session_metric_visibility_session_id_metric_key_key, update_columns: [is_visible, updated_by, updated_at]}) {"
    " id metric_key is_visible updated_at } }";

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
        Json vars = {{"session_id", sessionId.toStdString()}};
        QueryResult r = co_await svc::query(QString::fromLatin1(kVisibilityGet), std::move(vars));
        if (!alive) co_return;
        if (r.exception) {
            svc::log(QString::fromUtf8("Error fetching metric visibility: ") + r.exception->toString());
            co_return;
        }
        MetricCardVisibility next = visibilityAllVisible();
        for (const Json& row : svc::rowsOf(r.data, "session_metric_visibility")) {
            const Json key = row.value("metric_key", Json());
            if (!key.is_string()) continue;
            const QString k = toQString(key.get<std::string>());
            if (!cardKeys().contains(k)) continue;
            const Json v = row.value("is_visible", Json());
            next[k] = v.is_boolean() ? v.get<bool>() : true;
        }
        setState(std::move(next));
    } catch (const std::exception& e) {
        failure = svc::errorText(e);
    }
    if (failure) svc::log(QString::fromUtf8("Exception in _fetch metric visibility: ") + *failure);
}

QCoro::Task<void> SessionMetricVisibility::toggleMetric(QString key) {
    LivenessGuard alive = guard();
    const auto it = state().find(key);
    const bool previous = it == state().end() ? true : it->second;
    MetricCardVisibility flipped = state();
    flipped[key] = !previous;
    setState(std::move(flipped));
    const QString sessionId = arg().first;
    const std::optional<QString> user = selectionSignedInUser(ref());
    bool failed = false;
    try {
        Json vars = {{"session_id", sessionId.toStdString()},
                     {"metric_key", key.toStdString()},
                     {"is_visible", !previous},
                     {"updated_by", svc::orNull(user)}};
        QueryResult r = co_await svc::mutate(QString::fromLatin1(kVisibilityUpsert), std::move(vars), std::nullopt);
        if (r.exception) {
            svc::log(QString::fromUtf8("Error upserting metric visibility: ") + r.exception->toString());
            failed = true;
        }
    } catch (const std::exception& e) {
        svc::log(QString::fromUtf8("Exception in toggleMetric: ") + svc::errorText(e));
        failed = true;
    }
    if (failed && alive) {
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
    ref.watch(visibleMetricsProvider);
    const bool userPreference = ref.container().notifier(visibleMetricsProvider).hasUserPreference();
    QSet<QString> keys(selected.keys().begin(), selected.keys().end());
    return effectiveMetricColumns(profile, keys, explicitSelection, userPreference);
}

MetricKeySet watchEffectiveMetricKeys(const Ref& ref, const QString& sessionId, const MetricProfile& profile) {
    return MetricKeySet(metricColumnKeys(watchEffectiveMetricColumns(ref, sessionId, profile)));
}

} // namespace kv
