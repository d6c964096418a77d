/*
 * Tests engine start, frame reports, plug-in calls and the colour preference, with the engine
 * tests loading real libraries named by the KV_TEST_ macros. The application library exports
 * functions that tell what it was launched with, how often it painted and what reply it got, and
 * the tests look these up by name. Frames and replies come through later tasks, so the tests turn
 * the event loop with test::waitUntil before checking them.
 */
#include "platform/host/color_scheme.h"
#include "platform/host/engine.h"
#include "platform/host/engine_project.h"
#include "platform/testing/run_task.h"

#include "platform/host/app_entry.h"
#include "platform/channels/method_channel.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLibrary>
#include <QWidget>
#include <gtest/gtest.h>
#include <cstdlib>

using namespace kv;

namespace {

// Only the library path is swapped; the default asset path stays, so the launch test can expect
// data/app_assets.
EngineProject projectFor(const char* library) {
    EngineProject p = EngineProject::fromFolder("data");
    p.aotLibraryPath = QString::fromUtf8(library);
    return p;
}

template <typename F>
F testSymbol(const char* name) {
    // QLibrary objects for the same file share one loaded library, so the functions found here see
    // the state left by the engine's run. resolve() loads the library if needed, and the object's
    // end does not unload it, so the pointer stays usable.
    QLibrary lib(QString::fromUtf8(KV_TEST_APP_LIB));
    return reinterpret_cast<F>(lib.resolve(name));
}

// The tests read the launch after run() has returned and its local AppLaunch is gone, so the
// library has to hand back a copy of its own.
const AppLaunch* lastLaunch() { return testSymbol<const AppLaunch* (*)()>("kv_test_last_launch")(); }

} // namespace

TEST(EngineProject, PathsAreRelativeToTheDataFolderBesideTheProgram) {
    EngineProject p = EngineProject::fromFolder("data");
    EXPECT_EQ(p.assetsPath, "data/app_assets");
    EXPECT_EQ(p.icuDataPath, "data/icudtl.dat");
    EXPECT_EQ(p.aotLibraryPath, "data/app.so");
    EXPECT_TRUE(p.entrypointArguments.isEmpty());
    EXPECT_TRUE(p.entrypoint.isEmpty());
    EXPECT_EQ(EngineProject::resolve("data/app.so"), QCoreApplication::applicationDirPath() + "/data/app.so");
    EXPECT_EQ(EngineProject::resolve("/abs/app.so"), "/abs/app.so");
}

TEST(ViewController, FailsWithoutAUsableApplicationLibrary) {
    // The three cases follow the order in which run() can fail: loading, finding the entry point,
    // and a non-zero result.
    ViewController missing(1400, 900, projectFor("/nonexistent/app.so"));
    EXPECT_EQ(missing.engine(), nullptr);
    EXPECT_EQ(missing.view(), nullptr);
    EXPECT_TRUE(missing.error().contains("cannot load")) << missing.error().toStdString();

    ViewController noEntry(1400, 900, projectFor(KV_TEST_NO_ENTRY_LIB));
    EXPECT_EQ(noEntry.engine(), nullptr);
    EXPECT_TRUE(noEntry.error().contains("korvane_app_main"));

    // Makes the entry point return 3. It is unset right after the start so that later tests get an
    // application that runs.
    qputenv("KV_TEST_APP_RESULT", "3");
    ViewController refused(1400, 900, projectFor(KV_TEST_APP_LIB));
    qunsetenv("KV_TEST_APP_RESULT");
    EXPECT_EQ(refused.engine(), nullptr);
    EXPECT_TRUE(refused.error().contains("code 3"));
}

TEST(ViewController, StartsTheApplicationWithItsLaunch) {
    // Must be set before the controller is made, because run() reads the version during
    // construction.
    QCoreApplication::setApplicationVersion("1.0.0+53");
    EngineProject project = projectFor(KV_TEST_APP_LIB);
    // The non-ASCII word and the empty string show that arguments arrive unchanged in both content
    // and number.
    project.entrypointArguments = {"--flag", "wert ü", ""};
    ViewController controller(1400, 900, project);
    ASSERT_NE(controller.engine(), nullptr) << controller.error().toStdString();
    ASSERT_NE(controller.view(), nullptr);
    EXPECT_EQ(controller.view()->size(), QSize(1400, 900));

    const AppLaunch* launch = lastLaunch();
    EXPECT_EQ(launch->arguments, (QStringList{"--flag", "wert ü", ""}));
    EXPECT_EQ(launch->version, "1.0.0+53");
    EXPECT_EQ(launch->view, controller.view());
    EXPECT_EQ(launch->messenger, controller.engine()->applicationMessenger());
    EXPECT_EQ(launch->assetsDir, QCoreApplication::applicationDirPath() + "/data/app_assets");
    EXPECT_NE(controller.view()->findChild<QLabel*>(), nullptr);
}

TEST(ViewController, FirstFrameIsReportedWhileTheViewIsHidden) {
    ViewController controller(800, 600, projectFor(KV_TEST_APP_LIB));
    ASSERT_NE(controller.engine(), nullptr);
    // The counter belongs to the library and may already hold paints from earlier, so only its
    // growth is checked.
    int before = testSymbol<int (*)()>("kv_test_paint_count")();
    int frames = 0;
    controller.engine()->setNextFrameCallback([&frames] { ++frames; });
    controller.forceRedraw();
    // The frame needs two turns of the event loop: the zero timer grabs the view, then the posted
    // task runs the callback.
    ASSERT_TRUE(test::waitUntil([&] { return frames == 1; }));
    EXPECT_FALSE(controller.view()->isVisible());
    EXPECT_GT(testSymbol<int (*)()>("kv_test_paint_count")(), before); // the application drew
    // One-shot: a later frame does not call it again.
    controller.forceRedraw();
    // The condition never holds, so this only keeps waiting until its limit, giving a wrong second
    // call the chance to show up.
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(frames, 1);
}

TEST(Engine, RegistrarsPerPluginNameCarryTheApplicationsCalls) {
    // The plug-in's handler is installed before the application's queued call is delivered.
    std::string pluginName = "TestPluginCApi";
    ViewController controller(100, 100, projectFor(KV_TEST_APP_LIB));
    ASSERT_NE(controller.engine(), nullptr);
    Engine* engine = controller.engine();
    PluginRegistrar* a = engine->registrarForPlugin(pluginName);
    EXPECT_EQ(engine->registrarForPlugin(pluginName), a);
    EXPECT_NE(engine->registrarForPlugin("Other"), a);
    // The lookup of "Other" above created it, and the repeated lookup of the first name added
    // nothing, so two names remain in order of first request.
    EXPECT_EQ(engine->pluginNames(), (std::vector<std::string>{"TestPluginCApi", "Other"}));
    EXPECT_EQ(a->messenger(), engine->messenger());

    std::string seen;
    // The channel object is a temporary, so this also relies on the handler staying registered
    // with the messenger after the channel is gone.
    MethodChannel(a->messenger(), "test/app").setMethodCallHandler([&seen](const MethodCall& call, std::unique_ptr<MethodResult> r) {
        seen = call.method + ":" + call.arguments.as<std::string>();
        r->success("hi");
    });
    auto reply = testSymbol<const char* (*)()>("kv_test_reply");
    // The reply can appear only after the handler has answered, so `seen` is filled once this wait
    // succeeds.
    ASSERT_TRUE(test::waitUntil([&] { return std::string(reply()) == "hi"; }));
    EXPECT_EQ(seen, "hello:from the app");

    // The delegate claims only User events, so the Show event passes it and the engine reports it
    // as not consumed.
    int id = engine->registrarForPlugin("Other")->registerTopLevelEventDelegate(
        [](QObject*, QEvent* e) { return e->type() == QEvent::User; });
    QEvent user(QEvent::User), show(QEvent::Show);
    EXPECT_TRUE(engine->offerTopLevelEvent(nullptr, &user));
    EXPECT_FALSE(engine->offerTopLevelEvent(nullptr, &show));
    engine->registrarForPlugin("Other")->unregisterTopLevelEventDelegate(id);
}

TEST(ColorScheme, PortalValuesAndDefault) {
    EXPECT_EQ(PortalColorSchemeSource::fromPortalValue(1), ColorScheme::dark);
    EXPECT_EQ(PortalColorSchemeSource::fromPortalValue(2), ColorScheme::light);
    EXPECT_EQ(PortalColorSchemeSource::fromPortalValue(0), std::nullopt);
    EXPECT_EQ(PortalColorSchemeSource::fromPortalValue(7), std::nullopt);

    // Without a session bus: no preference, read as light.
    QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS"), runtime = qgetenv("XDG_RUNTIME_DIR");
    // Closes both ways in which a session bus is recognised, so the constructor returns before it
    // contacts D-Bus and the result does not depend on the desktop running the test.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", "/nonexistent");
    PortalColorSchemeSource portal;
    // Null means the variable was not set. Putting it back as an empty string would not be the
    // same, since a set but empty bus variable still counts as present.
    if (!bus.isNull()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    if (runtime.isNull()) qunsetenv("XDG_RUNTIME_DIR"); else qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(portal.preference(), std::nullopt);
    EXPECT_EQ(portal.colorScheme(), ColorScheme::light);

    MemoryColorSchemeSource memory(ColorScheme::dark);
    int changes = 0;
    // The connection is direct, so the counter runs inside set() and can be read without turning
    // the event loop.
    QObject::connect(&memory, &ColorSchemeSource::changed, [&changes] { ++changes; });
    memory.set(ColorScheme::light);
    EXPECT_EQ(memory.colorScheme(), ColorScheme::light);
    EXPECT_EQ(changes, 1);
}
