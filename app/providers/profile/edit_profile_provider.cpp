/*
 * Saves an edited profile under the id the auth service reports, then starts a reload of the user
 * holder so its watchers see the change.
 */
#include "app/providers/profile/edit_profile_provider.h"

#include "app/providers/auth/user_providers.h"
#include "app/providers/service_providers.h"
#include "app/services/auth_service.h"
#include "app/services/user_service.h"
#include "platform/base/task_guard.h"

namespace kv {

QCoro::Task<UserModel> EditProfileStateNotifier::editProfile(EditProfileModel model) {
    ProviderContainer& c = ref().container();
    std::shared_ptr<AuthService> auth = c.read(authServiceProvider);
    std::shared_ptr<UserService> users = c.read(userServiceProvider);
    const QString id = co_await auth->getAmplifyUserId();
    EditProfileModel changes = model;
    // Overwrites whatever id the caller's model carries, so the edit goes to the current user.
    changes.id = id;
    UserModel updated = co_await users->editProfile(std::move(changes));
    // Not awaited: the caller gets the updated user before the refresh ends. A failed save throws
    // earlier and starts no refresh.
    spawn(c.notifier(userProvider).refresh(), "UserNotifier.refresh");
    co_return updated;
}

const NotifierProvider<EditProfileStateNotifier> editProfileStateProvider(Lifetime::keepAlive);
const NotifierProvider<EditLoadingNotifier> editLoadingProvider(Lifetime::keepAlive);

} // namespace kv
