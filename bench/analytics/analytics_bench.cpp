// The momentum-over-time series of a 90-minute row: 5,400 cached points (one a second)
// down-sampled to at most 100 and turned into momentum.
#include "app/components/analytics/analytics_momentum_card.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

std::vector<kv::GpsHeatmapPoint> benchCachedPoints(size_t n) {
    std::vector<kv::GpsHeatmapPoint> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = {51.5 + double(i) * 1e-6, -0.1, std::max(0.0, 3.5 + 3 * std::sin(double(i) / 90.0)), 0, 0, double(i)};
    return v;
}

void BM_MomentumSeries90Minutes(benchmark::State& state) {
    const auto points = benchCachedPoints(5400);
    for (auto _ : state) {
        kv::MomentumSeries s = kv::momentumSeries(points, 78.5);
        benchmark::DoNotOptimize(s.points.data());
    }
}
BENCHMARK(BM_MomentumSeries90Minutes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
