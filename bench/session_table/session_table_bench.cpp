// The team metrics table of a large squad with every catalogue column: one header click (the
// sort) and the cell texts of a full repaint; and the texts worked out when the rows change.
#include "app/pages/sessions/desktop/components/playertek_metrics_view.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

using namespace kv;

std::vector<SessionDataModel> benchRows(int players) {
    std::vector<SessionDataModel> rows;
    rows.reserve(size_t(players));
    for (int i = 0; i < players; ++i) {
        Json m = {{"player_id", QStringLiteral("9a000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString()},
                  {"full_or_drill", "FULL"}};
        int k = 0;
        for (const MetricColumnPtr& c : allMetricColumns()) {
            ++k;
            if ((i + k) % 17 == 0) continue; // a few missing values
            m[c->key.toStdString()] = int64_t((i * 37 + k * 11) % 900);
        }
        rows.push_back(SessionDataModel::fromMap(m));
    }
    return rows;
}

std::map<QString, QString> benchNames(const std::vector<SessionDataModel>& rows) {
    std::map<QString, QString> names;
    int i = 0;
    for (const SessionDataModel& r : rows) names[r.player_id.value_or(QString())] = QStringLiteral("Player Name %1").arg(i++);
    return names;
}

// One click on a heading, then every cell text a repaint asks the model for.
void BM_TableHeaderClickAndRepaint(benchmark::State& state) {
    const std::vector<SessionDataModel> rows = benchRows(int(state.range(0)));
    PlayertekMetricsModel model(PlayertekMetricsTexts(allMetricColumns(), rows, benchNames(rows), DistanceUnit::kilometers, SpeedUnit::kmh));
    const int columns = model.columnCount();
    int column = 0;
    bool ascending = false;
    for (auto _ : state) {
        column = (column + 7) % (columns - 1);
        ascending = !ascending;
        model.sortByMetric(column, ascending);
        size_t chars = 0;
        for (int r = 0; r < model.rowCount(); ++r)
            for (int c = 0; c < columns; ++c) chars += size_t(model.data(model.index(r, c)).toString().size());
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_TableHeaderClickAndRepaint)->Arg(60)->Unit(benchmark::kMillisecond);

// New rows (or units): every cell text and sort value worked out again.
void BM_TableTextsFromRows(benchmark::State& state) {
    const std::vector<SessionDataModel> rows = benchRows(int(state.range(0)));
    const std::map<QString, QString> names = benchNames(rows);
    for (auto _ : state) {
        PlayertekMetricsTexts texts(allMetricColumns(), rows, names, DistanceUnit::kilometers, SpeedUnit::kmh);
        benchmark::DoNotOptimize(texts.rowCount());
    }
}
BENCHMARK(BM_TableTextsFromRows)->Arg(60)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
