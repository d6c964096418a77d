/*
 * Clears the sync bookkeeping and takes down the progress notification. initialize() must finish
 * before cancelAllSyncs(), whose notification call throws until then.
 */
#include "app/services/background_sync_service.h"
#include "platform/base/log_categories.h"

#include "platform/system/local_notification_service.h"

#include <QDebug>

namespace kv {

BackgroundSyncService::BackgroundSyncService() : BackgroundSyncService(LocalNotificationService::instance()) {}

// Keeps only a reference, so the notification service must outlive this object.
BackgroundSyncService::BackgroundSyncService(LocalNotificationService& notifications) : notifications_(notifications) {}

QCoro::Task<void> BackgroundSyncService::initialize() {
    co_await notifications_.initialize();
    qCDebug(kvSync).noquote() << "BackgroundSyncService initialized";
}

QCoro::Task<void> BackgroundSyncService::cancelAllSyncs() {
    // Cleared before the wait, so the list is empty even when cancelling the notification throws.
    tasks_.clear();
    co_await notifications_.cancelSyncProgressNotification();
    qCDebug(kvSync).noquote() << "All sync tasks cancelled";
}

void BackgroundSyncService::clearHistory() {
    history_.clear();
    qCDebug(kvSync).noquote() << "Sync history cleared";
}

} // namespace kv
