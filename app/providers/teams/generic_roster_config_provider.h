#pragma once

#include "app/models/generic_roster_config_model.h"
#include "platform/state/provider.h"

#include <vector>

namespace kv {

// The generic-roster rules; loaded once and kept for the run.
extern const FutureProvider<std::vector<GenericRosterConfigModel>> genericRosterConfigProvider;

} // namespace kv
