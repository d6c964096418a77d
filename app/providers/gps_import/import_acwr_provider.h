#pragma once

#include "platform/base/json.h"
#include "platform/state/provider.h"

#include <QString>
#include <memory>
#include <vector>

namespace kv {

// One player's ACWR map from the rows of the player's load window (read through
// sessionDataServiceProvider); the no-data map (risk level "INSUFFICIENT_DATA") when there are
// none. Stands in for the squad load holder of the same figures until that holder exists.
extern const FutureProviderFamily<Json, QString> importPlayerAcwrProvider;

// A list of player ids, keyed by identity: the same list object reaches the same holder.
using ImportedPlayerIds = std::shared_ptr<const std::vector<QString>>;

// The ids of the list whose ACWR risk level is "HIGH_RISK", in the order their checks ended.
// A player whose load cannot be read does not count.
extern const FutureProviderFamily<std::vector<QString>, ImportedPlayerIds> importedPlayersAtRiskProvider;

} // namespace kv
