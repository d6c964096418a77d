/*
 * Loads the signed-in user's notifications into an AsyncValue, marks them as read, and sets up the
 * push manager and the stored notification preferences. Each load takes a new number from loads_
 * and may set the state only while current() accepts that number, so overlapping loads cannot
 * overwrite each other's newer result. After every wait the code checks its guard before touching
 * the holder, which may be gone by then. Marking changes no record locally: a successful marking
 * loads the list again.
 */
#include "app/providers/notifications/notifications_provider.h"
#include "platform/base/log_categories.h"

#include "app/providers/auth_providers.h"
#include "app/providers/service_providers.h"
#include "app/services/auth_service.h"
#include "app/services/notification_service.h"
#include "app/providers/preferences_provider.h"
#include "app/services/preferences_service.h"
#include "app/services/service_support.h"
#include "app/utils/platform_capabilities.h"
#include "platform/base/task_guard.h"

#include <QDebug>

namespace kv {

namespace {

using NotificationList = std::vector<NotificationModel>;

// Recognises the signed-out case by the text of the exception, so rewording either message would
// turn an empty inbox into an error.
bool inboxSignedOut(std::exception_ptr error) {
    const QString text = exceptionText(error);
    return text.contains(QStringLiteral("SignedOutException")) || text.contains(QStringLiteral("No user is currently signed in"));
}

// The failure of a marking, or none.
struct MarkOutcome {
    std::exception_ptr failure;
};
// Awaits the task, drops its value and returns the exception as data. The callers can then check
// that they are still alive before they act on a failure.
template <typename T>
QCoro::Task<MarkOutcome> failureOf(QCoro::Task<T> task) {
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return MarkOutcome{failure};
}

} // namespace

const NotifierProvider<NotificationsNotifier> notificationsProvider;

// Returns true after putting the error into the state, so a caller can stop in the same condition;
// without a failure the state is untouched.
bool NotificationsNotifier::failed(std::exception_ptr failure) {
    if (failure) setState(AsyncValue<NotificationList>::error(failure));
    return bool(failure);
}

int unreadCount(const std::vector<NotificationModel>& list) {
    int n = 0;
    for (const NotificationModel& m : list)
        if (m.read != true) ++n;
    return n;
}

AsyncValue<NotificationList> NotificationsNotifier::build() {
    const bool signedIn = ref().watch(authStateProvider) == AuthState::loggedIn;
    // Taken even when signed out, so a load still running from before a sign-out gets an outdated
    // number and its result is dropped.
    const std::uint64_t ticket = ++loads_;
    if (signedIn) {
        ref().watch(pushNotificationsProvider);
        // After this build, so that its outcome never lands inside it.
        const LivenessGuard alive = guard();
        // The holder may be destroyed before the posted call runs, hence the check before getData
        // starts.
        ref().container().post([this, alive, ticket] {
            if (alive) spawn(getData(ticket), "NotificationsNotifier._getData");
        });
    }
    return AsyncValue<NotificationList>::loading();
}

QCoro::Task<void> NotificationsNotifier::getData(std::uint64_t ticket) {
    const LivenessGuard alive = guard();
    // Both services are fetched before the first wait and held as shared pointers, so they stay
    // alive while the calls are pending.
    std::shared_ptr<AuthService> auth = ref().read(authServiceProvider);
    std::shared_ptr<NotificationService> service = ref().read(notificationServiceProvider);
    std::exception_ptr failure;
    try {
        const QString userId = co_await auth->getAmplifyUserId();
        NotificationList list = co_await service->getNotifications(userId);
        if (alive && current(ticket)) setState(AsyncValue<NotificationList>::data(std::move(list)));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A late failure is dropped just like a late list, so it cannot replace what a newer load has
    // shown.
    if (!alive || !current(ticket)) co_return;
    // Being signed out is shown as an empty inbox and not as an error.
    if (inboxSignedOut(failure)) setState(AsyncValue<NotificationList>::data({}));
    else setState(AsyncValue<NotificationList>::error(failure));
}

QCoro::Task<void> NotificationsNotifier::load(std::uint64_t ticket) {
    const LivenessGuard alive = guard();
    const std::optional<UserModel> user = ref().read(userStateProvider);
    // Nothing has been awaited yet at this point, so the error can be set without checking the
    // guard or the number.
    if (!user || !user->id) {
        setState(AsyncValue<NotificationList>::errorOf(ServiceException(QStringLiteral("User not authenticated"))));
        co_return;
    }
    std::shared_ptr<NotificationService> service = ref().read(notificationServiceProvider);
    AsyncValue<NotificationList> next = co_await AsyncValue<NotificationList>::guard(service->getNotifications(*user->id));
    if (alive && current(ticket)) setState(std::move(next));
}

QCoro::Task<void> NotificationsNotifier::reloadData() {
    if (!mounted()) co_return;
    // Replaces the list with the loading state at once, whereas refresh() leaves the current one
    // in place until the new outcome arrives.
    setState(AsyncValue<NotificationList>::loading());
    co_await load(++loads_);
}

QCoro::Task<void> NotificationsNotifier::refresh() {
    if (!mounted()) co_return;
    co_await load(++loads_);
}

QCoro::Task<void> NotificationsNotifier::updateNotification(QString id) {
    const LivenessGuard alive = guard();
    std::shared_ptr<NotificationService> service = ref().read(notificationServiceProvider);
    const MarkOutcome outcome = co_await failureOf(service->updateNotifications(id));
    // The order matters: failed() sets the state, so it may run only once the holder is known to
    // be alive.
    if (!alive || failed(outcome.failure)) co_return;
    // Started without waiting, so the caller's task ends with the marking itself; markAllAsRead()
    // waits for the new list as well.
    spawn(refresh(), "NotificationsNotifier.refresh");
}

QCoro::Task<void> NotificationsNotifier::markAllAsRead() {
    const LivenessGuard alive = guard();
    const std::optional<UserModel> user = ref().read(userStateProvider);
    if (!user || !user->id) co_return;
    std::shared_ptr<NotificationService> service = ref().read(notificationServiceProvider);
    const MarkOutcome outcome = co_await failureOf(service->markAllNotificationsAsRead(*user->id));
    if (!alive || failed(outcome.failure)) co_return;
    co_await refresh();
}

QCoro::Task<void> PushNotificationsManager::init() {
    // The flag is set before any work, so a second call returns at once.
    if (initialised_) co_return;
    initialised_ = true;
    // Push delivery does not exist on this platform: reading the description is all there is.
    const PlatformCapabilities& platform = PlatformCapabilities::instance();
    qCDebug(kvApp).noquote() << QStringLiteral("[PushNotificationsManager] desktop: %1").arg(platform.isDesktop);
    co_return;
}

void PushNotificationsManager::dispose() {
    // Emptying the list after the calls makes a second dispose() do nothing.
    for (const std::function<void()>& cancel : subscriptions_) cancel();
    subscriptions_.clear();
}

const Provider<std::shared_ptr<PushNotificationsManager>> pushNotificationsProvider(
    [](Ref& ref) {
        auto manager = std::make_shared<PushNotificationsManager>(ref.container());
        // The callback holds its own shared pointer, so the manager still exists when it is
        // disposed of.
        ref.onDispose([manager] { manager->dispose(); });
        spawn(manager->init(), "PushNotificationsManager.init");
        return manager;
    },
    Lifetime::keepAlive);

// Takes the Ref by value, so the coroutine has its own copy across the waits below.
QCoro::Task<StoredNotificationPreferences> readNotificationPreferences(Ref ref) {
    NotificationPreferencesService service(ref.read(preferencesStoreProvider));
    StoredNotificationPreferences p;
    p.sessionUpdates = co_await service.getSessionUpdatesEnabled();
    p.teamAlerts = co_await service.getTeamAlertsEnabled();
    p.systemMessages = co_await service.getSystemMessagesEnabled();
    p.quietHours = co_await service.getQuietHoursEnabled();
    const TimeOfDay start = co_await service.getQuietHoursStart();
    const TimeOfDay end = co_await service.getQuietHoursEnd();
    // Times are kept as minutes since midnight: 22:30 becomes 22 * 60 + 30 = 1350. An end of 07:00
    // becomes 420, so the end can be smaller than the start.
    p.quietStartMinutes = start.hour * 60 + start.minute;
    p.quietEndMinutes = end.hour * 60 + end.minute;
    co_return p;
}

const FutureProvider<StoredNotificationPreferences> notificationPreferencesProvider(&readNotificationPreferences);

} // namespace kv
