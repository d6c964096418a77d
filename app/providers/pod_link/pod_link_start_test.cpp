// The pod link in an application started by the engine: the engine entry hands the pod link
// client its channels, so the pod holder works when a page first reads it.
#include "platform/host/engine.h"
#include "platform/testing/run_task.h"
#include "platform/channels/pod_channels.h"
#include "plugin/core/pod_connector_plugin.h"
#include "plugin/testing/simulated_pod.h"

#include <QLibrary>
#include <QString>

#include <gtest/gtest.h>

namespace kv {
namespace {

template <typename F>
F podStartSymbol(const char* name) {
    QLibrary lib(QString::fromUtf8(KV_POD_START_APP));
    return reinterpret_cast<F>(lib.resolve(name));
}

TEST(PodLinkStart, ThePodHolderOfAStartedApplicationReachesThePlugIn) {
    EngineProject project = EngineProject::fromFolder("data");
    project.aotLibraryPath = QString::fromUtf8(KV_POD_START_APP);
    ViewController controller(1400, 900, project);
    ASSERT_NE(controller.engine(), nullptr) << controller.error().toStdString();
    // The runner registers the plug-ins after the application has started.
    auto radio = std::make_unique<pod::SimulatedPod>();
    pod::SimulatedPod* pod = radio.get();
    PluginRegistrar* registrar = controller.engine()->registrarForPlugin(pod_channels::pluginName);
    registrar->addPlugin(std::make_unique<PodConnectorPlugin>(registrar, std::move(radio)));

    auto connect = podStartSymbol<bool (*)(const char*)>("kv_pod_start_connect");
    auto status = podStartSymbol<const char* (*)()>("kv_pod_start_status");
    auto stop = podStartSymbol<void (*)()>("kv_pod_start_stop");
    ASSERT_TRUE(connect && status && stop);
    ASSERT_TRUE(connect("c4:7f:0e:12:ab:05")) << status();
    EXPECT_TRUE(test::waitUntil([&] { return QString::fromUtf8(status()) == "File List Updated"; }, 10000)) << status();
    EXPECT_TRUE(pod->connected());
    stop();
}

} // namespace
} // namespace kv
