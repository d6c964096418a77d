#pragma once

#include "app/models/generic_roster_config_model.h"

#include <QCoroTask>
#include <vector>

namespace kv {

// The rules capping how many generic players a session may use.
class GenericRosterService {
public:
    QCoro::Task<std::vector<GenericRosterConfigModel>> getRosterConfigs();
};

} // namespace kv
