// Repaint of the long-series charts at the size a session card gives them: a 10 Hz trace of a
// two-hour session (72,000 samples) and of twenty hours (720,000), drawn into an image the way
// a paint event draws them.
#include "app/components/gps_track_view.h"
#include "app/components/sparkline.h"
#include "app/theme/kv/kv_tokens.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>

namespace {

constexpr int kChartWidth = 1200;

// The fixed seed gives the same trace on each run. The sine dips to 0.5 and the noise can push it
// lower, so speeds are held at 0 or above. One wave takes about 4,400 samples, a little over seven
// minutes at 10 Hz.
std::vector<double> benchSpeedTrace(size_t n) {
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 0.4);
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = std::max(0.0, 3 + 2.5 * std::sin(double(i) / 700.0) + noise(rng));
    return v;
}

// Walks a player step by step: the heading drifts, the speed swings between 0.5 and 5.5, and each
// position builds on the last. The fixed seed makes the track repeatable.
std::vector<kv::GPSDataPoint> benchTrack(size_t n) {
    std::mt19937 rng(5);
    std::normal_distribution<double> jitter(0, 0.000004);
    std::vector<kv::GPSDataPoint> out;
    out.reserve(n);
    double lat = -33.9, lon = 18.4, heading = 0;
    for (size_t i = 0; i < n; ++i) {
        heading += 0.01 * std::sin(double(i) / 300.0);
        const double v = std::max(0.0, 3 + 2.5 * std::sin(double(i) / 500.0));
        // Keep the player on a 100 x 70 m pitch: turn back at the edges.
        lat += std::cos(heading) * v * 0.1 / 111000.0 + jitter(rng);
        // Speed times 0.1 s gives metres, and the divisor turns them into degrees. A degree of
        // longitude is shorter than one of latitude at 33.9 south, about 92 km against 111 km,
        // hence the two divisors.
        lon += std::sin(heading) * v * 0.1 / 92000.0 + jitter(rng);
        if (std::abs(lat + 33.9) > 0.00045 || std::abs(lon - 18.4) > 0.0005) heading += M_PI;
        // Timestamps are in microseconds, so 100000 per sample is the 10 Hz rate.
        out.push_back(kv::GPSDataPoint({.timestamp = kv::DateTime::fromMicrosecondsSinceEpoch(int64_t(i) * 100000, true),
                                        .latitude = lat,
                                        .longitude = lon,
                                        .velocity = v}));
    }
    return out;
}

// Times paint(painter, size) into a cleared image of kChartWidth x height.
template <typename Paint>
void benchRepaint(benchmark::State& state, int height, Paint paint) {
    QImage image(kChartWidth, height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Clearing is part of the measured time. The painter of the previous pass has already been
        // destroyed here, so its drawing has ended.
        image.fill(Qt::transparent);
        QPainter p(&image);
        paint(p, QSizeF(kChartWidth, height));
    }
    // Reads the sample count from the benchmark's argument, so whatever uses this helper must be
    // registered with an Arg.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SparklineRepaint(benchmark::State& state) {
    // The chart and its trace are built once, outside the timing, so only paintChart is measured.
    kv::Sparkline chart(benchSpeedTrace(size_t(state.range(0))), kv::KvTokens::dark().accent, kv::withOpacity(kv::KvTokens::dark().accent, 0.12));
    benchRepaint(state, 48, [&](QPainter& p, const QSizeF& size) { chart.paintChart(p, size); });
}

// The same trace handed to the painter point by point, for comparison.
void BM_SparklineEveryPoint(benchmark::State& state) {
    const auto values = benchSpeedTrace(size_t(state.range(0)));
    // The range is found before timing and needs at least one value.
    double lo = values[0], hi = values[0];
    for (double v : values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Kept outside the lambda so that its storage can be reused from pass to pass.
    QPolygonF line;
    benchRepaint(state, 48, [&](QPainter& p, const QSizeF&) {
        p.setRenderHint(QPainter::Antialiasing);
        line.clear();
        line.reserve(qsizetype(values.size()));
        for (size_t i = 0; i < values.size(); ++i) {
            // Maps the first sample to x = 0 and the last to 1200, the lowest value to y = 48 at
            // the bottom and the highest to 0. This needs two samples or more and a highest value
            // above the lowest.
            line.append(QPointF(double(i) / double(values.size() - 1) * kChartWidth, 48 - (values[i] - lo) / (hi - lo) * 48));
        }
        p.setPen(QPen(Qt::red, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(line);
    });
}

void BM_GPSTrackRepaint(benchmark::State& state) {
    const auto points = benchTrack(size_t(state.range(0)));
    // The 200 given to the view matches the image height passed to benchRepaint below; change them
    // together.
    kv::GPSTrackView view(points, int(points.size() / 2), true, 200);
    benchRepaint(state, 200, [&](QPainter& p, const QSizeF& size) { view.paintChart(p, size); });
}

} // namespace

BENCHMARK(BM_SparklineRepaint)->Arg(72000)->Arg(720000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparklineEveryPoint)->Arg(72000)->Arg(720000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GPSTrackRepaint)->Arg(72000)->Arg(720000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. Offscreen
    // lets the benchmark run without a display, and a value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken its own flags out of argv by now, so what is left is unknown, and the
    // program stops with 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
