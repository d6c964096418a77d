#pragma once

// The platform's feature flags, read from the backend at first use, at each sign-in and with
// every maintenance check. Until they first arrive, and whenever they cannot be read, every
// feature counts as on.

#include "platform/state/provider.h"

#include <QString>
#include <map>
#include <memory>

namespace kv {

class SystemSettingsService;

// The settings service over the authenticated GraphQL client.
extern const Provider<std::shared_ptr<SystemSettingsService>> systemSettingsServiceProvider;

using FlagStates = std::map<QString, bool>;
// The flag map, kept for the whole run between reads.
extern const FutureProvider<FlagStates> flagStatesProvider;

// The stored value of the flag; true when the map has no entry, before the first answer and after
// an error (while read again, the last answer).
bool resolveFlag(const AsyncValue<FlagStates>& flagStates, const QString& key);

// "templates": the session template library and its entries.
extern const Provider<bool> templatesEnabledProvider;
// "load_management": squad load management and the app shell's Load entry.
extern const Provider<bool> loadManagementEnabledProvider;

} // namespace kv
