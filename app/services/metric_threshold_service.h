#pragma once

#include "app/config/metric_profile.h"
#include "app/models/metric_thresholds.h"
#include "platform/base/json_fwd.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace kv {

class PreferencesStore;

// The thresholds of a team or a session: backend rows, a per-instance cache and a local copy
// of each team's thresholds.
class MetricThresholdService {
public:
    // No store: the services' shared preferences store.
    explicit MetricThresholdService(ClientSource client, std::shared_ptr<PreferencesStore> store = nullptr);

    // Session override, else the team's thresholds, else (with a session) those of the session's
    // profile (its sport, its first team's age group, its overrides), else the defaults; never fails.
    QCoro::Task<MetricThresholds> resolveThresholds(std::optional<QString> sessionId, std::optional<QString> teamId);
    // The session's profile measuring with the session's resolved thresholds (as above, with the
    // session's first team): its HSR and Sprint bands start at them. Never fails: the general
    // profile when the session cannot be read.
    QCoro::Task<MetricProfile> resolveSessionProfile(QString sessionId);
    QCoro::Task<MetricThresholds> getTeamThresholds(QString teamId);
    // As above, but a backend that cannot be asked (and, for a team, no local copy) throws
    // instead of giving the defaults; only nothing stored gives them.
    QCoro::Task<MetricThresholds> loadThresholds(std::optional<QString> sessionId, std::optional<QString> teamId);
    QCoro::Task<MetricThresholds> loadTeamThresholds(QString teamId);
    QCoro::Task<MetricThresholds> saveTeamThresholds(MetricThresholds thresholds);
    QCoro::Task<MetricThresholds> saveSessionOverride(MetricThresholds thresholds);
    QCoro::Task<void> deleteSessionOverride(QString sessionId);
    void clearCache(const QString& key);

    static QString localCopyKey(const QString& teamId) { return QStringLiteral("metric_thresholds_") + teamId; }

private:
    QCoro::Task<MetricThresholds> resolve(std::optional<QString> sessionId, std::optional<QString> teamId, bool strict);
    QCoro::Task<MetricThresholds> teamThresholds(QString teamId, bool strict);
    // The session's or else the team's stored thresholds; none when neither has a row.
    QCoro::Task<std::optional<MetricThresholds>> storedThresholds(std::optional<QString> sessionId,
                                                                  std::optional<QString> teamId, bool strict);
    QCoro::Task<std::optional<MetricThresholds>> storedTeamThresholds(QString teamId, bool strict);
    // The session's profile without threshold rows, and its first team; throws when the session
    // cannot be read.
    QCoro::Task<std::pair<MetricProfile, std::optional<QString>>> sessionBaseProfile(QString sessionId);
    // The id of the stored row the query finds, or none; throws when the backend cannot be asked.
    QCoro::Task<std::optional<QString>> existingRowId(const char* document, Json vars);
    QCoro::Task<void> writeLocalCopy(QString teamId, MetricThresholds thresholds);
    ClientSource client_;
    std::shared_ptr<PreferencesStore> store_;
    std::map<QString, MetricThresholds> cache_;
};

} // namespace kv
