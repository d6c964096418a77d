#pragma once

// What the global search found.

#include "app/models/player_model.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"

#include <QString>
#include <vector>

namespace kv {

// What the global search found, best matches first.
struct SearchResults {
    std::vector<PlayerModel> players;
    std::vector<SessionModel> sessions;
    std::vector<TeamModel> teams;
    QString query;

    // The first 50 of each list.
    SearchResults topResults() const;
    bool isEmpty() const { return players.empty() && sessions.empty() && teams.empty(); }
};

} // namespace kv
