// The pod raw CSV reader: parse-to-points of a 2-hour 10 Hz file, and a squad of 30 such
// files read and reduced to one session-data row each.
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/kv_raw_data_parser.h"
#include "app/services/pod_like_raw_log_test_support.h"
#include "bench/metrics/peer_sessions.h"
#include "platform/testing/run_task.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Measures the path from raw log text to session figures, in stages that can be compared with each
// other. Texts are generated from a line count and a seed, so the same pair stands for the same
// file throughout; the squad is 30 files of 72,000 lines with seeds p * 97. Some benchmarks time
// parsing, some time parsing and reduction to a row, and others start from points or columns
// parsed beforehand and kept in function-local statics. Two command-line flags write the squad's
// data to files for outside scripts instead of running benchmarks.
std::string rawCsvBenchFile(int lines, int seed) { return kv::test::podLikeRawLog(lines, seed); }

// Linux counts ru_maxrss in KiB, so dividing by 1024 gives MiB. The peak covers the whole process
// so far, including the texts held in memory and earlier benchmarks.
double rawCsvBenchPeakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// One fixed start time for the direct parse calls, so that their results do not depend on the day
// of the run.
const kv::DateTime kRawCsvBenchStart = kv::DateTime::utc(2024, 5, 18, 6);

void BM_RawCsvParseToPoints(benchmark::State& state) {
    // 72,000 lines are 2 hours at 10 Hz: 2 * 3600 * 10. The text is made before the loop and is
    // not timed.
    const std::string text = rawCsvBenchFile(72000, 1);
    size_t points = 0;
    for (auto _ : state) {
        auto repaired = kv::KVRawDataParser::repairedPoints(kv::KVRawDataParser::parseText(text, kRawCsvBenchStart));
        // Counts the points that come out after repair, not the lines read; items per second are
        // therefore points per second.
        points = repaired.size();
        benchmark::DoNotOptimize(repaired.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points));
    state.counters["file_MB"] = double(text.size()) / 1e6;
    state.counters["peak_MiB"] = rawCsvBenchPeakMiB();
}
BENCHMARK(BM_RawCsvParseToPoints)->Unit(benchmark::kMillisecond);

// Holds all 30 texts in memory before timing, so no disk access is measured. One round reads 30 *
// 72,000 = 2.16 million lines, and the registration fixes the run at three rounds.
void BM_RawCsvSquad(benchmark::State& state) {
    std::vector<std::string> files;
    size_t bytes = 0;
    for (int p = 0; p < 30; ++p) {
        files.push_back(rawCsvBenchFile(72000, p * 97));
        bytes += files.back().size();
    }
    for (auto _ : state) {
        for (const auto& text : files) {
            const auto points = kv::KVRawDataParser::repairedPoints(kv::KVRawDataParser::parseText(text, kRawCsvBenchStart));
            auto row = kv::KVRawDataParser::sessionRowFromPoints(points, QStringLiteral("s"), QStringLiteral("p"));
            benchmark::DoNotOptimize(row.total_distance_m);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["squad_MB"] = double(bytes) / 1e6;
    state.counters["peak_MiB"] = rawCsvBenchPeakMiB();
}
BENCHMARK(BM_RawCsvSquad)->Unit(benchmark::kMillisecond)->Iterations(3);

// The squad's rows alone, from points read beforehand: the share of the session metrics.
void BM_RawCsvSquadRowsOnly(benchmark::State& state) {
    // Parsing and repair happen here, ahead of the loop. Set against BM_RawCsvSquad, which uses
    // the same seeds, the result shows how much of the time goes into the rows.
    std::vector<std::vector<kv::GPSDataPoint>> squad;
    for (int p = 0; p < 30; ++p)
        squad.push_back(kv::KVRawDataParser::repairedPoints(kv::KVRawDataParser::parseText(rawCsvBenchFile(72000, p * 97), kRawCsvBenchStart)));
    for (auto _ : state) {
        for (const auto& points : squad) {
            auto row = kv::KVRawDataParser::sessionRowFromPoints(points, QStringLiteral("s"), QStringLiteral("p"));
            benchmark::DoNotOptimize(row.total_distance_m);
        }
    }
    state.counters["peak_MiB"] = rawCsvBenchPeakMiB();
}
BENCHMARK(BM_RawCsvSquadRowsOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// The squad as the import reads it: 30 files on disk, each read, parsed, its speeds repaired and
// reduced to its row; processFiles (all at once on workers) or processFile (one after another).
void rawCsvSquadFiles(benchmark::State& state, bool together) {
    QTemporaryDir dir;
    QStringList paths;
    size_t bytes = 0;
    for (int p = 0; p < 30; ++p) {
        const std::string text = rawCsvBenchFile(72000, p * 97);
        paths << dir.filePath(QStringLiteral("player%1.csv").arg(p));
        QFile f(paths.back());
        // A short write counts as a failure too. The return leaves before the timed loop, so a
        // partly written squad is never measured. On success f closes at the end of each turn,
        // which flushes the file before it is read back.
        if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size())) {
            state.SkipWithError("cannot write the squad files");
            return;
        }
        bytes += text.size();
    }
    for (auto _ : state) {
        // Both ways read the same files. processFiles takes the whole list in one task, while the
        // loop below waits for each file's row before it starts the next.
        if (together) {
            auto rows = kv::test::runTask(kv::KVRawDataParser::processFiles(paths, QStringLiteral("s"), {}));
            benchmark::DoNotOptimize(rows.data());
            continue;
        }
        for (const QString& path : paths) {
            auto row = kv::test::runTask(kv::KVRawDataParser::processFile(path, QStringLiteral("s"), QStringLiteral("p")));
            benchmark::DoNotOptimize(row.total_distance_m);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["peak_MiB"] = rawCsvBenchPeakMiB();
}
void BM_RawCsvSquadFiles(benchmark::State& state) { rawCsvSquadFiles(state, true); }
// Wall-clock time is used because the work runs on other threads, and the default CPU time of the
// main thread would miss it. The bytes per second follow the same clock.
BENCHMARK(BM_RawCsvSquadFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
void BM_RawCsvSquadFilesOneByOne(benchmark::State& state) { rawCsvSquadFiles(state, false); }
BENCHMARK(BM_RawCsvSquadFilesOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reader's output of the squad's files (pod raw text logs), as the session figures get it.
const std::vector<std::vector<kv::GPSDataPoint>>& readerSessions() {
    // Parsed once, on the first call, and kept until the process ends. Callers fetch the reference
    // before their loops, so parsing stays out of their time; main also writes these points out
    // for the numpy peer.
    static const std::vector<std::vector<kv::GPSDataPoint>> squad = [] {
        std::vector<std::vector<kv::GPSDataPoint>> all;
        for (int p = 0; p < 30; ++p)
            all.push_back(kv::KVRawDataParser::repairedPoints(
                kv::KVRawDataParser::parseText(rawCsvBenchFile(72000, p * 97), kRawCsvBenchStart)));
        return all;
    }();
    return squad;
}

// The reader's columns of the same files.
const std::vector<kv::SessionColumns>& readerColumns() {
    static const std::vector<kv::SessionColumns> squad = [] {
        // Sized up front because parseTextColumns fills an existing object through a reference.
        // Index p has the same seed as in readerSessions, so entry p of both comes from the same
        // text.
        std::vector<kv::SessionColumns> all(30);
        for (int p = 0; p < 30; ++p)
            kv::KVRawDataParser::parseTextColumns(rawCsvBenchFile(72000, p * 97), kRawCsvBenchStart, all[size_t(p)]);
        return all;
    }();
    return squad;
}

// Beside the numpy peer (bench/peer/nine_figures.py over the files of --peer-reader-sessions):
// per iteration all 30 sessions, from the columns the reader writes.
void BM_Peer_NineFiguresReaderOutput(benchmark::State& state) {
    const auto& squad = readerColumns();
    const auto t = kv::MetricThresholds::defaults();
    for (auto _ : state)
        for (const auto& s : squad) {
            // The thresholds and the 78.0 are the same as in BM_NineFiguresReaderPoints, so the
            // two timings differ by the form of the input: columns here, points there.
            auto figures = kv::MetricsCalculator::calculateCoreFigures(s, t, 78.0);
            benchmark::DoNotOptimize(figures);
        }
    // A round covers the whole squad, so the time per session is the reported time divided by this
    // counter.
    state.counters["sessions"] = double(squad.size());
}
BENCHMARK(BM_Peer_NineFiguresReaderOutput)->Unit(benchmark::kMillisecond);

// The same from the reader's points.
void BM_NineFiguresReaderPoints(benchmark::State& state) {
    const auto& squad = readerSessions();
    const auto t = kv::MetricThresholds::defaults();
    for (auto _ : state)
        for (const auto& s : squad) {
            // The GPSPoints wrapper is made inside the loop, so its cost is part of the measured
            // time.
            auto figures = kv::MetricsCalculator::calculateCoreFigures(kv::GPSPoints(s), t, 78.0);
            benchmark::DoNotOptimize(figures);
        }
    state.counters["sessions"] = double(squad.size());
}
BENCHMARK(BM_NineFiguresReaderPoints)->Unit(benchmark::kMillisecond);

// Text to columns, one 2-hour file, the columns' memory kept between files.
void BM_RawCsvParseToColumns(benchmark::State& state) {
    const std::string text = rawCsvBenchFile(72000, 1);
    // Declared outside the loop so that later rounds can reuse the memory the first one allocated.
    // The text is the one from BM_RawCsvParseToPoints, which makes the bytes per second of the two
    // comparable.
    kv::SessionColumns columns;
    for (auto _ : state) {
        kv::KVRawDataParser::parseTextColumns(text, kRawCsvBenchStart, columns);
        benchmark::DoNotOptimize(columns.velocity.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_RawCsvParseToColumns)->Unit(benchmark::kMillisecond);

void BM_Peer_FullRowReaderOutput(benchmark::State& state) {
    const auto& squad = readerSessions();
    const auto t = kv::MetricThresholds::defaults();
    for (auto _ : state)
        for (const auto& s : squad) {
            // Computes the session metrics from points already parsed, so neither reading nor
            // repair is included.
            auto row = kv::MetricsCalculator::calculateSessionMetrics(s, t, 9.0, 78.0);
            benchmark::DoNotOptimize(row);
        }
    state.counters["sessions"] = double(squad.size());
}
BENCHMARK(BM_Peer_FullRowReaderOutput)->Unit(benchmark::kMillisecond);

// The movement area alone, of the same points.
void BM_MovementAreaReaderOutput(benchmark::State& state) {
    const auto& squad = readerSessions();
    for (auto _ : state)
        for (const auto& s : squad) {
            auto area = kv::MetricsCalculator::calculateMovementArea(s);
            benchmark::DoNotOptimize(area);
        }
    state.counters["sessions"] = double(squad.size());
}
BENCHMARK(BM_MovementAreaReaderOutput)->Unit(benchmark::kMillisecond);

// Writes the squad of BM_RawCsvSquadFiles as <dir>/player<N>.csv for the script peer
// (bench/peer/raw_csv.py).
bool writePeerCsv(const std::string& dir) {
    for (int p = 0; p < 30; ++p) {
        const std::string text = rawCsvBenchFile(72000, p * 97);
        const std::string path = dir + "/player" + std::to_string(p) + ".csv";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // f is tested first, so a failed open never reaches fwrite. The result is stored before
        // closing, so the file is closed after a short write as well.
        const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        if (f) std::fclose(f);
        if (!ok) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

// --peer-csv=DIR writes the squad's files; --peer-reader-sessions=DIR the reader's output of them
// as the numpy peer's session files (bench/metrics/peer_sessions.h).
int main(int argc, char** argv) {
    constexpr const char* kFlag = "--peer-csv=";
    constexpr const char* kReaderFlag = "--peer-reader-sessions=";
    // The flags are looked for before Qt and the benchmark library start. The first match decides:
    // the files are written and the process ends with 0, or 1 on failure, without running a
    // benchmark.
    for (int i = 1; i < argc; ++i) {
        // Compares just the prefix and takes the rest as the directory: --peer-csv= has 11
        // characters, so --peer-csv=out passes "out".
        if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0) return writePeerCsv(argv[i] + std::strlen(kFlag)) ? 0 : 1;
        if (std::strncmp(argv[i], kReaderFlag, std::strlen(kReaderFlag)) == 0)
            return kv::bench::writePeerSessions(argv[i] + std::strlen(kReaderFlag), readerSessions()) ? 0 : 1;
    }
    QCoreApplication app(argc, argv); // processFile's task runs on an event loop
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
