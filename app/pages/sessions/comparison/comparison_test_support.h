#pragma once
// Test helpers of the comparison page.

#include "app/models/user_model.h"
#include "app/providers/auth_providers.h"
#include "app/providers/preferences_provider.h"
#include "platform/base/json.h"
#include "platform/state/provider.h"
#include "platform/storage/preferences_store.h"

#include <memory>
#include <string>

namespace kv::test {

// Makes container keep its preferences in store and signs the coach in.
inline void signInCoach(ProviderContainer& container, std::shared_ptr<PreferencesStore> store, const std::string& coachId) {
    container.overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                         [store](Ref&) -> std::shared_ptr<PreferencesStore> { return store; }, Lifetime::keepAlive));
    container.notifier(userStateProvider).set(UserModel::fromMap(Json{{"id", coachId}, {"role_id", 2}}));
}

} // namespace kv::test
