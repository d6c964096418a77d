/*
 * Reads five parts of the coach's dashboard, each through its own future provider, using one
 * service provider. A read first makes sure the access hook is registered, then takes the user's
 * id, then asks the service. A change of user runs the reads again because the user is watched,
 * and a change of account access invalidates all five through the hook.
 */
#include "app/providers/dashboard/coach_dashboard_provider.h"
#include "app/services/dashboard_service.h"
#include "app/providers/graphql_client_provider.h"

#include "app/providers/account/account_access_provider.h"
#include "app/providers/auth_providers.h"

#include <stdexcept>

namespace kv {

QString _requireUserId(const Ref& ref) {
    // Watching ties the calling provider to the user, so a read that failed before sign-in runs
    // again once a user is published.
    const std::optional<UserModel> user = ref.watch(userStateProvider);
    // No user, no id and an empty id all fail alike. The readers are coroutines, so the exception
    // ends up in their task and shows as a failed read.
    if (!user || !user->id || user->id->isEmpty()) throw std::runtime_error("User not authenticated");
    return *user->id;
}

const Provider<std::shared_ptr<DashboardService>> dashboardServiceProvider(
    [](Ref& ref) { return std::make_shared<DashboardService>(ref.read(graphQLClientProvider)); });

namespace {

// Declared ahead because the readers call it, while its body needs the providers that are built
// from those readers.
void registerDashboardAccessDependents();

// The ref is taken by value so that it lives in the coroutine's own frame. Both watches happen
// before the first suspension.
QCoro::Task<std::optional<CoachDashboardSummary>> readSummary(Ref ref) {
    registerDashboardAccessDependents();
    const QString userId = _requireUserId(ref);
    std::shared_ptr<DashboardService> service = ref.watch(dashboardServiceProvider);
    // The local shared pointer keeps the service alive until the answer arrives, even if its
    // provider is rebuilt meanwhile.
    co_return co_await service->getCoachDashboardSummary(userId);
}

QCoro::Task<std::vector<DailyLoadSummary>> readWeeklyLoad(Ref ref) {
    registerDashboardAccessDependents();
    const QString userId = _requireUserId(ref);
    std::shared_ptr<DashboardService> service = ref.watch(dashboardServiceProvider);
    co_return co_await service->getWeeklyLoadSummary(userId);
}

QCoro::Task<std::vector<TeamReadinessDetail>> readTeamReadiness(Ref ref) {
    registerDashboardAccessDependents();
    const QString userId = _requireUserId(ref);
    std::shared_ptr<DashboardService> service = ref.watch(dashboardServiceProvider);
    co_return co_await service->getTeamReadinessDetail(userId);
}

QCoro::Task<std::vector<TodaySession>> readTodaySessions(Ref ref) {
    registerDashboardAccessDependents();
    const QString userId = _requireUserId(ref);
    std::shared_ptr<DashboardService> service = ref.watch(dashboardServiceProvider);
    co_return co_await service->getTodaySessions(userId);
}

QCoro::Task<std::vector<RecentActivity>> readRecentActivity(Ref ref) {
    registerDashboardAccessDependents();
    const QString userId = _requireUserId(ref);
    std::shared_ptr<DashboardService> service = ref.watch(dashboardServiceProvider);
    co_return co_await service->getRecentActivity(userId);
}

} // namespace

const FutureProvider<std::optional<CoachDashboardSummary>> coachDashboardSummaryProvider(&readSummary);
const FutureProvider<std::vector<DailyLoadSummary>> weeklyLoadSummaryProvider(&readWeeklyLoad);
const FutureProvider<std::vector<TeamReadinessDetail>> teamReadinessDetailProvider(&readTeamReadiness);
const FutureProvider<std::vector<TodaySession>> dashboardTodaySessionsProvider(&readTodaySessions);
const FutureProvider<std::vector<RecentActivity>> recentActivityProvider(&readRecentActivity);

namespace {
// Accepting an invitation reloads the five reads (registered when the first is created).
void registerDashboardAccessDependents() {
    // The flag covers the whole process, not one container. A single registration is enough
    // because the hook is given the container to act on.
    static bool registered = false;
    if (registered) return;
    registered = true;
    addAccessDependent([](ProviderContainer& c) {
        // A further dashboard read has to be added to this list, or it keeps its old data after
        // access changes.
        c.invalidate(coachDashboardSummaryProvider);
        c.invalidate(weeklyLoadSummaryProvider);
        c.invalidate(teamReadinessDetailProvider);
        c.invalidate(dashboardTodaySessionsProvider);
        c.invalidate(recentActivityProvider);
    });
}
} // namespace

} // namespace kv
