// The vendor export readers over a 20,000-row export of each format: CSV reading, cell
// conversion and the row per player.
#include "app/services/gps_data_processing/catapult_family_parser.h"
#include "app/services/gps_data_processing/gps_core_processor.h"
#include "app/services/gps_data_processing/statsports_parser.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>
#include <cstdio>
#include <string>

namespace {

// Builds vendor-style CSV exports in memory and times how fast they turn into rows. Each benchmark
// generates its text once, outside the timed loop, then every iteration repeats the full parse
// from that same text. The format benchmarks run the CSV reading and the table parser together,
// while the last one drains the reader alone over the Catapult text, so comparing the two Catapult
// times shows what lies beyond record splitting. Values derive from the row index alone, so the
// input is the same on every run. The row count below drives both the generators and the reported
// item rate.
constexpr int kVendorBenchRows = 20000;

std::string vendorBenchStatSports() {
    std::string out =
        "Player Display Name,Session Date,Session Type,Total Time,Total Distance,Distance Per Min,Max Speed,HML Distance,"
        "Distance Zone 2 - Zone 6 (Absolute),Distance Zone 5 (Absolute),Distance Zone 6 (Absolute),"
        "Entries Zone 5 (Absolute),Entries Zone 6 (Absolute),Accelerations Zone 4 (Absolute),"
        "Accelerations Zone 5 (Absolute),Accelerations Zone 6 (Absolute),Decelerations Zone 4 (Absolute),"
        "Decelerations Zone 5 (Absolute),Decelerations Zone 6 (Absolute),Max Acceleration,Collisions\n";
    char buf[400];
    for (int i = 0; i < kVendorBenchRows; ++i) {
        // Arguments must stay in the header's column order. Total distance is quoted because it
        // carries a thousands comma: i = 7 writes "7,007.4", which the reader must keep as one
        // field, and a total time of 1:07:30.
        const int n = std::snprintf(buf, sizeof buf,
                                    "Player %d,2024-05-18,Match,1:%02d:30,\"%d,%03d.4\",%.1f,%.2f,%d,%.1f,%.1f,%.2f,%d,%d,%d,%d,%d,"
                                    "%d,%d,%d,%.2f,%d\n",
                                    i, i % 60, 5 + i % 5, i % 1000, 90.0 + i % 30, 7.0 + (i % 20) * 0.1, 900 + i % 400,
                                    3000.0 + i % 900, 400.0 + i % 90, 100.0 + i % 40, i % 20, i % 7, i % 15, i % 6,
                                    i % 3, i % 14, i % 5, i % 2, 3.0 + (i % 10) * 0.1, i % 9);
        // snprintf returns the length without the terminator, so exactly the row is appended. On
        // truncation it would return the untruncated length, so buf must stay larger than the
        // longest possible row.
        out.append(buf, size_t(n));
    }
    return out;
}

std::string vendorBenchCatapult() {
    std::string header = "Date,Player Name,Split Name,Duration,Distance (metres)";
    for (int z = 1; z <= 5; ++z)
        header += ",Distance in Speed Zone " + std::to_string(z) + "  (metres),Time in Speed Zone " + std::to_string(z) + " (secs)";
    // Eleven bands with a distance and a time column each give the 22 in the row loop below;
    // adding a band means changing that number too.
    const char* bands[] = {"0 - 5", "5 - 10", "10 - 15", "15 - 20", "20 - 25", "25 - 30",
                           "30 - 35", "35 - 40", "40 - 45", "45 - 50", "> 50"};
    for (const char* b : bands)
        header += std::string(",Distance in Power Zone: ") + b + " w/kg  (metres),Time in Power Zone: " + b + " w/kg (secs)";
    header += ",Top Speed (m/s),Player Load,Accelerations Zone Count: 3 - 4 m/s/s,Accelerations Zone Count: > 4 m/s/s,"
              "Impact Zones: 3 - 5 G (Impacts),Impact Zones: > 20 G (Impacts),Hr Load,Hr Max (bpm)\n";
    std::string out = header;
    char buf[64];
    for (int i = 0; i < kVendorBenchRows; ++i) {
        std::string row = "18/05/2024,Player " + std::to_string(i) + ",Full Session," + std::to_string(4000 + i % 2000) + "," +
                          std::to_string(5000 + i % 3000);
        // Fills the 10 speed zone and 22 power zone columns in header order. With i = 0, k = 3 the
        // cell is 13.0, and the modulo keeps values from 10.0 to 509.0.
        for (int k = 0; k < 10 + 22; ++k) {
            const int n = std::snprintf(buf, sizeof buf, ",%.1f", 10.0 + (i + k) % 500);
            row.append(buf, size_t(n));
        }
        // These eight values close the row and match the eight columns appended last to the
        // header, which brings each record to 45 fields.
        const int n = std::snprintf(buf, sizeof buf, ",%.2f,%.1f,%d,%d,%d,%d,%.1f,%d\n", 7.5 + (i % 20) * 0.1,
                                    400.0 + i % 300, i % 12, i % 5, i % 15, i % 3, 50.0 + i % 40, 170 + i % 25);
        row.append(buf, size_t(n));
        out += row;
    }
    return out;
}

std::string vendorBenchSummary() {
    std::string out = "Name,Surname,Position,Player Display Name,Session Date,Session Type,Total Time,Distance Total,"
                      "Max Speed,HML Distance,HSR >5.5m/s,Sprint >7m/s,Accelerations >3m/s/s,HIE,BIP,Red or Green\n";
    char buf[300];
    for (int i = 0; i < kVendorBenchRows; ++i) {
        // The fourth column repeats name and surname as "P5 S5" for i = 5. The id map in
        // BM_VendorCsvSummaryExport is keyed by this exact text, so the two formats must change
        // together.
        const int n = std::snprintf(buf, sizeof buf, "P%d,S%d,MF,P%d S%d,2024-05-18,Match,90:00,%.1f,%.2f,%d,%d,%d,%d,%d,Yes,RED\n",
                                    i, i, i, i, 5000.0 + i % 3000, 7.0 + (i % 30) * 0.1, 800 + i % 400, 300 + i % 200,
                                    80 + i % 60, i % 20, i % 30);
        out.append(buf, size_t(n));
    }
    return out;
}

// Sets the filter for the whole process, so that debug messages logged while parsing do not add to
// the measured time.
void vendorBenchQuiet() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }

void vendorBenchReport(benchmark::State& state, const std::string& text) {
    // Must run after the timed loop, when iterations() holds the final count. Items are data rows,
    // without the header line.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kVendorBenchRows);
    state.counters["file_MB"] = double(text.size()) / 1e6;
}

void BM_VendorCsvStatSports(benchmark::State& state) {
    vendorBenchQuiet();
    const std::string text = vendorBenchStatSports();
    for (auto _ : state) {
        const auto rows = kv::STATSportsParser::parseTable(kv::GPSCoreProcessor::readCsvText(text, true),
                                                           QStringLiteral("s"), std::nullopt);
        benchmark::DoNotOptimize(rows.data());
    }
    vendorBenchReport(state, text);
}
BENCHMARK(BM_VendorCsvStatSports)->Unit(benchmark::kMillisecond);

void BM_VendorCsvCatapult(benchmark::State& state) {
    vendorBenchQuiet();
    const std::string text = vendorBenchCatapult();
    for (auto _ : state) {
        const auto rows = kv::CatapultFamilyParser::parseTable(kv::GPSCoreProcessor::readCsvText(text, false),
                                                               QStringLiteral("s"), std::nullopt,
                                                               kv::CatapultFamilyProvider::catapult, std::nullopt);
        benchmark::DoNotOptimize(rows.data());
    }
    vendorBenchReport(state, text);
}
BENCHMARK(BM_VendorCsvCatapult)->Unit(benchmark::kMillisecond);

void BM_VendorCsvSummaryExport(benchmark::State& state) {
    vendorBenchQuiet();
    const std::string text = vendorBenchSummary();
    kv::PlayerIdMap ids;
    // arg() replaces both %1 markers, so i = 5 maps "P5 S5" to "id-5" and each generated player
    // has an entry. The map is filled before timing starts.
    for (int i = 0; i < kVendorBenchRows; ++i) ids.insert(QStringLiteral("P%1 S%1").arg(i), QStringLiteral("id-%1").arg(i));
    for (auto _ : state) {
        const auto r = kv::GPSCoreProcessor::readRawExportTable(kv::GPSCoreProcessor::readCsvText(text, true),
                                                                QStringLiteral("s"), ids);
        benchmark::DoNotOptimize(r.rows.data());
    }
    vendorBenchReport(state, text);
}
BENCHMARK(BM_VendorCsvSummaryExport)->Unit(benchmark::kMillisecond);

// The reader alone: records and fields of the Catapult file, no cells built.
void BM_VendorCsvReaderOnly(benchmark::State& state) {
    const std::string text = vendorBenchCatapult();
    // Declared outside the loop so that one vector is handed to next() for every record and
    // iteration.
    std::vector<kv::CsvField> fields;
    for (auto _ : state) {
        // A reader is used up once next() returns false, so each iteration needs a new one over
        // the same text.
        kv::CsvReader reader(text);
        size_t n = 0;
        while (reader.next(fields)) n += fields.size();
        benchmark::DoNotOptimize(n);
    }
    vendorBenchReport(state, text);
}
BENCHMARK(BM_VendorCsvReaderOnly)->Unit(benchmark::kMillisecond);

} // namespace
