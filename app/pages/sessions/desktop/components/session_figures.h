#pragma once

#include "app/models/session_data_model.h"

#include <cstdint>
#include <vector>

namespace kv {

class SessionModel;

// The team figures of a session's full-session rows (one per synced player), worked out one way
// for every view of the details page: the headline tiles, the key metrics and the team
// analytics. A mean is per synced player: the sum of the rows' values (a missing value adds
// nothing) over the number of rows.
struct SessionFigures {
    int64_t players = 0;      // rows given
    double totalDistance = 0; // metres
    double avgDistance = 0;
    double avgSpeed = 0;      // m/s, from the distance per minute
    double maxSpeed = 0;      // m/s, the highest top speed
    double avgMaxSpeed = 0;   // m/s
    double totalPlayerLoad = 0;
    double avgPlayerLoad = 0;
    double totalLoadScore = 0;
    double avgLoadScore = 0;
    double avgSprints = 0;
    int64_t totalHie = 0;
    double avgHie = 0;

    static SessionFigures of(const std::vector<SessionDataModel>& rows);
    // A sum per synced player; the sum itself without players.
    static double perPlayer(double sum, int64_t players);

    bool operator==(const SessionFigures&) const = default;
};

// Synced players against invited ones, for the session list and the headline tiles alike: the
// players with a full-session row out of the session's players.
struct SyncedPlayers {
    int64_t synced = 0;
    int64_t invited = 0;
    static SyncedPlayers of(const SessionModel& session);
};

} // namespace kv
