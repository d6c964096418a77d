// Sample-level metrics over one player's recording, and reading cached points back.
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "bench/metrics/peer_sessions.h"
#include "bench/metrics/synthetic_trace.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace {

using namespace kv;
using MC = MetricsCalculator;
using Points = std::vector<GPSDataPoint>;

constexpr size_t kTwoHours = 72000; // 2 h at 10 Hz

// The first call builds all three traces, whichever is asked for, and later calls return
// references to them. An index other than 0 or 1 gives the constant-time trace.
const Points& trace(int which) {
    static const Points football = bench::footballTrace(kTwoHours);
    static const Points stationary = bench::stationaryTrace(kTwoHours);
    static const Points constantTime = bench::constantTimeTrace(20000);
    return which == 0 ? football : (which == 1 ? stationary : constantTime);
}
// Same order as the indexes in trace(), so a new trace has to be added in both places and in the
// loops that count to 3.
const char* kTraceNames[] = {"football_2h", "stationary_2h", "constant_time_20k"};

// Built once and shared, so benchmark bodies can call it inside the timed loop without making the
// defaults again.
const MetricThresholds& thresholds() {
    static const MetricThresholds t = MetricThresholds::defaults();
    return t;
}

// One figure, or a set of them, over a whole trace.
using Run = std::function<void(GPSPoints)>;

template <typename T>
void keep(T&& value) {
    // Inside the template, value is a named lvalue even when the caller passed a temporary, so
    // results returned by value can be handed over directly.
    benchmark::DoNotOptimize(value);
}

// Table of name and call pairs, built once on first use. The name becomes part of the benchmark
// name, and each lambda fixes every argument except the points, so one entry can run over every
// trace. Adding an entry is enough to have it registered for all of them.
const std::vector<std::pair<const char*, Run>>& functions() {
    static const std::vector<std::pair<const char*, Run>> all = {
        {"findMaxSpeed", [](GPSPoints p) { keep(MC::findMaxSpeed(p)); }},
        {"findMaxAcceleration", [](GPSPoints p) { keep(MC::findMaxAcceleration(p)); }},
        {"calculateDistanceByZone", [](GPSPoints p) { keep(MC::calculateDistanceByZone(p, thresholds())); }},
        {"countSprintEfforts", [](GPSPoints p) { keep(MC::countSprintEfforts(p, thresholds())); }},
        {"countHSREfforts", [](GPSPoints p) { keep(MC::countHSREfforts(p, thresholds())); }},
        {"calculateTimeAbove90PercentMax", [](GPSPoints p) { keep(MC::calculateTimeAbove90PercentMax(p, 9.0)); }},
        {"calculateDistanceToMaxSpeed", [](GPSPoints p) { keep(MC::calculateDistanceToMaxSpeed(p)); }},
        {"calculatePeakDistanceWindow_1min",
         [](GPSPoints p) { keep(MC::calculatePeakDistanceWindow(p, Duration::fromSeconds(60))); }},
        {"calculatePeakDistanceWindow_5min",
         [](GPSPoints p) { keep(MC::calculatePeakDistanceWindow(p, Duration::fromSeconds(300))); }},
        {"calculateTimeOnPitchSeconds", [](GPSPoints p) { keep(MC::calculateTimeOnPitchSeconds(p)); }},
        {"countDataGaps", [](GPSPoints p) { keep(MC::countDataGaps(p)); }},
        {"calculateGPSQuality", [](GPSPoints p) { keep(MC::calculateGPSQuality(p)); }},
        {"calculateMetabolicPowerZones", [](GPSPoints p) { keep(MC::calculateMetabolicPowerZones(p)); }},
        {"calculateHMLD", [](GPSPoints p) { keep(MC::calculateHMLD(p, thresholds())); }},
        {"detectHIE", [](GPSPoints p) { keep(MC::detectHIE(p, thresholds())); }},
        {"calculateEnergy", [](GPSPoints p) { keep(MC::calculateEnergy(p, 78.0)); }},
        {"calculatePowerScore", [](GPSPoints p) { keep(MC::calculatePowerScore(p)); }},
        {"detectAccelerationEvents", [](GPSPoints p) { keep(MC::detectAccelerationEvents(p, 3.0)); }},
        {"countHighAccelerations", [](GPSPoints p) { keep(MC::countHighAccelerations(p, thresholds())); }},
        {"countHighDecelerations", [](GPSPoints p) { keep(MC::countHighDecelerations(p, thresholds())); }},
        {"calculatePlayerLoad", [](GPSPoints p) { keep(MC::calculatePlayerLoad(p)); }},
        {"calculatePlayerLoadFromAcceleration",
         [](GPSPoints p) { keep(MC::calculatePlayerLoadFromAcceleration(p)); }},
        {"detectJumps", [](GPSPoints p) { keep(MC::detectJumps(p)); }},
        {"detectChangeOfDirectionAndIma", [](GPSPoints p) { keep(MC::detectChangeOfDirectionAndIma(p)); }},
        {"detectImpacts", [](GPSPoints p) { keep(MC::detectImpacts(p, thresholds())); }},
        {"countImpacts", [](GPSPoints p) { keep(MC::countImpacts(p, thresholds())); }},
        {"calculateCollisionLoad", [](GPSPoints p) { keep(MC::calculateCollisionLoad(p, thresholds())); }},
        {"countPowerPlays", [](GPSPoints p) { keep(MC::countPowerPlays(p, thresholds())); }},
        {"detectBowlingDeliveries", [](GPSPoints p) { keep(MC::detectBowlingDeliveries(p)); }},
        {"detectRhieBouts", [](GPSPoints p) { keep(MC::detectRhieBouts(p, thresholds())); }},
        {"calculateMovementArea", [](GPSPoints p) { keep(MC::calculateMovementArea(p)); }},
        // What a session-data row needs, in one call with the detectors shared.
        {"FullSet_calculateSessionMetrics",
         [](GPSPoints p) { keep(MC::calculateSessionMetrics(p, thresholds(), 9.0, 78.0)); }},
        // The same figures, each function called on its own (detectors re-run).
        {"FullSet_eachFunctionAlone",
         [](GPSPoints p) {
             const auto& t = thresholds();
             // Stored because the intensity classification further down needs its total distance;
             // the sprint, HIE, HMLD and acceleration results are held for the load score in the
             // same way.
             const auto zones = MC::calculateDistanceByZone(p, t);
             keep(zones);
             keep(MC::findMaxSpeed(p));
             keep(MC::findMaxAcceleration(p));
             const int sprints = MC::countSprintEfforts(p, t);
             keep(MC::countHSREfforts(p, t));
             keep(MC::calculateTimeAbove90PercentMax(p, 9.0));
             keep(MC::calculateDistanceToMaxSpeed(p));
             // Windows of one, three and five minutes, each computed by a separate call.
             for (int s : {60, 180, 300}) keep(MC::calculatePeakDistanceWindow(p, Duration::fromSeconds(s)));
             keep(MC::calculateTimeOnPitchSeconds(p));
             keep(MC::countDataGaps(p));
             keep(MC::calculateGPSQuality(p));
             keep(MC::calculateMetabolicPowerZones(p));
             const double hmld = MC::calculateHMLD(p, t);
             const int hie = MC::detectHIE(p, t);
             // Reads the first and last points, so the trace must not be empty.
             const Duration d = p.back().timestamp().difference(p.front().timestamp());
             keep(MC::calculateEnergy(p, 78.0));
             keep(MC::calculatePowerScore(p));
             const int accels = MC::countHighAccelerations(p, t);
             keep(MC::countHighDecelerations(p, t));
             keep(MC::calculateLoadScore(accels, d, hie, sprints, hmld));
             // Seconds are converted to double before dividing, so part minutes survive: 7,199 s
             // gives about 119.98 rather than 119.
             keep(MC::classifySessionIntensityOrNull(MC::calculateHMLDPerMin(d, hmld), double(d.inSeconds()) / 60,
                                                     zones.totalDistance));
             keep(MC::calculatePlayerLoad(p));
             keep(MC::detectJumps(p));
             keep(MC::detectChangeOfDirectionAndIma(p));
             keep(MC::detectImpacts(p, t));
             keep(MC::calculateCollisionLoad(p, t));
             keep(MC::countPowerPlays(p, t));
             keep(MC::detectBowlingDeliveries(p));
             keep(MC::detectRhieBouts(p, t));
             keep(MC::calculateMovementArea(p));
         }},
    };
    return all;
}

// Fetching the trace before the loop keeps its construction, which happens on the first use, out
// of the timing. Items are points, so the reported rate is points per second and can be compared
// between traces of different lengths.
void runMetric(benchmark::State& state, const Run& run, int which) {
    const Points& pts = trace(which);
    for (auto _ : state) run(pts);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(pts.size()));
    state.counters["points"] = double(pts.size());
}

// Cache rows as GPSDataPoint.toMap writes them.
const Json& cacheRows() {
    // The lambda runs once and converts the football trace; both cache benchmarks then share the
    // rows. Each of them fetches the rows before its loop, so this conversion is not timed.
    static const Json rows = [] {
        Json a = Json::array();
        for (const auto& p : trace(0)) a.push_back(p.toMap());
        return a;
    }();
    return rows;
}

// Takes the points left by the last iteration, so it is called after the loop and needs at least
// one point to divide by. The two byte figures differ only when the vector holds spare capacity,
// and neither counts memory that a point might own elsewhere.
void pointCounters(benchmark::State& state, const Points& out) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["points"] = double(out.size());
    state.counters["bytes_per_point"] = double(sizeof(GPSDataPoint));
    state.counters["list_bytes_per_point"] = double(out.capacity() * sizeof(GPSDataPoint)) / double(out.size());
}

void BM_FromMap_72k(benchmark::State& state) {
    const Json& rows = cacheRows();
    Points out;
    for (auto _ : state) {
        // clear() keeps the capacity, so from the second iteration on reserve() has nothing to
        // allocate and the loop measures conversion.
        out.clear();
        out.reserve(rows.size());
        for (const Json& r : rows) out.push_back(GPSDataPoint::fromMap(r));
        benchmark::DoNotOptimize(out.data());
    }
    pointCounters(state, out);
}
BENCHMARK(BM_FromMap_72k)->Unit(benchmark::kMillisecond);

void BM_FromJsonText_72k(benchmark::State& state) {
    // The text is made before timing starts, so only reading it back is measured.
    const std::string text = cacheRows().dump();
    Points out;
    for (auto _ : state) {
        // The parsed tree lives for one iteration, so both building and freeing it are timed. The
        // gap to BM_FromMap_72k is therefore the price of going through text.
        const Json rows = parseJson(std::string_view(text));
        out.clear();
        out.reserve(rows.size());
        for (const Json& r : rows) out.push_back(GPSDataPoint::fromMap(r));
        benchmark::DoNotOptimize(out.data());
    }
    pointCounters(state, out);
    state.counters["text_bytes_per_point"] = double(text.size()) / double(out.size());
}
BENCHMARK(BM_FromJsonText_72k)->Unit(benchmark::kMillisecond);

// The initialiser of this constant runs before main, so the benchmarks are registered by the time
// main starts them; the value itself carries no information. It pairs every trace with every table
// entry without building a trace, since trace() is first called when a benchmark runs.
const bool registered = [] {
    for (int which = 0; which < 3; ++which)
        for (const auto& [name, run] : functions()) {
            // Gives names such as "BM_findMaxSpeed/football_2h", which can be picked out with the
            // library's filter option.
            const std::string full = std::string("BM_") + name + "/" + kTraceNames[which];
            // run is a structured binding, which C++17 does not allow in a plain capture, so it is
            // copied through an initialiser. The closure then owns its function and index after
            // the loop variables are gone.
            benchmark::RegisterBenchmark(full.c_str(), [run = run, which](benchmark::State& s) {
                runMetric(s, run, which);
            })->Unit(benchmark::kMicrosecond);
        }
    return true;
}();

// ---- Side by side with the numpy peer (bench/peer/nine_figures.py) ---------------------
//
// Each iteration covers the 30 peer sessions; time per session = time / 30. Sessions are
// generated before timing, so they sit in memory as a loaded recording would.

void peerCounters(benchmark::State& state) {
    // One iteration handles every session, so items are sessions and the rate is sessions per
    // second. The constant must match the number of sessions that peerSessions() returns.
    state.SetItemsProcessed(int64_t(state.iterations()) * bench::kPeerSessionCount);
    state.counters["sessions"] = bench::kPeerSessionCount;
}

// The nine figures, each from its own function over the points.
void BM_Peer_NineFigures_singleFunctions(benchmark::State& state) {
    // Seven calls make up the nine figures, so some results carry more than one. Each call is
    // handed the points afresh, in contrast to the single calculateCoreFigures call in the next
    // benchmark.
    const auto& sessions = bench::peerSessions();
    const auto& t = thresholds();
    for (auto _ : state)
        for (const auto& s : sessions) {
            keep(MC::calculateDistanceByZone(s, t));
            keep(MC::findMaxSpeed(s));
            keep(MC::countHighAccelerations(s, t));
            keep(MC::countHighDecelerations(s, t));
            keep(MC::calculateEnergy(s, 78.0));
            keep(MC::calculatePowerScore(s));
            keep(MC::calculatePlayerLoad(s));
        }
    peerCounters(state);
}
BENCHMARK(BM_Peer_NineFigures_singleFunctions)->Unit(benchmark::kMillisecond);

// The nine figures as the application computes them: from the points, through the columnar
// sweep (its columns made a block at a time inside the call).
void BM_Peer_NineFigures(benchmark::State& state) {
    const auto& sessions = bench::peerSessions();
    // Passing GPSPoints, not SessionColumns, is what puts the column building inside the timed
    // call.
    for (auto _ : state)
        for (const auto& s : sessions) keep(MC::calculateCoreFigures(GPSPoints(s), thresholds(), 78.0));
    peerCounters(state);
}
BENCHMARK(BM_Peer_NineFigures)->Unit(benchmark::kMillisecond);

// The nine figures in one sweep over whole-session columns built beforehand and kept.
void BM_Peer_NineFigures_columns(benchmark::State& state) {
    // Filled before the loop, so the timing leaves out the conversion that BM_Peer_BuildColumns
    // measures separately.
    std::vector<SessionColumns> columns;
    for (const auto& s : bench::peerSessions()) columns.push_back(SessionColumns::from(s));
    for (auto _ : state)
        for (const auto& c : columns) keep(MC::calculateCoreFigures(c, thresholds(), 78.0));
    peerCounters(state);
}
BENCHMARK(BM_Peer_NineFigures_columns)->Unit(benchmark::kMillisecond);

// Building the columns from the points, once per session.
void BM_Peer_BuildColumns(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& s : bench::peerSessions()) keep(SessionColumns::from(s));
    peerCounters(state);
}
BENCHMARK(BM_Peer_BuildColumns)->Unit(benchmark::kMillisecond);

// The whole session-data row of each session.
void BM_Peer_FullRow(benchmark::State& state) {
    // Uses the same sessions as the nine-figure benchmarks, so the difference in time is the cost
    // of the remaining figures in the row.
    const auto& sessions = bench::peerSessions();
    for (auto _ : state)
        for (const auto& s : sessions) keep(MC::calculateSessionMetrics(s, thresholds(), 9.0, 78.0));
    peerCounters(state);
}
BENCHMARK(BM_Peer_FullRow)->Unit(benchmark::kMillisecond);

// The floor under the row: one read of each cache line of every sample of each session.
void BM_Peer_ReadPoints(benchmark::State& state) {
    const auto& sessions = bench::peerSessions();
    for (auto _ : state)
        for (const auto& s : sessions) {
            // Accumulated and then kept, because otherwise the compiler could drop the reads
            // altogether.
            double sum = 0;
            for (const GPSDataPoint& p : s) sum += p.velocity() + p.accelXOr0();
            keep(sum);
        }
    peerCounters(state);
}
BENCHMARK(BM_Peer_ReadPoints)->Unit(benchmark::kMillisecond);

// The full row of every peer session and trace, every value written out exactly (doubles as
// their bits), so that two builds can be compared.
std::string hexOf(double x) {
    // memcpy copies the bits without breaking the aliasing rules. The result is always 16 hex
    // digits, for example 3ff0000000000000 for 1.0, so even a difference in the last bit or in the
    // sign of zero shows up.
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(u));
    return buf;
}
// A missing value becomes "-", which cannot be confused with a real zero, written as sixteen
// zeros.
std::string hexOf(const std::optional<double>& x) { return x ? hexOf(*x) : std::string("-"); }

// Joins the fields with spaces into one line. They carry no names, so their order is the format:
// adding or moving a field makes the output differ from that of a build without the change, even
// when all figures agree.
void writeRow(const SessionSampleMetrics& m) {
    std::string s;
    const auto add = [&s](const std::string& v) { s += v + " "; };
    // Generic so that int and 64-bit counts share one path. Doubles go through hexOf instead,
    // since to_string would round them to six decimals.
    const auto num = [&add](auto v) { add(std::to_string(v)); };
    num(m.duration.inMicroseconds());
    for (double d : {m.distances.totalDistance, m.distances.activityDistance, m.distances.hsrDistance,
                     m.distances.sprintDistance, m.maxSpeedMs, m.maxAcceleration})
        add(hexOf(d));
    num(m.sprintEfforts), num(m.hsrEfforts), num(m.timeAbove90PercentMax.inMicroseconds());
    add(hexOf(m.distanceToMaxSpeedM)), add(hexOf(m.peakDistance1minM)), add(hexOf(m.peakDistance3minM));
    add(hexOf(m.peakDistance5minM)), add(m.timeOnPitchSeconds ? std::to_string(*m.timeOnPitchSeconds) : "-");
    num(m.dataGapsCount), add(hexOf(m.gpsQualityPercentage));
    add(m.metabolicPowerZoneDistribution ? m.metabolicPowerZoneDistribution->dump() : "-");
    add(hexOf(m.hmldDistanceM)), add(hexOf(m.hmldPerMin)), num(m.hieCount), add(hexOf(m.hiePerMin));
    add(hexOf(m.energyKcal)), add(hexOf(m.metabolicPowerAvg)), add(hexOf(m.loadScore));
    add(m.sessionIntensity ? m.sessionIntensity->toStdString() : "-");
    num(m.accelerations3ms), num(m.decelerations3ms), add(hexOf(m.playerLoad)), num(int(m.playerLoadTriaxial));
    // A present result writes the count, the load and one value per landing peak, while an absent
    // one writes a single "-". The number of fields therefore varies, so rows should be compared
    // as whole lines and not by column position.
    if (m.jumps) {
        num(m.jumps->jumpCount), add(hexOf(m.jumps->jumpLoad));
        for (double g : m.jumps->landingPeaks) add(hexOf(g));
    } else {
        add("-");
    }
    if (m.changeOfDirection) {
        num(m.changeOfDirection->codCount), add(hexOf(m.changeOfDirection->codSeverityAvg));
        add(hexOf(m.changeOfDirection->lateralDistanceM)), add(m.changeOfDirection->imaEvents.dump());
    } else {
        add("-");
    }
    if (m.impacts) {
        // The loop body has no braces: the commas join all six writes into one statement, and a
        // semicolon in place of one would leave the later writes outside the loop. An empty list
        // writes nothing here, unlike an absent one, which writes "-".
        for (const auto& e : *m.impacts)
            num(e.timestamp.microsecondsSinceEpoch()), add(hexOf(e.peakG)), add(hexOf(e.speedBeforeMs)),
                add(hexOf(e.speedAfterMs)), add(hexOf(e.speedDropMs)), add(hexOf(e.postContactMeters));
    } else {
        add("-");
    }
    num(m.impactCount), add(hexOf(m.collisionLoad)), num(m.powerPlayCount);
    add(m.bowlingDeliveryCount ? std::to_string(*m.bowlingDeliveryCount) : "-");
    num(m.rhieBoutCount), add(hexOf(m.movementAreaM2));
    std::printf("%s\n", s.c_str());
}

// Writes the peer sessions first and then two rows for each trace, always in the same order, so
// that the outputs of two builds line up.
int writeRowDigest() {
    for (const auto& s : bench::peerSessions()) writeRow(MC::calculateSessionMetrics(s, thresholds(), 9.0, 78.0));
    for (int which = 0; which < 3; ++which) {
        writeRow(MC::calculateSessionMetrics(trace(which), thresholds(), 9.0, 78.0));
        // Repeats the trace with both optional arguments absent, so the digest also covers the
        // results computed without them.
        writeRow(MC::calculateSessionMetrics(trace(which), thresholds(), std::nullopt, std::nullopt));
    }
    return 0;
}

} // namespace

// --peer-sessions=DIR writes the peer's sessions and the calculator's figures, then exits;
// --row-digest writes the full row of each peer session and trace, then exits.
int main(int argc, char** argv) {
    constexpr const char* kFlag = "--peer-sessions=";
    // These two flags are handled before the benchmark library sees the arguments, because its
    // check below would reject them as unknown. The first match on the command line decides and
    // ends the program.
    for (int i = 1; i < argc; ++i) {
        // Only the prefix is compared, and what follows it is the directory: "--peer-sessions=out"
        // passes "out". The exit code is 0 when writing succeeds and 1 when it fails.
        if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0)
            return kv::bench::writePeerSessions(argv[i] + std::strlen(kFlag)) ? 0 : 1;
        if (std::strcmp(argv[i], "--row-digest") == 0) return writeRowDigest();
    }
    benchmark::Initialize(&argc, argv);
    // Initialize removes the options it knows, so anything left over, such as a mistyped flag,
    // ends the run with code 1 before any benchmark starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
