#pragma once

#include "app/config/metric_profile.h"
#include "app/models/session_metrics_aggregate.h"
#include "app/models/metric_key_set.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// The session's profile as its rows are computed: MetricThresholdService::resolveSessionProfile
// (the session's resolved thresholds, the HSR and Sprint bands starting at them).
extern const FutureProviderFamily<MetricProfile, QString> sessionResolvedProfileProvider;

// The metric profile a session's tables use: its sport, its first team's age group and any
// team or session override; the general profile while the session loads or when it fails.
extern const ProviderFamily<MetricProfile, QString> sessionMetricProfileProvider;

// The metric keys a session's table shows with that profile and the stored choices; the
// session's column choice starts from these.
extern const ProviderFamily<MetricKeySet, QString> sessionShownMetricKeysProvider;

// The profiles of compared sessions, one per aggregate, with the overrides already loaded.
std::vector<MetricProfile> comparedSessionProfiles(const std::vector<SessionMetricsAggregate>& aggregates);

// A team's own profile: the sport's built-in one scaled to the age group.
MetricProfile teamBaseMetricProfile(const std::optional<QString>& sport, const std::optional<QString>& ageGroup);
// The team's stored override, none when it has none.
QCoro::Task<std::optional<MetricProfileOverride>> loadTeamMetricProfileOverride(ProviderContainer* container, QString teamId);
// Stores the team's override (replacing any) and gives it back as stored.
QCoro::Task<MetricProfileOverride> saveTeamMetricProfileOverride(ProviderContainer* container, MetricProfileOverride override_);
QCoro::Task<void> deleteTeamMetricProfileOverride(ProviderContainer* container, QString teamId);

} // namespace kv
