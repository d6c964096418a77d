/*
 * Answers whether the platform is under maintenance through a coroutine that arranges its own next
 * read. A run first registers a refusal listener and starts a timer, then awaits the settings
 * service. Either trigger invalidates the provider, and the dispose callback takes both down
 * again.
 */
#include "app/providers/maintenance_provider.h"

#include "app/graphql/client.h"
#include "app/providers/auth_providers.h"
#include "app/providers/feature_flags.h"
#include "app/services/system_settings_service.h"

#include <QTimer>

namespace kv {

namespace {

QCoro::Task<bool> readUnderMaintenance(Ref ref) {
    ref.watch(userStateProvider);
    // A write refused for maintenance: the answer has changed, read it now.
    const int refusals = addMaintenanceRefusalListener([ref] {
        if (ref.mounted()) ref.invalidateSelf();
    });
    auto timer = std::make_shared<QTimer>();
    // One shot is enough, because the read that follows the invalidation arms a timer of its own.
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [ref] {
        if (!ref.mounted()) return;
        ref.invalidate(flagStatesProvider);
        ref.invalidateSelf();
    });
    timer->start(ref.read(maintenanceCheckIntervalProvider));
    // The captured shared_ptr keeps the timer alive after the coroutine returns; without it the
    // timer would be destroyed before it could fire.
    ref.onDispose([timer, refusals] {
        timer->stop();
        removeMaintenanceRefusalListener(refusals);
    });
    std::shared_ptr<SystemSettingsService> service = ref.read(systemSettingsServiceProvider);
    if (!service) co_return false;
    co_return co_await service->isUnderMaintenance();
}

} // namespace

const Provider<std::chrono::milliseconds> maintenanceCheckIntervalProvider(
    [](Ref&) { return std::chrono::milliseconds(std::chrono::seconds(60)); }, Lifetime::keepAlive);

const FutureProvider<bool> underMaintenanceProvider(&readUnderMaintenance);

void checkPlatformStateAgain(ProviderContainer& container) {
    container.invalidate(flagStatesProvider);
    container.invalidate(underMaintenanceProvider);
}

} // namespace kv
