/*
 * Reduces the data rows of one session to averages, totals and a top speed. fromSessionData starts
 * from the result of empty, feeds the columns of each row into separate Measured accumulators,
 * then reads them out and takes over the rows. getPlayerData later searches those kept rows.
 */
#include "app/models/session_metrics_aggregate.h"

#include "app/models/record_support.h"
#include "app/models/session_model.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Running sum, maximum and count of the values present in one column. Each column counts for
// itself, so averages in one aggregate may rest on different numbers of players.
struct Measured {
    double sum = 0;
    double max = 0;
    int64_t count = 0;
    void add(const std::optional<double>& v) {
        if (!v) return;
        // The first value replaces the initial 0, so -3 and -1 give -1 and not 0.
        max = count == 0 ? *v : std::max(max, *v);
        sum += *v;
        ++count;
    }
    // Divides by the values present, not by the rows: 10, absent and 20 give 15.
    double mean() const { return count == 0 ? 0.0 : sum / double(count); }
    double total() const { return count == 0 ? 0.0 : sum; }
    double highest() const { return count == 0 ? 0.0 : max; }
};

std::optional<double> asReal(const std::optional<int64_t>& v) {
    return v ? std::optional<double>(double(*v)) : std::nullopt;
}

} // namespace

SessionMetricsAggregate SessionMetricsAggregate::empty(const QString& sessionId,
                                                       std::shared_ptr<const SessionModel> session) {
    SessionMetricsAggregate a;
    a.sessionId = sessionId;
    if (session) {
        a.date = session->date;
        a.sessionName = session->name;
    }
    // The move comes last because date and name are read through the pointer above.
    a.session = std::move(session);
    return a;
}

SessionMetricsAggregate SessionMetricsAggregate::fromSessionData(const QString& sessionId,
                                                                 std::vector<SessionDataModel> rows,
                                                                 std::shared_ptr<const SessionModel> session) {
    SessionMetricsAggregate a = empty(sessionId, std::move(session));
    if (rows.empty()) return a;

    Measured distance, perMin, hmld, hsr, sprint, speed, load, hie, hiePerMin, accels;
    for (const auto& r : rows) {
        // The id list can be shorter than playerCount, and a player with two rows appears twice.
        if (r.player_id && !r.player_id->isEmpty()) a.playerIds.push_back(*r.player_id);
        distance.add(r.total_distance_m);
        perMin.add(r.distance_per_min);
        hmld.add(r.hmld_distance_m);
        hsr.add(r.hsr_distance_m);
        sprint.add(r.sprint_distance_m);
        speed.add(r.max_speed_ms);
        load.add(r.load_score);
        hie.add(asReal(r.hie_count));
        hiePerMin.add(r.hie_per_min);
        accels.add(asReal(r.accelerations_3ms));
    }
    // The size must be read before the rows are moved away below.
    a.playerCount = int64_t(rows.size());
    a.avgTotalDistance = distance.mean();
    a.totalDistance = distance.total();
    a.avgDistancePerMin = perMin.mean();
    a.avgHMLD = hmld.mean();
    a.avgHSR = hsr.mean();
    a.avgSprint = sprint.mean();
    a.maxSpeed = speed.highest();
    a.avgLoadScore = load.mean();
    a.totalHIE = int64_t(std::trunc(hie.total()));
    a.avgHiePerMin = hiePerMin.mean();
    a.avgAccelerations = accels.mean();
    a.rows = std::move(rows);
    return a;
}

// The pointer refers into rows, so changing that vector can invalidate it. The scan is linear and
// rows without an id are passed over.
const SessionDataModel* SessionMetricsAggregate::getPlayerData(const QString& playerId) const {
    for (const auto& r : rows) {
        if (r.player_id && *r.player_id == playerId) return &r;
    }
    return nullptr;
}

QString SessionMetricsAggregate::toString() const {
    return rec::FieldText("SessionMetricsAggregate")
        .add("sessionId", sessionId)
        .add("sessionName", sessionName)
        .add("playerCount", playerCount)
        .add("avgTotalDistance", avgTotalDistance)
        .add("maxSpeed", maxSpeed)
        .add("totalHIE", totalHIE)
        .str();
}

} // namespace kv
