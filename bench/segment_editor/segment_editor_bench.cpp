// The segment editor at a recording's size: the speed chart painted at 72,000 and 200,000
// points (and its column envelope built), and one editor rebuild per drag event (the drag, the
// sidebar row, the details panel's window figures and the chart's inputs) over 72,000 points,
// without and with the chart's paint.
#include "app/design_system/recording_navigator.h"
#include "app/pages/sessions/desktop/components/snipping_timeline_chart.h"
#include "app/pages/sessions/desktop/macos_session_snipping_page.h"
#include "app/providers/sessions/segment_apply_provider.h"
#include "app/services/segment_processing_service.h"
#include "app/theme/kv/kv_tokens.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

kv::SharedGpsPoints benchPoints(int n) {
    auto out = std::make_shared<std::vector<kv::GPSDataPoint>>();
    out->reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        kv::GPSDataPoint::Fields f;
        f.timestamp = kv::DateTime::fromMicrosecondsSinceEpoch(1765000000000000LL + int64_t(i) * 100000, true);
        f.velocity = std::max(0.0, 3 + 2.5 * std::sin(i / 300.0) + (i % 13) * 0.05);
        f.distance = f.velocity * 0.1;
        out->emplace_back(f);
    }
    return out;
}

// The chart's paint with its column envelope prepared, as the chart keeps it between changes of
// its points or size.
void BM_VelocityChartPaint(benchmark::State& state) {
    const kv::SharedGpsPoints points = benchPoints(int(state.range(0)));
    QImage image(1066, 640, QImage::Format_ARGB32_Premultiplied);
    const kv::SnippingSpeedEnvelope envelope = kv::SnippingSpeedEnvelope::build(*points, 1000);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        kv::SnippingVelocityPainter(points.get(), true, 40.0)
            .withEnvelope(&envelope)
            .paint(p, QSizeF(image.width(), image.height()), kv::KvTokens::dark());
    }
}
BENCHMARK(BM_VelocityChartPaint)->Arg(72000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The envelope's build on new points or a new width (1000 plot columns).
void BM_VelocityEnvelopeBuild(benchmark::State& state) {
    const kv::SharedGpsPoints points = benchPoints(int(state.range(0)));
    for (auto _ : state) {
        const kv::SnippingSpeedEnvelope envelope = kv::SnippingSpeedEnvelope::build(*points, 1000);
        benchmark::DoNotOptimize(envelope.vmax);
    }
}
BENCHMARK(BM_VelocityEnvelopeBuild)->Arg(72000)->Arg(200000)->Unit(benchmark::kMillisecond);

struct BenchPage {
    kv::ProviderContainer container;
    kv::test::RecordingNavigator navigator;
    std::unique_ptr<kv::MacOSSessionSnippingPage> page;
    explicit BenchPage(int n) {
        kv::SnippingPageInputs in;
        in.sessionId = QStringLiteral("s");
        in.dataId = QStringLiteral("d");
        in.points = benchPoints(n);
        in.playerId = QStringLiteral("p");
        page = std::make_unique<kv::MacOSSessionSnippingPage>(container, std::move(in), navigator);
        page->resize(1400, 900);
        page->show();
        QCoreApplication::processEvents();
        for (int i = 0; i < 4; ++i) page->handleChartTap(i * 20.0);
        page->selectFromSidebar(2);
        QCoreApplication::processEvents();
    }
};

void BM_EditorRebuildPerDrag(benchmark::State& state) {
    BenchPage b(int(state.range(0)));
    const double w = b.page->chart()->area().width();
    double dx = 3;
    for (auto _ : state) {
        b.page->handleSegmentDrag(2, dx, w);
        dx = -dx;
    }
}
BENCHMARK(BM_EditorRebuildPerDrag)->Arg(72000)->Unit(benchmark::kMicrosecond);

void BM_EditorRebuildAndChartPaintPerDrag(benchmark::State& state) {
    BenchPage b(int(state.range(0)));
    kv::SnippingTimelineChart* chart = b.page->chart();
    const double w = chart->area().width();
    QImage image(chart->size(), QImage::Format_ARGB32_Premultiplied);
    double dx = 3;
    for (auto _ : state) {
        b.page->handleSegmentDrag(2, dx, w);
        chart->render(&image);
        dx = -dx;
    }
}
BENCHMARK(BM_EditorRebuildAndChartPaintPerDrag)->Arg(72000)->Unit(benchmark::kMicrosecond);

// The work of applying two segments to 30 players of 72,000 points each that is not the
// network: each player's segments shifted onto the player's timeline by time, the covered
// samples gathered and the player's full-session row computed from them.
void BM_ApplyToAllComputation(benchmark::State& state) {
    const int players = int(state.range(0));
    const kv::SharedGpsPoints reference = benchPoints(72000);
    std::vector<kv::SharedGpsPoints> recordings;
    for (int i = 0; i < players; ++i) recordings.push_back(benchPoints(72000));
    std::vector<kv::SegmentModel> segments(2);
    segments[0].title = QStringLiteral("First half");
    segments[0].start = 0;
    segments[0].end = 47;
    segments[1].title = QStringLiteral("Press");
    segments[1].start = 53;
    segments[1].end = 100;
    for (auto _ : state) {
        for (const kv::SharedGpsPoints& r : recordings) {
            const auto shifted = kv::SegmentApplyNotifier::remapSegmentsToPlayer(segments, *reference, *r);
            const auto indexes = kv::SegmentProcessingService::segmentPointIndexes(r->size(), shifted);
            std::vector<kv::GPSDataPoint> covered;
            covered.reserve(indexes.size());
            for (size_t i : indexes) covered.push_back((*r)[i]);
            const auto row = kv::SegmentProcessingService::calculateSegmentMetrics(covered, QStringLiteral("p"), 8.0, 70.0,
                                                                                 QStringLiteral("Full Session"), QStringLiteral("s"),
                                                                                 std::nullopt);
            benchmark::DoNotOptimize(row.total_distance_m);
        }
    }
}
BENCHMARK(BM_ApplyToAllComputation)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
