#include "app/providers/service_providers.h"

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

const Provider<std::shared_ptr<TeamService>> teamServiceProvider([](Ref&) { return std::make_shared<TeamService>(); });
const Provider<std::shared_ptr<UserService>> userServiceProvider([](Ref&) { return std::make_shared<UserService>(); });
const Provider<std::shared_ptr<AuthService>> authServiceProvider([](Ref&) { return std::make_shared<AuthService>(); });
const Provider<std::shared_ptr<AvatarService>> avatarServiceProvider(
    [](Ref&) { return std::make_shared<AvatarService>(); }, Lifetime::keepAlive);

const Provider<std::shared_ptr<MetricThresholdService>> metricThresholdServiceProvider(
    [](Ref& ref) { return std::make_shared<MetricThresholdService>(ref.read(preferencesStoreProvider)); });

const Provider<std::shared_ptr<NotificationService>> notificationServiceProvider(
    [](Ref&) { return std::make_shared<NotificationService>(); });
const Provider<std::shared_ptr<PreferredSportsService>> preferredSportsServiceProvider(
    [](Ref&) { return std::make_shared<PreferredSportsService>(); });
const Provider<std::shared_ptr<ProfileService>> profileServiceProvider([](Ref&) { return std::make_shared<ProfileService>(); });
const Provider<std::shared_ptr<PreferencesService>> preferencesServiceProvider(
    [](Ref& ref) { return std::make_shared<PreferencesService>(ref.read(preferencesStoreProvider)); });

const Provider<std::shared_ptr<SessionDataService>> sessionDataServiceProvider(
    [](Ref&) { return std::make_shared<SessionDataService>(); });

} // namespace kv
