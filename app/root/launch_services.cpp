/*
 * Builds the ordered list of start-up calls and awaits them strictly one after another, so a later
 * service starts only once the earlier one has finished or failed. Building the list starts
 * nothing: each entry holds a callable that the runner invokes inside its own guard. The container
 * overload simply joins the two.
 */
#include "app/root/launch_services.h"
#include "platform/base/log_categories.h"

#include "app/flavors.h"
#include "app/providers/background_sync_provider.h"
#include "app/services/background_sync_service.h"
#include "platform/cloud/cloud_core.h"
#include "platform/system/connectivity_service.h"
#include "platform/system/local_notification_service.h"

#include <QDebug>
#include <exception>

namespace kv {

namespace {

// The container keeps the service alive; the task holds it too until it ends.
QCoro::Task<void> initializeBackgroundSync(std::shared_ptr<BackgroundSyncService> sync) { co_await sync->initialize(); }

} // namespace

std::vector<LaunchStep> defaultLaunchSteps(ProviderContainer& container) {
    // The container is captured by reference and read only when the last step runs, so it must
    // outlive the whole launch task.
    return {
        {QString::fromLatin1(CloudCore::initializeCallName), [] { return CloudCore::initializeApp(F::cloudAppOptions()); }},
        {QStringLiteral("ConnectivityService.initialize"), [] { return ConnectivityService::instance().initialize(); }},
        {QStringLiteral("LocalNotificationService.initialize"), [] { return LocalNotificationService::instance().initialize(); }},
        {QStringLiteral("BackgroundSyncService.initialize"), [&container] { return initializeBackgroundSync(container.read(backgroundSyncServiceProvider)); }},
    };
}

// The list is taken by value so the coroutine frame owns the callables across suspensions.
QCoro::Task<void> initializeLaunchServices(std::vector<LaunchStep> steps) {
    for (const auto& step : steps) {
        QString failure;
        bool failed = false;
        try {
            // The call itself sits inside the guard too, so a step that throws before it returns a
            // task is caught as well.
            co_await step.run();
        } catch (const std::exception& e) {
            failed = true;
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failed = true;
            failure = QStringLiteral("unknown error");
        }
        // The flag decides, not the text, since an exception may carry an empty message.
        if (failed) qCDebug(kvApp).noquote() << step.callName + QStringLiteral(" failed: ") + failure;
    }
}

QCoro::Task<void> initializeLaunchServices(ProviderContainer& container) {
    return initializeLaunchServices(defaultLaunchSteps(container));
}

} // namespace kv
