// A player's recording into its stored forms: the session-data row, the gzip raw object and
// the chart-cache rows, for one player and for a squad (network aside).
#include "app/services/segment_processing_service.h"
#include "bench/metrics/synthetic_trace.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kv;
using SPS = SegmentProcessingService;

constexpr size_t kTwoHours = 72000;
constexpr int kSquad = 30;

const std::vector<std::vector<GPSDataPoint>>& squad() {
    static const std::vector<std::vector<GPSDataPoint>> players = [] {
        std::vector<std::vector<GPSDataPoint>> all;
        for (int k = 0; k < kSquad; ++k) all.push_back(bench::footballTrace(kTwoHours, 500u + unsigned(k)));
        return all;
    }();
    return players;
}

const SpeedBandScheme& bands() {
    static const SpeedBandScheme s = [] {
        SpeedBandScheme b;
        for (double lo : {0.0, 2.0, 4.0, 5.5, 7.0}) b.bands.push_back(SpeedBand{QStringLiteral("band"), lo, std::nullopt});
        return b;
    }();
    return s;
}

struct StoredForms {
    SegmentRowResult row;
    QByteArray raw;
    std::vector<Json> cache;
};

StoredForms processPlayer(const std::vector<GPSDataPoint>& points) {
    const auto t = MetricThresholds::defaults();
    StoredForms f;
    f.row = SPS::computeRow(points, QStringLiteral("player"), 9.0, 78.0, QStringLiteral("Full"),
                            QStringLiteral("session"), t);
    f.raw = SPS::rawGpsObject(points, QStringLiteral("player"), QStringLiteral("session"), DateTime::local(2024, 9, 14, 17));
    f.cache = SPS::buildGpsCacheRows(points, nullptr, QStringLiteral("player"), QStringLiteral("pod"),
                                     QStringLiteral("row"), bands(), t.resolvedForPlayer(9.0));
    return f;
}

void BM_Row(benchmark::State& state) {
    const auto& p = squad()[0];
    for (auto _ : state)
        benchmark::DoNotOptimize(SPS::computeRow(p, "player", 9.0, 78.0, "Full", "session", std::nullopt));
}
BENCHMARK(BM_Row)->Unit(benchmark::kMillisecond);

void BM_RawObject(benchmark::State& state) {
    const auto& p = squad()[0];
    QByteArray raw;
    for (auto _ : state) benchmark::DoNotOptimize(raw = SPS::rawGpsObject(p, "player", "session", DateTime::local(2024, 9, 14)));
    state.counters["gzip_bytes"] = double(raw.size());
}
BENCHMARK(BM_RawObject)->Unit(benchmark::kMillisecond);

// The raw object at other deflate levels (0: stored, no compression).
void BM_RawObjectAtLevel(benchmark::State& state) {
    const auto& p = squad()[0];
    const int level = int(state.range(0));
    QByteArray raw;
    for (auto _ : state)
        benchmark::DoNotOptimize(raw = SPS::rawGpsObject(p, "player", "session", DateTime::local(2024, 9, 14), level));
    state.counters["gzip_bytes"] = double(raw.size());
}
BENCHMARK(BM_RawObjectAtLevel)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_CacheRows(benchmark::State& state) {
    const auto& p = squad()[0];
    const auto t = MetricThresholds::defaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(SPS::buildGpsCacheRows(p, nullptr, "player", QStringLiteral("pod"), "row", bands(), t));
}
BENCHMARK(BM_CacheRows)->Unit(benchmark::kMillisecond);

void BM_OnePlayer(benchmark::State& state) {
    const auto& p = squad()[0];
    for (auto _ : state) benchmark::DoNotOptimize(processPlayer(p));
}
BENCHMARK(BM_OnePlayer)->Unit(benchmark::kMillisecond);

void BM_Squad30(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& p : squad()) benchmark::DoNotOptimize(processPlayer(p));
}
BENCHMARK(BM_Squad30)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
