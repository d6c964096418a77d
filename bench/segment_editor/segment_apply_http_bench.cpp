// Applying two segments to a squad through the local backend over HTTP: 30 players whose
// 72,000-point recordings (two hours at 10 Hz) are stored as a pod sync stores them, the segments
// applied from one player to the other 29 as the editor's "Apply to All Players" does. Reported:
// the whole run (wall) and the CPU time of the application's thread in it (the recordings'
// decoding runs in the background pool and is not in that figure); the rest of the wall time is
// the backend, the network and the background decoding.
#include "app/providers/sessions/segment_apply_provider.h"
#include "app/providers/session_data/gps_cache_providers.h"
#include "app/services/gps_cache_service.h"
#include "app/services/raw_store_test_support.h"
#include "app/services/segment_processing_service.h"
#include "app/services/service_test_support.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <cmath>
#include <ctime>

namespace kv {
namespace {

constexpr int kPlayers = 30;
constexpr int kPoints = 72000;
const std::string kSession = "5e000000-0000-4000-8000-0000000000b1";

std::string benchPlayer(int i) { return QStringLiteral("2a000000-0000-4000-8000-0000000006%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(); }

std::vector<GPSDataPoint> benchRecording(int player, int64_t t0) {
    std::vector<GPSDataPoint> out;
    out.reserve(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        GPSDataPoint::Fields f;
        f.timestamp = DateTime::fromMicrosecondsSinceEpoch(t0 + int64_t(i) * 100000 + player * 20000, true);
        f.velocity = std::max(0.0, 2.5 + 2.2 * std::sin((i + 37 * player) / 240.0) + (i % 17) * 0.03);
        f.distance = f.velocity * 0.1;
        f.latitude = 51.5 + 0.0004 * std::sin(i / 900.0);
        f.longitude = -0.1 + 0.0006 * std::cos(i / 700.0);
        f.heartRate = 120 + (i / 100) % 60;
        out.emplace_back(f);
    }
    return out;
}

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The service fixture of the tests, used outside a test run.
class Squad : public test::ServiceBackendTest {
public:
    void TestBody() override {}
    void setUp() {
        SetUp();
        storage = std::make_unique<test::RawStoreSession>(*server);
        gps = std::make_shared<GpsCacheService>(ClientSource(&svc::signedInClient), storage->store);
        insertRow("sessions", {{"id", kSession}, {"name", "Tuesday"}, {"user_id", devserver::test::coachA},
                               {"start_time", "2026-03-03T09:00:00Z"}, {"end_time", "2026-03-03T11:00:00Z"}});
        SegmentProcessingService pipeline(storage->store, std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient)));
        const int64_t t0 = DateTime::parse(QStringLiteral("2026-03-03T09:00:00Z")).microsecondsSinceEpoch();
        for (int i = 0; i < kPlayers; ++i) {
            insertRow("players", {{"id", benchPlayer(i)}, {"first_name", "P" + std::to_string(i)}, {"coach_id", devserver::test::coachA}});
            const auto id = test::runTask(pipeline.processFullSessionWithProgress(
                                              benchRecording(i, t0), [](const SyncProgress&) {}, QString::fromStdString(benchPlayer(i)), 75.0,
                                              std::nullopt, std::nullopt, QString::fromStdString(kSession), QStringLiteral("training"),
                                              QStringLiteral("bench.bin"), std::nullopt),
                                          600000);
            if (!id) throw std::runtime_error("a recording was not stored");
        }
    }
    void tearDown() {
        storage.reset();
        TearDown();
    }
    std::unique_ptr<test::RawStoreSession> storage;
    std::shared_ptr<GpsCacheService> gps;
};

// Runs the task in an event loop of its own, which sleeps between events: the tests' runner
// turns the loop without sleeping, and its spin would count as the application's time here.
template <typename T>
T sleepingRun(QCoro::Task<T> task) {
    std::optional<T> out;
    std::exception_ptr error;
    QEventLoop loop;
    auto wrapper = [](QCoro::Task<T> t, std::optional<T>* result, std::exception_ptr* err, QEventLoop* l) -> QCoro::Task<void> {
        try {
            result->emplace(co_await std::move(t));
        } catch (...) {
            *err = std::current_exception();
        }
        QMetaObject::invokeMethod(l, &QEventLoop::quit, Qt::QueuedConnection);
    };
    auto running = wrapper(std::move(task), &out, &error, &loop);
    loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*out);
}

std::vector<SegmentModel> benchSegments() {
    std::vector<SegmentModel> out(2);
    out[0].title = QStringLiteral("First half");
    out[0].start = 0;
    out[0].end = 47;
    out[1].title = QStringLiteral("Press");
    out[1].start = 53;
    out[1].end = 100;
    for (SegmentModel& s : out) s.session_id = QString::fromStdString(kSession);
    return out;
}

void BM_ApplyToAllPlayersOverHttp(benchmark::State& state) {
    Squad squad;
    squad.setUp();
    double wall = 0, busy = 0;
    for (auto _ : state) {
        ProviderContainer c;
        std::shared_ptr<GpsCacheService> gps = squad.gps;
        c.overrideWith(gpsCacheServiceProvider, Provider<GpsCacheService*>([gps](Ref&) { return gps.get(); }));
        auto& notifier = c.notifier(segmentApplyProvider);
        // The application thread's own time: its CPU time while the run lasts. The backend runs
        // on threads of its own, so what it spends does not count here.
        const double cpu0 = threadCpuSeconds();
        QElapsedTimer t;
        t.start();
        const ApplyToAllResult r = sleepingRun(notifier.applyToAllPlayers(QString::fromStdString(benchPlayer(0)), benchSegments(),
                                                                          QString::fromStdString(kSession), std::nullopt));
        // The players' runs go on after the call returns; the run ends when none is processing.
        const auto pending = [&] {
            for (const auto& [player, entry] : c.read(segmentApplyProvider))
                if (entry.status == SegmentApplyStatus::processing) return true;
            return false;
        };
        while (pending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double seconds = double(t.nsecsElapsed()) * 1e-9;
        const double appCpu = threadCpuSeconds() - cpu0;
        state.SetIterationTime(seconds);
        wall += seconds;
        busy += appCpu;
        int errors = 0;
        for (const auto& [player, entry] : c.read(segmentApplyProvider))
            if (entry.status == SegmentApplyStatus::error) ++errors;
        if (r.outcome != ApplyToAllOutcome::applied || errors) state.SkipWithError("the run did not apply to every player");
    }
    state.counters["app_thread_cpu_s"] = busy / double(state.iterations());
    state.counters["rest_of_wall_s"] = (wall - busy) / double(state.iterations());
    squad.tearDown();
}
BENCHMARK(BM_ApplyToAllPlayersOverHttp)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kv

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
