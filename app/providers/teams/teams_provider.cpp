#include "app/providers/teams/teams_provider.h"
#include "platform/base/log_categories.h"

#include "app/providers/auth_providers.h"
#include "app/providers/service_providers.h"
#include "app/services/team_service.h"
#include "platform/state/watch_value.h"

#include <QDebug>

namespace kv {

namespace {

QCoro::Task<std::vector<TeamModel>> teamsProviderLoad(Ref ref) {
    std::optional<UserModel> user = ref.watch(userStateProvider);
    if (!user) {
        // Stays loading: the next user rebuilds this holder and drops this build.
        co_await untilChanged(ref, userStateProvider);
        throw StateError("no signed-in user");
    }
    std::shared_ptr<TeamService> service = ref.read(teamServiceProvider);
    try {
        co_return co_await service->getTeams(*user);
    } catch (const std::exception& e) {
        qCDebug(kvServices).noquote() << QStringLiteral("[TeamsNotifier] Exception: ") + QString::fromUtf8(e.what());
        throw;
    }
}

} // namespace

const FutureProvider<std::vector<TeamModel>> teamsProvider(&teamsProviderLoad);

} // namespace kv
