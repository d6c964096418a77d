// The session comparison of four sessions from 800 fetched rows (25 players, each with a full
// row and 7 split rows per session): what one rebuild of the comparison screen computes, and
// the three comparison exports from the same rows, written into the export folder.
#include "app/config/metric_catalog.h"
#include "app/models/session_comparison.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/services/export_file_naming.h"
#include "app/services/metric_profile_service.h"
#include "app/services/session_comparison_export.h"
#include "app/utils/session_comparison_helpers.h"
#include "app/services/session_pdf_export.h"
#include "platform/base/csv_writer.h"
#include "bench/exports/exports_folder.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kv;

// Measures the session comparison on made-up rows: one benchmark for the full set of screen
// figures, and one each for the CSV, workbook and PDF exports. comparisonInput builds the
// sessions, rows and ids once and shares them read-only. In each round the rows are reduced to
// aggregates per session and sorted by date, and the later steps work from those aggregates. The
// exports turn them into tables first and differ in how the tables are written, with an
// ExportsFolder alive for as long as files are being written.
struct ComparisonInput {
    std::vector<SessionModel> sessions;
    std::vector<SessionDataModel> rows;
    std::vector<QString> ids;
};

const ComparisonInput& comparisonInput() {
    static const ComparisonInput input = [] {
        ComparisonInput in;
        for (int s = 0; s < 4; ++s) {
            SessionModel session;
            session.id = QStringLiteral("session-%1").arg(s);
            session.name = QStringLiteral("U16 vs Opponent %1").arg(s);
            session.activity = QStringLiteral("match");
            session.sport = QStringLiteral("rugby");
            // s = 0 falls on 22 February and s = 3 on 1 February, a week apart. The order is the
            // reverse of chronological, so the sort has real work to do.
            session.date = DateTime::local(2026, 2, 1 + 7 * (3 - s), 10); // newest first, as fetched
            in.sessions.push_back(session);
            in.ids.push_back(*session.id);
            for (int p = 0; p < 25; ++p)
                for (int r = 0; r < 8; ++r) {
                    // Player ids repeat in all four sessions, so a player can be matched from one
                    // to the next. Every third player from 0 on is a Prop: 9 Props and 16 Wings.
                    Json row = {{"session_id", session.id->toStdString()}, {"player_id", "player-" + std::to_string(p)},
                                {"full_or_drill", r == 0 ? "FULL" : "DRILL"}, {"position", p % 3 ? "Wing" : "Prop"}};
                    int k = 0;
                    // The s * 3 term makes the sessions differ, so that changes between them are
                    // not all zero: player 0's full row has 2, 5, 8 and 11 in the first column for
                    // s = 0 to 3.
                    for (const MetricColumnPtr& c : allMetricColumns()) row[c->key.toStdString()] = (p * 31 + r * 7 + s * 3 + ++k) % 900 + 1;
                    in.rows.push_back(SessionDataModel::fromMap(row));
                }
        }
        return in;
    }();
    return input;
}

// The export benchmarks call this inside their loops, so reducing and sorting the rows is part of
// their time; only the input is cached.
std::vector<SessionMetricsAggregate> comparisonAggregates() {
    const ComparisonInput& in = comparisonInput();
    return sortAggregatesChronologically(compareAggregatesFromBatchedRows(in.sessions, in.rows, in.ids));
}

// Aggregates, metric list with every value and change, player summary, positions and picker
// players, and the export tables.
void BM_ComparisonRebuild(benchmark::State& state) {
    const ComparisonInput& in = comparisonInput();
    // Worked out once before the loop, so its cost is not in the rebuild time.
    const ComparisonMetrics columns = comparisonMetricsOf(allMetricColumns());
    for (auto _ : state) {
        const std::vector<SessionMetricsAggregate> aggregates =
            sortAggregatesChronologically(compareAggregatesFromBatchedRows(in.sessions, in.rows, in.ids));
        const std::vector<MetricProfile> profiles = comparisonProfilesForAggregates(aggregates);
        double sum = 0;
        for (const ComparisonMetricDef& m : filterComparisonMetrics(false, profiles, {})) {
            std::vector<double> values;
            // The values follow the date order of the aggregates, which the change against the
            // older session relies on.
            for (const auto& a : aggregates) values.push_back(m.value(a));
            // A metric without a change adds 0. The sum has no meaning of its own: it gives the
            // loop a result that DoNotOptimize can hold on to, so the compiler cannot drop the
            // work.
            sum += deltaVsImmediatelyOlder(values).value_or(0);
        }
        const SessionComparisonSummary summary = SessionComparisonSummary::fromAggregates(aggregates, columns);
        benchmark::DoNotOptimize(distinctComparePositions(aggregates));
        benchmark::DoNotOptimize(unionComparePickerPlayers(aggregates, {}));
        benchmark::DoNotOptimize(buildSessionComparisonExportTables(aggregates, false, std::nullopt));
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(summary.playerComparisons.size());
    }
}
BENCHMARK(BM_ComparisonRebuild)->Unit(benchmark::kMicrosecond);

void BM_ComparisonCsvExport(benchmark::State& state) {
    ExportsFolder folder;
    for (auto _ : state) {
        const SessionComparisonExportTables t = buildSessionComparisonExportTables(comparisonAggregates(), false, std::nullopt);
        benchmark::DoNotOptimize(writeExportFile(QStringLiteral("cmp.csv"), csvText(sessionComparisonCsvRows(t))));
    }
}
BENCHMARK(BM_ComparisonCsvExport)->Unit(benchmark::kMillisecond);

void BM_ComparisonWorkbookExport(benchmark::State& state) {
    ExportsFolder folder;
    // Asked for after ExportsFolder has set the documents folder, and once for all rounds, which
    // write to the same path.
    const QString path = exportFilePath(QStringLiteral("cmp.xlsx"));
    for (auto _ : state) writeSessionComparisonWorkbook(path, buildSessionComparisonExportTables(comparisonAggregates(), false, std::nullopt));
}
BENCHMARK(BM_ComparisonWorkbookExport)->Unit(benchmark::kMillisecond);

// The faces are read in every round, as an export reads them.
void BM_ComparisonPdfExport(benchmark::State& state) {
    ExportsFolder folder;
    int pages = 0;
    for (auto _ : state) {
        // Loads the whole asset set, although the comparison report is handed just its fonts.
        const ReportAssets assets = ReportAssets::load();
        const pdf::Document::Rendered doc = buildSessionComparisonReport(
            buildSessionComparisonExportTables(comparisonAggregates(), false, std::nullopt), 4, assets.fonts, DateTime::local(2026, 3, 1, 9));
        pages = doc.pages;
        benchmark::DoNotOptimize(writeExportFile(QStringLiteral("cmp.pdf"), doc.bytes));
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ComparisonPdfExport)->Unit(benchmark::kMillisecond);

} // namespace
