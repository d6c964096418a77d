#pragma once

#include "app/models/player_model.h"
#include "platform/state/provider.h"

#include <vector>

namespace kv {

// Every generic player, fetched once for the run.
extern const FutureProvider<std::vector<PlayerModel>> genericPlayersProvider;
// The players an import can map to: the roster without its generic players, then every generic
// player. Rebuilt when either list changes; kept for the run.
extern const FutureProvider<std::vector<PlayerModel>> importMappablePlayersProvider;

} // namespace kv
