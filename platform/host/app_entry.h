#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kv {

class BinaryMessenger;

// What the engine hands the application library when it starts it.
struct AppLaunch {
    QStringList arguments;               // the program's arguments after its name, as UTF-8
    QWidget* view = nullptr;             // the engine view the application draws into; it has a
                                         // zero-margin box layout to add the root widget to
    QString version;                     // the runner's version, "1.0.0+53"
    BinaryMessenger* messenger = nullptr; // channels to the native plug-ins
    QString assetsDir;                   // absolute path of the application's asset folder
};

// The application's entry point (one per flavour, chosen at build time). Returns 0 once the
// application is running on the view, non-zero when it could not start.
int appMain(const AppLaunch& launch);

} // namespace kv

// The symbol the engine looks up in data/app.so.
extern "C" int korvane_app_main(const kv::AppLaunch* launch);
