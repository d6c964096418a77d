/*
 * Turns session rows into team figures in one pass: the loop gathers the sums, and the means are
 * worked out from them afterwards. The player counts for a session come from the session model
 * instead, without looking at any rows.
 */
#include "app/pages/sessions/desktop/components/session_figures.h"

#include "app/models/session_model.h"

#include <algorithm>

namespace kv {

double SessionFigures::perPlayer(double sum, int64_t players) { return players < 1 ? sum : sum / double(players); }

SessionFigures SessionFigures::of(const std::vector<SessionDataModel>& rows) {
    SessionFigures f;
    f.players = int64_t(rows.size());
    double speed = 0, maxSpeeds = 0, sprints = 0;
    for (const SessionDataModel& r : rows) {
        // A row without a value still counts as a player: distances of 6000, 3000 and none give a
        // total of 9000 and a mean of 3000.
        f.totalDistance += r.total_distance_m.value_or(0);
        // Metres per minute to metres per second: 120 becomes 2.0.
        speed += r.distance_per_min.value_or(0) / 60.0;
        if (r.max_speed_ms) {
            maxSpeeds += *r.max_speed_ms;
            f.maxSpeed = std::max(f.maxSpeed, *r.max_speed_ms);
        }
        f.totalPlayerLoad += r.player_load.value_or(0);
        f.totalLoadScore += r.load_score.value_or(0);
        sprints += double(r.sprint_efforts.value_or(0));
        f.totalHie += r.hie_count.value_or(0);
    }
    // Without rows every figure keeps its initial 0.
    if (rows.empty()) return f;
    f.avgDistance = perPlayer(f.totalDistance, f.players);
    f.avgSpeed = perPlayer(speed, f.players);
    f.avgMaxSpeed = perPlayer(maxSpeeds, f.players);
    f.avgPlayerLoad = perPlayer(f.totalPlayerLoad, f.players);
    f.avgLoadScore = perPlayer(f.totalLoadScore, f.players);
    f.avgSprints = perPlayer(sprints, f.players);
    f.avgHie = perPlayer(double(f.totalHie), f.players);
    return f;
}

SyncedPlayers SyncedPlayers::of(const SessionModel& session) {
    return {session.aggregate_row_count.value_or(0), session.session_players ? int64_t(session.session_players->size()) : 0};
}

} // namespace kv
