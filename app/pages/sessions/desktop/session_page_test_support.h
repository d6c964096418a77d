#pragma once
// Test helpers of the session pages.

#include "app/providers/preferences_provider.h"
#include "platform/state/provider.h"
#include "platform/storage/preferences_store.h"

#include <memory>

namespace kv::test {

// Makes container keep its preferences in store for as long as it lives.
inline void keepPreferencesIn(ProviderContainer& container, std::shared_ptr<PreferencesStore> store) {
    container.overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                         [store](Ref&) -> std::shared_ptr<PreferencesStore> { return store; }, Lifetime::keepAlive));
}

} // namespace kv::test
