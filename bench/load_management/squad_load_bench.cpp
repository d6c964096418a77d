// The squad panels' figures: the progression chart's per-session loads at 200 rows (the direct
// rule against the sliding windows) and the load cards of 40 players × 500 rows.
#include "app/providers/load_management/squad_load_provider.h"
#include "platform/base/clock.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace kv;

DateTime nowTime() {
    static const DateTime t = DateTime::utc(2024, 4, 10, 12);
    return t;
}

std::vector<SessionDataModel> rowsOver(int n, int days, uint32_t seed = 7) {
    std::vector<SessionDataModel> rows;
    rows.reserve(size_t(n));
    const int64_t spanUs = int64_t(days) * 86400 * 1000000;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        SessionDataModel r;
        r.session_date = nowTime().subtract(Duration::fromMicroseconds(spanUs * i / n + 3600LL * 1000000));
        r.hmld_distance_m = 200.0 + (seed >> 8) % 800;
        r.explosive_distance_m = 50.0 + (seed >> 12) % 200;
        r.hie_count = (seed >> 16) % 40;
        r.max_speed_ms = 7.0 + double((seed >> 4) % 40) / 10;
        r.session_intensity = (seed >> 20) % 3 == 0 ? QStringLiteral("RED") : QStringLiteral("AMBER");
        rows.push_back(std::move(r));
    }
    return rows;
}

void BM_ProgressionDirect(benchmark::State& state) {
    const auto rows = rowsOver(int(state.range(0)), 56);
    for (auto _ : state) {
        // The holder hands its rows over; their copy is not the figure's.
        state.PauseTiming();
        std::vector<SessionDataModel> copy = rows;
        state.ResumeTiming();
        benchmark::DoNotOptimize(loadProgressionPointsDirect(std::move(copy), nowTime(), 28));
    }
}
BENCHMARK(BM_ProgressionDirect)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_ProgressionWindowed(benchmark::State& state) {
    const auto rows = rowsOver(int(state.range(0)), 56);
    for (auto _ : state) {
        // The holder hands its rows over; their copy is not the figure's.
        state.PauseTiming();
        std::vector<SessionDataModel> copy = rows;
        state.ResumeTiming();
        benchmark::DoNotOptimize(loadProgressionPoints(std::move(copy), nowTime(), 28));
    }
}
BENCHMARK(BM_ProgressionWindowed)->Arg(200)->Unit(benchmark::kMicrosecond);

// 40 players' cards, 500 rows of the last 28 days each.
void BM_LoadCardFigures(benchmark::State& state) {
    std::vector<std::vector<SessionDataModel>> squad;
    for (int p = 0; p < 40; ++p) squad.push_back(rowsOver(500, 28, uint32_t(p + 1)));
    PlayerModel player;
    for (auto _ : state)
        for (const auto& rows : squad) benchmark::DoNotOptimize(playerLoadDataOf(player, rows, nowTime()));
}
BENCHMARK(BM_LoadCardFigures)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    tzset();
    Clock::setInstance(std::make_shared<FixedClock>(nowTime()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
