#include "app/providers/maintenance_provider.h"

#include "app/providers/auth_providers.h"
#include "app/providers/feature_flags.h"
#include "app/services/system_settings_service.h"

namespace kv {

namespace {

QCoro::Task<bool> readUnderMaintenance(Ref ref) {
    ref.watch(userStateProvider);
    std::shared_ptr<SystemSettingsService> service = ref.read(systemSettingsServiceProvider);
    if (!service) co_return false;
    co_return co_await service->isUnderMaintenance();
}

} // namespace

const FutureProvider<bool> underMaintenanceProvider(&readUnderMaintenance);

} // namespace kv
