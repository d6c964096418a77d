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

// A container keeping its preferences in a fresh in-memory store, which store is set to.
inline std::unique_ptr<ProviderContainer> containerWithPreferences(std::shared_ptr<InMemoryPreferencesStore>& store) {
    store = std::make_shared<InMemoryPreferencesStore>();
    auto container = std::make_unique<ProviderContainer>();
    keepPreferencesIn(*container, store);
    return container;
}

} // namespace kv::test
