#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// What the engine is started with. Paths are relative to the program's folder (absolute paths
// are taken as they are).
struct EngineProject {
    QString assetsPath;     // the application's asset folder
    QString icuDataPath;    // kept for the project's shape; Qt carries its own Unicode data
    QString aotLibraryPath; // the application library
    QStringList entrypointArguments;
    QString entrypoint; // empty: the library's default entry point

    // The project of the folder beside the program: "<folder>/app_assets", "<folder>/icudtl.dat",
    // "<folder>/app.so"; no arguments, default entry point.
    static EngineProject fromFolder(const QString& folder = QStringLiteral("data"));

    // A path of the project resolved against the program's folder.
    static QString resolve(const QString& path);
};

} // namespace kv
