#pragma once

#include "app/config/metric_profile.h"
#include "app/models/session_metrics_aggregate.h"
#include "app/models/session_model.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kv {

// The metric profile of a team or a session: the sport's built-in profile scaled to the age
// group, then the session's override, else the team's. One override cache for the whole run.
class MetricProfileService {
public:
    explicit MetricProfileService(ClientSource client) : client_(std::move(client)) {}

    QCoro::Task<MetricProfile> resolveProfileWithOverrides(std::optional<QString> sport, std::optional<QString> ageGroup,
                                                           std::optional<QString> teamId, QString sessionId) const;
    // From the cache only.
    // From the overrides loaded so far (shared by every instance); no request.
    static MetricProfile resolveProfile(const std::optional<QString>& sport, const std::optional<QString>& ageGroup,
                                        const std::optional<QString>& teamId = std::nullopt,
                                        const std::optional<QString>& sessionId = std::nullopt);
    static MetricProfile codeProfileForSport(const std::optional<QString>& sport);
    // The built-in profile scaled to the age group.
    static MetricProfile ageScaledProfile(const std::optional<QString>& sport, const std::optional<QString>& ageGroup);
    QCoro::Task<void> prefetchOverrides(QString sessionId, std::optional<QString> teamId) const;
    QCoro::Task<std::optional<MetricProfileOverride>> loadTeamOverride(QString teamId) const;
    QCoro::Task<std::optional<MetricProfileOverride>> loadSessionOverride(QString sessionId) const;
    QCoro::Task<MetricProfileOverride> saveTeamOverride(MetricProfileOverride override_) const;
    QCoro::Task<void> deleteTeamOverride(QString teamId) const;
    static void cacheOverride(const MetricProfileOverride& override_);

    // "metric_profile_override_team_<id>" / "metric_profile_override_session_<id>".
    static QString localCopyKey(const QString& cacheKey);
    // Forgets every cached override (tests simulate a restart).
    static void resetCacheForTesting();

private:
    ClientSource client_;
};

// From the cache, for compared sessions: the resolved profile of the session's first session
// team (age group, sport, team, session); the default profile without a session.
MetricProfile comparisonProfileForSession(const SessionModel* session);
std::vector<MetricProfile> comparisonProfilesForAggregates(const std::vector<SessionMetricsAggregate>& aggregates);

} // namespace kv
