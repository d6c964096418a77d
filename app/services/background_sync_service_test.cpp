/*
 * Runs the sync service over a fake notification backend and checks both its effect on the shown
 * notifications and the exact lines it logs.
 */
#include "app/services/background_sync_service.h"

#include "platform/system/local_notification_service.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// A Qt message handler is a plain function pointer and its lambda cannot capture, so it reaches
// the test's list through this global.
QStringList* gBackgroundSyncLog = nullptr;

TEST(BackgroundSyncService, CancelsTheProgressNotificationAndClearsTheHistory) {
    auto backend = std::make_unique<FakeNotificationBackend>();
    // Taken before ownership moves into the notification service, to inspect the fake afterwards.
    auto* fake = backend.get();
    LocalNotificationService notifications(std::move(backend), {});
    BackgroundSyncService sync(notifications);
    QStringList log;
    gBackgroundSyncLog = &log;
    auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { gBackgroundSyncLog->push_back(m); });

    // Before the notifications are up the cancel fails and says why.
    EXPECT_THROW(test::runTask(sync.cancelAllSyncs()), NotificationStateError);

    test::runTask(sync.initialize());
    EXPECT_EQ(fake->initializeCalls, 1);
    // Puts a progress notification up first, so that the cancel has something to remove.
    test::runTask(fake->show(LocalNotificationService::syncProgressNotificationId, "Syncing", "", ""));
    test::runTask(sync.cancelAllSyncs());
    EXPECT_EQ(fake->shown.count(LocalNotificationService::syncProgressNotificationId), 0u);
    sync.clearHistory();
    // Restored before the list the handler writes to goes out of scope.
    qInstallMessageHandler(previous);

    EXPECT_TRUE(sync.tasks().empty());
    EXPECT_TRUE(sync.history().empty());
    // "All sync tasks cancelled" appears once: the first cancel threw before reaching its log
    // line.
    EXPECT_EQ(log, (QStringList{"LocalNotificationService initialized", "BackgroundSyncService initialized",
                                "All sync tasks cancelled", "Sync history cleared"}));
}

} // namespace
} // namespace kv
