#pragma once

#include "platform/state/provider.h"
#include "platform/storage/preferences_store.h"

#include <memory>

namespace kv {

// The local preferences store (QSettings); tests override it with an in-memory store.
extern const Provider<std::shared_ptr<PreferencesStore>> preferencesStoreProvider;

} // namespace kv
