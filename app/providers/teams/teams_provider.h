#pragma once

#include "app/models/team_model.h"
#include "platform/state/provider.h"

#include <vector>

namespace kv {

// The signed-in coach's teams, with their memberships and players. Loading while no user is
// known; reloaded when the user changes or the holder is invalidated.
extern const FutureProvider<std::vector<TeamModel>> teamsProvider;

} // namespace kv
