// The dashboard's usage trends over a large window: 50,000 sessions and 50,000 coach sign-ins
// read from the reply and counted per local day.
#include "app/services/admin_analytics_service.h"
#include "platform/base/json.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kv;

// Spreads n sessions and n sign-ins evenly over 30 days from a fixed noon UTC, so the rows are the
// same on each run. The session user_id repeats after 40 rows, while each sign-in row has its own
// id.
Json trendsReply(int n) {
    Json sessions = Json::array();
    Json users = Json::array();
    const DateTime start = DateTime::utc(2026, 11, 16, 12);
    for (int i = 0; i < n; ++i) {
        // The product is taken in 64 bits because 49999 * 2592000 would overflow an int. With n =
        // 50000 the step of 51.84 s is cut to whole seconds: row 1 falls at 51 s, the last at
        // 2591948 s.
        const DateTime t = start.add(Duration::fromSeconds(int64_t(i) * 2592000 / n));
        const std::string text = t.toIso8601String().toStdString();
        sessions.push_back(Json{{"created_at", text}, {"id", std::to_string(i)}, {"user_id", "coach-" + std::to_string(i % 40)}});
        users.push_back(Json{{"last_sign_in_at", text}, {"id", std::to_string(i)}});
    }
    return Json{{"sessions", std::move(sessions)}, {"user", std::move(users)}};
}

void BM_UsageTrendsFromReply(benchmark::State& state) {
    const Json reply = trendsReply(int(state.range(0)));
    // The start must match the one in trendsReply, or rows would fall outside the window.
    const DateTime from = DateTime::utc(2026, 11, 16, 12), to = from.add(Duration::fromSeconds(2592000));
    for (auto _ : state) benchmark::DoNotOptimize(usageTrendsFrom(reply, from, to));
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_UsageTrendsFromReply)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_UsageTrendsBucketing(benchmark::State& state) {
    std::vector<UsageActivity> acts;
    const DateTime start = DateTime::utc(2026, 11, 16, 12), end = start.add(Duration::fromSeconds(2592000));
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i)
        acts.push_back({start.add(Duration::fromSeconds(int64_t(i) * 2592000 / n)), QStringLiteral("coach-%1").arg(i % 40)});
    // One list serves as both arguments, so no JSON is read here and the loop times the bucketing
    // alone.
    for (auto _ : state) benchmark::DoNotOptimize(bucketUsageTrends(acts, acts, start, end));
    state.SetItemsProcessed(int64_t(state.iterations()) * n * 2);
}
BENCHMARK(BM_UsageTrendsBucketing)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
