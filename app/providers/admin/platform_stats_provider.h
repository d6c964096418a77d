#pragma once

#include "app/models/admin_dashboard.h"
#include "platform/state/provider.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class AdminAnalyticsService;

// The holders of the administration dashboard; each lives while the page watches it.
extern const Provider<std::shared_ptr<AdminAnalyticsService>> adminAnalyticsServiceProvider;
extern const FutureProvider<std::optional<PlatformStats>> platformStatsProvider;
// The console's own feed (the coach dashboard has one of its own).
extern const FutureProvider<std::vector<ActivityItem>> adminRecentActivityProvider;
extern const FutureProvider<std::vector<SystemHealth>> systemHealthProvider;
// Keyed by the number of days back; the page shows 30.
extern const FutureProviderFamily<std::vector<UsageTrendPoint>, int> usageTrendsProvider;
// Reloads the four above: each section keeps what it shows until its new reply.
extern const Provider<std::function<void()>> dashboardRefreshProvider;

} // namespace kv
