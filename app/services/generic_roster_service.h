#pragma once

#include "app/models/generic_roster_config_model.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <vector>

namespace kv {

// The rules capping how many generic players a session may use.
class GenericRosterService {
public:
    explicit GenericRosterService(ClientSource client) : client_(std::move(client)) {}
    QCoro::Task<std::vector<GenericRosterConfigModel>> getRosterConfigs();

private:
    ClientSource client_;
};

} // namespace kv
