#pragma once

#include "app/models/player_model.h"
#include "app/models/search_results.h"
#include "app/models/session_model.h"
#include "app/models/team_model.h"

#include <QString>
#include <vector>

namespace kv {

// The in-memory search over the players, sessions and teams already loaded. Query text is
// compared as plain text: characters such as "%", "_" or "*" carry no pattern meaning.
class SearchService {
public:
    SearchResults search(const QString& query, const std::vector<PlayerModel>& players,
                         const std::vector<SessionModel>& sessions, const std::vector<TeamModel>& teams) const;

    static bool fuzzyMatch(const QString& text, const QString& q);
    static int levenshteinDistance(const QString& a, const QString& b);
};

} // namespace kv
