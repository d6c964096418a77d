/*
 * Creates a folder path level by level, since each missing parent needs owner-only rights from the
 * start.
 */
#include "devserver/owner_only.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kv::devserver {

bool makeOwnerOnlyFolder(const QString& path) {
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at;
    for (const QString& part : parts) {
        at += QLatin1Char('/') + part;
        if (QFileInfo(at).isDir()) continue;
        // A failed mkdir still counts as success when the folder exists by now, for instance made
        // by another process.
        if (!QDir().mkdir(at, ownerOnly) && !QFileInfo(at).isDir()) return false;
    }
    return QFile::setPermissions(target, ownerOnly);
}

} // namespace kv::devserver
