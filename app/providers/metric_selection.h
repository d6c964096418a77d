#pragma once

// Which metric columns and analytics cards a coach sees: the user's default set, a session's
// own selection and a session's card visibility.

#include "app/config/metric_catalog.h"
#include "app/config/metric_profile.h"
#include "app/models/metric_key_set.h"
#include "platform/state/latest_write_queue.h"
#include "platform/state/provider.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace kv {

class MetricPreferencesRepository;

// The repository the holders save through; one for the whole run.
extern const Provider<std::shared_ptr<MetricPreferencesRepository>> metricPreferencesRepositoryProvider;

// The 11 keys shown before the user chose any.
MetricKeySet defaultVisibleMetricKeys();
// Every catalogue key, in display order.
MetricKeySet allMetricKeys();

class VisibleMetrics : public Notifier<MetricKeySet> {
public:
    MetricKeySet build() override;
    bool hasUserPreference() const { return hasUserPreference_; }
    void toggleMetric(const QString& key);
    void selectAll();
    void selectNone();
    void resetToDefault();

private:
    QCoro::Task<void> loadStored(QString userId, int generation);
    // Writes go one at a time, and only the newest choice waiting is sent, so the stored set
    // is always the last one made (none: the user's own set is removed).
    void queueWrite(std::optional<MetricKeySet> keys);
    QCoro::Task<void> writeStored(std::optional<MetricKeySet> keys);
    std::optional<QString> userId() const;
    bool hasUserPreference_ = false;
    int generation_ = 0;
    LatestWriteQueue<std::optional<MetricKeySet>> writes_;
};
extern const NotifierProvider<VisibleMetrics> visibleMetricsProvider;

class SessionMetricSelection : public Notifier<MetricKeySet>, public FamilyMember<QString> {
public:
    MetricKeySet build() override;
    bool hasExplicitSelection() const { return explicitSelection_.has_value(); }
    const std::optional<MetricKeySet>& explicitSelection() const { return explicitSelection_; }
    void toggleMetric(const QString& key);
    void selectAll(const MetricKeySet& keys);
    void selectNone();
    void resetToDefault();

private:
    QCoro::Task<void> loadStored();
    void choose(std::optional<MetricKeySet> keys);
    // Stores the choices one at a time, only the newest waiting one (none: removes the
    // session's own). A failed store with nothing newer waiting puts the last stored choice
    // back and is counted in sessionMetricSelectionFailuresProvider.
    QCoro::Task<void> writeStored(std::optional<MetricKeySet> keys);
    std::optional<MetricKeySet> explicitSelection_;
    std::optional<MetricKeySet> storedSelection_;
    LatestWriteQueue<std::optional<MetricKeySet>> writes_;
    bool loadStarted_ = false;
};

// How many choices of a session's columns failed to be stored (and were put back); screens
// listen to it to say so.
class SessionMetricSelectionFailures : public Notifier<int>, public FamilyMember<QString> {
public:
    int build() override { return 0; }
    void record() { setState(state() + 1); }
};
extern const NotifierProviderFamily<SessionMetricSelection, QString> sessionMetricSelectionProvider;
extern const NotifierProviderFamily<SessionMetricSelectionFailures, QString> sessionMetricSelectionFailuresProvider;

// Card key -> visible. The argument is (session id, user id).
using MetricCardVisibility = std::map<QString, bool>;
class SessionMetricVisibility : public Notifier<MetricCardVisibility>, public FamilyMember<std::pair<QString, QString>> {
public:
    static const QStringList& cardKeys();
    MetricCardVisibility build() override;
    // Flips the card at once, writes it, and flips it back when the write fails.
    QCoro::Task<void> toggleMetric(QString key);

private:
    QCoro::Task<void> fetch();
};
extern const NotifierProviderFamily<SessionMetricVisibility, std::pair<QString, QString>> sessionMetricVisibilityProvider;

// The columns a session's tables and cards show (subscribes the calling holder).
MetricColumns watchEffectiveMetricColumns(const Ref& ref, const QString& sessionId, const MetricProfile& profile);
MetricKeySet watchEffectiveMetricKeys(const Ref& ref, const QString& sessionId, const MetricProfile& profile);

} // namespace kv
