/*
 * Tests the method channel connector against the plug-in side over an in-process message bus. The
 * fixture joins the client, a registrar with the real plug-in and a simulated pod, and collects
 * what the three streams deliver. Calls are run to completion as tasks, whereas events arrive
 * later, so the tests wait for a condition before checking them. The last test replaces the
 * plug-in with bare event sinks, to send values of the wrong kind, and also checks the shared
 * connector instance.
 */
#include "app/providers/pod_link/pod_connector_method_channel.h"

#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/plugin_registrar.h"
#include "platform/testing/run_task.h"
#include "platform/channels/pod_channels.h"
#include "plugin/core/pod_connector_plugin.h"
#include "plugin/testing/simulated_pod.h"
#include "app/services/pod_formats/testing/binary_log_fixture.h"
#include "app/services/pod_formats/logs_binary_parser.h"
#include "app/providers/pod_link/pod_protocol.h"

#include <gtest/gtest.h>

#include <map>

namespace kv {
namespace {

// The application's channel client and the plug-in over a simulated pod, on one message bus,
// the way the program runs them.
class PodChannelClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto radio = std::make_unique<pod::SimulatedPod>();
        // Keeps a plain pointer before ownership moves to the plug-in, so the tests can read the
        // pod's writes. It is valid only as long as the registrar keeps the plug-in.
        pod = radio.get();
        log = test::writeBinaryLog(test::makeTrack(3000), 64);
        pod->addFile("LOG_0001.BIN", std::vector<uint8_t>(log.begin(), log.end()));
        registrar.addPlugin(std::make_unique<PodConnectorPlugin>(&registrar, std::move(radio)));
        // The streams are listened to before any test makes a call, so the first status is caught
        // too.
        statusSub = client.statusStream().listen([this](const QString& s) { statuses << s; });
        scanSub = client.scanResultStream().listen([this](const QVariantMap& m) { scans.push_back(m); });
        payloadSub = client.payloadStream().listen([this](const QByteArray& p) { payloads.push_back(p); });
    }

    MessageBus bus;
    PluginRegistrar registrar{&bus.platform(), &bus.taskRunner()};
    MethodChannelPodConnector client{&bus.application()};
    pod::SimulatedPod* pod = nullptr;
    QByteArray log;
    QStringList statuses;
    std::vector<QVariantMap> scans;
    std::vector<QByteArray> payloads;
    // Members are destroyed in reverse order, so the subscriptions cancel first, while the client,
    // registrar and bus still exist.
    std::unique_ptr<PodStreamSubscription> statusSub, scanSub, payloadSub;
};

TEST_F(PodChannelClientTest, APodFileDownloadsEndToEndThroughTheClient) {
    test::runTask(client.startScan());
    ASSERT_TRUE(test::waitUntil([&] { return !scans.empty(); }));
    EXPECT_EQ(statuses.value(0), "Scanning...");
    const QVariantMap& seen = scans.front();
    EXPECT_EQ(seen.value("id").toString(), "c4:7f:0e:12:ab:05");
    EXPECT_EQ(seen.value("name").toString(), "POD-0001");
    EXPECT_EQ(seen.value("rssi").toInt(), -61);
    test::runTask(client.stopScan());

    test::runTask(client.connect(seen.value("id").toString()));
    ASSERT_TRUE(test::waitUntil([&] { return statuses.contains("Connected"); }));
    // Waiting for this write keeps it from mixing with the commands sent next.
    ASSERT_TRUE(test::waitUntil([&] { return pod->writes().size() == 1; }, 5000)); // the cancel after connecting

    test::runTask(client.writeCommand(pod_protocol::settingsRequest()));
    // One settings request brings two payloads, so both must be in before either is checked.
    ASSERT_TRUE(test::waitUntil([&] { return payloads.size() == 2; }));
    EXPECT_EQ(payloads[0], QByteArray::fromHex("0500076400"));
    EXPECT_EQ(payloads[1].at(0), char(0x02)); // the file list follows the settings
    const auto entry = pod_protocol::readFileListEntry(QByteArrayView(payloads[1]).sliced(3));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "LOG_0001.BIN");

    test::runTask(client.writeCommand(pod_protocol::downloadRequest(pod_protocol::fileDisplayText(*entry))));
    // The whole log arrives as one payload, the third, so the wait gets a larger limit than the
    // others.
    ASSERT_TRUE(test::waitUntil([&] { return payloads.size() == 3; }, 20000));
    EXPECT_EQ(payloads[2].at(0), char(0x03));
    // Dropping the type byte must leave exactly the log written in SetUp. Parsing it then gives
    // back the 3000 points of the track.
    EXPECT_EQ(payloads[2].mid(1), log);
    EXPECT_EQ(BinaryParser::parseBytes(QByteArrayView(payloads[2]).sliced(1)).size(), 3000u);

    test::runTask(client.disconnect());
    ASSERT_TRUE(test::waitUntil([&] { return statuses.back() == "Disconnected"; }));
    // An empty command is sent as an empty byte list and completes.
    test::runTask(client.writeCommand(QByteArray()));
    // The last recorded write is still a one-byte command, so the empty one added no entry after
    // it.
    EXPECT_EQ(pod->writes().back(), std::vector<uint8_t>{0xAE});
}

TEST_F(PodChannelClientTest, CancelledSubscriptionsReceiveNothingAndErrorRepliesFailTheCall) {
    statusSub->cancel();
    test::runTask(client.disconnect());
    // The condition is never true, so this just lets the bus run for the full limit, giving a
    // stray status time to show up.
    test::waitUntil([] { return false; }, 50);
    EXPECT_TRUE(statuses.isEmpty());
    // A new listen of the same stream subscribes again.
    statusSub = client.statusStream().listen([this](const QString& s) { statuses << s; });
    test::runTask(client.disconnect());
    ASSERT_TRUE(test::waitUntil([&] { return !statuses.isEmpty(); }));
    // Exactly one entry proves that the earlier disconnect was not delivered late to the new
    // listener.
    EXPECT_EQ(statuses, QStringList{"Disconnected"});

    // An error reply of the plug-in surfaces as the failure of the call.
    registrar.messenger()->setMessageHandler(pod_channels::methods, [](const QByteArray&, BinaryReply reply) {
        // This handler takes over the plug-in's method channel, so any call now gets this error,
        // whatever its method or argument.
        reply(StandardMethodCodec::encodeErrorEnvelope("INVALID_ARG", "Device ID required"));
    });
    try {
        test::runTask(client.connect("c4:7f:0e:12:ab:05"));
        // Reached only if the call returns normally, which would mean the error reply was lost.
        FAIL() << "no error";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "INVALID_ARG");
        EXPECT_EQ(e.message(), "Device ID required");
    }
}

TEST(PodChannelClient, EventsOfTheWrongKindAreStreamErrorsAndStatusValuesBecomeText) {
    MessageBus bus;
    // A plug-in side that keeps the sinks, to send what the real plug-in never sends.
    std::map<std::string, std::unique_ptr<EventSink>> sinks;
    for (const char* name : {pod_channels::scan, pod_channels::payload, pod_channels::status}) {
        EventChannel(&bus.platform(), name)
            .setStreamHandler(std::make_unique<StreamHandlerFunctions>(
                [&sinks, name](const EncodableValue&, std::unique_ptr<EventSink> sink) -> std::unique_ptr<StreamHandlerError> {
                    // Storing the sink keeps it usable after the listen handler returns. Its
                    // arrival also shows that the client's listen got through.
                    sinks[name] = std::move(sink);
                    return nullptr;
                },
                nullptr));
    }
    MethodChannelPodConnector client(&bus.application());
    std::vector<QString> errors;
    std::vector<QString> texts;
    auto scan = client.scanResultStream().listen([](const QVariantMap&) {}, [&](const QString& e) { errors.push_back(e); });
    auto payload = client.payloadStream().listen([](const QByteArray&) {}, [&](const QString& e) { errors.push_back(e); });
    auto status = client.statusStream().listen([&](const QString& s) { texts.push_back(s); });
    // A listen request crosses the bus first, so the sinks exist only some time after the three
    // listen calls. Using one earlier would dereference a null pointer, as the map would create an
    // empty entry.
    ASSERT_TRUE(test::waitUntil([&] { return sinks.size() == 3; }));
    sinks[pod_channels::scan]->success(EncodableValue("not a map"));
    sinks[pod_channels::payload]->success(EncodableValue(int32_t(3)));
    sinks[pod_channels::status]->success(EncodableValue(int32_t(42)));
    // Two errors and one text are expected: the scan and payload converters refuse their values,
    // but a status accepts any kind.
    ASSERT_TRUE(test::waitUntil([&] { return errors.size() == 2 && texts.size() == 1; }));
    EXPECT_EQ(errors[0], "a scan event that is not a map");
    EXPECT_EQ(errors[1], "a payload event that is not a byte list");
    // The int32 goes through connectorVariant and comes out as its decimal text.
    EXPECT_EQ(texts[0], "42");
    // The shared connector needs the application's messenger first.
    PodConnectorPlatform::useMessenger(nullptr);
    EXPECT_THROW(PodConnectorPlatform::instance(), std::logic_error);
    PodConnectorPlatform::useMessenger(&bus.application());
    // Two calls with the same messenger must give the same connector, not a new one each time.
    EXPECT_EQ(PodConnectorPlatform::instance(), PodConnectorPlatform::instance());
    // The messenger belongs to this test's local bus, so the shared pointer is cleared before the
    // bus is destroyed.
    PodConnectorPlatform::useMessenger(nullptr);
}

} // namespace
} // namespace kv
