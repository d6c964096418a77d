#pragma once

#include "platform/state/provider.h"

#include <QString>
#include <memory>
#include <vector>

namespace kv {

// A list of player ids, keyed by identity: the same list object reaches the same holder.
using ImportedPlayerIds = std::shared_ptr<const std::vector<QString>>;

// The ids of the list whose ACWR risk level (playerACWRProvider) is "HIGH_RISK", in the order
// their checks ended.
// A player whose load cannot be read does not count.
extern const FutureProviderFamily<std::vector<QString>, ImportedPlayerIds> importedPlayersAtRiskProvider;

} // namespace kv
