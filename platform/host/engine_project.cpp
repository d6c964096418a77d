/*
 * Builds the default paths of a project folder and makes project paths absolute.
 */
#include "platform/host/engine_project.h"

#include <QCoreApplication>
#include <QDir>

namespace kv {

EngineProject EngineProject::fromFolder(const QString& folder) {
    EngineProject p;
    p.assetsPath = folder + QStringLiteral("/app_assets");
    p.icuDataPath = folder + QStringLiteral("/icudtl.dat");
    p.aotLibraryPath = folder + QStringLiteral("/app.so");
    return p;
}

QString EngineProject::resolve(const QString& path) {
    // cleanPath folds parent steps after joining: "data/../x.so" becomes x.so in the program's
    // folder.
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(path));
}

} // namespace kv
