/*
 * Holds the chosen team id, starting from none and then taking the default team in the user's
 * preferences. The build returns at once and posts the load to the container, so the first value
 * never waits for the service.
 */
#include "app/providers/teams/selected_team_provider.h"

#include "app/providers/auth_providers.h"
#include "app/providers/service_providers.h"
#include "app/services/preferences_service.h"
#include "platform/base/task_guard.h"

namespace kv {

std::optional<QString> SelectedTeamNotifier::build() {
    const Ref r = ref();
    SelectedTeamNotifier* self = this;
    r.container().post([r, self] {
        // The captured Ref is checked first because `self` is a plain pointer that does not keep
        // the holder alive.
        if (r.mounted()) spawn(self->loadDefaultTeam(r), "SelectedTeamNotifier.loadDefaultTeam");
    });
    return std::nullopt;
}

QCoro::Task<void> SelectedTeamNotifier::loadDefaultTeam(Ref owner) {
    const std::optional<UserModel> user = owner.read(userStateProvider);
    // With no user, or a user without an id, there are no preferences to ask for and the selection
    // is left as it is.
    if (!user || !user->id || user->id->isEmpty()) co_return;
    std::shared_ptr<PreferencesService> service = owner.read(preferencesServiceProvider);
    std::optional<QString> teamId;
    try {
        teamId = (co_await service->getPreferences(*user->id)).defaultTeamId;
    } catch (...) {
        co_return; // no default team then
    }
    // Applied only while this holder (and this build of it) is still there.
    if (!owner.mounted() || !teamId) co_return;
    setState(std::move(teamId));
}

const NotifierProvider<SelectedTeamNotifier> selectedTeamProvider;

} // namespace kv
