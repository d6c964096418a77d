#pragma once

#include "app/models/admin_settings.h"

#include <QCoroTask>
#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace kv {

class GraphQLClient;

// Platform settings: the public reads every signed-in user makes (flag states, maintenance) and
// the administrator's reads and changes (in the platform-administrator role). Holds no state.
class SystemSettingsService {
public:
    explicit SystemSettingsService(std::shared_ptr<GraphQLClient> client);

    // Every flag, by category then name. Throws on failure.
    QCoro::Task<std::vector<FeatureFlag>> getFeatureFlags();
    // Every setting, by category then name. Throws on failure.
    QCoro::Task<std::vector<SystemSetting>> getSystemSettings();
    // The "maintenance_mode" row as a record (off and undated without one). Throws on failure.
    QCoro::Task<MaintenanceMode> getMaintenanceMode();
    // Stores "true" or "false"; a reply that changed no row (the setting is missing) is a
    // failure. Throws on failure.
    QCoro::Task<void> updateMaintenanceMode(bool enabled);
    // A reply without the changed row (no flag has that id) is a failure. Throws on failure.
    QCoro::Task<void> toggleFeatureFlag(QString id, bool enabled);

    // Flag key to enabled (a row without "enabled" is off); always from the network. Never
    // fails: any failure is logged and gives an empty map.
    QCoro::Task<std::map<QString, bool>> getFlagStates();
    // Whether the platform is in maintenance mode: the "maintenance_mode" setting's first row has
    // the value "true". Never fails: any failure is logged and counts as live (false).
    QCoro::Task<bool> isUnderMaintenance();

private:
    std::shared_ptr<GraphQLClient> client_;
};

} // namespace kv
