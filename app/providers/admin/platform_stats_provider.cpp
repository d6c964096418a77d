/*
 * Feeds the administration dashboard from one analytics service built on the GraphQL client. Each
 * reader coroutine watches that service, awaits a single request and passes the reply, or the
 * exception, to its future provider. The refresh function invalidates those providers together.
 */
#include "app/providers/admin/platform_stats_provider.h"
#include "app/services/admin_analytics_service.h"
#include "app/providers/graphql_client_provider.h"

namespace kv {

const Provider<std::shared_ptr<AdminAnalyticsService>> adminAnalyticsServiceProvider(
    [](Ref& ref) { return std::make_shared<AdminAnalyticsService>(ref.read(graphQLClientProvider)); });

namespace {

// The Ref is taken by value so that it lives in the coroutine frame across the suspension; the
// local shared pointer likewise keeps the service alive until the reply.
QCoro::Task<std::optional<PlatformStats>> readStats(Ref ref) {
    std::shared_ptr<AdminAnalyticsService> service = ref.watch(adminAnalyticsServiceProvider);
    co_return co_await service->getPlatformStats();
}

QCoro::Task<std::vector<ActivityItem>> readActivity(Ref ref) {
    std::shared_ptr<AdminAnalyticsService> service = ref.watch(adminAnalyticsServiceProvider);
    co_return co_await service->getRecentActivity();
}

QCoro::Task<std::vector<SystemHealth>> readHealth(Ref ref) {
    std::shared_ptr<AdminAnalyticsService> service = ref.watch(adminAnalyticsServiceProvider);
    co_return co_await service->getSystemHealth();
}

// The day count is the family key, so each range has its own result.
QCoro::Task<std::vector<UsageTrendPoint>> readTrends(Ref ref, int days) {
    std::shared_ptr<AdminAnalyticsService> service = ref.watch(adminAnalyticsServiceProvider);
    co_return co_await service->getUsageTrends(days);
}

} // namespace

const FutureProvider<std::optional<PlatformStats>> platformStatsProvider(&readStats);
const FutureProvider<std::vector<ActivityItem>> adminRecentActivityProvider(&readActivity);
const FutureProvider<std::vector<SystemHealth>> systemHealthProvider(&readHealth);
const FutureProviderFamily<std::vector<UsageTrendPoint>, int> usageTrendsProvider(&readTrends);

// The returned function holds a bare container pointer and must not be called after the container
// is gone.
const Provider<std::function<void()>> dashboardRefreshProvider([](Ref& ref) -> std::function<void()> {
    ProviderContainer* c = &ref.container();
    return [c] {
        c->invalidate(platformStatsProvider);
        c->invalidate(adminRecentActivityProvider);
        c->invalidate(systemHealthProvider);
        // Reaches the trends for every day count in use, not just one.
        c->invalidateFamily(usageTrendsProvider);
    };
});

} // namespace kv
