#pragma once

// The platform's feature flags, read once per run from the backend. Until they arrive, and
// whenever they cannot be read, every feature counts as on.

#include "platform/state/provider.h"

#include <QString>
#include <map>
#include <memory>

namespace kv {

class SystemSettingsService;

// The settings service over the authenticated GraphQL client.
extern const Provider<std::shared_ptr<SystemSettingsService>> systemSettingsServiceProvider;

using FlagStates = std::map<QString, bool>;
// The flag map, read on first use and kept for the whole run.
extern const FutureProvider<FlagStates> flagStatesProvider;

// The stored value of the flag; true when the map has no entry, while loading and after an error.
bool resolveFlag(const AsyncValue<FlagStates>& flagStates, const QString& key);

// "templates": the session template library and its entries.
extern const Provider<bool> templatesEnabledProvider;
// "load_management": squad load management and the app shell's Load entry.
extern const Provider<bool> loadManagementEnabledProvider;

} // namespace kv
