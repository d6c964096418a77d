#include "plugin/pod_channels.h"
#include "plugin/pod_connector_plugin_c_api.h"

#include "platform/channels/event_channel.h"
#include "platform/channels/plugin_registrar.h"
#include "platform/channels/method_channel.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

using namespace kv;

// The plug-in as the application sees it: through its exported registration and the channels.
class PodPluginTest : public ::testing::Test {
protected:
    void SetUp() override { PodConnectorPluginCApiRegisterWithRegistrar(registrar.get()); }

    MethodReply call(const char* channel, const char* method) {
        std::optional<MethodReply> reply;
        MethodChannel(&bus.application(), channel).invokeMethod(method, {}, [&reply](MethodReply r) { reply = r; });
        EXPECT_TRUE(test::waitUntil([&] { return reply.has_value(); }));
        return reply.value_or(MethodReply::error("timeout"));
    }

    MessageBus bus;
    std::unique_ptr<PluginRegistrar> registrar = std::make_unique<PluginRegistrar>(&bus.platform(), &bus.taskRunner());
};

TEST_F(PodPluginTest, EveryMethodIsNotImplementedYet) {
    MethodChannel methods(&bus.application(), pod_channels::methods);
    for (const char* m : {"startScan", "stopScan", "connect", "disconnect", "writeCommand", "downloadFile",
                          "cancelDownload", "requestBatteryExemption", "StartScan"}) {
        EXPECT_THROW(test::runTask(methods.invoke(m, std::vector<uint8_t>{1})), MissingPluginException) << m;
    }
}

TEST_F(PodPluginTest, EventChannelsTakeSubscriptions) {
    for (const char* channel : {pod_channels::status, pod_channels::scan, pod_channels::payload}) {
        EXPECT_EQ(call(channel, "cancel").errorMessage, "No active stream to cancel") << channel;
        EXPECT_EQ(call(channel, "listen").kind, MethodReply::Kind::success) << channel;
        EXPECT_EQ(call(channel, "listen").kind, MethodReply::Kind::success) << channel; // replaces the sink
        EXPECT_EQ(call(channel, "cancel").kind, MethodReply::Kind::success) << channel;
        EXPECT_EQ(call(channel, "cancel").kind, MethodReply::Kind::error) << channel;
    }
    EventChannel status(&bus.application(), pod_channels::status);
    bool failed = false;
    status.listen([](const EncodableValue&) {}, [&failed](const PlatformException&) { failed = true; });
    test::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(failed);
}

TEST_F(PodPluginTest, DestroyedPluginLeavesNoHandlers) {
    registrar.reset();
    EXPECT_EQ(call(pod_channels::methods, "startScan").kind, MethodReply::Kind::notImplemented);
    EXPECT_EQ(call(pod_channels::status, "listen").kind, MethodReply::Kind::notImplemented);
}
