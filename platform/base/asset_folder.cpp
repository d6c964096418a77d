/*
 * Searches anew on every call and stores nothing: an environment override is tried first, then the
 * start folder and at most seven of its parents.
 */
#include "platform/base/asset_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kv {

QString applicationAssetsDir() {
    const QString env = qEnvironmentVariable("KV_ASSETS_DIR");
    if (!env.isEmpty() && QFileInfo(env).isDir()) return QDir(env).absolutePath();
    QDir d(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath());
    for (int depth = 0; depth < 8; ++depth) {
        for (const char* rel : {"assets", "data/flutter_assets", "build/assets"}) {
            const QString candidate = d.filePath(QLatin1String(rel));
            if (QFileInfo(candidate + QStringLiteral("/fonts")).isDir() || QFileInfo(candidate + QStringLiteral("/icons")).isDir())
                return QDir(candidate).absolutePath();
        }
        // cdUp fails at the root, which ends the search before the eight rounds are used up.
        if (!d.cdUp()) break;
    }
    return {};
}

} // namespace kv
