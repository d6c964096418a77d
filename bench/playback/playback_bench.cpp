// The replay of a two-hour pod recording (72,000 samples at 10 Hz) on the playback page at 10x:
// one tick (the sample, the running metrics, the holder's state, the dashboard), one frame of
// the page (the map marker, badge, time and metrics panel; painting not included), and a seek to
// the middle (metrics recomputed over 36,000 samples), alone and through the holder and page.
#include "app/design_system/recording_navigator.h"
#include "app/pages/maps/map_test_support.h"
#include "app/pages/sessions/desktop/macos_session_playback_page.h"
#include "app/providers/ble_simulation_provider.h"
#include "app/providers/preferences_provider.h"
#include "platform/storage/preferences_store.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

constexpr int kPlaybackBenchPoints = 72000;

// A pod raw log of n lines from 06:00:00, 10 a second, running loops at 1 to 8 m/s.
QByteArray playbackBenchLog(int n) {
    QByteArray out;
    out.reserve(qsizetype(n) * 64);
    char line[128];
    for (int i = 0; i < n; ++i) {
        const int ms = i * 100;
        const int h = 6 + ms / 3600000, m = (ms / 60000) % 60, s = (ms / 1000) % 60, f = ms % 1000;
        const double lat = -26.092 + 0.0004 * std::sin(i / 900.0), lon = 27.776 + 0.0006 * std::cos(i / 700.0);
        const double speed = 4.5 + 3.5 * std::sin(i / 230.0);
        const int len = std::snprintf(line, sizeof line, "$%02d:%02d:%02d.%03d,%.3f,%.3f,%.3f,%.6f,%.6f,%.2f*\n", h, m, s, f,
                                      0.02 * std::sin(i / 3.0), 0.03 * std::cos(i / 5.0), 0.98, lat, lon, speed);
        out.append(line, len);
    }
    return out;
}

struct PlaybackBench {
    QTemporaryDir dir;
    std::unique_ptr<kv::ProviderContainer> container;
    kv::test::RecordingNavigator navigator;
    std::unique_ptr<QWidget> window;
    kv::MacOSSessionPlaybackPage* page = nullptr;
    kv::test::FakeMapSurface* surface = nullptr;

    PlaybackBench() {
        const QString path = dir.filePath(QStringLiteral("RUN.CSV"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(playbackBenchLog(kPlaybackBenchPoints));
        f.close();
        container = std::make_unique<kv::ProviderContainer>();
        auto store = std::make_shared<kv::InMemoryPreferencesStore>();
        container->overrideWith(kv::preferencesStoreProvider, kv::Provider<std::shared_ptr<kv::PreferencesStore>>(
                                                                   [store](kv::Ref&) -> std::shared_ptr<kv::PreferencesStore> { return store; },
                                                                   kv::Lifetime::keepAlive));
        window = std::make_unique<QWidget>();
        auto* v = new QVBoxLayout(window.get());
        v->setContentsMargins(0, 0, 0, 0);
        page = new kv::MacOSSessionPlaybackPage(*container, path, QStringLiteral("Bench"), navigator, [this](QWidget* parent) {
            auto s = std::make_unique<kv::test::FakeMapSurface>(parent);
            surface = s.get();
            return s;
        });
        v->addWidget(page);
        window->resize(1400, 900);
        window->show();
        while (page->isLoading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        sim().toggleLoop();
        sim().start();
        sim().setPlaybackSpeed(10);
        sim().pause(); // the benchmark drives the ticks
        page->flushFrame();
        if (surface) surface->ready();
        QCoreApplication::processEvents();
    }
    kv::BLESimulationNotifier& sim() { return container->notifier(kv::bLESimulationProvider); }
};

PlaybackBench& playbackBench() {
    static PlaybackBench* bench = new PlaybackBench;
    return *bench;
}

void BM_ReplayTick10x(benchmark::State& state) {
    PlaybackBench& b = playbackBench();
    kv::BLESimulationService* service = b.sim().service();
    for (auto _ : state) {
        service->_onTick();
        QCoreApplication::processEvents(); // the holder's state, the dashboard
    }
    state.counters["points"] = b.sim().state().dataPointCount;
}
BENCHMARK(BM_ReplayTick10x)->Unit(benchmark::kMicrosecond);

// The first tick at 10x of a page just opened and started (what warms up on the first tick
// included): a new page each iteration, its set-up not timed.
void BM_FirstReplayTick10x(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<PlaybackBench>();
        kv::BLESimulationService* service = b->sim().service();
        state.ResumeTiming();
        service->_onTick();
        QCoreApplication::processEvents();
        state.PauseTiming();
        b.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstReplayTick10x)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same without the repaint of the window: only the queued state changes are delivered.
void BM_ReplayTick10xWithoutPaint(benchmark::State& state) {
    PlaybackBench& b = playbackBench();
    kv::BLESimulationService* service = b.sim().service();
    for (auto _ : state) {
        service->_onTick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
}
BENCHMARK(BM_ReplayTick10xWithoutPaint)->Unit(benchmark::kMicrosecond);

void BM_ReplayFrame(benchmark::State& state) {
    PlaybackBench& b = playbackBench();
    kv::BLESimulationService* service = b.sim().service();
    for (auto _ : state) {
        state.PauseTiming();
        service->_onTick();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        b.page->flushFrame();
    }
}
BENCHMARK(BM_ReplayFrame)->Unit(benchmark::kMicrosecond);

void BM_SeekHalfService(benchmark::State& state) {
    kv::BLESimulationService* service = playbackBench().sim().service();
    for (auto _ : state) {
        service->seekTo(0.5);
        benchmark::DoNotOptimize(service->metrics().totalDistance);
    }
}
BENCHMARK(BM_SeekHalfService)->Unit(benchmark::kMillisecond);

void BM_SeekHalfThroughThePage(benchmark::State& state) {
    PlaybackBench& b = playbackBench();
    for (auto _ : state) {
        b.sim().seekTo(0.5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        b.page->flushFrame();
    }
}
BENCHMARK(BM_SeekHalfThroughThePage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
