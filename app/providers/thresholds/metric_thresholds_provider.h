#pragma once

#include "app/models/metric_thresholds.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace kv {

// A team's thresholds (key: team id). A backend that cannot be asked, with no local copy of the
// team's thresholds, is the error state; only nothing stored gives the defaults.
class MetricThresholdsNotifier : public Notifier<AsyncValue<MetricThresholds>>, public FamilyMember<QString> {
public:
    AsyncValue<MetricThresholds> build() override;
    const QString& teamId() const { return arg(); }
    // Drops the service's cached team entries and loads again, through the loading state.
    QCoro::Task<void> refresh();
    // Stores the thresholds as the team's; the state becomes the row as the backend stored it.
    // A failure becomes the error state and is thrown on.
    QCoro::Task<void> save(MetricThresholds thresholds);
};

// The key of a session's thresholds: session id and team id (or none).
using SessionThresholdsKey = std::pair<QString, std::optional<QString>>;

// The thresholds in force for a session: its override, else its team's, else its profile's.
// Failures to load are the error state, as for a team.
class SessionThresholdsNotifier : public Notifier<AsyncValue<MetricThresholds>>,
                                  public FamilyMember<SessionThresholdsKey> {
public:
    AsyncValue<MetricThresholds> build() override;
    const QString& sessionId() const { return arg().first; }
    const std::optional<QString>& teamId() const { return arg().second; }
    // Drops the service's cached entries of the team and of the session and loads again.
    QCoro::Task<void> refresh();
    // Stores the thresholds as the session's override (with the holder's team when it has one).
    QCoro::Task<void> save(MetricThresholds thresholds);
    // Removes the session's override; the state becomes what is then in force.
    QCoro::Task<void> deleteOverride();
};

// "U6" … "U21", then "Senior".
extern const Provider<QStringList> ageGroupPresetNamesProvider;
extern const NotifierProviderFamily<MetricThresholdsNotifier, QString> metricThresholdsProvider;
extern const NotifierProviderFamily<SessionThresholdsNotifier, SessionThresholdsKey> sessionThresholdsProvider;

} // namespace kv
