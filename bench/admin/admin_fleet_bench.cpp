// The pod fleet page's client side on each draw: 200 pods over 40 accounts regrouped with the
// four totals, and the list's model brought to the same state again and to a changed one.
#include "app/pages/admin/pods/pod_fleet_page.h"
#include "app/providers/admin/pod_fleet_provider.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace kv;

// Builds the same fleet on each call, with the gaps set by the remainders of i. For 200 pods over
// 40 accounts, 29 pods have no account and each account holds four or five. The accounts argument
// is a divisor, so it must not be 0.
PodFleetState fleetOf(int n, int accounts) {
    PodFleetState s;
    const DateTime start = DateTime::utc(2026, 10, 1, 9);
    for (int i = 0; i < n; ++i) {
        FleetPod p;
        p.id = QStringLiteral("4a000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        p.name = QStringLiteral("KV-POD-%1").arg(i, 3, 10, QLatin1Char('0'));
        p.deviceSerial = QStringLiteral("KVP-%1").arg(i);
        p.batteryPercentage = i % 100;
        // Pods 0, 9, 18 and so on keep no sync time; the others are an hour apart per index.
        if (i % 9) p.lastSynced = start.add(Duration::fromHours(i));
        if (i % 7) {
            p.accountId = QStringLiteral("ac000000-0000-4000-8000-%1").arg(i % accounts, 12, 10, QLatin1Char('0'));
            // Some pods have an account id but no account name. Pod 22 is one, while pod 62 has
            // the same account id and carries the name Club 22.
            if (i % 11) p.accountName = QStringLiteral("Club %1").arg(i % accounts);
            p.coachName = QStringLiteral("Coach %1").arg(i % 23);
        }
        s.pods.push_back(std::move(p));
    }
    s.totalCount = 10000;
    return s;
}

void BM_FleetRegroup(benchmark::State& state) {
    const PodFleetState s = fleetOf(int(state.range(0)), 40);
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.byAccount());
        // Adding the three counts into one used value keeps the compiler from dropping these
        // calls.
        benchmark::DoNotOptimize(s.undistributed() + s.stale() + s.lowBattery());
    }
    state.SetLabel("200 pods, 40 accounts: groups and totals");
}
BENCHMARK(BM_FleetRegroup)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_FleetModel(benchmark::State& state) {
    PodFleetState a = fleetOf(200, 40);
    PodFleetState b = a;
    // The id must be spelled as fleetOf pads it, so that pod 17 joins the existing account 3 and
    // not a new one. Account 17 goes from five pods to four, account 3 from five to six.
    b.pods[17].accountId = QStringLiteral("ac000000-0000-4000-8000-000000000003"); // one pod moved
    b.pods[17].accountName = QStringLiteral("Club 3");
    PodFleetModel model;
    // Loaded once before timing, so that filling an empty model is not measured.
    model.setState(a);
    const bool changing = state.range(0) == 1;
    bool flip = false;
    for (auto _ : state) {
        // With Arg(1) the states run a, b, a, b, so only the first pass repeats the state already
        // loaded. With Arg(0) each pass sets a again.
        model.setState(changing && flip ? b : a);
        flip = !flip;
    }
    state.SetLabel(changing ? "a pod moved, then back" : "the same fleet again");
}
BENCHMARK(BM_FleetModel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the model's signals
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
