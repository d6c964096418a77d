#pragma once
// The typed extras the route tables of the tests open pages with.

#include "app/models/player_model.h"
#include "app/models/team_model.h"

namespace kv::test {

// The player "p1".
inline PlayerModel routeExtraPlayer() {
    PlayerModel player;
    player.id = QStringLiteral("p1");
    return player;
}

// The team "t1", named "U12".
inline TeamModel routeExtraTeam() {
    TeamModel team;
    team.id = QStringLiteral("t1");
    team.name = QStringLiteral("U12");
    return team;
}

} // namespace kv::test
