// A player's recording into its stored forms: the session-data row, the gzip raw object and
// the chart-cache rows, for one player and for a squad (network aside).
#include "app/services/gps_cache_service.h"
#include "app/services/json_number_writer.h"
#include "app/services/raw_object_reader.h"
#include "app/services/segment_processing_service.h"
#include "bench/metrics/synthetic_trace.h"

#include <benchmark/benchmark.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <atomic>
#include <charconv>
#include <thread>

namespace {

using namespace kv;
using SPS = SegmentProcessingService;

// Times the making of a player's stored forms, each alone and all together, and the reading of the
// raw object back into points. processPlayer() chains the three writers, and the squad benchmarks
// run it for 30 players, in sequence or on threads. Another group feeds the raw object's inflated
// text to zlib, libdeflate and ISA-L, to separate compression from number formatting and the rest.
// Traces, bands and the stored object sit in function-local statics that the benchmarks share and
// only read.
constexpr size_t kTwoHours = 72000;
constexpr int kSquad = 30;

const std::vector<GPSDataPoint>& onePlayer() {
    // The same length and seed as the first player of squad(), so the one-player and squad figures
    // rest on comparable data.
    static const std::vector<GPSDataPoint> p = bench::footballTrace(kTwoHours, 500u);
    return p;
}

const std::vector<std::vector<GPSDataPoint>>& squad() {
    static const std::vector<std::vector<GPSDataPoint>> players = [] {
        std::vector<std::vector<GPSDataPoint>> all;
        // Seeds run from 500 to 529, one per player, so the squad isn't one trace repeated. At
        // 72,000 points each, that asks for 2,160,000 points in memory.
        for (int k = 0; k < kSquad; ++k) all.push_back(bench::footballTrace(kTwoHours, 500u + unsigned(k)));
        return all;
    }();
    return players;
}

// Five bands given by ascending lower bounds, with no third value set. Worker threads call this
// too; initialization of a local static is thread-safe, and the scheme is const afterwards.
const SpeedBandScheme& bands() {
    static const SpeedBandScheme s = [] {
        SpeedBandScheme b;
        for (double lo : {0.0, 2.0, 4.0, 5.5, 7.0}) b.bands.push_back(SpeedBand{QStringLiteral("band"), lo, std::nullopt});
        return b;
    }();
    return s;
}

// Holds all three results by value, so a player's whole output exists at once, and freeing it
// falls within the timed loops that call processPlayer().
struct StoredForms {
    SegmentRowResult row;
    QByteArray raw;
    std::vector<Json> cache;
};

// Runs on several threads at once in BM_Squad30OnWorkers, so whatever is added here must keep to
// local data or shared constants. The row gets the default thresholds with 9.0 as a separate
// argument, while the cache rows get thresholds already resolved for that same 9.0; the two values
// should change together.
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
    const auto& p = onePlayer();
    for (auto _ : state)
        benchmark::DoNotOptimize(SPS::computeRow(p, "player", 9.0, 78.0, "Full", "session", std::nullopt));
}
BENCHMARK(BM_Row)->Unit(benchmark::kMillisecond);

// The raw object at ISA-L's levels (the default is SPS::kRawGpsLevel).
void BM_RawObjectAtLevel(benchmark::State& state) {
    const auto& p = onePlayer();
    const int level = int(state.range(0));
    // Declared outside the loop so that the last object's size can be reported after it.
    QByteArray raw;
    for (auto _ : state)
        benchmark::DoNotOptimize(raw = SPS::rawGpsObject(p, "player", "session", DateTime::local(2024, 9, 14), level));
    state.counters["gzip_bytes"] = double(raw.size());
}
BENCHMARK(BM_RawObjectAtLevel)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The raw object's numbers of one player alone: std::to_chars (0) and the shortest writer (1).
void BM_RawObjectNumbers(benchmark::State& state) {
    // Eleven values per point, so 72,000 points give 792,000 numbers. They are gathered before the
    // timed loop, which then measures formatting alone. Absent optional values become 0, which
    // formats to a single digit and so costs less than a measured value.
    std::vector<double> values;
    for (const GPSDataPoint& p : onePlayer())
        for (double v : {p.latitude().value_or(0), p.longitude().value_or(0), p.velocity(), p.acceleration(),
                         p.deceleration(), p.distance(), p.metabolicPower().value_or(0), p.gpsQuality().value_or(0),
                         p.accelX().value_or(0), p.accelY().value_or(0), p.accelZ().value_or(0)})
            values.push_back(v);
    // Sized for the longest possible text of every number, so the write position can't pass the
    // end and the loop needs no bounds check of its own.
    std::vector<char> text(values.size() * kShortestDoubleChars);
    for (auto _ : state) {
        char* at = text.data();
        for (double v : values)
            at = state.range(0) == 0 ? std::to_chars(at, at + kShortestDoubleChars, v).ptr : writeShortestDouble(v, at);
        benchmark::DoNotOptimize(at);
    }
    state.counters["numbers"] = double(values.size());
}
BENCHMARK(BM_RawObjectNumbers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// zlib on the same JSON text, whole, for comparison (its fastest level and the default 6).
void BM_ZlibOnTheText(benchmark::State& state) {
    // Inflating a finished raw object yields the very text that was compressed into it, so the
    // three compressor benchmarks work on the same kind of input. The last argument caps the
    // output at 1 GiB.
    static const QByteArray text =
        GpsCacheService::gunzip(SPS::rawGpsObject(onePlayer(), "player", "session", DateTime::local(2024, 9, 14)), 1 << 30);
    // The spare 1 MiB lets a single deflate call finish even if the data doesn't shrink; the loop
    // makes no second call to flush a remainder.
    QByteArray out(text.size() + (1 << 20), '\0');
    uLong written = 0;
    for (auto _ : state) {
        z_stream z{};
        // 15 is the largest window, 32 KiB, and adding 16 makes zlib write a gzip header and
        // trailer instead of its own. Setup and teardown are inside the loop and are timed, unlike
        // in the libdeflate benchmark, which allocates its compressor once.
        deflateInit2(&z, int(state.range(0)), Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        // The cast is needed because next_in may be declared without const; deflate only reads the
        // input.
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
        z.avail_in = uInt(text.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        written = z.total_out;
        deflateEnd(&z);
    }
    state.counters["text_bytes"] = double(text.size());
    state.counters["gzip_bytes"] = double(written);
}
BENCHMARK(BM_ZlibOnTheText)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

// libdeflate on the same JSON text, whole, at its levels (slower than ISA-L's on it).
void BM_LibdeflateOnTheText(benchmark::State& state) {
    static const QByteArray text =
        GpsCacheService::gunzip(SPS::rawGpsObject(onePlayer(), "player", "session", DateTime::local(2024, 9, 14)), 1 << 30);
    libdeflate_compressor* c = libdeflate_alloc_compressor(int(state.range(0)));
    // The bound covers the worst case for this compressor and length, so the call can't return 0
    // for lack of room. It needs the compressor, which is why that is allocated first.
    std::vector<char> out(libdeflate_gzip_compress_bound(c, size_t(text.size())));
    size_t written = 0;
    for (auto _ : state) written = libdeflate_gzip_compress(c, text.constData(), size_t(text.size()), out.data(), out.size());
    libdeflate_free_compressor(c);
    state.counters["text_bytes"] = double(text.size());
    state.counters["gzip_bytes"] = double(written);
}
BENCHMARK(BM_LibdeflateOnTheText)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

// ISA-L on the same JSON text, whole, at its levels: the compressor's share of the raw object.
void BM_IsalOnTheText(benchmark::State& state) {
    static const QByteArray text =
        GpsCacheService::gunzip(SPS::rawGpsObject(onePlayer(), "player", "session", DateTime::local(2024, 9, 14)), 1 << 30);
    // ISA-L takes its working memory from the caller, and the size depends on the level. The level
    // is the index here, so an Arg outside 0 to 3 would read past the table.
    static constexpr uint32_t kLevelBuf[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                             ISAL_DEF_LVL3_DEFAULT};
    const int level = int(state.range(0));
    std::vector<uint8_t> out(size_t(text.size()) + (1 << 20)), levelBuf(kLevelBuf[level]);
    // On the heap because the stream struct carries the compressor's internal state and is too
    // large to put on the stack lightly.
    auto z = std::make_unique<isal_zstream>();
    for (auto _ : state) {
        // Init resets the stream, including the gzip flag, level and level buffer, so all of these
        // must be set again after it on every iteration.
        isal_deflate_init(z.get());
        z->gzip_flag = IGZIP_GZIP;
        z->level = uint32_t(level);
        z->level_buf = levelBuf.data();
        z->level_buf_size = uint32_t(levelBuf.size());
        // Says that the whole input is present, so the one call below also writes the final block
        // and the gzip trailer.
        z->end_of_stream = 1;
        z->next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(text.constData()));
        z->avail_in = uint32_t(text.size());
        z->next_out = out.data();
        z->avail_out = uint32_t(out.size());
        isal_deflate(z.get());
    }
    state.counters["text_bytes"] = double(text.size());
    state.counters["gzip_bytes"] = double(z->total_out);
}
BENCHMARK(BM_IsalOnTheText)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// Reading one player's stored raw object back into points: inflated and scanned straight into
// points (the download path), against zlib and the JSON tree it replaced.
const QByteArray& storedRaw() {
    // No level is passed, so this is compressed at the default level, like the objects
    // processPlayer() makes.
    static const QByteArray raw = SPS::rawGpsObject(onePlayer(), "player", "session", DateTime::local(2024, 9, 14));
    return raw;
}

void BM_DecodeRawObject(benchmark::State& state) {
    size_t n = 0;
    // The inflated size is capped by the same limit in the tree variant, so both do the same job
    // on the same bytes.
    for (auto _ : state) n = decodeRawGpsObject(storedRaw(), GpsCacheService::kDefaultMaxInflatedBytes).points.size();
    state.counters["points"] = double(n);
}
BENCHMARK(BM_DecodeRawObject)->Unit(benchmark::kMillisecond);

void BM_DecodeRawObjectAsTree(benchmark::State& state) {
    size_t n = 0;
    for (auto _ : state) {
        const QByteArray text = GpsCacheService::gunzip(storedRaw(), GpsCacheService::kDefaultMaxInflatedBytes);
        // Goes through three full passes, text, JSON tree and points, with the text and the tree
        // both in memory during the conversion.
        n = GpsCacheService::parseGpsData(Json::parse(text.constBegin(), text.constEnd())).size();
    }
    state.counters["points"] = double(n);
}
BENCHMARK(BM_DecodeRawObjectAsTree)->Unit(benchmark::kMillisecond);

// The two steps of the reading alone: inflating (ISA-L; zlib's for comparison) and scanning.
void BM_InflateRawObject(benchmark::State& state) {
    QByteArray text;
    for (auto _ : state) {
        // Argument 0 fills the text declared outside the loop, while 1 assigns a newly returned
        // array each time, so buffer handling differs as well as the inflater.
        if (state.range(0) == 0) inflateRawGpsObject(storedRaw(), GpsCacheService::kDefaultMaxInflatedBytes, text);
        else text = GpsCacheService::gunzip(storedRaw(), GpsCacheService::kDefaultMaxInflatedBytes);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text_bytes"] = double(text.size());
}
BENCHMARK(BM_InflateRawObject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScanRawObject(benchmark::State& state) {
    static const QByteArray text = GpsCacheService::gunzip(storedRaw(), GpsCacheService::kDefaultMaxInflatedBytes);
    // The view points into the static text without copying it, and its length is passed so that no
    // terminator has to be searched for.
    for (auto _ : state) benchmark::DoNotOptimize(readRawGpsObject(std::string_view(text.constData(), size_t(text.size()))));
}
BENCHMARK(BM_ScanRawObject)->Unit(benchmark::kMillisecond);

// A squad's raw objects read on N worker threads, each taking the next player (wall time).
void BM_DecodeSquadOnWorkers(benchmark::State& state) {
    static const std::vector<QByteArray> raws = [] {
        std::vector<QByteArray> all;
        for (const auto& p : squad()) all.push_back(SPS::rawGpsObject(p, "player", "session", DateTime::local(2024, 9, 14)));
        return all;
    }();
    const int workers = int(state.range(0));
    for (auto _ : state) {
        // Handing out indexes by fetch_add gives each player to exactly one worker, however long
        // the others take. With 4 workers, 0 to 29 are decoded, then each worker draws one of 30
        // to 33 and stops.
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (int w = 0; w < workers; ++w)
            pool.emplace_back([&] {
                for (size_t i; (i = next.fetch_add(1)) < raws.size();)
                    benchmark::DoNotOptimize(decodeRawGpsObject(raws[i], GpsCacheService::kDefaultMaxInflatedBytes));
            });
        // Joining is required before the iteration ends: the workers hold references to next, and
        // destroying a joinable thread terminates the program. Starting and joining the threads is
        // part of the measured time.
        for (auto& t : pool) t.join();
    }
}
// Real time is needed because the measuring thread mostly waits in join, so its own CPU time would
// say almost nothing about the work.
BENCHMARK(BM_DecodeSquadOnWorkers)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_CacheRows(benchmark::State& state) {
    const auto& p = onePlayer();
    // Thresholds are used as they come, not resolved for a player as in processPlayer().
    const auto t = MetricThresholds::defaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(SPS::buildGpsCacheRows(p, nullptr, "player", QStringLiteral("pod"), "row", bands(), t));
}
BENCHMARK(BM_CacheRows)->Unit(benchmark::kMillisecond);

void BM_OnePlayer(benchmark::State& state) {
    const auto& p = onePlayer();
    for (auto _ : state) benchmark::DoNotOptimize(processPlayer(p));
}
BENCHMARK(BM_OnePlayer)->Unit(benchmark::kMillisecond);

void BM_Squad30(benchmark::State& state) {
    const auto& players = squad(); // made before the timed loop
    for (auto _ : state)
        for (const auto& p : players) benchmark::DoNotOptimize(processPlayer(p));
}
BENCHMARK(BM_Squad30)->Unit(benchmark::kMillisecond)->Iterations(2);

// The squad on N worker threads, each taking the next player (wall time).
void BM_Squad30OnWorkers(benchmark::State& state) {
    // Fetched on this thread before the workers start; they share it read-only, and each worker
    // builds and frees its own StoredForms.
    const auto& players = squad();
    const int workers = int(state.range(0));
    for (auto _ : state) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (int w = 0; w < workers; ++w)
            pool.emplace_back([&] {
                for (size_t i; (i = next.fetch_add(1)) < players.size();) benchmark::DoNotOptimize(processPlayer(players[i]));
            });
        for (auto& t : pool) t.join();
    }
}
// Thirty players don't divide evenly by 8: some worker must take at least 4, so with equal costs
// the best speedup is 30 / 4 = 7.5. With 4 workers one takes at least 8, which gives 3.75.
BENCHMARK(BM_Squad30OnWorkers)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

// The stock main creates no Qt application object, so code benchmarked here must not depend on one
// or on an event loop.
BENCHMARK_MAIN();
