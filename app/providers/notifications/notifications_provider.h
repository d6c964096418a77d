#pragma once
// The signed-in user's in-app notifications, newest first, and the push manager the holder
// starts while a user is signed in (on this platform it subscribes to nothing).

#include "app/models/notification_model.h"
#include "platform/state/async_value.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

// Loading until the first load of a signed-in user ends (signed out it stays loading). Every
// operation reports failures through the state only. Loads may overlap: only the result of the
// most recently started one is applied.
class NotificationsNotifier : public Notifier<AsyncValue<std::vector<NotificationModel>>> {
public:
    using List = std::vector<NotificationModel>;
    AsyncValue<List> build() override;

    // Shows loading, then loads again.
    QCoro::Task<void> reloadData();
    // Loads again, keeping the current state on screen until the answer.
    QCoro::Task<void> refresh();
    // Marks one read on the backend, then starts a refresh.
    QCoro::Task<void> updateNotification(QString id);
    // Marks every unread one read on the backend, then refreshes.
    QCoro::Task<void> markAllAsRead();

private:
    QCoro::Task<void> getData(std::uint64_t load);
    QCoro::Task<void> load(std::uint64_t load);
    bool current(std::uint64_t load) const { return load == loads_; }
    // A failed marking becomes the state; true when there was one.
    bool failed(std::exception_ptr failure);
    std::uint64_t loads_ = 0;
};
extern const NotifierProvider<NotificationsNotifier> notificationsProvider;

// The number of entries not marked read (an absent flag counts as unread).
int unreadCount(const std::vector<NotificationModel>& list);

// Push delivery: nothing on this platform. init() runs once; dispose() cancels what it holds.
class PushNotificationsManager {
public:
    explicit PushNotificationsManager(ProviderContainer& container) : container_(container) {}
    QCoro::Task<void> init();
    void dispose();
    bool initialised() const { return initialised_; }
    std::size_t subscriptionCount() const { return subscriptions_.size(); }

private:
    ProviderContainer& container_;
    bool initialised_ = false;
    std::vector<std::function<void()>> subscriptions_; // each cancels one subscription
};
extern const Provider<std::shared_ptr<PushNotificationsManager>> pushNotificationsProvider;

// The notification choices kept in the local preferences store (read only here).
struct StoredNotificationPreferences {
    bool sessionUpdates = true, teamAlerts = true, systemMessages = true, quietHours = false;
    int quietStartMinutes = 22 * 60, quietEndMinutes = 7 * 60;
};
// Read afresh each time the holder is made (the settings page makes it while it is shown).
extern const FutureProvider<StoredNotificationPreferences> notificationPreferencesProvider;

} // namespace kv
