#pragma once

#include <QCoroTask>
#include <QString>
#include <map>
#include <vector>

namespace kv {

class LocalNotificationService;

// One pod sync run in the background.
struct PodSyncTask {
    QString id;
    QString podName;
};

// The background sync service: its running tasks by id and the finished ones.
// Nothing starts background tasks yet, so both stay empty; sign-out still clears them.
class BackgroundSyncService {
public:
    // Over the desktop's notifications.
    BackgroundSyncService();
    explicit BackgroundSyncService(LocalNotificationService& notifications);

    QCoro::Task<void> initialize();
    // Cancels the running tasks, then the sync progress notification.
    QCoro::Task<void> cancelAllSyncs();
    void clearHistory();

    const std::map<QString, PodSyncTask>& tasks() const { return tasks_; }
    const std::vector<PodSyncTask>& history() const { return history_; }

private:
    LocalNotificationService& notifications_;
    std::map<QString, PodSyncTask> tasks_;
    std::vector<PodSyncTask> history_;
};

} // namespace kv
