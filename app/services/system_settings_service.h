#pragma once

#include <QCoroTask>
#include <QString>
#include <map>
#include <memory>

namespace kv {

class GraphQLClient;

// Platform settings as every signed-in user may read them: the public feature flags.
class SystemSettingsService {
public:
    explicit SystemSettingsService(std::shared_ptr<GraphQLClient> client);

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
