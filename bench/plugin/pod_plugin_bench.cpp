// A full pod (32 MiB) downloaded through the BLE core from the simulated pod: MB/s of payload.
#include "plugin/core/pod_ble_core.h"
#include "plugin/testing/simulated_pod.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr size_t kFullPod = 32u << 20;

void BM_FullPodDownload(benchmark::State& state) {
    kv::pod::SimulatedPod::Options o;
    o.mtu = int(state.range(0));
    o.framesPerTurn = 4096;
    kv::pod::SimulatedPod pod(o);
    std::vector<uint8_t> file(kFullPod);
    std::mt19937 rng(1);
    for (auto& b : file) b = uint8_t(rng());
    pod.addFile("LOG_0001.BIN", file);
    kv::pod::PodBLECore core(pod);
    bool done = false;
    kv::pod::PodBLECore::Callbacks cb;
    cb.status = [](const std::string&) {};
    cb.payload = [&](const std::vector<uint8_t>& p) { done = p.size() == kFullPod + 1; };
    core.setCallbacks(cb);
    core.connect(o.address);
    // The core tells the pod to cancel a second after connecting; download after that.
    while (pod.writes().empty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (auto _ : state) {
        done = false;
        core.downloadFile("LOG_0001.BIN", 0, 0, 1, 1);
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFullPod));
}
BENCHMARK(BM_FullPodDownload)->Arg(76)->Arg(247)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
