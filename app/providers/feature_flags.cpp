#include "app/providers/feature_flags.h"

#include "app/graphql/client.h"
#include "app/providers/auth_providers.h"
#include "app/providers/graphql_client_provider.h"
#include "app/services/system_settings_service.h"

namespace kv {

namespace {

QCoro::Task<FlagStates> readFlagStates(Ref ref) {
    // Each sign-in reads them again (the next user may see other features).
    ref.listen(userStateProvider, [ref](const std::optional<UserModel>* previous, const std::optional<UserModel>& next) {
        const std::optional<QString> was = previous && *previous ? (*previous)->id : std::nullopt;
        const std::optional<QString> now = next ? next->id : std::nullopt;
        if (now && now != was && ref.mounted()) ref.invalidateSelf();
    });
    std::shared_ptr<SystemSettingsService> service = ref.read(systemSettingsServiceProvider);
    if (!service) co_return FlagStates{};
    co_return co_await service->getFlagStates();
}

} // namespace

const Provider<std::shared_ptr<SystemSettingsService>> systemSettingsServiceProvider(
    [](Ref& ref) { return std::make_shared<SystemSettingsService>(ref.read(graphQLClientProvider)()); });

const FutureProvider<FlagStates> flagStatesProvider(&readFlagStates, Lifetime::keepAlive);

bool resolveFlag(const AsyncValue<FlagStates>& flagStates, const QString& key) {
    // While they are read again the last answer stands.
    if (flagStates.hasError() || !flagStates.hasValue()) return true;
    const FlagStates& flags = *flagStates.valueOrNull();
    auto it = flags.find(key);
    return it == flags.end() ? true : it->second;
}

const Provider<bool> templatesEnabledProvider(
    [](Ref& ref) { return resolveFlag(ref.watch(flagStatesProvider), QStringLiteral("templates")); }, Lifetime::keepAlive);

const Provider<bool> loadManagementEnabledProvider(
    [](Ref& ref) { return resolveFlag(ref.watch(flagStatesProvider), QStringLiteral("load_management")); },
    Lifetime::keepAlive);

} // namespace kv
