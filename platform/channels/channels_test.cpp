/*
 * Exercises the codecs, the method and event channels, the plug-in registrar and the UI task
 * runner, mostly over a real message bus with both sides in one process. The test thread plays the
 * UI thread: handlers, replies and events are queued to it, so a test has to wait on a condition
 * before checking their effects. Worker threads are used to show that calls made elsewhere still
 * end up on that thread and in order.
 */
#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/plugin_registrar.h"
#include "platform/channels/standard_codec.h"
#include "platform/testing/run_task.h"

#include <QEvent>
#include <gtest/gtest.h>
#include <thread>

using namespace kv;

namespace {

// Takes ints so that values above 0x7f can be listed without a cast; each is cut to its low byte.
QByteArray bytes(std::initializer_list<int> b) {
    QByteArray out;
    for (int x : b) out.append(char(x));
    return out;
}

EncodableMap scanResult() {
    return {{"id", "c4:7f:0e:12:ab:05"}, {"name", "POD-12"}, {"rssi", int32_t(-61)}};
}

} // namespace

TEST(StandardMessageCodec, RoundTripsEveryKindKeepingThemDistinct) {
    // The long strings are there for the size prefix: 300 no longer fits its one-byte form and
    // 70000 no longer fits 16 bits. The integers are cast because the kind, and not just the
    // number, must survive.
    const std::vector<EncodableValue> values = {
        EncodableValue(),
        true,
        false,
        int32_t(-7),
        int32_t(2147483647),
        int64_t(-7),
        int64_t(1) << 40,
        0.1,
        -0.0,
        "",
        "héllo ✓",
        std::string(300, 'x'),
        std::string(70000, 'y'),
        std::vector<uint8_t>{},
        std::vector<uint8_t>{0, 1, 0xDA, 0xFF},
        std::vector<int32_t>{1, -2, 3},
        std::vector<int64_t>{int64_t(1) << 50, -1},
        std::vector<float>{1.5f, -2.25f},
        std::vector<double>{0.5, 1e300},
        EncodableList{},
        EncodableList{int32_t(1), "two", EncodableList{3.0, EncodableValue()}},
        EncodableMap{},
        EncodableMap(scanResult()),
        EncodableMap{{int32_t(1), "int key"}, {"list", EncodableList{EncodableMap{{"deep", std::vector<uint8_t>{9}}}}}},
    };
    // The index printed on failure tells which kind of value broke.
    for (const auto& v : values) {
        QByteArray wire = StandardMessageCodec::encode(v);
        EXPECT_EQ(StandardMessageCodec::decode(wire), v) << "kind " << v.index();
    }
    // Same number, different kinds: never equal after a round trip.
    EXPECT_NE(StandardMessageCodec::decode(StandardMessageCodec::encode(int32_t(5))), EncodableValue(int64_t(5)));
    // A byte array and a list holding the same number are also different kinds.
    EXPECT_NE(StandardMessageCodec::decode(StandardMessageCodec::encode(std::vector<uint8_t>{1})),
              EncodableValue(EncodableList{int32_t(1)}));
}

// Pins the exact bytes, since a round trip alone would also pass if encoder and decoder shared the
// same mistake. Each value is a type byte followed by its payload, with numbers in little-endian
// order.
TEST(StandardMessageCodec, WritesTheStandardWireFormat) {
    struct Case {
        EncodableValue value;
        QByteArray wire;
    };
    // Padding counts from the start of the message. For 1.0 the type byte is at offset 0, seven
    // zeros follow, and the eight bytes of the double begin at offset 8. The int32 list has its
    // type and count at offsets 0 and 1, so two zeros bring its data to offset 4.
    const std::vector<Case> cases = {
        {EncodableValue(), bytes({0})},
        {true, bytes({1})},
        {int32_t(5), bytes({3, 5, 0, 0, 0})},
        {int64_t(-1), bytes({4, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
        {1.0, bytes({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})}, // aligned to 8
        {"ab", bytes({7, 2, 'a', 'b'})},
        {std::vector<uint8_t>{0xDA}, bytes({8, 1, 0xDA})},
        {std::vector<int32_t>{1}, bytes({9, 1, 0, 0, 1, 0, 0, 0})}, // aligned to 4
        {EncodableList{true}, bytes({12, 1, 1})},
        {EncodableMap{{"a", int32_t(1)}}, bytes({13, 1, 7, 1, 'a', 3, 1, 0, 0, 0})},
    };
    // Compared as hex so that a mismatch prints readable bytes.
    for (const auto& c : cases) EXPECT_EQ(StandardMessageCodec::encode(c.value).toHex(), c.wire.toHex());

    // A length of 254 cannot be stored in one byte because 254 marks a 16-bit size: the marker
    // comes first, then 254 and 0 as the size itself.
    QByteArray s254 = StandardMessageCodec::encode(std::string(254, 'z'));
    EXPECT_EQ(s254.left(4).toHex(), bytes({7, 254, 254, 0}).toHex());
    // 70000 is 0x11170, which needs the 32-bit form: marker 255, then 70 11 01 00.
    QByteArray s70k = StandardMessageCodec::encode(std::string(70000, 'z'));
    EXPECT_EQ(s70k.left(6).toHex(), bytes({7, 255, 0x70, 0x11, 0x01, 0x00}).toHex());
}

TEST(StandardMessageCodec, MapsAreOrderedByKey) {
    // Inserted out of order on purpose; iteration must give id, name, rssi.
    EncodableMap m{{"rssi", int32_t(-40)}, {"id", "x"}, {"name", "POD"}};
    std::vector<std::string> keys;
    for (const auto& [k, v] : m) keys.push_back(k.as<std::string>());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "rssi"}));
    EncodableValue value(m);
    ASSERT_NE(value.find("rssi"), nullptr);
    // The stored value is an int32, which longValue widens to 64 bits.
    EXPECT_EQ(value.find("rssi")->longValue(), -40);
    EXPECT_EQ(value.find("missing"), nullptr);
}

TEST(StandardMessageCodec, RejectsMalformedMessages) {
    // Each entry breaks one rule. The huge list claims 0x7fffffff elements with none behind it, so
    // the count must not be believed before the data is read.
    const std::vector<QByteArray> bad = {
        bytes({3, 1, 2}),          // truncated int32
        bytes({7, 5, 'a'}),        // string longer than the data
        bytes({99}),               // unknown type
        bytes({0, 0}),             // trailing bytes
        bytes({12, 255, 0xff, 0xff, 0xff, 0x7f}), // huge list size
        bytes({5, 1, '1'}),        // large integer: not supported
    };
    for (const auto& b : bad) EXPECT_THROW(StandardMessageCodec::decode(b), CodecException) << b.toHex().constData();
    // No bytes at all is not an error: it decodes to null.
    EXPECT_TRUE(StandardMessageCodec::decode(QByteArray()).isNull());

    // Builds 100000 one-element lists inside each other around a null. Every part is well formed,
    // so only a limit on depth can reject it, and it must do so before the recursion uses up the
    // stack.
    QByteArray deep;
    for (int i = 0; i < 100000; ++i) deep.append(bytes({12, 1}));
    deep.append(char(0));
    EXPECT_THROW(StandardMessageCodec::decode(deep), CodecException);
}

TEST(StandardMethodCodec, EncodesCallsAndEnvelopes) {
    MethodCall call = StandardMethodCodec::decodeMethodCall(
        StandardMethodCodec::encodeMethodCall({"connect", "c4:7f:0e:12:ab:05"}));
    EXPECT_EQ(call.method, "connect");
    EXPECT_EQ(call.arguments, EncodableValue("c4:7f:0e:12:ab:05"));

    MethodReply ok = StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope(int32_t(3)));
    EXPECT_EQ(ok.kind, MethodReply::Kind::success);
    EXPECT_EQ(ok.result, EncodableValue(int32_t(3)));

    MethodReply err = StandardMethodCodec::decodeEnvelope(
        StandardMethodCodec::encodeErrorEnvelope("INVALID_ARG", "Device ID required", EncodableList{int32_t(1)}));
    EXPECT_EQ(err.kind, MethodReply::Kind::error);
    EXPECT_EQ(err.errorCode, "INVALID_ARG");
    EXPECT_EQ(err.errorMessage, "Device ID required");
    EXPECT_EQ(err.errorDetails, EncodableValue(EncodableList{int32_t(1)}));

    // An empty reply is how the bus reports a missing handler, so it must read as not implemented
    // and not as a broken envelope.
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope(QByteArray()).kind, MethodReply::Kind::notImplemented);
    // The first message starts with a byte that is no known envelope kind; the second holds an
    // int32 where a method name is expected.
    EXPECT_THROW(StandardMethodCodec::decodeEnvelope(bytes({2, 0})), CodecException);
    EXPECT_THROW(StandardMethodCodec::decodeMethodCall(bytes({3, 1, 0, 0, 0})), CodecException);
}

// Gives each test its own bus, created on the test thread, which thereby becomes the UI thread.
// The two references are initialised from the bus, so it has to stay declared before them.
class ChannelsTest : public ::testing::Test {
protected:
    MessageBus bus;
    BinaryMessenger& app = bus.application();
    BinaryMessenger& platform = bus.platform();
};

TEST_F(ChannelsTest, MethodCallReachesThePluginAndGetsEachKindOfReply) {
    MethodChannel pluginSide(&platform, "test/methods");
    std::vector<std::string> seen;
    // Runs on the test thread, so the list needs no lock. Each branch stands for one way a plug-in
    // can treat its result, including handing it to another thread and letting it go unanswered.
    pluginSide.setMethodCallHandler([&seen](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        seen.push_back(call.method);
        if (call.method == "echo") {
            result->success(call.arguments);
        } else if (call.method == "fail") {
            result->error("INVALID_ARG", "Byte array required", "details");
        } else if (call.method == "later") {
            // answered from another thread
            std::thread([r = std::move(result)] { r->success(int64_t(42)); }).detach();
        } else if (call.method == "dropped") {
            // the result goes unanswered
        } else {
            result->notImplemented();
        }
    });

    MethodChannel appSide(&app, "test/methods");
    EncodableValue args = EncodableMap{{"filename", "a.bin"}, {"filterStart", int64_t(0)}};
    EXPECT_EQ(test::runTask(appSide.invoke("echo", args)), args);
    // The answer is given on a worker thread but still resumes the caller through the UI thread.
    EXPECT_EQ(test::runTask(appSide.invoke("later")), EncodableValue(int64_t(42)));
    try {
        test::runTask(appSide.invoke("fail"));
        FAIL() << "no error";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "INVALID_ARG");
        EXPECT_EQ(e.message(), "Byte array required");
        EXPECT_EQ(e.details(), EncodableValue("details"));
    }
    EXPECT_THROW(test::runTask(appSide.invoke("StartScan")), MissingPluginException);
    // Destroying an unanswered result must still complete the call, otherwise the caller would
    // wait forever; it looks the same as a method that is not implemented.
    EXPECT_THROW(test::runTask(appSide.invoke("dropped")), MissingPluginException);
    EXPECT_THROW(test::runTask(MethodChannel(&app, "no/handler").invoke("x")), MissingPluginException);
    // The call on the channel without a handler leaves no entry here, while the unanswered one
    // does.
    EXPECT_EQ(seen, (std::vector<std::string>{"echo", "later", "fail", "StartScan", "dropped"}));

    // The callback form sees the same three kinds.
    std::vector<MethodReply::Kind> kinds;
    for (const char* m : {"echo", "fail", "other"}) {
        appSide.invokeMethod(m, {}, [&kinds](MethodReply r) { kinds.push_back(r.kind); });
    }
    // invokeMethod returns before any reply has come, so all three must be awaited before the
    // order is compared.
    ASSERT_TRUE(test::waitUntil([&] { return kinds.size() == 3; }));
    EXPECT_EQ(kinds, (std::vector<MethodReply::Kind>{MethodReply::Kind::success, MethodReply::Kind::error,
                                                     MethodReply::Kind::notImplemented}));
}

TEST_F(ChannelsTest, ResultAnswersOnlyOnce) {
    // The channel object is a temporary. The handler is kept by the messenger, so it goes on
    // working after the channel is gone.
    MethodChannel(&platform, "once").setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> r) {
        r->success("first");
        r->error("late", "ignored");
        r->notImplemented();
    });
    EXPECT_EQ(test::runTask(MethodChannel(&app, "once").invoke("x")), EncodableValue("first"));
}

TEST_F(ChannelsTest, HandlersRunOnTheUiThreadWhenCalledFromAnother) {
    std::thread::id handlerThread;
    MethodChannel(&platform, "threads").setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> r) {
        handlerThread = std::this_thread::get_id();
        r->success();
    });
    // A plain bool is enough: the reply callback writes it on the same thread that waits for it.
    bool replied = false;
    std::thread::id replyThread;
    // The worker is joined while the test thread is blocked, so the message stays queued until the
    // wait below lets the UI thread run tasks.
    std::thread([&] {
        MethodChannel(&app, "threads").invokeMethod("x", {}, [&](MethodReply) {
            replyThread = std::this_thread::get_id();
            replied = true;
        });
    }).join();
    ASSERT_TRUE(test::waitUntil([&] { return replied; }));
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(replyThread, std::this_thread::get_id());
}

namespace {
// The plug-in side of an event channel keeping at most one sink.
struct SinkHolder {
    std::unique_ptr<EventSink> sink;
    int listens = 0;
    int cancels = 0;
    // Both functions capture this, so the holder must not move or be destroyed while a listen or
    // cancel can still arrive. Returning null accepts the request.
    std::unique_ptr<StreamHandler> handler() {
        return std::make_unique<StreamHandlerFunctions>(
            [this](const EncodableValue&, std::unique_ptr<EventSink> s) -> std::unique_ptr<StreamHandlerError> {
                ++listens;
                // Taking the new sink destroys the one held before, if there is one.
                sink = std::move(s);
                return nullptr;
            },
            [this](const EncodableValue&) -> std::unique_ptr<StreamHandlerError> {
                ++cancels;
                sink.reset();
                return nullptr;
            });
    }
};
} // namespace

TEST_F(ChannelsTest, EventsFromAnotherThreadArriveInOrder) {
    SinkHolder plugin;
    EventChannel(&platform, "test/payload").setStreamHandler(plugin.handler());

    EventChannel stream(&app, "test/payload");
    std::vector<EncodableValue> received;
    stream.listen([&](const EncodableValue& e) { received.push_back(e); });
    // Listening is itself a queued message. Without this wait the worker would use a sink that is
    // still null.
    ASSERT_TRUE(test::waitUntil([&] { return plugin.sink != nullptr; }));

    // Reading the holder from the worker needs no lock, because the test thread does nothing but
    // wait in join meanwhile.
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) plugin.sink->success(std::vector<uint8_t>{uint8_t(i), 0xDA});
    });
    worker.join();
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 200; }));
    // The first byte carries the running number, 0 to 199, so any swap or gap shows up here.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(received[i], EncodableValue(std::vector<uint8_t>{uint8_t(i), 0xDA}));
}

// Both channels feed the same task queue, so events sent by one thread keep their order even when
// they alternate between channels. Both listeners append to one list to make that order visible.
TEST_F(ChannelsTest, EventsAcrossChannelsKeepTheirOrder) {
    SinkHolder status, scan;
    EventChannel(&platform, "s").setStreamHandler(status.handler());
    EventChannel(&platform, "r").setStreamHandler(scan.handler());
    EventChannel s(&app, "s"), r(&app, "r");
    std::vector<std::string> order;
    s.listen([&](const EncodableValue& e) { order.push_back(e.as<std::string>()); });
    r.listen([&](const EncodableValue& e) { order.push_back(e.find("name")->as<std::string>()); });
    // Each channel has its own subscription, so both sinks must exist before the worker starts.
    ASSERT_TRUE(test::waitUntil([&] { return status.sink && scan.sink; }));
    std::thread([&] {
        status.sink->success("Scanning...");
        EncodableMap m = scanResult();
        scan.sink->success(m);
        status.sink->success("Connecting...");
    }).join();
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"Scanning...", "POD-12", "Connecting..."}));
}

TEST_F(ChannelsTest, NewListenReplacesTheSinkAndCancelDropsIt) {
    SinkHolder plugin;
    EventChannel(&platform, "status").setStreamHandler(plugin.handler());

    EventChannel first(&app, "status");
    std::vector<std::string> a, b;
    first.listen([&](const EncodableValue& e) { a.push_back(e.as<std::string>()); });
    ASSERT_TRUE(test::waitUntil([&] { return plugin.listens == 1; }));
    // Releasing it leaves the holder empty, so neither the cancel nor the second listen destroys
    // this sink.
    EventSink* oldSink = plugin.sink.release(); // kept alive to prove it goes quiet
    std::unique_ptr<EventSink> keep(oldSink);

    EventChannel second(&app, "status");
    second.listen([&](const EncodableValue& e) { b.push_back(e.as<std::string>()); });
    ASSERT_TRUE(test::waitUntil([&] { return plugin.listens == 2; }));
    EXPECT_EQ(plugin.cancels, 1); // the active subscription was cancelled first

    // The old sink fires first. Had its event been let through, it would have arrived ahead of
    // "Connected", so by the time b has an entry the checks below would catch it in a or b.
    oldSink->success("from the old sink");
    plugin.sink->success("Connected");
    ASSERT_TRUE(test::waitUntil([&] { return b.size() == 1; }));
    EXPECT_EQ(b, std::vector<std::string>{"Connected"});
    EXPECT_TRUE(a.empty());

    // Cancelling is queued too, so the holder is checked only after the plug-in has counted it.
    second.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return plugin.cancels == 2; }));
    EXPECT_EQ(plugin.sink, nullptr);
}

TEST_F(ChannelsTest, CancelWithoutSubscriptionIsAnErrorAndEarlyEventsAreLost) {
    SinkHolder plugin;
    EventChannel(&platform, "scan").setStreamHandler(plugin.handler());
    try {
        // Subscriptions travel as plain method calls on the event channel's name, so a method
        // channel can send a cancel that no listen came before.
        test::runTask(MethodChannel(&app, "scan").invoke("cancel"));
        FAIL() << "no error";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code(), "error");
        EXPECT_EQ(e.message(), "No active stream to cancel");
    }
    // Any method other than the two for subscribing counts as not implemented.
    EXPECT_THROW(test::runTask(MethodChannel(&app, "scan").invoke("pause")), MissingPluginException);

    // A sink whose subscription ended sends nothing, even once the application listens again.
    EventChannel stream(&app, "scan");
    std::vector<EncodableValue> got;
    stream.listen([&](const EncodableValue& e) { got.push_back(e); });
    ASSERT_TRUE(test::waitUntil([&] { return plugin.sink != nullptr; }));
    stream.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return plugin.cancels == 1; }));
    // The next wait looks for a non-null sink, so the holder must be empty before listening again
    // or the wait could end too early.
    plugin.sink = nullptr;
    stream.listen([&](const EncodableValue& e) { got.push_back(e); });
    ASSERT_TRUE(test::waitUntil([&] { return plugin.sink != nullptr; }));
    plugin.sink->success(int32_t(1));
    ASSERT_TRUE(test::waitUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0], EncodableValue(int32_t(1)));
}

TEST_F(ChannelsTest, ErrorEventsAndEndOfStreamReachTheListener) {
    SinkHolder plugin;
    EventChannel(&platform, "e").setStreamHandler(plugin.handler());
    EventChannel stream(&app, "e");
    std::string errorCode;
    bool done = false;
    // The event callback is left empty; only errors and the end of the stream are followed.
    stream.listen({}, [&](const PlatformException& e) { errorCode = e.code(); }, [&] { done = true; });
    ASSERT_TRUE(test::waitUntil([&] { return plugin.sink != nullptr; }));
    plugin.sink->error("E1", "broken");
    plugin.sink->endOfStream();
    // The end is sent after the error and order is kept, so once done is set the error code has
    // already arrived.
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(errorCode, "E1");
}

TEST_F(ChannelsTest, RegistrarOwnsPluginsAndPostsTasksToTheUiThread) {
    // Counts its destruction through a pointer, because the count has to be read after the plug-in
    // is gone.
    struct Probe : Plugin {
        int* destroyed;
        explicit Probe(int* d) : destroyed(d) {}
        ~Probe() override { ++*destroyed; }
    };
    int destroyed = 0;
    std::vector<int> ran;
    {
        // The enclosing block ends the registrar's life before the last check, which shows that it
        // destroys the plug-ins it was given.
        PluginRegistrar registrar(&platform, &bus.taskRunner());
        EXPECT_EQ(registrar.messenger(), &platform);
        registrar.addPlugin(std::make_unique<Probe>(&destroyed));
        std::thread([&] {
            // i is captured by value so each task keeps its own number; ran is changed only on the
            // UI thread.
            for (int i = 0; i < 3; ++i) registrar.postTask([&ran, i] { ran.push_back(i); });
        }).join();
        ASSERT_TRUE(test::waitUntil([&] { return ran.size() == 3; }));
        EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));

        // A delegate returns true when it takes the event, and the registrar passes that answer
        // on. The id is what removes it later.
        int id = registrar.registerTopLevelEventDelegate([](QObject*, QEvent* e) { return e->type() == QEvent::User; });
        QEvent user(QEvent::User), other(QEvent::Show);
        EXPECT_TRUE(registrar.offerTopLevelEvent(nullptr, &user));
        EXPECT_FALSE(registrar.offerTopLevelEvent(nullptr, &other));
        registrar.unregisterTopLevelEventDelegate(id);
        EXPECT_FALSE(registrar.offerTopLevelEvent(nullptr, &user));
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(UiTaskRunner, DropsTasksAfterItIsGone) {
    bool ran = false;
    UiTaskRunner::Poster post;
    {
        UiTaskRunner runner;
        // The poster is copied out so that it outlives its runner.
        post = runner.poster();
        // No events are processed before the block ends, so this task is still queued when the
        // runner is destroyed.
        post([&ran] { ran = true; });
    }
    post([&ran] { ran = true; });
    // Gives both tasks their chance to run: the one queued before the runner went away and the one
    // posted after it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}
