/*
 * Checks the launch runner with fake steps that record their names, then the real step list
 * without running it, and last the root widget built over a fresh container. Log lines are
 * captured by swapping Qt's message handler for the length of the run.
 */
#include "app/root/app.h"
#include "app/root/routes/routes_config.h"
#include "app/root/launch_services.h"
#include "platform/router/router_view.h"
#include "platform/state/provider.h"
#include "platform/testing/run_task.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace kv {
namespace {

// Qt's message handler is a plain function pointer, so its lambda cannot capture the log and
// reaches it through this global.
QStringList* gLog = nullptr;

TEST(LaunchServices, EachStepRunsInItsOwnGuardInOrder) {
    QStringList log;
    gLog = &log;
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { gLog->push_back(m); });
    std::vector<QString> ran;
    auto step = [&ran](QString name, bool fail) {
        return LaunchStep{name, [&ran, name, fail]() -> QCoro::Task<void> {
                              // The outer lambda is no coroutine: a failing step throws straight
                              // out of the call, before any task exists, and the runner must still
                              // catch it.
                              ran.push_back(name);
                              if (fail) throw std::runtime_error("no network");
                              return []() -> QCoro::Task<void> { co_return; }();
                          }};
    };
    test::runTask(initializeLaunchServices({step("CloudCore.initializeApp", true), step("ConnectivityService.initialize", true),
                                            step("LocalNotificationService.initialize", false),
                                            step("BackgroundSyncService.initialize", false)}));
    // Put back before the local log goes out of scope, as the handler writes into it.
    qInstallMessageHandler(previous);
    EXPECT_EQ(ran, (std::vector<QString>{"CloudCore.initializeApp", "ConnectivityService.initialize",
                                         "LocalNotificationService.initialize", "BackgroundSyncService.initialize"}));
    EXPECT_TRUE(log.contains("CloudCore.initializeApp failed: no network"));
    EXPECT_TRUE(log.contains("ConnectivityService.initialize failed: no network"));
    ProviderContainer container;
    // Only the names are read; no real service is started.
    auto names = defaultLaunchSteps(container);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[1].callName, "ConnectivityService.initialize");
    EXPECT_EQ(names[3].callName, "BackgroundSyncService.initialize");
}

TEST(App, RootShowsTheRoutedPageInTheFlavoursTitle) {
    F::setCurrentFlavor(Flavor::dev);
    ProviderContainer container;
    App app(container);
    EXPECT_EQ(app.windowTitle(), "Korvane Dev");
    // Still waiting for the sign-in state: the loading screen at "/".
    QWidget* page = app.routerView()->currentPageWidget();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "LoadingScreen");
    EXPECT_EQ(ProviderContainer::of(app.routerView()), &container);
}

} // namespace
} // namespace kv
