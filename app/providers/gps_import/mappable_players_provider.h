#pragma once

#include "app/models/player_model.h"
#include "platform/state/provider.h"

#include <vector>

namespace kv {

// Every generic player, fetched once for the run.
extern const FutureProvider<std::vector<PlayerModel>> genericPlayersProvider;
// The signed-in coach's roster players in roster order (stands in for the roster holder until it
// exists). Stays loading while nobody is signed in.
extern const FutureProvider<std::vector<PlayerModel>> importCoachPlayersProvider;
// The players an import can map to: the roster without its generic players, then every generic
// player. Rebuilt when either list changes; kept for the run.
extern const FutureProvider<std::vector<PlayerModel>> importMappablePlayersProvider;

} // namespace kv
