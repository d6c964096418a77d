#include "app/providers/preferred_sports_provider.h"
#include "platform/base/log_categories.h"

#include "app/providers/auth/onboarding_providers.h"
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
        qCDebug(kvServices).noquote() << QStringLiteral("Error loading preferred sports: ") + QString::fromUtf8(e.what());
        throw;
    }
}

const AsyncNotifierProvider<PreferredSports> preferredSportsProvider;

const Provider<std::vector<SportOptionModel>> filteredSportOptionsProvider([](Ref& ref) {
    const AsyncValue<std::vector<SportOptionModel>> options = ref.watch(sportOptionStateProvider);
    const AsyncValue<std::vector<UserPreferredSportModel>> preferred = ref.watch(preferredSportsProvider);
    if (!options.valueOrNull() || options.hasError()) return std::vector<SportOptionModel>{};
    const std::vector<SportOptionModel>& all = *options.valueOrNull();
    const auto* chosen = preferred.hasError() ? nullptr : preferred.valueOrNull();
    if (!chosen || chosen->empty()) return all;
    std::vector<SportOptionModel> out;
    for (const SportOptionModel& o : all)
        for (const UserPreferredSportModel& p : *chosen)
            if (p.sport_value == o.value) {
                out.push_back(o);
                break;
            }
    return out;
});

} // namespace kv
