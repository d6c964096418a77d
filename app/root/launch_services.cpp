#include "app/root/launch_services.h"
#include "platform/base/log_categories.h"

#include "app/flavors.h"
#include "app/services/background_sync_service.h"
#include "platform/cloud/cloud_core.h"
#include "platform/system/connectivity_service.h"
#include "platform/system/local_notification_service.h"

#include <QDebug>
#include <exception>

namespace kv {

std::vector<LaunchStep> defaultLaunchSteps() {
    return {
        {QString::fromLatin1(CloudCore::initializeCallName), [] { return CloudCore::initializeApp(F::cloudAppOptions()); }},
        {QStringLiteral("ConnectivityService.initialize"), [] { return ConnectivityService::instance().initialize(); }},
        {QStringLiteral("LocalNotificationService.initialize"), [] { return LocalNotificationService::instance().initialize(); }},
        {QStringLiteral("BackgroundSyncService.initialize"), [] { return BackgroundSyncService::instance().initialize(); }},
    };
}

QCoro::Task<void> initializeLaunchServices(std::vector<LaunchStep> steps) {
    for (const auto& step : steps) {
        QString failure;
        bool failed = false;
        try {
            co_await step.run();
        } catch (const std::exception& e) {
            failed = true;
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failed = true;
            failure = QStringLiteral("unknown error");
        }
        if (failed) qCDebug(kvApp).noquote() << step.callName + QStringLiteral(" failed: ") + failure;
    }
}

QCoro::Task<void> initializeLaunchServices() { return initializeLaunchServices(defaultLaunchSteps()); }

} // namespace kv
