// The inbox's work on each keystroke over a large inbox: the search and type filter with the
// newest-first sort, the type chips' counts and the unread count.
#include "app/providers/notifications/notification_filters.h"
#include "app/providers/notifications/notifications_provider.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kv;

std::vector<NotificationModel> benchInbox(int n) {
    static const char* const types[] = {"general", "session", "pod", "alert", "system"};
    static const char* const words[] = {"load", "session", "battery", "sprint", "return", "summary", "pod", "firmware"};
    std::vector<NotificationModel> out;
    out.reserve(size_t(n));
    const DateTime start = DateTime::utc(2026, 1, 1);
    for (int i = 0; i < n; ++i) {
        NotificationModel m;
        m.id = QStringLiteral("9a000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        m.title = QStringLiteral("%1 update for player %2").arg(QString::fromLatin1(words[i % 8])).arg(i % 97);
        m.message = QStringLiteral("Player %1 has a new %2 reading after session %3; review before the next training.")
                        .arg(i % 97)
                        .arg(QString::fromLatin1(words[(i * 7) % 8]))
                        .arg(i);
        m.read = i % 3 == 0;
        // Mostly newest first, as the backend orders them, with a few out of place.
        m.date = start.add(Duration::fromMinutes(int64_t(n - i) * 37 + (i % 50 == 0 ? 5000 : 0)));
        m.type = NotificationType{QString::fromLatin1(types[i % 5 == 4 ? 4 : i % 4]), QString()};
        out.push_back(std::move(m));
    }
    return out;
}

// One keystroke: the filtered, sorted list, the chips and the unread count.
void BM_InboxKeystroke(benchmark::State& state) {
    const std::vector<NotificationModel> inbox = benchInbox(int(state.range(0)));
    const QString searches[] = {QStringLiteral("s"), QStringLiteral("sp"), QStringLiteral("spr"), QStringLiteral("sprint"),
                                QStringLiteral("")};
    size_t k = 0;
    for (auto _ : state) {
        const QString& q = searches[k++ % 5];
        benchmark::DoNotOptimize(applyNotificationFilters(inbox, q, kAllNotificationTypes));
        benchmark::DoNotOptimize(notificationTypeCounts(inbox));
        benchmark::DoNotOptimize(unreadCount(inbox));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_InboxKeystroke)->Arg(5000)->Unit(benchmark::kMillisecond);

// A keystroke with a type chosen as well.
void BM_InboxKeystrokeOneType(benchmark::State& state) {
    const std::vector<NotificationModel> inbox = benchInbox(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(applyNotificationFilters(inbox, QStringLiteral("player"), QStringLiteral("alert")));
        benchmark::DoNotOptimize(notificationTypeCounts(inbox));
        benchmark::DoNotOptimize(unreadCount(inbox));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_InboxKeystrokeOneType)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
