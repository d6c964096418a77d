/*
 * Builds one fixed set of synthetic sessions and writes sessions as raw binary columns plus a JSON
 * file of figures, so that another program can work on the same input. The one-argument writer
 * passes the cached set to the two-argument one, which handles a session at a time: timestamps,
 * value columns, then its entry in the figures. The figures are written last, after every session
 * file has succeeded.
 */
#include "bench/metrics/peer_sessions.h"

#include "app/services/gps_data_processing/metrics_calculator.h"
#include "bench/metrics/synthetic_trace.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

namespace kv::bench {

namespace {

// Replaces an existing file. A count of zero leaves an empty file, which is what a session without
// samples gives.
bool peerWrite(const std::string& path, const void* data, size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(bytes));
    if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return bool(out);
}

// NaN stands for a missing value, so a column keeps one entry per sample and row i means the same
// sample in each column.
double peerOrNaN(const std::optional<double>& v) { return v ? *v : std::numeric_limits<double>::quiet_NaN(); }

} // namespace

const std::vector<std::vector<GPSDataPoint>>& peerSessions() {
    // Built on the first call and kept until the program ends, so later calls cost nothing and the
    // reference stays valid. Seeds run from 1000 to 1029.
    static const std::vector<std::vector<GPSDataPoint>> sessions = [] {
        std::vector<std::vector<GPSDataPoint>> all;
        for (int k = 0; k < kPeerSessionCount; ++k) all.push_back(footballTrace(kPeerSessionPoints, 1000u + unsigned(k)));
        return all;
    }();
    return sessions;
}

bool writePeerSessions(const std::string& dir) { return writePeerSessions(dir, peerSessions()); }

bool writePeerSessions(const std::string& dir, const std::vector<std::vector<GPSDataPoint>>& sessions) {
    using MC = MetricsCalculator;
    const MetricThresholds t = MetricThresholds::defaults();
    Json figures = Json::array();
    int k = 0;
    for (const auto& s : sessions) {
        const size_t n = s.size();
        std::vector<int64_t> times(n);
        std::vector<double> cols(8 * n);
        for (size_t i = 0; i < n; ++i) {
            const GPSDataPoint& p = s[i];
            times[i] = p.timestampUs();
            const double row[8] = {p.velocity(),      p.acceleration(),     p.deceleration(),
                                   p.distance(),      peerOrNaN(p.metabolicPower()), peerOrNaN(p.accelX()),
                                   peerOrNaN(p.accelY()), peerOrNaN(p.accelZ())};
            // Stores whole columns one after another: with n = 72000, the distance (c = 3) of
            // sample 5 lands at 3 * 72000 + 5 = 216005. The order of row is therefore the file
            // format.
            for (size_t c = 0; c < 8; ++c) cols[c * n + i] = row[c];
        }
        char name[32];
        std::snprintf(name, sizeof name, "/session_%02d", k++);
        // The first failure ends the run: files already written stay, and figures.json is not
        // written.
        if (!peerWrite(dir + name + ".i8", times.data(), n * sizeof(int64_t)) ||
            !peerWrite(dir + name + ".f8", cols.data(), cols.size() * sizeof(double)))
            return false;

        // The nine figures from the single functions.
        const ZoneDistances z = MC::calculateDistanceByZone(s, t);
        const auto powerScore = MC::calculatePowerScore(s);
        const auto load = MC::calculatePlayerLoad(s);
        // Entries follow the order of the sessions, so entry 7 belongs to session_07. A score or
        // load without a value becomes JSON null, not zero.
        figures.push_back(Json{{"total_distance", z.totalDistance},
                               {"hsr_distance", z.hsrDistance},
                               {"sprint_distance", z.sprintDistance},
                               {"max_speed", MC::findMaxSpeed(s)},
                               {"accelerations", MC::countHighAccelerations(s, t)},
                               {"decelerations", MC::countHighDecelerations(s, t)},
                               {"energy_kcal", MC::calculateEnergy(s, 78.0)},
                               {"power_score", powerScore ? Json(*powerScore) : Json()},
                               {"player_load", load ? Json(*load) : Json()}});
    }
    const std::string text = figures.dump(1);
    return peerWrite(dir + "/figures.json", text.data(), text.size());
}

} // namespace kv::bench
