/*
 * Checks the connectivity and notification services against in-memory fakes. Each service takes
 * ownership of its fake, so the tests keep a raw pointer to steer and inspect it while the service
 * lives. runTask() runs each coroutine to its end and passes on what it throws.
 */
#include "platform/system/connectivity_service.h"
#include "platform/system/local_notification_service.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(ConnectivityService, ResultsGiveOnlineOrOffline) {
    // No kinds at all counts as offline, like "none" alone; one real kind beside "none" is enough
    // for online.
    struct Row {
        QStringList kinds;
        bool online;
    } rows[] = {{{}, false}, {{"none"}, false}, {{"none", "wifi"}, true}, {{"ethernet"}, true}};
    for (const auto& r : rows) EXPECT_EQ(ConnectivityService::isConnectedFromResults(r.kinds), r.online) << r.kinds.join(",").toStdString();
}

TEST(ConnectivityService, EmitsTheFirstStateAndEveryChangedListOnce) {
    auto checker = std::make_unique<FakeConnectivityChecker>();
    auto* fake = checker.get();
    fake->current = {"wifi"};
    ConnectivityService service(std::move(checker));
    std::vector<bool> early;
    // Connected before initialize(), so this listener also gets the first state.
    QObject::connect(&service, &ConnectivityService::onConnectivityChanged, [&](bool v) { early.push_back(v); });
    test::runTask(service.initialize());
    test::runTask(service.initialize()); // second call does nothing
    std::vector<bool> late;            // subscribes after initialize: nothing until a change
    QObject::connect(&service, &ConnectivityService::onConnectivityChanged, [&](bool v) { late.push_back(v); });
    EXPECT_TRUE(late.empty());
    fake->report({"ethernet"});
    fake->report({"ethernet"}); // not a change
    fake->report({"none"});
    // The values are true for the initial wifi, true for ethernet and false for none. Wifi to
    // ethernet is reported though both are online, because the list of kinds is compared and not
    // the online state. The late listener misses only the first.
    EXPECT_EQ(early, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(late, (std::vector<bool>{true, false}));
}

TEST(ConnectivityService, FailedInitialisationCanBeRetried) {
    auto checker = std::make_unique<FakeConnectivityChecker>();
    auto* fake = checker.get();
    fake->fail = true;
    ConnectivityService service(std::move(checker));
    // The failure must leave the service uninitialised, or the second initialize() below would do
    // nothing.
    EXPECT_THROW(test::runTask(service.initialize()), std::runtime_error);
    EXPECT_FALSE(service.isInitialized());
    fake->fail = false;
    test::runTask(service.initialize());
    EXPECT_TRUE(service.isInitialized());
}

TEST(LocalNotificationService, InitialisesOnceAndCancelsTheSyncNotification) {
    auto backend = std::make_unique<FakeNotificationBackend>();
    auto* fake = backend.get();
    LocalNotificationService service(std::move(backend), {"Korvane", "app.id", "guid"});
    // Before initialisation the platform refuses.
    EXPECT_THROW(test::runTask(service.cancelSyncProgressNotification()), NotificationStateError);
    test::runTask(service.initialize());
    test::runTask(service.initialize());
    // The count stays at 1 after two calls, so the second one did not reach the backend.
    EXPECT_EQ(fake->initializeCalls, 1);
    EXPECT_EQ(fake->settings.appName, "Korvane");
    // Shown directly through the fake under the shared id; an empty list afterwards proves that
    // the service cancels that same id.
    test::runTask(fake->show(LocalNotificationService::syncProgressNotificationId, "Syncing", "", ""));
    test::runTask(service.cancelSyncProgressNotification());
    EXPECT_TRUE(fake->shown.empty());
}

} // namespace
} // namespace kv
