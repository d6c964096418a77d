#pragma once

#include "app/models/dashboard_records.h"
#include "platform/state/provider.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class DashboardService;

// The signed-in user's id (watched); throws "User not authenticated" without a user or id.
QString _requireUserId(const Ref& ref);

// A new dashboard service whenever the holder is created.
extern const Provider<std::shared_ptr<DashboardService>> dashboardServiceProvider;

// One dashboard read each, for the signed-in coach. They fail only without a user, and reload
// when an invitation is accepted.
extern const FutureProvider<std::optional<CoachDashboardSummary>> coachDashboardSummaryProvider;
extern const FutureProvider<std::vector<DailyLoadSummary>> weeklyLoadSummaryProvider;
extern const FutureProvider<std::vector<TeamReadinessDetail>> teamReadinessDetailProvider;
extern const FutureProvider<std::vector<TodaySession>> dashboardTodaySessionsProvider;
extern const FutureProvider<std::vector<RecentActivity>> recentActivityProvider;

} // namespace kv
