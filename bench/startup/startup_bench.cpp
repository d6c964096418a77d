// Start-up of the program until its window shows the welcome page (a signed-out user, no
// backend), and the session list with 2,000 sessions from the moment its data arrive.
#include "app/design_system/recording_navigator.h"
#include "app/models/session_model.h"
#include "app/pages/sessions/desktop/macos_sessions_page.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/theme/kv/theme_manager.h"
#include "runner/runner.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace kv;
using Clock = std::chrono::steady_clock;

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

constexpr const char* kChildFlag = "--welcome-child";

// The child: the program as korvane_app runs it, in this process; prints the milliseconds
// from its parent's start of it (KV_STARTUP_T0, steady-clock nanoseconds) to the first time the
// welcome page is visible, then closes the window.
int welcomeChild(int argc, char** argv) {
    QApplication app(argc, argv);
    const int64_t t0 = std::strtoll(std::getenv("KV_STARTUP_T0") ? std::getenv("KV_STARTUP_T0") : "0", nullptr, 10);
    QTimer poll;
    bool seen = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (seen) return;
        for (QWidget* w : QApplication::allWidgets()) {
            if (std::strcmp(w->metaObject()->className(), "kv::DesktopWelcomePage") != 0 || !w->isVisible()) continue;
            seen = true;
            std::printf("welcome %.3f\n", double(nowNs() - t0) / 1e6);
            std::fflush(stdout);
            for (QWidget* top : QApplication::topLevelWidgets()) top->close();
            return;
        }
    });
    poll.start(1);
    QTimer::singleShot(20000, [] {
        for (QWidget* top : QApplication::topLevelWidgets()) top->close();
    });
    RunnerOptions options;
    options.dataFolder = QStringLiteral(KV_APP_DATA_DIR);
    const int code = runKorvaneApp({}, options);
    return seen ? code : 2;
}

void BM_WelcomePageShown(benchmark::State& state) {
    const QString self = QCoreApplication::applicationFilePath();
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("KV_BACKEND_URL");
        const int64_t t0 = nowNs();
        env.insert("KV_STARTUP_T0", QString::number(t0));
        child.setProcessEnvironment(env);
        child.start(self, {QString::fromLatin1(kChildFlag)});
        if (!child.waitForFinished(30000)) {
            child.kill();
            state.SkipWithError("the program did not show its welcome page");
            return;
        }
        const QByteArray out = child.readAllStandardOutput();
        const qsizetype at = out.indexOf("welcome ");
        if (at < 0) {
            state.SkipWithError(("no welcome page: " + child.readAllStandardError().right(400)).constData());
            return;
        }
        state.SetIterationTime(out.mid(at + 8).trimmed().toDouble() / 1000.0);
    }
}
BENCHMARK(BM_WelcomePageShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The program itself (korvane_app, its main as shipped): from its start to the first frame of its
// window with the welcome page, then its resident memory 5 s later (counter rss_MiB). With a
// display (xvfb-run) on xcb, the desktop's platform, else offscreen.
void BM_ProgramWelcomeAndRss(benchmark::State& state) {
    const bool xcb = qEnvironmentVariableIsSet("DISPLAY");
    // KV_STARTUP_PROGRAM: another build of the program to compare (beside its own data/ folder).
    const QString program = qEnvironmentVariableIsSet("KV_STARTUP_PROGRAM") ? qEnvironmentVariable("KV_STARTUP_PROGRAM")
                                                                            : QStringLiteral(KV_APP_PROGRAM);
    state.SetLabel(xcb ? "xcb" : "offscreen");
    double rssMiB = 0;
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A display (e.g. under xvfb-run) is the desktop's case: xcb, with its GL stack.
        env.insert("QT_QPA_PLATFORM", xcb ? "xcb" : "offscreen");
        env.insert("QT_LOGGING_RULES", "kv.app.debug=true");
        env.remove("KV_BACKEND_URL");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const auto start = Clock::now();
        child.start(program, {});
        QByteArray out;
        bool shown = false;
        while (!shown && child.state() != QProcess::NotRunning && Clock::now() - start < std::chrono::seconds(30)) {
            child.waitForReadyRead(1);
            out += child.readAll();
            shown = out.contains("[HostWindow] first frame drawn, window shown");
        }
        const auto firstFrame = Clock::now();
        if (!shown) {
            child.kill();
            child.waitForFinished();
            state.SkipWithError(("no welcome window: " + out.right(400)).constData());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(firstFrame - start).count());
        while (Clock::now() - firstFrame < std::chrono::seconds(5)) {
            child.waitForReadyRead(50);
            out += child.readAll();
        }
        QFile status(QStringLiteral("/proc/%1/status").arg(child.processId()));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS:")) rssMiB = line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
        child.terminate();
        if (!child.waitForFinished(10000)) {
            child.kill();
            child.waitForFinished();
        }
    }
    state.counters["rss_MiB"] = rssMiB;
}
BENCHMARK(BM_ProgramWelcomeAndRss)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The sessions page signed out (its first load ends at once), then 2,000 sessions handed to its
// holder: the time until the page shows them all and has painted.
void BM_SessionList2000(benchmark::State& state) {
    std::vector<SessionModel> sessions;
    const DateTime first = DateTime::utc(2026, 6, 1, 9, 0, 0);
    for (int i = 0; i < 2000; ++i) {
        const DateTime day = first.subtract(Duration::fromSeconds(int64_t(i) * 43200));
        sessions.push_back(SessionModel::fromMap(Json{{"id", "s" + std::to_string(i)},
                                                      {"name", "Session " + std::to_string(i)},
                                                      {"activity", i % 3 ? "training" : "match"},
                                                      {"sport", "football"},
                                                      {"date", day.toIso8601String().toStdString()},
                                                      {"start_time", day.toIso8601String().toStdString()}}));
    }
    for (auto _ : state) {
        kv::test::RecordingNavigator navigator;
        ProviderContainer container;
        auto window = std::make_unique<QWidget>();
        new ThemeManager(window.get(), ThemeMode::dark);
        auto* page = new SessionsPage(container, navigator, {});
        (new QVBoxLayout(window.get()))->addWidget(page);
        window->resize(1400, 900);
        window->show();
        container.attachTo(window.get());
        for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
        PaginatedSessions list;
        list.sessions = sessions;
        list.totalCount = int64_t(sessions.size());
        const auto start = Clock::now();
        container.notifier(sessionProvider).setState(AsyncValue<PaginatedSessions>::data(std::move(list)));
        while (page->page()->shownSessions().size() < sessions.size()) QCoreApplication::processEvents();
        window->repaint();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["shown"] = double(page->page()->shownSessions().size());
    }
}
BENCHMARK(BM_SessionList2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kChildFlag) == 0) return welcomeChild(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
