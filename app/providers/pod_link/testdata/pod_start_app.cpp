// An application library for the start-up test: the real engine entry over an application that
// only holds the pod link, so a test can drive the pod holder the way a page of the started
// application would.
#include "app/providers/preferences_provider.h"
#include "platform/base/task_guard.h"
#include "platform/host/app_entry.h"
#include "platform/state/provider.h"
#include "platform/storage/preferences_store.h"
#include "app/providers/pod_link/pod_notifier.h"

#include <exception>
#include <memory>
#include <string>

namespace kv {
namespace {

ProviderContainer* podStartContainer = nullptr;
std::string podStartText;

} // namespace

int appMain(const AppLaunch&) {
    podStartContainer = new ProviderContainer();
    auto store = std::make_shared<InMemoryPreferencesStore>();
    podStartContainer->overrideWith(preferencesStoreProvider, Provider<std::shared_ptr<PreferencesStore>>(
                                                                  [store](Ref&) -> std::shared_ptr<PreferencesStore> { return store; },
                                                                  Lifetime::keepAlive));
    return 0;
}

} // namespace kv

// Reads the pod holder (first read) and asks it to connect; false when the holder cannot be made.
extern "C" __attribute__((visibility("default"))) bool kv_pod_start_connect(const char* id) {
    try {
        auto& notifier = kv::podStartContainer->notifier(kv::podNotifierProvider);
        kv::spawn(notifier.connect(QString::fromUtf8(id)), "connect");
        return true;
    } catch (const std::exception& e) {
        kv::podStartText = e.what();
        return false;
    }
}

// The holder's status text, or why it could not be made.
extern "C" __attribute__((visibility("default"))) const char* kv_pod_start_status() {
    static std::string status;
    status = kv::podStartText.empty() ? kv::podStartContainer->notifier(kv::podNotifierProvider).state().statusMessage.toStdString()
                                      : kv::podStartText;
    return status.c_str();
}

// Drops the holder and the shared connector while the engine's channels still exist.
extern "C" __attribute__((visibility("default"))) void kv_pod_start_stop() {
    delete kv::podStartContainer;
    kv::podStartContainer = nullptr;
    kv::PodConnectorPlatform::useMessenger(nullptr);
}
