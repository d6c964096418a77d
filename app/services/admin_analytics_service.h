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
    // Every local day of the last `days` days up to today, oldest first, days without activity
    // at zero: the sessions created that day and the coaches active that day (who created a
    // session or last signed in then). Throws on failure.
    QCoro::Task<std::vector<UsageTrendPoint>> getUsageTrends(int days);

private:
    ClientSource client_;
    Stopwatch stopwatch_;
};

// One dated act of a coach: a session created or the latest sign-in.
struct UsageActivity {
    DateTime at;
    QString userId;
};

// The daily points of the usage chart, one for each local day from `from` to `to` and for any
// day of an activity outside them: each session counts on the local day it was created, each
// coach once a day on the days of their sessions and of the latest sign-in. Sorted by day.
std::vector<UsageTrendPoint> bucketUsageTrends(const std::vector<UsageActivity>& sessionsCreated,
                                               const std::vector<UsageActivity>& coachSignIns, DateTime from, DateTime to);

// The points of a GetUsageTrends reply ("sessions" by created_at and user_id, "user" by
// last_sign_in_at) over the days from `from` to `to`.
std::vector<UsageTrendPoint> usageTrendsFrom(const Json& data, DateTime from, DateTime to);

// "Recent activity" rows of the three lists of GetRecentActivity, newest first, at most `limit`.
std::vector<ActivityItem> activityItemsFrom(const Json& data, std::size_t limit = 20);

} // namespace kv
