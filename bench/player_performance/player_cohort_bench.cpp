// The peer cohort on the UI thread: the replies of a large playing category (50,000 session
// memberships, 10,000 metric rows) read from their JSON text into rows, the 400 sessions chosen
// and the funnel run, global and with a position filter.
#include "app/providers/player_performance/player_benchmark_funnel.h"
#include "app/providers/player_performance/player_cohort_comparison_provider.h"
#include "app/utils/domain_display.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kv;

// 50,000 rows over 2,500 sessions give 20 membership rows a session, and over 1,500 players 33 or
// 34 rows a player.
constexpr int kMemberships = 50000;
constexpr int kMetricRows = 10000;
constexpr int kSessions = 2500; // 20 players a session
constexpr int kPlayers = 1500;

// The same kind and number always give the same id, which is how metric rows match memberships.
// The number is padded to 12 digits, so the text has 36 characters and fits the buffer with its
// terminator.
std::string benchId(char kind, int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%c0000000-0000-4000-8000-%012d", kind, n);
    return buf;
}

std::string membershipsText() {
    static const char* positions[] = {"Wing", "Centre", "Prop", "Lock", "Fly-half", "Hooker"};
    kv::Json rows = kv::Json::array();
    // Seven shares no factor with 1,500, so every player occurs. As 1,500 is a multiple of the six
    // positions, a player keeps one position in all his rows; another kPlayers could break that.
    for (int i = 0; i < kMemberships; ++i) {
        const int session = i % kSessions;
        // Sessions are 3 h apart, so a higher number is a newer session. The last starts about 312
        // days after the first, which keeps all dates in 2026.
        const DateTime date = DateTime::utc(2026, 1, 1).add(Duration::fromSeconds(int64_t(session) * 3 * 3600));
        rows.push_back({{"session_id", benchId('5', session)},
                        {"player_id", benchId('9', (i * 7) % kPlayers)},
                        {"position", positions[i % 6]},
                        {"category_at_session", "U16"},
                        {"session", {{"date", date.toIso8601String().toStdString()}}}});
    }
    return kv::Json{{"data", {{"session_players", rows}}}}.dump();
}

std::string metricsText() {
    kv::Json rows = kv::Json::array();
    for (int i = 0; i < kMetricRows; ++i) {
        // The rows of the 400 newest sessions' players (memberships i and i + kSessions, ...).
        const int session = kSessions - 1 - (i % 400);
        // Repeats the player formula of membershipsText, so both must change together. For i = 400
        // the session is 2499 and the membership 2499 + 2500 = 4999, whose player is 4999 * 7 %
        // 1500 = 493 in both texts.
        rows.push_back({{"session_id", benchId('5', session)},
                        {"player_id", benchId('9', ((session + (i / 400) * kSessions) * 7) % kPlayers)},
                        {"total_distance_m", 4000.0 + i % 3000}, {"distance_per_min", 80.0 + i % 40}, {"load_score", 200 + i % 100},
                        {"hmld_distance_m", 800.0 + i % 500}, {"hsr_distance_m", 200.0 + i % 300}, {"sprint_distance_m", 50.0 + i % 90},
                        {"accelerations_3ms", i % 30}, {"max_speed_ms", 6.5 + double(i % 30) / 10}});
    }
    return kv::Json{{"data", {{"session_data", rows}}}}.dump();
}

void BM_CohortReplyAndFunnel(benchmark::State& state) {
    // Both texts are built before the loop, so making them is not timed.
    const std::string members = membershipsText();
    const std::string metrics = metricsText();
    const QString player = QString::fromStdString(benchId('9', 7));
    // Argument 0 runs without a filter and 1 with "Wing". Player 7 is a "Centre" in all his rows,
    // so the filter names a position other than his own.
    const std::optional<QString> filter = state.range(0) ? std::optional<QString>(QStringLiteral("Wing")) : std::nullopt;
    const PositionGroupTable table;
    // Holds the table by reference, so the table must outlive it.
    const PositionGroupFn groupFor = [&table](const QString& p) { return positionGroupFor(p, QStringLiteral("rugby"), table); };
    for (auto _ : state) {
        const kv::Json m = kv::Json::parse(members);
        const kv::Json r = kv::Json::parse(metrics);
        const std::vector<CohortMembershipRow> memberships = cohortMembershipRowsFromJson(m["data"]["session_players"]);
        // Timed for its own cost: the metric rows are already limited to the 400 newest sessions,
        // so the list isn't passed on. DoNotOptimize below keeps the call from being dropped.
        const std::vector<QString> sessions = cohortSessionsToFetch(memberships, player, 400);
        const std::vector<CohortMetricRow> rows = cohortMetricRowsFromJson(r["data"]["session_data"]);
        const PlayerPeerBenchmark b = buildPlayerPeerBenchmark(memberships, groupFor, rows, player, filter, 2026, {}, {});
        benchmark::DoNotOptimize(b.comparison);
        benchmark::DoNotOptimize(sessions.data());
    }
}
BENCHMARK(BM_CohortReplyAndFunnel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same without the JSON text parse (done by the GraphQL client as the reply arrives).
void BM_CohortRowsAndFunnel(benchmark::State& state) {
    // Parsed once before the loop. The session choice is left out as well, so the difference from
    // the benchmark above covers more than parsing.
    const kv::Json m = kv::Json::parse(membershipsText());
    const kv::Json r = kv::Json::parse(metricsText());
    const QString player = QString::fromStdString(benchId('9', 7));
    const PositionGroupTable table;
    const PositionGroupFn groupFor = [&table](const QString& p) { return positionGroupFor(p, QStringLiteral("rugby"), table); };
    for (auto _ : state) {
        const std::vector<CohortMembershipRow> memberships = cohortMembershipRowsFromJson(m["data"]["session_players"]);
        const std::vector<CohortMetricRow> rows = cohortMetricRowsFromJson(r["data"]["session_data"]);
        // Runs without a position filter, so compare it with argument 0 of
        // BM_CohortReplyAndFunnel.
        const PlayerPeerBenchmark b = buildPlayerPeerBenchmark(memberships, groupFor, rows, player, std::nullopt, 2026, {}, {});
        benchmark::DoNotOptimize(b.comparison);
    }
}
BENCHMARK(BM_CohortRowsAndFunnel)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
