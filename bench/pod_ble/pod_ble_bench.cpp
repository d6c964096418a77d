// Binary log parser, trajectory filter and filter pipeline on pod-sized inputs.
#include "app/services/pod_formats/testing/binary_log_fixture.h"
#include "app/services/pod_formats/filter_pipeline.h"
#include "app/services/pod_formats/logs_binary_parser.h"
#include "app/services/pod_formats/trajectory_filter.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <random>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace kv;

// Measures throughput and memory of the log parser and the two filters on generated logs.
// samples() makes the tracks, the fixture writes them as bytes, and parse() is the timing loop
// shared by the parser benchmarks; damagedLogs() parses such bytes back and damages the records
// for the filter benchmarks. Inputs are kept in function-local statics, because the library may
// call a benchmark function several times while it settles the iteration count. main sets the time
// zone before any of these inputs is made.
constexpr size_t kTwoHours = 72000;          // 2 h at 10 Hz
constexpr size_t kFullPod = 32u << 20;       // 32 MiB of 64-byte records
// 33,554,432 / 64 = 524,288 records; the filter benchmarks ask for 524,000, just below it.
constexpr size_t kFullPodRecords = kFullPod / 64;

// Linux gives ru_maxrss in KiB, so the result is in MiB. It is the peak of the whole process and
// never falls: a benchmark run after a larger one still reports the larger one's peak.
double peakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// Resident memory now (the inputs, before the timed runs).
double currentRssMb() {
    // The second field of statm is the resident size in pages: 25,600 pages of 4,096 bytes give
    // 100 MiB. If the file can't be opened or read the result is 0, and the benchmark still runs.
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Any n other than kTwoHours returns the whole 524,288-sample track, so a caller that wants
// another length must cut it itself. The long track is built only when first asked for, which
// keeps it out of the memory figures of a run that needs just the short one.
const std::vector<test::BinaryLogSample>& samples(size_t n) {
    static std::vector<test::BinaryLogSample> two = test::makeTrack(kTwoHours);
    static std::vector<test::BinaryLogSample> full;
    if (n == kTwoHours) return two;
    if (full.empty()) full = test::makeTrack(kFullPodRecords);
    return full;
}

void parse(benchmark::State& state, const QByteArray& data) {
    size_t records = 0;
    state.counters["inputs_rss_MB"] = currentRssMb();
    for (auto _ : state) {
        auto logs = BinaryParser::parseBytes(data);
        records = logs.size();
        benchmark::DoNotOptimize(logs.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * data.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(records));
    state.counters["records"] = double(records);
    // This counter is in units of 1e6 bytes while the memory counters are in MiB: 33,554,432 bytes
    // read as 33.55 here, not 32.
    state.counters["input_MB"] = double(data.size()) / 1e6;
    state.counters["peak_rss_MB"] = peakRssMb();
}

void BM_ParseClean2h(benchmark::State& state) {
    // Indexed directly by record size, so a size added to the Args below must not exceed 64 unless
    // the array grows with it.
    static QByteArray data[65];
    const int size = int(state.range(0));
    if (data[size].isEmpty()) data[size] = test::writeBinaryLog(samples(kTwoHours), size);
    parse(state, data[size]);
}
BENCHMARK(BM_ParseClean2h)->Arg(47)->Arg(61)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_ParseFullPod32MiB(benchmark::State& state) {
    static const QByteArray data = test::writeBinaryLog(samples(kFullPodRecords), 64);
    parse(state, data);
}
BENCHMARK(BM_ParseFullPod32MiB)->Unit(benchmark::kMillisecond);

void BM_ParseCorrupted10pct(benchmark::State& state) {
    static const QByteArray data =
        test::writeBinaryLog(samples(kTwoHours), 64, {.corruptFraction = 0.10, .seed = 11});
    parse(state, data);
}
BENCHMARK(BM_ParseCorrupted10pct)->Unit(benchmark::kMillisecond);

void BM_ParseNoValidHead(benchmark::State& state) {
    // The same byte count as 72,000 records of 64 bytes, 4,608,000.
    static const QByteArray data = test::noValidHeadData(kTwoHours * 64);
    parse(state, data);
}
BENCHMARK(BM_ParseNoValidHead)->Unit(benchmark::kMillisecond);

// Parsed records with 1 % dropped and 0.5 % sent twice.
const std::vector<SensorLog>& damagedLogs(size_t n) {
    // One slot for kTwoHours and one shared by every other n. Within a process only one other size
    // can be used, since a second one would get the records cached for the first.
    static std::vector<SensorLog> cache[2];
    auto& out = cache[n == kTwoHours ? 0 : 1];
    if (!out.empty()) return out;
    const auto& all = samples(n);
    // Cuts the track to n, as samples() may return more: for 524,000 the last 288 samples are left
    // out.
    const std::vector<test::BinaryLogSample> first(all.begin(), all.begin() + std::ptrdiff_t(std::min(n, all.size())));
    const auto parsed = BinaryParser::parseBytes(test::writeBinaryLog(first, 64));
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    out.reserve(parsed.size() + parsed.size() / 100);
    for (const auto& l : parsed) {
        // A single draw decides each record's fate: 0.004 drops it, 0.012 stores it twice in a
        // row, 0.5 stores it once. From 72,000 parsed records about 720 go and 360 are doubled,
        // leaving near 71,640.
        const double r = u(rng);
        if (r < 0.01) continue;
        out.push_back(l);
        if (r < 0.015) out.push_back(l);
    }
    return out;
}

void BM_TrajectoryFilter(benchmark::State& state) {
    const auto& in = damagedLogs(size_t(state.range(0)));
    TrajectoryResult r;
    state.counters["inputs_rss_MB"] = currentRssMb();
    for (auto _ : state) {
        // Assigning to r frees the previous iteration's result inside the timed loop, so that cost
        // is part of the figure. The counters below describe the last result.
        r = TrajectoryFilter::process(in);
        benchmark::DoNotOptimize(r.logs.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["input"] = double(in.size());
    state.counters["output"] = double(r.logs.size());
    state.counters["interpolated"] = double(r.interpolatedCount);
    state.counters["health_pct"] = r.healthPercentage;
    state.counters["peak_rss_MB"] = peakRssMb();
}
BENCHMARK(BM_TrajectoryFilter)->Arg(int64_t(kTwoHours))->Arg(524000)->Unit(benchmark::kMillisecond);

void BM_FilterPipeline(benchmark::State& state) {
    const auto& in = damagedLogs(size_t(state.range(0)));
    FilterPipelineResult r;
    state.counters["inputs_rss_MB"] = currentRssMb();
    for (auto _ : state) {
        r = FilterPipeline::process(in);
        benchmark::DoNotOptimize(r.logs.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
    state.counters["input"] = double(in.size());
    state.counters["output"] = double(r.logs.size());
    state.counters["peak_rss_MB"] = peakRssMb();
}
BENCHMARK(BM_FilterPipeline)->Arg(int64_t(kTwoHours))->Arg(524000)->Unit(benchmark::kMillisecond);

// Writes the clean 2-hour log of BM_ParseClean2h/64 as <dir>/log_64.bin for the numpy peer
// (bench/peer/binary_logs.py).
bool writePeerLog(const std::string& dir) {
    const QByteArray data = test::writeBinaryLog(samples(kTwoHours), 64);
    std::FILE* f = std::fopen((dir + "/log_64.bin").c_str(), "wb");
    // A failed open or a short write both make ok false, which main turns into exit code 1.
    const bool ok = f && std::fwrite(data.constData(), 1, size_t(data.size()), f) == size_t(data.size());
    if (f) std::fclose(f);
    if (!ok) std::fprintf(stderr, "cannot write %s/log_64.bin\n", dir.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // Pod times are local wall-clock times: fix the zone so runs compare.
    setenv("TZ", "Europe/London", 1);
    tzset();
    constexpr const char* kFlag = "--peer-logs=";
    // Looked for before the library parses the arguments, since it would report this flag as
    // unrecognized. The text after the equals sign is the directory, and no benchmark runs in this
    // mode.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0) return writePeerLog(argv[i] + std::strlen(kFlag)) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    // A mistyped flag ends the program here instead of starting a long run with the wrong
    // settings.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
