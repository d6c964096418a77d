#pragma once

// The holders of the backend services: each gives a new service instance and drops it when
// nobody reads it (the avatar service lives for the whole run).

#include "platform/state/provider.h"

#include <memory>

namespace kv {

class TeamService;
class UserService;
class AuthService;
class AvatarService;
class MetricThresholdService;
class NotificationService;
class PreferencesService;
class PreferredSportsService;
class ProfileService;
class SessionDataService;

extern const Provider<std::shared_ptr<TeamService>> teamServiceProvider;
extern const Provider<std::shared_ptr<UserService>> userServiceProvider;
extern const Provider<std::shared_ptr<AuthService>> authServiceProvider;
extern const Provider<std::shared_ptr<AvatarService>> avatarServiceProvider;
extern const Provider<std::shared_ptr<NotificationService>> notificationServiceProvider;
extern const Provider<std::shared_ptr<PreferredSportsService>> preferredSportsServiceProvider;
extern const Provider<std::shared_ptr<ProfileService>> profileServiceProvider;
// Coach preferences over the local preferences store (its cache lives as long as the holder).
extern const Provider<std::shared_ptr<PreferencesService>> preferencesServiceProvider;
// One threshold service (and cache) while a metric view uses it; it keeps team copies in the
// local preferences store.
extern const Provider<std::shared_ptr<MetricThresholdService>> metricThresholdServiceProvider;
// The store of the session-data rows (its position cache lives as long as the holder).
extern const Provider<std::shared_ptr<SessionDataService>> sessionDataServiceProvider;

} // namespace kv
