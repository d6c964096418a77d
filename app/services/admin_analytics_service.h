#pragma once

#include "app/models/admin_dashboard.h"
#include "platform/base/date_time.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

// The figures of the administration dashboard, across every account, in the
// platform-administrator role. Holds no state but its stopwatch.
class AdminAnalyticsService {
public:
    // Milliseconds on a steady clock; the health check reads it before and after its ping.
    using Stopwatch = std::function<int64_t()>;
    explicit AdminAnalyticsService(ClientSource client, Stopwatch stopwatch = {});

    // None when the reply carries no data; a missing count reads 0. Throws on failure.
    QCoro::Task<std::optional<PlatformStats>> getPlatformStats();
    // The 20 newest sessions, teams and new coaches together, newest first. Throws on failure.
    QCoro::Task<std::vector<ActivityItem>> getRecentActivity();
    // One entry for the GraphQL API: healthy up to 2000 ms, degraded above, down on failure.
    // Never throws.
    QCoro::Task<std::vector<SystemHealth>> getSystemHealth();
    // Sessions created and coaches last signed in per local day of the last `days` days,
    // oldest day first, days without either left out. Throws on failure.
    QCoro::Task<std::vector<UsageTrendPoint>> getUsageTrends(int days);

private:
    ClientSource client_;
    Stopwatch stopwatch_;
};

// The daily points of the usage chart: each session counts on the local day it was created,
// each coach on the local day of the latest sign-in. Sorted by day.
std::vector<UsageTrendPoint> bucketUsageTrends(const std::vector<DateTime>& sessionsCreated,
                                               const std::vector<DateTime>& coachSignIns);

// The points of a GetUsageTrends reply ("sessions" by created_at, "user" by last_sign_in_at).
std::vector<UsageTrendPoint> usageTrendsFrom(const Json& data);

// "Recent activity" rows of the three lists of GetRecentActivity, newest first, at most `limit`.
std::vector<ActivityItem> activityItemsFrom(const Json& data, std::size_t limit = 20);

} // namespace kv
