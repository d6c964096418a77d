/*
 * Runs the program from process set-up to exit code: it builds the engine project, creates the
 * centred main window and stays in the event loop until that window closes.
 */
#include "runner/runner.h"

#include "platform/host/desktop.h"
#include "platform/host/engine_project.h"
#include "platform/host/process_setup.h"
#include "runner/host_window.h"
#include "runner/termination_signals.h"
#include "runner/version.h"
#include "runner/window_geometry.h"

#include <QApplication>

namespace kv {

int runKorvaneApp(QStringList arguments, const RunnerOptions& options) {
    attachParentConsole();
    initializeComApartment();

    EngineProject project = EngineProject::fromFolder(options.dataFolder);
    project.entrypointArguments = std::move(arguments);

    auto window = std::make_unique<HostWindow>(project, options.colorScheme, options.titleBar);
    QSize workArea = options.workArea.value_or(workAreaSize());
    QPoint origin = centeredOrigin(workArea, mainWindowSize);
    if (!window->create(QString::fromUtf8(runner_info::windowTitle), origin, mainWindowSize)) {
        window.reset();
        return 1;
    }
    window->setQuitOnClose(true);
    // Qt's own rule is off, so closing some other last window does not end the loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    {
        // The block ends signal handling before the window goes, since the callback holds a bare
        // pointer to it.
        TerminationSignals stop([w = window.get()] { w->close(); });
        QApplication::exec();
    }

    uninitializeComApartment();
    window.reset();
    return 0;
}

} // namespace kv
