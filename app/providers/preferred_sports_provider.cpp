#include "app/providers/preferred_sports_provider.h"

#include "app/providers/auth_providers.h"
#include "app/providers/service_providers.h"
#include "app/services/preferences_service.h"

#include <QDebug>

namespace kv {

QCoro::Task<std::vector<UserPreferredSportModel>> PreferredSports::build() {
    const std::optional<UserModel> user = ref().watch(userStateProvider);
    if (!user || !user->id || user->id->isEmpty()) co_return {};
    std::shared_ptr<PreferredSportsService> service = ref().read(preferredSportsServiceProvider);
    try {
        co_return co_await service->getPreferredSports(*user->id);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Error loading preferred sports: ") + QString::fromUtf8(e.what());
        throw;
    }
}

const AsyncNotifierProvider<PreferredSports> preferredSportsProvider;

} // namespace kv
