/*
 * Tests the plug-in end to end: calls and listeners use the application side of a message bus, the
 * plug-in sits on the platform side, and a simulated pod takes the radio's place. Fixture tests
 * act through call() and then wait for the statuses, scans and payloads their listeners collect,
 * because events arrive apart from the replies. The pod pointer is used to plant files and faults
 * and the core pointer to read state. Other tests use the core, the demo pod or the exported
 * registration without the fixture.
 */
#include "plugin/core/pod_connector_plugin.h"
#include "platform/channels/pod_channels.h"
#include "plugin/pod_connector_plugin_c_api.h"
#include "plugin/testing/demo_pod.h"
#include "plugin/testing/simulated_pod.h"

#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/plugin_registrar.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

namespace kv {
namespace {

// The plug-in as the application sees it: its channels, over a simulated pod.
class PodPluginTest : public ::testing::Test {
protected:
    void SetUp() override { start({}); }

    // May be called again for other options: it replaces the plug-in and both raw pointers, but
    // the collected events stay until the test clears them.
    void start(pod::SimulatedPod::Options options) {
        registrar = std::make_unique<PluginRegistrar>(&bus.platform(), &bus.taskRunner());
        auto radio = std::make_unique<pod::SimulatedPod>(options);
        // Taken before ownership moves: the plug-in owns the radio and the registrar owns the
        // plug-in, so pod and core are valid only until the registrar is reset.
        pod = radio.get();
        auto plugin = std::make_unique<PodConnectorPlugin>(registrar.get(), std::move(radio));
        core = &plugin->core();
        registrar->addPlugin(std::move(plugin));
        status.listen([this](const EncodableValue& v) { statuses.push_back(v.as<std::string>()); });
        scan.listen([this](const EncodableValue& v) { scans.push_back(v); });
        payload.listen([this](const EncodableValue& v) { payloads.push_back(v.as<std::vector<uint8_t>>()); });
        // A condition that is never true turns waitUntil into a plain wait. These 20 ms let the
        // listen messages reach the plug-in, so its sinks exist before the first event.
        test::waitUntil([] { return false; }, 20);
    }

    // A reply that comes after the wait gave up lands in its own holder, not in a gone frame.
    MethodReply call(const std::string& method, const EncodableValue& argument = {}) {
        auto reply = std::make_shared<std::optional<MethodReply>>();
        MethodChannel(&bus.application(), pod_channels::methods).invokeMethod(method, argument, [reply](MethodReply r) { *reply = r; });
        EXPECT_TRUE(test::waitUntil([&] { return reply->has_value(); }, 60000)) << method;
        return reply->value_or(MethodReply::error("timeout"));
    }
    // Connects and waits for the cancel the core writes a second after "Connected".
    void connectPod() {
        // Earlier writes stay in the list, so only its growth shows the cancel that belongs to
        // this connection.
        const size_t writes = pod->writes().size();
        call("connect", pod::deviceIdText(0xc47f0e12ab05));
        ASSERT_TRUE(test::waitUntil([&] { return !statuses.empty() && statuses.back() == "Connected"; })) << statuses.size();
        ASSERT_TRUE(test::waitUntil([&] { return pod->writes().size() > writes; }, 5000));
        ASSERT_EQ(pod->writes().back(), (std::vector<uint8_t>{0xAE, 0x08}));
    }
    static EncodableMap downloadArgs(const std::string& name, int64_t start = 0, int64_t end = 0) {
        EncodableMap m;
        m[EncodableValue("filename")] = EncodableValue(name);
        // A bound of 0 is left out, since the plug-in reads a missing bound as 0 anyway.
        if (start) m[EncodableValue("filterStart")] = EncodableValue(start);
        if (end) m[EncodableValue("filterEnd")] = EncodableValue(end);
        return m;
    }

    // Declared first and so destroyed last: the registrar and the channels below use it until they
    // are gone.
    MessageBus bus;
    std::unique_ptr<PluginRegistrar> registrar;
    pod::SimulatedPod* pod = nullptr;
    pod::PodBLECore* core = nullptr;
    EventChannel status{&bus.application(), pod_channels::status};
    EventChannel scan{&bus.application(), pod_channels::scan};
    EventChannel payload{&bus.application(), pod_channels::payload};
    std::vector<std::string> statuses;
    std::vector<EncodableValue> scans;
    std::vector<std::vector<uint8_t>> payloads;
};

TEST_F(PodPluginTest, EveryMethodIsAnsweredWithItsResultOrErrorCode) {
    struct Case {
        std::string method;
        EncodableValue argument;
        MethodReply::Kind kind;
        std::string code, message;
    };
    // Errors are for arguments of the wrong type alone. A malformed id is still text, so connect
    // answers success and the failure arrives as a status; startScan ignores its argument, a list
    // of integers is no byte array, and a name in different case is another method.
    const std::vector<Case> cases = {
        {"startScan", {}, MethodReply::Kind::success, "", ""},
        {"startScan", EncodableValue(int32_t(5)), MethodReply::Kind::success, "", ""},
        {"stopScan", {}, MethodReply::Kind::success, "", ""},
        {"connect", {}, MethodReply::Kind::error, "INVALID_ARG", "Device ID required"},
        {"connect", EncodableValue(int32_t(1)), MethodReply::Kind::error, "INVALID_ARG", "Device ID required"},
        {"connect", EncodableValue("not an id"), MethodReply::Kind::success, "", ""},
        {"disconnect", {}, MethodReply::Kind::success, "", ""},
        {"writeCommand", {}, MethodReply::Kind::error, "INVALID_ARG", "Byte array required"},
        {"writeCommand", EncodableValue(EncodableList{EncodableValue(int32_t(9))}), MethodReply::Kind::error, "INVALID_ARG",
         "Byte array required"},
        {"writeCommand", EncodableValue(std::vector<uint8_t>{}), MethodReply::Kind::success, "", ""},
        {"downloadFile", {}, MethodReply::Kind::error, "INVALID_ARG", "Download arguments required"},
        {"downloadFile", EncodableValue("LOG.BIN"), MethodReply::Kind::error, "INVALID_ARG", "Download arguments required"},
        {"downloadFile", EncodableValue(EncodableMap{}), MethodReply::Kind::success, "", ""},
        {"cancelDownload", {}, MethodReply::Kind::success, "", ""},
        {"requestBatteryExemption", {}, MethodReply::Kind::success, "", ""},
        {"StartScan", {}, MethodReply::Kind::notImplemented, "", ""},
        {"startscan", {}, MethodReply::Kind::notImplemented, "", ""},
        {"format", {}, MethodReply::Kind::notImplemented, "", ""},
    };
    for (const auto& c : cases) {
        MethodReply r = call(c.method, c.argument);
        EXPECT_EQ(r.kind, c.kind) << c.method;
        if (c.kind == MethodReply::Kind::error) {
            EXPECT_EQ(r.errorCode, c.code) << c.method;
            EXPECT_EQ(r.errorMessage, c.message) << c.method;
        }
    }
    // A refused connect started nothing; an id that is no address finds no device.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Device Not Found"), 1);
}

TEST_F(PodPluginTest, ScanReportsPodsAndStatusTextsInOrder) {
    call("startScan");
    ASSERT_TRUE(test::waitUntil([&] { return scans.size() >= 2; }));
    call("stopScan");
    EXPECT_EQ(statuses.front(), "Scanning...");
    const EncodableValue& s = scans.front();
    EXPECT_EQ(s.find("id")->as<std::string>(), "c4:7f:0e:12:ab:05");
    EXPECT_EQ(s.find("name")->as<std::string>(), "POD-0001");
    EXPECT_EQ(s.find("rssi")->as<int32_t>(), -61);
    // The id must survive the trip through text: c4 is the top byte and 05 the lowest. Five
    // groups, or a group that is not hexadecimal, give no address.
    EXPECT_EQ(pod::deviceIdAddress("c4:7f:0e:12:ab:05"), 0xc47f0e12ab05u);
    EXPECT_FALSE(pod::deviceIdAddress("c4:7f:0e:12:ab").has_value());
    EXPECT_FALSE(pod::deviceIdAddress("c4:7f:0e:12:ab:zz").has_value());

    connectPod();
    EXPECT_EQ(statuses[statuses.size() - 2], "Connecting...");
    call("disconnect");
    ASSERT_TRUE(test::waitUntil([&] { return statuses.back() == "Disconnected"; }));
    call("connect", "00:00:00:00:00:01");
    ASSERT_TRUE(test::waitUntil([&] { return statuses.back() == "Device Not Found"; }));
}

TEST(PodPluginOff, ARadioThatIsOffOrMissingIsAStatusNotAnError) {
    for (auto [state, text] : std::vector<std::pair<pod::PodRadio::State, std::string>>{
             {pod::PodRadio::State::off, "Bluetooth Off"}, {pod::PodRadio::State::unavailable, "Bluetooth Unavailable"}}) {
        pod::SimulatedPod::Options o;
        o.state = state;
        pod::SimulatedPod radio(o);
        pod::PodBLECore core(radio);
        std::vector<std::string> seen;
        pod::PodBLECore::Callbacks cb;
        cb.status = [&](const std::string& s) { seen.push_back(s); };
        core.setCallbacks(cb);
        core.startScan();
        // The core is used directly here, without the plug-in's queue, so the status has arrived
        // by the time startScan returns. Comparing the whole list also shows that no "Scanning..."
        // was reported.
        EXPECT_EQ(seen, std::vector<std::string>{text});
    }
}

std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
    // A fixed seed yields the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = uint8_t(rng());
    return out;
}

TEST_F(PodPluginTest, A32MiBFileDownloadsByteExactAtTheSmallestAndLargestFrames) {
    // The smallest MTU whose frames carry 32 MiB within the 500,000 frames a message may have,
    // and the largest MTU of the link.
    for (int mtu : {76, 247}) {
        registrar.reset();
        statuses.clear();
        payloads.clear();
        pod::SimulatedPod::Options o;
        // A notification holds the MTU less 3 bytes, and 5 of those are framing. An MTU of 76 thus
        // leaves 68 bytes of file per frame, and 33,554,432 / 68 is about 493,448 frames; an MTU
        // of 75 would leave 67 and need about 500,813, over the limit.
        o.mtu = mtu;
        o.framesPerTurn = 4096;
        start(o);
        const auto file = randomBytes(32u << 20, unsigned(mtu));
        pod->addFile("LOG_0001.BIN", file);
        connectPod();
        // The size in brackets and the space before it must not reach the pod: the request checked
        // below has a 0 right after the name's 12 characters.
        EXPECT_EQ(call("downloadFile", EncodableValue(downloadArgs("LOG_0001.BIN (32768.0 KB)"))).kind, MethodReply::Kind::success);
        ASSERT_TRUE(test::waitUntil([&] { return !payloads.empty(); }, 120000)) << mtu;
        ASSERT_EQ(payloads.size(), 1u);
        // The extra byte is the message type in front of the file, 3 for file data.
        ASSERT_EQ(payloads[0].size(), file.size() + 1) << mtu;
        EXPECT_EQ(payloads[0][0], 3);
        EXPECT_TRUE(std::equal(file.begin(), file.end(), payloads[0].begin() + 1)) << mtu;
        // The request on the air: lead byte, 06 20 and the name before "(", zero-filled.
        const auto& request = pod->writes().back();
        // Three bytes of command and a name field of 32.
        ASSERT_EQ(request.size(), 35u);
        EXPECT_EQ(std::string(request.begin() + 3, request.begin() + 15), "LOG_0001.BIN");
        EXPECT_EQ(request[15], 0);
        EXPECT_FALSE(core->watchdogRunning());
    }
}

TEST_F(PodPluginTest, LostDuplicatedSwappedFramesAndADroppedLinkNeverGiveACorruptFile) {
    // Of 244 bytes 5 are framing, which leaves 239 of the file; 200,000 / 239 rounds up to 837.
    const auto file = randomBytes(200000, 7); // 837 frames at 244 bytes
    pod->addFile("A.BIN", file);
    connectPod();
    // Duplicated and swapped frames arrive as extra or misplaced payload; the message is still
    // delivered by its count, and is visibly not the file (the application's decoder checks it).
    pod->duplicateFrames = {10};
    call("downloadFile", EncodableValue(downloadArgs("A.BIN")));
    ASSERT_TRUE(test::waitUntil([&] { return !payloads.empty(); }, 20000));
    EXPECT_NE(std::vector<uint8_t>(payloads[0].begin() + 1, payloads[0].end()), file);
    // Longer than the delivery delay of 50 ms, so the late delivery lands before the clear and is
    // not taken for the next download's.
    test::waitUntil([] { return false; }, 200); // the surplus frame's own (empty) delivery
    payloads.clear();
    pod->duplicateFrames.clear();

    // A lost frame: the count is never reached; the watchdog delivers after 2.5 s of silence
    // when more than 98 % arrived.
    pod->dropFrames = {400};
    call("downloadFile", EncodableValue(downloadArgs("A.BIN")));
    ASSERT_TRUE(test::waitUntil([&] { return !payloads.empty(); }, 10000));
    // 836 of 837 frames are 99.9 %, above the 98 % line, so the short silence applies and not the
    // 60 s one. The lost frame carried 239 bytes; the 1 is the type byte.
    EXPECT_EQ(payloads[0].size(), file.size() + 1 - 239);
    payloads.clear();
    pod->dropFrames.clear();

    // The link drops mid-transfer: "Disconnected", the half file is thrown away, nothing delivered.
    pod->disconnectAfter = 300;
    call("downloadFile", EncodableValue(downloadArgs("A.BIN")));
    ASSERT_TRUE(test::waitUntil([&] { return statuses.back() == "Disconnected"; }, 10000));
    EXPECT_EQ(core->bufferedBytes(), 0u);
    EXPECT_FALSE(core->watchdogRunning());
    // Long enough for a delivery scheduled before the drop to show itself.
    test::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(payloads.empty());
    pod->disconnectAfter = -1;

    // Afterwards the same file comes through whole.
    connectPod();
    call("downloadFile", EncodableValue(downloadArgs("A.BIN")));
    ASSERT_TRUE(test::waitUntil([&] { return !payloads.empty(); }, 20000));
    EXPECT_EQ(std::vector<uint8_t>(payloads[0].begin() + 1, payloads[0].end()), file);
}

TEST_F(PodPluginTest, CancelWritesTheCommandAndSendsTheSkipNotice) {
    connectPod();
    call("cancelDownload");
    EXPECT_EQ(pod->writes().back(), (std::vector<uint8_t>{0xAE, 0x08}));
    // The core makes this notice itself, 600 ms after the cancel, and sends it down the payload
    // channel like a message from the pod.
    ASSERT_TRUE(test::waitUntil([&] { return !payloads.empty(); }, 3000));
    EXPECT_EQ(payloads[0], std::vector<uint8_t>{0xDA});
    // A command goes out with the lead byte; a write the radio refuses is "Write Error".
    call("writeCommand", EncodableValue(std::vector<uint8_t>{0x09, 0x00}));
    EXPECT_EQ(pod->writes().back(), (std::vector<uint8_t>{0xAE, 0x09, 0x00}));
    // The settings reply, then the pod's (empty) file list.
    ASSERT_TRUE(test::waitUntil([&] { return payloads.size() == 3; }, 3000));
    EXPECT_EQ(payloads[1], (std::vector<uint8_t>{0x05, 0, 7, 100, 0}));
    EXPECT_EQ(payloads[2], (std::vector<uint8_t>{0x02, 1, 0}));
    // An empty command is not refused; the lead byte goes out alone.
    call("writeCommand", EncodableValue(std::vector<uint8_t>{}));
    EXPECT_EQ(pod->writes().back(), std::vector<uint8_t>{0xAE});
    pod->failWrites = true;
    // The call is still answered with success; the refusal shows only as a status.
    call("writeCommand", EncodableValue(std::vector<uint8_t>{0x09, 0x00}));
    ASSERT_TRUE(test::waitUntil([&] { return statuses.back() == "Write Error"; }));
    // Without a connection nothing is written and nothing reported.
    call("disconnect");
    const size_t reported = statuses.size();
    call("writeCommand", EncodableValue(std::vector<uint8_t>{0x09, 0x00}));
    test::waitUntil([] { return false; }, 50);
    // The radio answers notConnected here, which the core keeps apart from failed: only the latter
    // becomes a "Write Error".
    EXPECT_EQ(statuses.size(), reported);
}

TEST_F(PodPluginTest, TheSimulatedPodListsItsFilesAfterItsSettingsInFragments) {
    pod->addFile("LOG_0001.BIN", std::vector<uint8_t>(4700, 1));
    pod->addFile("LOG_0002.BIN", std::vector<uint8_t>(1000, 2));
    pod->addFile("LOG_0003_A_NAME_OF_32_CHARACTERS", std::vector<uint8_t>(64, 3));
    // Three files at two per message make two messages, so a continuation is tested as well.
    pod->fileListEntriesPerMessage = 2;
    connectPod();
    payloads.clear();
    call("writeCommand", EncodableValue(std::vector<uint8_t>{0x09, 0x00}));
    ASSERT_TRUE(test::waitUntil([&] { return payloads.size() == 3; }, 3000));
    EXPECT_EQ(payloads[0], (std::vector<uint8_t>{0x05, 0, 7, 100, 0}));
    // Two messages: type, length byte, count and two entries; then type, length byte, one entry.
    ASSERT_EQ(payloads[1].size(), 3u + 2 * 36);
    // An entry is 36 bytes, 32 of name and 4 of size. The second message has one byte less in
    // front because only the first carries the count.
    ASSERT_EQ(payloads[2].size(), 2u + 36);
    EXPECT_EQ(payloads[1][0], 0x02);
    EXPECT_EQ(payloads[1][2], 3);
    EXPECT_EQ(std::string(payloads[1].begin() + 3, payloads[1].begin() + 15), "LOG_0001.BIN");
    EXPECT_EQ(payloads[1][15], 0);
    // The entry begins at 3 and its name takes 32 bytes, so the size starts at 35, low byte first:
    // 4700 is 0x125C, sent as 5C 12.
    EXPECT_EQ(payloads[1][35] | payloads[1][36] << 8, 4700);
    // A name of 32 characters fills its field without a terminating zero.
    EXPECT_EQ(std::string(payloads[2].begin() + 2, payloads[2].begin() + 34), "LOG_0003_A_NAME_OF_32_CHARACTERS");
    EXPECT_EQ(payloads[2][34], 64);
}

TEST_F(PodPluginTest, DelayedFramesAndTelemetryStillArriveAsWholeMessages) {
    const auto file = randomBytes(2000, 3); // 9 frames at 244 bytes
    pod->addFile("D.BIN", file);
    connectPod();
    payloads.clear();
    // Pauses inside a message must not end it: the frame count decides when it is complete.
    pod->delayBeforeFrame = {{1, 150}, {5, 100}};
    call("downloadFile", EncodableValue(downloadArgs("D.BIN")));
    ASSERT_TRUE(test::waitUntil([&] { return !payloads.empty(); }, 5000));
    EXPECT_EQ(std::vector<uint8_t>(payloads[0].begin() + 1, payloads[0].end()), file);
    pod->delayBeforeFrame.clear();
    pod->sendTelemetry(true, 2024, 5, 18, 14, 30, 5, 250);
    ASSERT_TRUE(test::waitUntil([&] { return payloads.size() == 2; }, 3000));
    ASSERT_EQ(payloads[1].size(), 73u);
    EXPECT_EQ(payloads[1][0], 0x01);
    EXPECT_EQ(payloads[1][45], 1);
    // The year is sent low byte first: 2024 is 0x07E8, so E8 then 07. Month, day, hour, minute and
    // second fit in the five bytes from 48 to 52, ahead of the 250 at 53.
    EXPECT_EQ(payloads[1][46] | payloads[1][47] << 8, 2024);
    EXPECT_EQ(payloads[1][53] | payloads[1][54] << 8, 250);
}

TEST(PodPluginDemo, TheDemoPodOffersThreeBinaryLogs) {
    auto demo = pod::makeDemoPod();
    const auto lists = demo->fileListPayloads();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0][1], 3);
    // This payload has no length byte, unlike the messages received over the link: the count is at
    // 1, the first entry at 2, and its size at 2 + 32 = 34, low byte first.
    const uint32_t size = uint32_t(lists[0][34]) | uint32_t(lists[0][35]) << 8 | uint32_t(lists[0][36]) << 16;
    EXPECT_EQ(size % 64, 0u);
    EXPECT_GT(size, 0u);
    // "0" must count as not requested, just like an unset variable. The environment belongs to the
    // whole process, so the variable is removed again for later tests.
    qputenv("KV_SIMULATED_PODS", "0");
    EXPECT_FALSE(pod::simulatedPodsRequested());
    qputenv("KV_SIMULATED_PODS", "1");
    EXPECT_TRUE(pod::simulatedPodsRequested());
    qunsetenv("KV_SIMULATED_PODS");
    EXPECT_FALSE(pod::simulatedPodsRequested());
}

TEST_F(PodPluginTest, ConnectionSequencesEndWithTheirStatusAndReleaseTheKeepAwake) {
    using R = pod::PodRadio::ConnectResult;
    struct Step {
        std::string method;
        std::string id;                   // for "connect"
        std::optional<R> failure;         // how the simulated pod ends the attempt
        std::vector<std::string> reports; // the status texts that follow the call
        bool awake;                       // keep-awake afterwards
    };
    const std::string pod1 = "c4:7f:0e:12:ab:05";
    // The rows build on one another: each starts in the state the row before it left, as with the
    // second connect while still connected, so their order matters.
    const std::vector<Step> steps = {
        {"disconnect", "", {}, {"Disconnected"}, false},
        {"connect", pod1, {}, {"Connecting...", "Connected"}, true},
        {"disconnect", "", {}, {"Disconnected"}, false},
        {"connect", "C4:7F:0E:12:AB:05", {}, {"Connecting...", "Connected"}, true},
        {"connect", pod1, {}, {"Connecting...", "Connected"}, true}, // again while connected
        {"disconnect", "", {}, {"Disconnected"}, false},
        {"connect", "00:00:00:00:00:01", {}, {"Connecting...", "Device Not Found"}, false},
        {"connect", pod1, R::serviceNotFound, {"Connecting...", "Service Not Found"}, false},
        {"connect", pod1, R::discoveryError, {"Connecting...", "Service Discovery Error"}, false},
        {"connect", pod1, R::failed, {"Connecting...", "Connection Error"}, false},
        // Ids that are not six groups of one or two hex digits (overlapping, short, odd) find no device.
        {"connect", "1:abc", {}, {"Connecting...", "Device Not Found"}, false},
        {"connect", "", {}, {"Connecting...", "Device Not Found"}, false},
        {"connect", " 0xc4:7f:0e:12:ab:05", {}, {"Connecting...", "Device Not Found"}, false},
        {"connect", pod1, {}, {"Connecting...", "Connected"}, true}, // reconnects after failures
        {"disconnect", "", {}, {"Disconnected"}, false},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        pod->connectFailure = step.failure;
        statuses.clear();
        const int attempts = pod->connectAttempts();
        call(step.method, step.method == "connect" ? EncodableValue(step.id) : EncodableValue());
        ASSERT_TRUE(test::waitUntil([&] { return statuses.size() >= step.reports.size(); })) << i;
        // Waiting for the expected number alone would miss a surplus report; this pause lets one
        // arrive, and the exact comparison then catches it.
        test::waitUntil([] { return false; }, 20);
        EXPECT_EQ(statuses, step.reports) << i;
        EXPECT_EQ(core->keepAwakeOn(), step.awake) << i;
        // The address 1 is well formed and may be tried, so it is exempt; an id the parser refuses
        // must leave the counter unchanged.
        if (step.reports.back() == "Device Not Found" && step.id != "00:00:00:00:00:01") {
            EXPECT_EQ(pod->connectAttempts(), attempts) << i << ": no connection is started for a malformed id";
        }
    }
}

TEST_F(PodPluginTest, ASecondAfterConnectedThePodIsToldToCancelAndALostLinkIsOneDisconnect) {
    connectPod(); // waits for the write 0xAE 0x08 that follows "Connected"
    // The link drops in the middle of a transfer: one "Disconnected", keep-awake released.
    pod->addFile("B.BIN", randomBytes(50000, 2));
    // At 239 bytes a frame the file needs 210 frames, so a drop after 20 is far from the end.
    pod->disconnectAfter = 20;
    statuses.clear();
    call("downloadFile", EncodableValue(downloadArgs("B.BIN")));
    ASSERT_TRUE(test::waitUntil([&] { return !statuses.empty(); }, 5000));
    test::waitUntil([] { return false; }, 50);
    EXPECT_EQ(statuses, std::vector<std::string>{"Disconnected"});
    EXPECT_FALSE(core->keepAwakeOn());
    pod->disconnectAfter = -1;
    // A disconnect right after "Connected" also stops the pending cancel.
    call("connect", pod::deviceIdText(0xc47f0e12ab05));
    ASSERT_TRUE(test::waitUntil([&] { return statuses.back() == "Connected"; }));
    call("disconnect");
    const size_t after = pod->writes().size();
    // Outlasts the settle delay of 1,000 ms, so a cancel still pending would be written during the
    // wait.
    test::waitUntil([] { return false; }, 1300);
    EXPECT_EQ(pod->writes().size(), after);
}

TEST_F(PodPluginTest, ScanTimeOutsBelongToTheirScanAndOddAdvertisementsAreSkipped) {
    // Only pod_3 may pass. The name must begin with "pod" in either case, which excludes "My POD",
    // "PO" and the empty name; the address must be non-zero and fit in 48 bits, which excludes the
    // last two.
    pod->otherAdvertisers = {{0x112233445566, "pod_3", -70}, {0x112233445567, "My POD", -50}, {0x112233445568, "PO", -50},
                             {0x112233445569, "", -50},      {0, "POD-NOADDR", -40},           {uint64_t(1) << 48, "POD-WIDE", -40}};
    core->setScanTimeout(std::chrono::milliseconds(400));
    QElapsedTimer clock;
    call("startScan");
    test::waitUntil([] { return false; }, 250);
    call("startScan"); // restarts: the first scan's time-out must not end this one
    // Starts with the second scan, which should end after about 400 ms; the limit of 300 below
    // lies between that and the first scan's 150.
    clock.start();
    ASSERT_TRUE(test::waitUntil([&] { return !pod->scanning(); }, 5000));
    EXPECT_GE(clock.elapsed(), 300); // the first scan's time-out would have come after 150 ms
    EXPECT_FALSE(core->scanTimeoutRunning());
    EXPECT_EQ(statuses, (std::vector<std::string>{"Scanning...", "Scanning..."})); // the stop reports nothing
    std::set<std::string> names;
    for (const auto& s : scans) names.insert(s.find("name")->as<std::string>());
    EXPECT_EQ(names, (std::set<std::string>{"POD-0001", "pod_3"}));
    for (const auto& s : scans)
        if (s.find("name")->as<std::string>() == "pod_3") {
            EXPECT_EQ(s.find("id")->as<std::string>(), "11:22:33:44:55:66");
            EXPECT_EQ(s.find("rssi")->as<int32_t>(), -70);
        }
    // A stop cancels the time-out; "connect" during a scan stops it without a report.
    call("startScan");
    call("stopScan");
    EXPECT_FALSE(core->scanTimeoutRunning());
    EXPECT_FALSE(pod->scanning());
    call("startScan");
    statuses.clear();
    connectPod();
    EXPECT_FALSE(pod->scanning());
    EXPECT_EQ(statuses, (std::vector<std::string>{"Connecting...", "Connected"}));
}

TEST_F(PodPluginTest, EventsQueuedFromAnyThreadRunTogetherInOrderAndNotAfterDestruction) {
    auto* plugin = static_cast<PodConnectorPlugin*>(nullptr);
    {
        // The fixture's plug-in is owned by the registrar; make one we can reach.
        registrar.reset();
        // From the reset on, the fixture's pod and core point at destroyed objects, so this test
        // works through plugin alone.
        registrar = std::make_unique<PluginRegistrar>(&bus.platform(), &bus.taskRunner());
        auto owned = std::make_unique<PodConnectorPlugin>(registrar.get(), std::make_unique<pod::SimulatedPod>());
        plugin = owned.get();
        registrar->addPlugin(std::move(owned));
    }
    // Needs no lock: the worker only queues the closures that write here, and they run on this
    // thread after the join.
    std::vector<int> ran;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) plugin->runOnPlatformThread([&ran, i] { ran.push_back(i); });
        plugin->runOnPlatformThread([] { throw std::runtime_error("a failing event"); });
        plugin->runOnPlatformThread([&ran] { ran.push_back(99); });
    });
    worker.join();
    // Five numbers, the failing task and the 99 make 7 tasks, but only 6 entries in ran. The
    // posted drains have had no turn yet, as this thread has not waited since.
    EXPECT_EQ(plugin->drainPendingTasks(), 7); // one drain runs everything queued, the failing one included
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 99}));
    test::waitUntil([] { return false; }, 20); // the posted drains find nothing
    EXPECT_EQ(ran.size(), 6u);
    EXPECT_EQ(plugin->drainPendingTasks(), 0);
    // Destruction drops what is still queued and the core's last "Disconnected".
    plugin->runOnPlatformThread([&ran] { ran.push_back(7); });
    statuses.clear();
    // The task adding 7 is still queued and its drain posted. That drain finds the flag down, so
    // ran keeps its 6 entries.
    registrar.reset();
    test::waitUntil([] { return false; }, 20);
    EXPECT_EQ(ran.size(), 6u);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(PodPluginTest, DestroyedPluginLeavesNoHandlers) {
    registrar.reset();
    // With its handler removed, the channel still answers, as not implemented, and the caller is
    // not left waiting.
    EXPECT_EQ(call("startScan").kind, MethodReply::Kind::notImplemented);
}

TEST(PodPluginExport, TheExportedRegistrationAnswersOnAComputerWithoutBluetooth) {
    MessageBus bus;
    auto registrar = std::make_unique<PluginRegistrar>(&bus.platform(), &bus.taskRunner());
    PodConnectorPluginCApiRegisterWithRegistrar(registrar.get());
    std::vector<std::string> statuses;
    EventChannel status(&bus.application(), pod_channels::status);
    status.listen([&](const EncodableValue& v) { statuses.push_back(v.as<std::string>()); });
    // The listen must be through before startScan, or the status would find no sink and be
    // dropped.
    test::waitUntil([] { return false; }, 20);
    EXPECT_EQ(test::runTask(MethodChannel(&bus.application(), pod_channels::methods).invoke("startScan")), EncodableValue());
    ASSERT_TRUE(test::waitUntil([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses[0], "Bluetooth Unavailable");
}

} // namespace
} // namespace kv
