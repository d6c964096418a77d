// The session timeline of a player's analytics over a cached recording (one sample in ten of a
// 10 Hz pod: 7,200 rows for two hours, 72,000 for twenty): read from the rows (on a worker) and
// painted at a card's width, and a recording's track page for the map: what the UI thread does
// for a new track, and the page as the worker builds it (GeoJSON and page text).
#include "app/pages/maps/map_page_builder.h"
#include "app/pages/maps/map_track_data.h"
#include "app/pages/maps/web_gps_track_map.h"
#include "app/pages/sessions/desktop/components/macos_segment_overview_chart.h"
#include "app/theme/kv/kv_tokens.h"
#include "platform/base/json.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

kv::Json benchCacheRows(int n) {
    kv::Json rows = kv::Json::array();
    for (int i = 0; i < n; ++i) {
        const double v = std::max(0.0, 3 + 2.5 * std::sin(i / 70.0) + (i % 13) * 0.05);
        rows.push_back({{"elapsed_seconds", i * 1.0}, {"sequence_index", i * 10}, {"velocity", v}, {"acceleration", std::sin(i / 9.0) * 2.0},
                        {"deceleration", 0.0}});
    }
    return rows;
}

// What the UI thread does with the timeline once the reply's rows are read on a worker: the
// painter's scales and the paint.
void BM_TimelineBuildAndPaint(benchmark::State& state) {
    const auto data = kv::SegmentTimelineData::fromRows(benchCacheRows(int(state.range(0))));
    kv::SegmentModel first, second;
    first.title = QStringLiteral("First half");
    first.end = 47;
    second.title = QStringLiteral("Second half");
    second.start = 53;
    QImage image(1100, 94, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        kv::SegmentTimelinePainter painter({.data = data, .secondThreshold = 5.5, .sprintThreshold = 7.0, .segments = {first, second}});
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        painter.paint(p, QSizeF(image.width(), image.height()), kv::KvTokens::dark());
        benchmark::DoNotOptimize(data->peakSpeedIndex());
    }
}
BENCHMARK(BM_TimelineBuildAndPaint)->Arg(7200)->Arg(72000)->Unit(benchmark::kMillisecond);

// The worker's part: the timeline read from the rows (and the rows released there).
void BM_TimelineRowsOnWorker(benchmark::State& state) {
    const kv::Json rows = benchCacheRows(int(state.range(0)));
    for (auto _ : state) {
        auto data = kv::SegmentTimelineData::fromRows(rows);
        benchmark::DoNotOptimize(data->speeds.data());
    }
}
BENCHMARK(BM_TimelineRowsOnWorker)->Arg(7200)->Arg(72000)->Unit(benchmark::kMillisecond);

// n samples at 10 Hz from t0 (µs past the bench's epoch).
std::vector<kv::GPSDataPoint> benchTrack(int n, int64_t t0 = 0) {
    std::vector<kv::GPSDataPoint> points;
    points.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        kv::GPSDataPoint::Fields f;
        f.timestamp = kv::DateTime::fromMicrosecondsSinceEpoch(1765000000000000LL + t0 + int64_t(i) * 100000, true);
        f.latitude = -33.9 + 0.0004 * std::sin(i / 500.0);
        f.longitude = 18.4 + 0.0005 * std::cos(i / 400.0);
        f.velocity = 3 + 2.5 * std::sin(i / 300.0);
        f.deceleration = (i % 97 == 0) ? 3.5 : 0.2;
        points.emplace_back(f);
    }
    return points;
}

// A web view that takes the page and reports it ready at once.
class BenchMapSurface : public kv::MapWebSurface {
public:
    explicit BenchMapSurface(QWidget* parent) : view_(new QWidget(parent)) {}
    ~BenchMapSurface() override { delete view_; }
    QWidget* view() override { return view_; }
    void loadPage(const kv::MapPage& page) override {
        benchmark::DoNotOptimize(page.data.size());
        emit mapReady();
    }
    void runScript(const QString&, std::function<void(std::optional<QString>)> done) override {
        if (done) done(std::nullopt);
    }

private:
    QWidget* view_;
};

// What the UI thread does when the track map gets another track (as on Start or a new session):
// it hands the build to the worker and, once the page is built, loads it. The worker's time is
// left out (see BM_TrackOnTheWorker).
void BM_TrackForTheMapPage(benchmark::State& state) {
    const int n = int(state.range(0));
    const kv::GpsPointList tracks[2] = {std::make_shared<const std::vector<kv::GPSDataPoint>>(benchTrack(n)),
                                        std::make_shared<const std::vector<kv::GPSDataPoint>>(benchTrack(n, 1000))};
    kv::WebGPSTrackMap map({.points = tracks[0], .currentIndex = n / 2, .showCurrentPosition = true},
                           [](QWidget* parent) { return std::make_unique<BenchMapSurface>(parent); });
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    std::size_t next = 1;
    for (auto _ : state) {
        map.setInputs({.points = tracks[next], .currentIndex = n / 2, .showCurrentPosition = true});
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
        QCoreApplication::processEvents();
        if (!map.mapReady()) state.SkipWithError("the page did not arrive");
        next = 1 - next;
    }
}
BENCHMARK(BM_TrackForTheMapPage)->Arg(7200)->Arg(72000)->Unit(benchmark::kMillisecond);

// The track page as the worker builds it: the valid points, bounds, GeoJSON of the track and
// events, and the page's text.
void BM_TrackOnTheWorker(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<kv::GPSDataPoint> points = benchTrack(n);
    qsizetype bytes = 0;
    for (auto _ : state) {
        const kv::MapPage page = kv::MapPageBuilder::buildTrackPage(points, n / 2, true, true, kv::MapServiceSettings{},
                                                                   QStringLiteral("nonce"));
        bytes = page.data.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["message_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_TrackOnTheWorker)->Arg(7200)->Arg(72000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
