/*
 * Defines how each backend service is built from the clients and stores that other providers hold.
 * The GraphQL client and the preferences store are taken with read, which sets up no rebuild,
 * while the user pool and object storage clients are watched, so a change there builds a new
 * service. The header only forward-declares the services; make_shared needs the full types
 * included here.
 */
#include "app/providers/service_providers.h"
#include "app/providers/graphql_client_provider.h"
#include "app/providers/cloud_client_providers.h"

#include "app/services/auth_service.h"
#include "app/services/avatar_service.h"
#include "app/providers/preferences_provider.h"
#include "app/services/metric_threshold_service.h"
#include "app/services/notification_service.h"
#include "app/services/preferences_service.h"
#include "app/services/profile_service.h"
#include "app/services/session_data_service.h"
#include "app/services/team_service.h"
#include "app/services/user_service.h"

namespace kv {

const Provider<std::shared_ptr<TeamService>> teamServiceProvider([](Ref& ref) { return std::make_shared<TeamService>(ref.read(graphQLClientProvider)); });
const Provider<std::shared_ptr<UserService>> userServiceProvider([](Ref& ref) { return std::make_shared<UserService>(ref.read(graphQLClientProvider)); });
const Provider<std::shared_ptr<AuthService>> authServiceProvider([](Ref& ref) {
    // Watching the user pool client replaces this service when that client changes, so callers
    // should read the provider again instead of keeping an old pointer.
    return std::make_shared<AuthService>(ref.read(graphQLClientProvider), ref.watch(userPoolClientProvider));
});
// keepAlive holds the service when nobody reads it, but a change of the watched storage client
// still rebuilds it.
const Provider<std::shared_ptr<AvatarService>> avatarServiceProvider(
    [](Ref& ref) { return std::make_shared<AvatarService>(ref.read(graphQLClientProvider), ref.watch(objectStorageClientProvider)); },
    Lifetime::keepAlive);

// It shares the preferences store with preferencesServiceProvider, so their keys live side by
// side.
const Provider<std::shared_ptr<MetricThresholdService>> metricThresholdServiceProvider(
    [](Ref& ref) { return std::make_shared<MetricThresholdService>(ref.read(graphQLClientProvider), ref.read(preferencesStoreProvider)); });

const Provider<std::shared_ptr<NotificationService>> notificationServiceProvider(
    [](Ref& ref) { return std::make_shared<NotificationService>(ref.read(graphQLClientProvider)); });
const Provider<std::shared_ptr<PreferredSportsService>> preferredSportsServiceProvider(
    [](Ref& ref) { return std::make_shared<PreferredSportsService>(ref.read(graphQLClientProvider)); });
const Provider<std::shared_ptr<ProfileService>> profileServiceProvider([](Ref& ref) { return std::make_shared<ProfileService>(ref.read(graphQLClientProvider)); });
const Provider<std::shared_ptr<PreferencesService>> preferencesServiceProvider(
    [](Ref& ref) { return std::make_shared<PreferencesService>(ref.read(preferencesStoreProvider)); });

// Readers that hold this provider share one instance and its position cache.
const Provider<std::shared_ptr<SessionDataService>> sessionDataServiceProvider(
    [](Ref& ref) { return std::make_shared<SessionDataService>(ref.read(graphQLClientProvider)); });

} // namespace kv
