#include "app/providers/preferred_sports_provider.h"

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
        qDebug().noquote() << QStringLiteral("Error loading preferred sports: ") + QString::fromUtf8(e.what());
        throw;
    }
}

const AsyncNotifierProvider<PreferredSports> preferredSportsProvider;

std::vector<SportOptionModel> filterSportOptions(const std::vector<SportOptionModel>& options,
                                                 const std::vector<UserPreferredSportModel>& preferred) {
    if (preferred.empty()) return options;
    std::vector<SportOptionModel> out;
    for (const SportOptionModel& o : options)
        for (const UserPreferredSportModel& p : preferred)
            if (p.sport_value == o.value) {
                out.push_back(o);
                break;
            }
    return out;
}

const Provider<std::vector<SportOptionModel>> filteredSportOptionsProvider([](Ref& ref) {
    const AsyncValue<std::vector<SportOptionModel>> options = ref.watch(sportOptionStateProvider);
    const AsyncValue<std::vector<UserPreferredSportModel>> preferred = ref.watch(preferredSportsProvider);
    if (!options.valueOrNull()) return std::vector<SportOptionModel>{};
    const std::vector<UserPreferredSportModel> none;
    return filterSportOptions(*options.valueOrNull(), preferred.valueOrNull() ? *preferred.valueOrNull() : none);
});

} // namespace kv
