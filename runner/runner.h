#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace kv {

class ColorSchemeSource;
class TitleBarStyler;

struct RunnerOptions {
    QString dataFolder = QStringLiteral("data"); // beside the program
    ColorSchemeSource* colorScheme = nullptr;      // the desktop's when null
    TitleBarStyler* titleBar = nullptr;            // the native one when null
    std::optional<QSize> workArea;                 // the primary screen's when absent (physical pixels)
};

// The program: prepares the process, starts the engine on the main window and runs the event
// loop until the window is closed. Returns 0 then, and 1 at once when the window or the engine
// cannot be created. Needs a QApplication.
int runKorvaneApp(QStringList arguments, const RunnerOptions& options = {});

} // namespace kv
