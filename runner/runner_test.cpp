/*
 * Tests the runner from its geometry and argument helpers up to the finished program. The helpers
 * are called directly; RunnerWindow, HostWindow and runKorvaneApp() run in this process, with a
 * stub application library where one is needed; the KorvaneApp tests start the real executable as
 * a child and judge it by its output, its mapped files and its exit code. Three of the child tests
 * wait for the log line HostWindow prints on its first frame, so that text must stay the same in
 * both places.
 */
#include "runner/command_line.h"
#include "runner/host_window.h"
#include "runner/plugin_registration.h"
#include "runner/runner.h"
#include "runner/runner_window.h"
#include "runner/version.h"
#include "runner/window_geometry.h"

#include "platform/host/app_entry.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/plugin_registrar.h"
#include "platform/host/color_scheme.h"
#include "platform/host/engine.h"
#include "platform/host/title_bar.h"
#include "platform/testing/run_task.h"
#include "platform/channels/pod_channels.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>
#include <csignal>

using namespace kv;

namespace {

// Records what the window asked of the title bar.
struct RecordingTitleBar : TitleBarStyler {
    std::vector<bool> applied;
    void apply(QWidget*, bool dark) override { applied.push_back(dark); }
};

EngineProject stubProject(QStringList arguments = {}) {
    EngineProject p = EngineProject::fromFolder("data");
    p.aotLibraryPath = QString::fromUtf8(KV_STUB_APP_LIB);
    p.entrypointArguments = std::move(arguments);
    return p;
}

// Asks the stub library for the data of its last start. The loader keeps one copy of a library per
// process, so this reads the copy the engine used, and the local QLibrary does not unload it when
// it goes.
const AppLaunch* stubLaunch() {
    QLibrary lib(QString::fromUtf8(KV_STUB_APP_LIB));
    return reinterpret_cast<const AppLaunch* (*)()>(lib.resolve("kv_stub_last_launch"))();
}

} // namespace

TEST(WindowGeometry, OriginIsHalfTheFreeWorkAreaTruncatedTowardZero) {
    struct Case {
        QSize workArea;
        QPoint origin;
    };
    // Half of what 1400 x 900 leaves free: 1920 x 1080 leaves 520 x 180, giving (260, 90). A
    // smaller area gives a negative origin, such as (1366 - 1400) / 2 = -17.
    const std::vector<Case> cases = {
        {{1920, 1080}, {260, 90}},
        {{1366, 768}, {-17, -66}},
        {{1365, 899}, {-17, 0}}, // -35 / 2 and -1 / 2 truncate toward zero
        {{2560, 850}, {580, -25}},
        {{1400, 900}, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(centeredOrigin(c.workArea), c.origin) << c.workArea.width() << "x" << c.workArea.height();
}

TEST(WindowGeometry, ScaledByTheMonitorsDpiWithTruncation) {
    EXPECT_EQ(scaledGeometry({260, 90}, mainWindowSize, 1.0), QRect(260, 90, 1400, 900));
    EXPECT_EQ(scaledGeometry({260, 90}, mainWindowSize, 1.5), QRect(390, 135, 2100, 1350));
    // Rounding down would give -22 and -83, so this pins truncation for negative values.
    EXPECT_EQ(scaledGeometry({-17, -66}, mainWindowSize, 1.25), QRect(-21, -82, 1750, 1125)); // -21.25, -82.5
    EXPECT_EQ(toLogical(QRect(390, 135, 2100, 1350), 1.5), QRect(260, 90, 1400, 900));
}

TEST(WindowGeometry, MinimumIsPhysicalAtEveryScale) {
    for (double scale : {1.0, 1.25, 1.5, 2.0, 1.75}) {
        QSize logical = minimumLogicalSize(scale);
        // The minimum is the smallest whole size that still covers 1024 x 768 physical pixels. At
        // 1.25 the width is 820, as 820 * 1.25 = 1025, while 819 gives 1023.75 and falls short.
        EXPECT_GE(logical.width() * scale, 1024) << scale;
        EXPECT_GE(logical.height() * scale, 768) << scale;
        EXPECT_LT((logical.width() - 1) * scale, 1024) << scale;
        EXPECT_LT((logical.height() - 1) * scale, 768) << scale;
    }
    EXPECT_EQ(minimumLogicalSize(1.0), QSize(1024, 768));
    EXPECT_EQ(minimumLogicalSize(2.0), QSize(512, 384));
}

TEST(CommandLine, ArgumentsAfterTheProgramNameAsUtf8) {
    const char* none[] = {"korvane_app"};
    EXPECT_TRUE(readCommandLineUtf8(1, none).isEmpty());
    const char* two[] = {"korvane_app", "--mode=demo", "Größe ✓"};
    EXPECT_EQ(readCommandLineUtf8(3, two), (QStringList{"--mode=demo", "Größe ✓"}));
    // The bytes 0xff and 0xfe do not occur in UTF-8, so the argument is given up whole, readable
    // part included.
    const char* odd[] = {"korvane_app", "", "\xff\xfe bad", "ok"};
    EXPECT_EQ(readCommandLineUtf8(4, odd), (QStringList{"", "", "ok"})); // not UTF-8: empty in its place
    EXPECT_TRUE(readCommandLineUtf8(0, nullptr).isEmpty());
    EXPECT_EQ(argumentToUtf8(nullptr), QString());
}

TEST(PluginRegistration, AllPluginsInTheFixedOrderThroughTheirRegistrars) {
    struct Registry : PluginRegistry {
        // Declared before the registrars and so destroyed after them, because they are built with
        // pointers into it.
        MessageBus bus;
        std::vector<std::string> asked;
        std::map<std::string, std::unique_ptr<PluginRegistrar>> registrars;
        PluginRegistrar* registrarForPlugin(const std::string& name) override {
            asked.push_back(name);
            auto& r = registrars[name];
            if (!r) r = std::make_unique<PluginRegistrar>(&bus.platform(), &bus.taskRunner());
            return r.get();
        }
    } registry;
    registerAllPlugins(registry);
    ASSERT_EQ(registry.asked.size(), 16u);
    EXPECT_EQ(registry.asked[0], "CloudAuthDatabasePlugin");
    EXPECT_EQ(registry.asked[6], "CloudCorePlugin");
    EXPECT_EQ(registry.asked[10], "PodConnectorPluginCApi");
    EXPECT_EQ(registry.asked[15], "WindowManagerPlugin");
    for (size_t i = 0; i < registry.asked.size(); ++i) EXPECT_EQ(registry.asked[i], pluginTable()[i].name);

    // The pod plug-in now answers on its channels: its event channel knows there is no stream.
    std::optional<MethodReply> reply;
    // An error about the stream, not a lack of handler, shows that the pod plug-in is listening.
    // The reply may come after the call has returned, so the test waits for it.
    MethodChannel(&registry.bus.application(), pod_channels::status).invokeMethod("cancel", {}, [&](MethodReply r) { reply = r; });
    ASSERT_TRUE(test::waitUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->errorMessage, "No active stream to cancel");
}

TEST(RunnerWindow, TitleBarFollowsTheDesktopPreference) {
    MemoryColorSchemeSource scheme(ColorScheme::dark);
    RecordingTitleBar titleBar;
    RunnerWindow window(&scheme, &titleBar);
    ASSERT_TRUE(window.create("Korvane", {260, 90}, mainWindowSize));
    EXPECT_EQ(titleBar.applied, std::vector<bool>{true});
    scheme.set(ColorScheme::light);
    scheme.set(ColorScheme::dark);
    EXPECT_EQ(titleBar.applied, (std::vector<bool>{true, false, true}));
    scheme.set(std::nullopt); // nothing stated: left as it is
    EXPECT_EQ(titleBar.applied.size(), 3u);

    window.destroy();
    scheme.set(ColorScheme::light); // a destroyed window no longer follows
    EXPECT_EQ(titleBar.applied.size(), 3u);

    MemoryColorSchemeSource none;
    RecordingTitleBar untouched;
    RunnerWindow plain(&none, &untouched);
    ASSERT_TRUE(plain.create("Korvane", {0, 0}, mainWindowSize));
    EXPECT_TRUE(untouched.applied.empty());
}

TEST(RunnerWindow, CreatedHiddenWithTitleSizeAndMinimum) {
    MemoryColorSchemeSource scheme;
    RecordingTitleBar titleBar;
    RunnerWindow window(&scheme, &titleBar);
    ASSERT_TRUE(window.create("Korvane", {-17, -66}, mainWindowSize));
    QWidget* w = window.window();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Korvane");
    double dpr = w->screen() ? w->screen()->devicePixelRatio() : 1.0;
    // Going to physical pixels and back carries the truncation of a fractional ratio into the
    // expected size.
    EXPECT_EQ(w->size(), toLogical(scaledGeometry({-17, -66}, mainWindowSize, dpr), dpr).size());
    EXPECT_EQ(w->minimumSize(), minimumLogicalSize(dpr));
    // Created again: the first window goes.
    QPointer<QWidget> first = w;
    ASSERT_TRUE(window.create("Korvane", {0, 0}, mainWindowSize));
    // A QPointer turns null when its widget is deleted, which shows that the first window was
    // really destroyed.
    EXPECT_TRUE(first.isNull());
}

// A subclass's clean-up runs when it is destroyed, with its window still there.
TEST(RunnerWindow, SubclassCleanUpRunsOnDestruction) {
    struct CountingWindow : RunnerWindow {
        using RunnerWindow::RunnerWindow;
        // Same rule as in HostWindow: the most derived class calls destroy(), while its
        // onDestroy() can still be reached.
        ~CountingWindow() override { destroy(); }
        void onDestroy() override {
            ++*calls;
            // The call from the first create() finds no window yet, so this count ends one below
            // the other.
            if (window()) ++*withWindow;
        }
        // Pointers to counters outside the object, because the values are read after it is gone.
        // They must be set before create(), which already calls onDestroy().
        int* calls = nullptr;
        int* withWindow = nullptr;
    };
    MemoryColorSchemeSource scheme;
    RecordingTitleBar titleBar;
    int calls = 0, withWindow = 0;
    QPointer<QWidget> frame;
    {
        CountingWindow window(&scheme, &titleBar);
        window.calls = &calls;
        window.withWindow = &withWindow;
        ASSERT_TRUE(window.create("Korvane", {0, 0}, mainWindowSize));
        frame = window.window();
    }
    EXPECT_EQ(calls, 2); // create() first destroys what was not there, then the destructor
    EXPECT_EQ(withWindow, 1);
    EXPECT_TRUE(frame.isNull());
}

TEST(HostWindow, ShowsOnTheFirstFrameWithTheApplicationInside) {
    MemoryColorSchemeSource scheme;
    RecordingTitleBar titleBar;
    QCoreApplication::setApplicationVersion(runner_info::version);
    HostWindow window(stubProject({"a", "b c"}), &scheme, &titleBar);
    ASSERT_TRUE(window.create("Korvane", {0, 0}, mainWindowSize));
    // Hidden until the first frame: show() comes from the engine's callback once events are
    // processed.
    EXPECT_FALSE(window.window()->isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return window.window()->isVisible(); }));

    const AppLaunch* launch = stubLaunch();
    EXPECT_EQ(launch->arguments, (QStringList{"a", "b c"}));
    // The literal has to follow runner_info::version, which was set above.
    EXPECT_EQ(launch->version, "1.0.0+53");
    EXPECT_EQ(window.childContent(), launch->view);
    EXPECT_EQ(launch->view->parentWidget(), window.window());
    EXPECT_NE(window.window()->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(window.engine()->pluginNames().size(), 16u);
}

TEST(HostWindow, CreationFailsWithoutTheApplicationLibrary) {
    MemoryColorSchemeSource scheme;
    RecordingTitleBar titleBar;
    EngineProject project = EngineProject::fromFolder("/nonexistent/data");
    HostWindow window(project, &scheme, &titleBar);
    EXPECT_FALSE(window.create("Korvane", {0, 0}, mainWindowSize));
    EXPECT_EQ(window.engine(), nullptr);
}

TEST(Runner, ExitsWithOneAtOnceWhenTheEngineCannotStart) {
    MemoryColorSchemeSource scheme;
    RecordingTitleBar titleBar;
    RunnerOptions options{.dataFolder = "/nonexistent/data", .colorScheme = &scheme, .titleBar = &titleBar,
                          .workArea = QSize(1920, 1080)};
    // Must return before the event loop starts, as nothing here would close the window.
    EXPECT_EQ(runKorvaneApp({}, options), 1);
}

TEST(Runner, ClosingTheWindowEndsWithZero) {
    QTemporaryDir dir;
    // The link gives the stub the name app.so inside a data folder, so this run finds it through
    // fromFolder(), without the path that stubProject() sets by hand.
    ASSERT_TRUE(QFile::link(QString::fromUtf8(KV_STUB_APP_LIB), dir.filePath("app.so")));
    MemoryColorSchemeSource scheme(ColorScheme::dark);
    RecordingTitleBar titleBar;
    RunnerOptions options{.dataFolder = dir.path(), .colorScheme = &scheme, .titleBar = &titleBar,
                          .workArea = QSize(1366, 768)};
    QPoint shownAt;
    QTimer closer;
    // runKorvaneApp() blocks in the event loop, so a timer inside that loop looks for the visible
    // window every 10 ms, notes its position and closes it.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowTitle() == "Korvane") {
                shownAt = w->pos();
                w->close();
            }
        }
    });
    closer.start(10);
    EXPECT_EQ(runKorvaneApp({"x"}, options), 0);
    EXPECT_EQ(shownAt.x(), -17);
    EXPECT_EQ(titleBar.applied, std::vector<bool>{true});
    EXPECT_EQ(stubLaunch()->arguments, QStringList{"x"});
}

namespace {

// Starts the program offscreen with the debug lines of kv.app on (the first-frame line is one)
// and waits for its first frame; gives what it printed until then.
QByteArray startUntilFirstFrame(QProcess& app, const QStringList& arguments, bool withBackend) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "kv.app.debug=true");
    if (!withBackend) env.remove("KV_BACKEND_URL");
    app.setProcessEnvironment(env);
    // Qt's log lines normally go to standard error, so both channels are read as one.
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QString::fromUtf8(KV_APP_PROGRAM), arguments);
    if (!app.waitForStarted()) return {};
    QByteArray output;
    // Stops early when the program has ended, so a failed start does not cost the full 20 seconds.
    // The output is added up because readAll() hands out a piece once.
    test::waitUntil([&] {
        output += app.readAll();
        return output.contains("[HostWindow] first frame drawn, window shown") || app.state() == QProcess::NotRunning;
    }, 20000);
    return output;
}

bool firstFrameShown(const QProcess& app, const QByteArray& output) {
    // The line is not enough by itself: a program that printed it and then died does not count.
    return output.contains("[HostWindow] first frame drawn, window shown") && app.state() == QProcess::Running;
}

} // namespace

TEST(KorvaneApp, StartsOffscreenShowsItsWindowAndClosesWithZero) {
    if (!KV_HAVE_APP_LIBRARY) GTEST_SKIP() << "the application library is not part of this build";
    QProcess app;
    const QByteArray output = startUntilFirstFrame(app, {"--demo"}, true);
    ASSERT_TRUE(firstFrameShown(app, output)) << output.constData();
    app.terminate(); // a close request from outside
    ASSERT_TRUE(app.waitForFinished(10000));
    // terminate() sends SIGTERM. A process killed by it would report CrashExit, so NormalExit with
    // code 0 shows that the signal was turned into closing the window.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << output.constData();
}

TEST(KorvaneApp, ShowsItsFirstPageWithoutLoadingWebEngine) {
    if (!KV_HAVE_APP_LIBRARY) GTEST_SKIP() << "the application library is not part of this build";
    const QDir data(QFileInfo(QString::fromUtf8(KV_APP_PROGRAM)).dir().filePath("data"));
    // Without this file in place, its absence from the memory map below would prove nothing.
    EXPECT_TRUE(data.exists("libkv_map_engine.so")); // loaded by the map pages when first shown
    QProcess app;
    const QByteArray output = startUntilFirstFrame(app, {}, false);
    ASSERT_TRUE(firstFrameShown(app, output)) << output.constData();
    // Linux lists the files mapped into a process here; it has to be read while the program still
    // runs.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("/app.so")) << mapped.constData();
    EXPECT_FALSE(mapped.contains("libQt6WebEngine"));
    EXPECT_FALSE(mapped.contains("libQt6WebChannel"));
    EXPECT_FALSE(mapped.contains("libkv_map_engine"));
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitCode(), 0) << output.constData();
}

// The processes started by `pid`, and theirs.
QList<qint64> runnerDescendants(qint64 pid) {
    QList<qint64> out;
    // Linux keeps the children of a process per starting thread, so the files of all its threads
    // are read. A thread that has ended in the meantime cannot be opened and is passed over.
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (!children.open(QIODevice::ReadOnly)) continue;
        // The ids are separated by spaces; an empty piece parses to 0 and is left out. A child is
        // followed at once by its own descendants.
        for (const QByteArray& child : children.readAll().split(' '))
            if (const qint64 c = child.trimmed().toLongLong(); c > 0) out << c << runnerDescendants(c);
    }
    return out;
}

// On a display (xcb under Xvfb, as on a desktop) the welcome window needs no GL: the driver is
// loaded by the map module with the first map.
TEST(KorvaneApp, ShowsItsFirstPageOnADisplayWithoutLoadingTheGlDriver) {
    if (!KV_HAVE_APP_LIBRARY) GTEST_SKIP() << "the application library is not part of this build";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_LOGGING_RULES", "kv.app.debug=true");
    env.remove("KV_BACKEND_URL");
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // -a picks a free display number, so runs side by side do not collide; -s hands the screen
    // size to the server.
    run.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1400x900x24"),
                     QString::fromUtf8(KV_APP_PROGRAM)});
    ASSERT_TRUE(run.waitForStarted());
    QByteArray output;
    test::waitUntil([&] {
        output += run.readAll();
        return output.contains("[HostWindow] first frame drawn, window shown") || run.state() == QProcess::NotRunning;
    }, 20000);
    // A display server that does not start says nothing about the program, so the test is skipped,
    // not failed.
    if (output.contains("Xvfb failed to start")) GTEST_SKIP() << "Xvfb could not be started";
    ASSERT_TRUE(output.contains("[HostWindow] first frame drawn, window shown")) << output.constData();
    qint64 program = 0;
    // The started process is the xvfb-run script, with the program somewhere below it. It is
    // recognised by the file behind /proc/PID/exe, compared in canonical form because that link
    // has symbolic links resolved.
    for (qint64 pid : runnerDescendants(run.processId()))
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == QFileInfo(QString::fromUtf8(KV_APP_PROGRAM)).canonicalFilePath())
            program = pid;
    ASSERT_NE(program, 0);
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains("/app.so"));
    for (const char* driver : {"_dri.so", "libGLX_mesa", "libLLVM", "libgallium"}) EXPECT_FALSE(mapped.contains(driver)) << driver;
    ::kill(pid_t(program), SIGTERM);
    // The signal went to the program, not to the script, which ends by itself after its command.
    ASSERT_TRUE(run.waitForFinished(15000));
}

TEST(KorvaneApp, ExitsWithOneWhenDataAppSoIsMissing) {
    QTemporaryDir dir;
    // The copy runs from a folder that has no data folder beside it, so the engine finds no
    // app.so.
    QString copy = dir.filePath("korvane_app");
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(KV_APP_PROGRAM), copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    // Copied along so that the application library is the one thing the program lacks.
    QString plugin = QFileInfo(QString::fromUtf8(KV_APP_PROGRAM)).dir().filePath("libkorvane_pod_ble_plugin.so");
    ASSERT_TRUE(QFile::copy(plugin, dir.filePath("libkorvane_pod_ble_plugin.so")));
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(copy, {});
    ASSERT_TRUE(app.waitForFinished(20000));
    QByteArray output = app.readAll();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1) << output.constData();
    EXPECT_FALSE(output.contains("first frame"));
}
