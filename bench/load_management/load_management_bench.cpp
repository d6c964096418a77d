// Load figures over a player's load window and a squad.
#include "app/providers/player_performance/player_performance_provider.h"
#include "app/models/load_management/core_load_metrics.h"
#include "app/services/load_management/insights_engine.h"
#include "app/models/load_management/load_trends.h"
#include "app/models/load_management/readiness_assessment.h"
#include "platform/base/clock.h"
#include "platform/testing/run_task.h"

#include <QCoreApplication>
#include <QHash>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace kv;

// Taken after main pins the zone.
DateTime nowTime() {
    // Fixed at the first call, because the static is initialised once. If that call came before
    // the zone was set, noon would be read in the machine's own zone; in London on this date it is
    // 11:00 UTC.
    static const DateTime t = DateTime::local(2024, 4, 10, 12);
    return t;
}

// `n` rows spread over `days` days before now, newest first.
std::vector<SessionDataModel> window(int n, int days, uint32_t seed = 7) {
    std::vector<SessionDataModel> rows;
    rows.reserve(size_t(n));
    // Widened to 64 bits before multiplying: 28 days is 2,419,200,000,000 microseconds, far beyond
    // a 32-bit int.
    const int64_t spanUs = int64_t(days) * 86400 * 1000000;
    for (int i = 0; i < n; ++i) {
        // A linear congruential step whose unsigned overflow wraps by definition, so a given seed
        // yields the same rows on every run.
        seed = seed * 1103515245u + 12345u;
        SessionDataModel r;
        // Multiplying before dividing keeps the spacing even. For 500 rows over 28 days the step
        // is 80.64 minutes; row 0 lies one hour before now and the last about 20 minutes inside
        // the 28 days.
        r.session_date = nowTime().subtract(Duration::fromMicroseconds(spanUs * i / n + 3600LL * 1000000));
        r.created_at = r.session_date;
        // The figures are cut from different shifts of one seed, since the low bits of such a
        // generator repeat quickly. This one ranges from 200 to 999.
        r.hmld_distance_m = 200.0 + (seed >> 8) % 800;
        r.explosive_distance_m = 50.0 + (seed >> 12) % 200;
        r.hie_count = (seed >> 16) % 40;
        r.max_speed_ms = 7.0 + double((seed >> 4) % 40) / 10;
        r.total_distance_m = 4000.0 + (seed >> 10) % 5000;
        r.session_intensity = (seed >> 20) % 3 == 0 ? QStringLiteral("RED") : QStringLiteral("AMBER");
        rows.push_back(std::move(r));
    }
    return rows;
}

// One ACWR per row as of that row's date: one value per row of the history, so quadratic.
void BM_AcwrHistory(benchmark::State& state) {
    const auto rows = window(int(state.range(0)), 28);
    for (auto _ : state) {
        double sum = 0;
        // Every call gets the full row list and only the reference date moves. Summing the results
        // keeps each call's value in use.
        for (const auto& r : rows) sum += CoreLoadMetrics::calculateEnhancedACWR(rows, r.session_date)["combined_acwr"].get<double>();
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AcwrHistory)->Arg(125)->Arg(250)->Arg(500)->Complexity();

// The same points in one pass over the sorted window (the player's ACWR history holder).
void BM_AcwrHistoryLinear(benchmark::State& state) {
    const auto rows = window(int(state.range(0)), 28);
    // Uses the same generated rows as BM_AcwrHistory at equal sizes, so the two times can be
    // compared directly.
    for (auto _ : state) benchmark::DoNotOptimize(acwrHistoryOf(rows, nowTime()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AcwrHistoryLinear)->Arg(125)->Arg(250)->Arg(500)->Complexity();

// A player's summary and personal bests over the all-time rows (1000).
void BM_PerformanceSummary(benchmark::State& state) {
    const auto rows = window(int(state.range(0)), 400);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PersonalBests::fromSessionData(rows));
        benchmark::DoNotOptimize(PlayerPerformance::fromSessionData(rows, nullptr, std::nullopt, 1, 2, 0.5));
    }
}
BENCHMARK(BM_PerformanceSummary)->Arg(1000);

void BM_Acwr(benchmark::State& state) {
    const auto rows = window(int(state.range(0)), 28);
    for (auto _ : state) benchmark::DoNotOptimize(CoreLoadMetrics::calculateEnhancedACWR(rows, nowTime()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Acwr)->Arg(125)->Arg(250)->Arg(500)->Complexity();

void BM_Readiness(benchmark::State& state) {
    const auto rows = window(int(state.range(0)), 28);
    // Rows are newest first, so front() is the latest session. It needs at least one row, so the
    // size argument must stay above zero.
    for (auto _ : state) benchmark::DoNotOptimize(ReadinessAssessment::assessReadiness(rows, rows.front().session_date));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Readiness)->Arg(125)->Arg(250)->Arg(500)->Complexity();

void BM_WeeklyTrends(benchmark::State& state) {
    // 63 days is nine weeks, one more than the eight requested below, so the rows reach past the
    // oldest week asked for.
    const auto rows = window(int(state.range(0)), 63);
    for (auto _ : state) benchmark::DoNotOptimize(LoadTrends::calculateWeeklyTrends(rows, 8));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WeeklyTrends)->Arg(125)->Arg(250)->Arg(500)->Complexity();

void BM_TeamReadiness(benchmark::State& state) {
    PlayerRowsList team;
    PlayerLastSessionDates last;
    for (int p = 0; p < 30; ++p) {
        const QString id = QStringLiteral("p%1").arg(p);
        // The size argument is rows per player, so 500 means 15,000 rows for the squad. The seed p
        // + 1 gives each player different figures on the same dates.
        team.emplace_back(id, window(int(state.range(0)), 28, uint32_t(p + 1)));
        last.insert(id, team.back().second.front().session_date);
    }
    for (auto _ : state) benchmark::DoNotOptimize(ReadinessAssessment::getTeamReadiness(team, last));
}
BENCHMARK(BM_TeamReadiness)->Arg(40)->Arg(500);

// Serves rows from a hash so that no storage access enters the timing. It ignores the count and
// date arguments and returns the player's full list, or an empty one for an unknown id. The list
// is returned by value, so copying it is part of the measured time.
class MemorySource final : public InsightRowSource {
public:
    QHash<QString, std::vector<SessionDataModel>> rows;
    QCoro::Task<std::vector<SessionDataModel>> getSessionDataByPlayer(QString id, int, std::optional<DateTime>) override {
        co_return rows.value(id);
    }
};

void BM_InsightsEngine(benchmark::State& state) {
    auto source = std::make_shared<MemorySource>();
    std::vector<PlayerModel> players;
    for (int p = 0; p < 30; ++p) {
        PlayerModel m;
        m.id = QStringLiteral("p%1").arg(p);
        m.is_managed = true;
        m.first_name = QStringLiteral("Player");
        m.last_name = QString::number(p);
        players.push_back(m);
        // The key must equal the id given to the engine in players, otherwise the source would
        // answer with no rows.
        source->rows.insert(*m.id, window(int(state.range(0)), 28, uint32_t(p + 1)));
    }
    InsightsEngine engine(source);
    for (auto _ : state) benchmark::DoNotOptimize(test::runTask(engine.generateInsights(players)));
}
BENCHMARK(BM_InsightsEngine)->Arg(40)->Arg(500);

} // namespace

int main(int argc, char** argv) {
    // The zone has to be set and loaded before the first nowTime() call, which is the clock line
    // below.
    setenv("TZ", "Europe/London", 1);
    tzset();
    // Code that reads the clock now sees the instant the rows are dated back from, so the windows
    // hold the same sessions whatever the real date is.
    kv::Clock::setInstance(std::make_shared<kv::FixedClock>(nowTime()));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
