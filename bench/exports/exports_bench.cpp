// A session's CSV and workbook exports: 30 players, each with a full row and 10 split rows, over
// the 46 catalogue columns, written into the export folder. peak_MiB is the process's peak
// resident size: run one benchmark per process (--benchmark_filter) for its own figure.
#include "app/models/player_model.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/services/excel_export_service.h"
#include "app/services/export_file_naming.h"
#include "app/services/export_service.h"
#include "platform/base/csv_writer.h"
#include "platform/system/documents_folder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

using namespace kv;

constexpr int kPlayers = 30;
constexpr int kSplits = 10;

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
            player->last_name = QStringLiteral("Surname, %1").arg(p % 7);
            player->position = QStringLiteral("Wing");
            player->weight_kg = 70 + p % 15;
            SessionPlayerModel sp;
            sp.player_id = QStringLiteral("player-%1").arg(p);
            sp.player = player;
            players.push_back(sp);
            for (int r = 0; r <= kSplits; ++r) {
                Json row = {{"player_id", sp.player_id.toStdString()}, {"full_or_drill", r == 0 ? "FULL" : "DRILL"},
                            {"detailed_metrics", {{"duration_seconds", 300}}}};
                if (r > 0) row["drill_id"] = drills[size_t(r - 1)].id->toStdString();
                int k = 0;
                for (const MetricColumnPtr& c : allMetricColumns()) row[c->key.toStdString()] = (p * 31 + r * 7 + ++k) % 900 + 1;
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

struct ExportsFolder {
    QTemporaryDir dir;
    FixedDocumentsFolder folder{dir.path()};
    ExportsFolder() { DocumentsFolder::setInstance(&folder); }
    ~ExportsFolder() { DocumentsFolder::setInstance(nullptr); }
};

void BM_SessionCsvExport(benchmark::State& state) {
    const ExportsInput& in = exportsInput();
    ExportsFolder folder;
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray text = csvText(ExportService::buildSessionCsvRows(in.rows, ExportColumnConfig{}, DistanceUnit::kilometers,
                                                                           allMetricColumns(), in.session, SpeedUnit::kmh));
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
    state.counters["file_KB"] = double(QFileInfo(path).size()) / 1e3;
    state.counters["peak_MiB"] = exportsPeakMiB();
}
BENCHMARK(BM_SessionWorkbookExport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
