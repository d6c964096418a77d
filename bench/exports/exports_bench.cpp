// A session's CSV, workbook and PDF exports: 30 players, each with a full row and 10 split rows,
// over the 46 catalogue columns, written into the export folder; and the playback CSV of 90
// minutes at 10 Hz. peak_MiB is the process's peak resident size: run one benchmark per process
// (--benchmark_filter) for its own figure.
#include "app/models/player_model.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/services/excel_export_service.h"
#include "app/services/export_file_naming.h"
#include "app/services/export_service.h"
#include "app/services/playback_report.h"
#include "app/services/session_pdf_export.h"
#include "bench/exports/exports_folder.h"
#include "platform/base/csv_writer.h"
#include "platform/system/documents_folder.h"

#include <QGuiApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

using namespace kv;

// Times how long a session's exports take to build and write, and reports file size, page count
// and peak memory beside the time. The session benchmarks read one set of rows that exportsInput
// builds on first use; the playback benchmark makes its own points. Each prepares its data and an
// ExportsFolder before the timed loop, so setup is not measured. The folder object has to outlive
// the loop, since it redirects the shared documents folder to a temporary directory and clears
// that setting when it is destroyed.
constexpr int kPlayers = 30;
// Each player gets kSplits + 1 rows, the extra one being the full row: 30 * 11 = 330 rows.
constexpr int kSplits = 10;

// Linux counts ru_maxrss in KiB, so 204800 becomes 200 MiB. It is a high-water mark that never
// falls, so memory used while preparing the input counts too.
double exportsPeakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

struct ExportsInput {
    SessionModel session;
    std::vector<SessionDataModel> rows;
};

// Every catalogue column holds a value; splits named by drills, players by name and weight.
const ExportsInput& exportsInput() {
    // The static runs the lambda once, on the first call, and later callers get the same object.
    // The benchmarks call it ahead of their loops, which keeps this work out of the measured time.
    static const ExportsInput input = [] {
        ExportsInput in;
        in.session.name = QStringLiteral("U16 vs Eastgate Athletic");
        in.session.date = DateTime::local(2026, 2, 27, 10);
        std::vector<SessionPlayerModel> players;
        std::vector<SessionDrillModel> drills;
        for (int d = 0; d < kSplits; ++d) {
            SessionDrillModel drill;
            drill.id = QStringLiteral("drill-%1").arg(d);
            drill.name = QStringLiteral("Drill %1").arg(d + 1);
            drills.push_back(drill);
        }
        for (int p = 0; p < kPlayers; ++p) {
            auto player = std::make_shared<PlayerModel>();
            player->is_managed = true;
            player->first_name = QStringLiteral("Player%1").arg(p);
            // The comma makes the surname a field that CSV has to quote. p % 7 gives seven
            // surnames for 30 players, so the first name tells them apart.
            player->last_name = QStringLiteral("Surname, %1").arg(p % 7);
            player->position = QStringLiteral("Wing");
            player->weight_kg = 70 + p % 15;
            SessionPlayerModel sp;
            sp.player_id = QStringLiteral("player-%1").arg(p);
            sp.player = player;
            players.push_back(sp);
            // r = 0 is the full row and gets no drill_id; r = 1 to 10 are the splits, tied to
            // drills[r - 1], which is why the drills are built first.
            for (int r = 0; r <= kSplits; ++r) {
                Json row = {{"player_id", sp.player_id.toStdString()}, {"full_or_drill", r == 0 ? "FULL" : "DRILL"},
                            {"detailed_metrics", {{"duration_seconds", 300}}}};
                if (r > 0) row["drill_id"] = drills[size_t(r - 1)].id->toStdString();
                int k = 0;
                // Gives whole numbers from 1 to 900, never zero. Player 29 in split 10 has 899 +
                // 70 + 1 = 970 in the first column, which wraps to 70 and is stored as 71.
                for (const MetricColumnPtr& c : allMetricColumns()) row[c->key.toStdString()] = (p * 31 + r * 7 + ++k) % 900 + 1;
                // Set after the column loop, which would overwrite the null if the catalogue holds
                // this key.
                row["momentum_peak"] = nullptr; // the fallback from weight and top speed
                in.rows.push_back(SessionDataModel::fromMap(row));
            }
        }
        in.session.session_players = players;
        in.session.session_drills = drills;
        return in;
    }();
    return input;
}

void BM_SessionCsvExport(benchmark::State& state) {
    const ExportsInput& in = exportsInput();
    ExportsFolder folder;
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray text = ExportService::buildSessionCsvText(in.rows, ExportColumnConfig{}, DistanceUnit::kilometers,
                                                                   allMetricColumns(), in.session, SpeedUnit::kmh);
        bytes = size_t(text.size());
        benchmark::DoNotOptimize(writeExportFile(QStringLiteral("bench.csv"), text));
    }
    state.counters["file_KB"] = double(bytes) / 1e3;
    state.counters["peak_MiB"] = exportsPeakMiB();
}
BENCHMARK(BM_SessionCsvExport)->Unit(benchmark::kMillisecond);

void BM_SessionWorkbookExport(benchmark::State& state) {
    const ExportsInput& in = exportsInput();
    ExportsFolder folder;
    const QString path = exportFilePath(QStringLiteral("bench.xlsx"));
    for (auto _ : state) {
        ExcelExportService::writeWorkbook(path, ExcelExportService::buildExcelRows(ExportColumnConfig{}, in.rows, DistanceUnit::kilometers,
                                                                                   allMetricColumns(), in.session, SpeedUnit::kmh));
    }
    // The size is read from the file on disk, and while folder still exists, because QTemporaryDir
    // deletes its contents when destroyed.
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1e3;
    state.counters["peak_MiB"] = exportsPeakMiB();
}
BENCHMARK(BM_SessionWorkbookExport)->Unit(benchmark::kMillisecond);

// Lays out, paints and writes the report; the faces and the logo are read in every round, as an
// export reads them.
void BM_SessionPdfReport(benchmark::State& state) {
    const ExportsInput& in = exportsInput();
    ExportsFolder folder;
    int pages = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const ReportAssets assets = ReportAssets::load();
        const pdf::Document::Rendered doc = buildSessionReport(in.rows, ExportColumnConfig{}, DistanceUnit::kilometers, allMetricColumns(),
                                                               in.session, SpeedUnit::kmh, assets, DateTime::local(2026, 3, 1, 9));
        pages = doc.pages;
        bytes = size_t(doc.bytes.size());
        benchmark::DoNotOptimize(writeExportFile(QStringLiteral("bench.pdf"), doc.bytes));
    }
    state.counters["pages"] = pages;
    state.counters["file_KB"] = double(bytes) / 1e3;
    state.counters["peak_MiB"] = exportsPeakMiB();
}
BENCHMARK(BM_SessionPdfReport)->Unit(benchmark::kMillisecond);

// 54,000 points (90 minutes at 10 Hz), every tenth without a position; built and written.
void BM_PlaybackCsv(benchmark::State& state) {
    std::vector<GPSDataPoint> points;
    points.reserve(54000);
    const DateTime start = DateTime::utc(2026, 3, 1, 9);
    for (int i = 0; i < 54000; ++i) {
        GPSDataPoint::Fields f;
        // One point per 100 ms: the last, i = 53999, lies 5399.9 s after the start, one step short
        // of the elapsedTime of 5400 s.
        f.timestamp = start.add(Duration::fromMilliseconds(100LL * i));
        // Multiples of 10 keep the position fields as Fields leaves them, 5,400 points in all; the
        // other 48,600 drift by a millionth of a degree per step.
        if (i % 10 != 0) {
            f.latitude = 51.5 + i * 1e-6;
            f.longitude = -0.12 - i * 1e-6;
        }
        f.velocity = 3 + (i % 70) * 0.1;
        f.acceleration = (i % 13) * 0.05;
        f.deceleration = (i % 11) * 0.04;
        f.distance = 0.3 + (i % 7) * 0.01;
        points.emplace_back(f);
    }
    // These totals are set by hand, not summed from the points, whose distance values would add up
    // to about 17,820.
    LiveMetrics m;
    m.totalDistance = 9800;
    m.hmldDistance = 1900;
    m.hsrDistance = 700;
    m.sprintDistance = 210;
    m.elapsedTime = Duration::fromSeconds(5400);
    ExportsFolder folder;
    size_t bytes = 0;
    const PlaybackSubject subject{.sessionName = QStringLiteral("Replay"), .playerName = QStringLiteral("Player")};
    for (auto _ : state) {
        const QByteArray csv = buildPlaybackCsv(&points, true, m, subject);
        bytes = size_t(csv.size());
        benchmark::DoNotOptimize(writeExportFile(QStringLiteral("bench_playback.csv"), csv));
    }
    state.counters["file_KB"] = double(bytes) / 1e3;
    state.counters["peak_MiB"] = exportsPeakMiB();
}
BENCHMARK(BM_PlaybackCsv)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The PDF report sets its text through the font database.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen while this object is constructed, so the variable has to be set
    // before it; a value already in the environment is kept. Qt also takes its own arguments out
    // of argv here, before the benchmark library reads the rest.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
