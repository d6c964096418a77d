/*
 * Handles a profile photo in two independent halves: the image in object storage and its key in
 * the user row. upload() does not touch the row, so the caller passes the key it returns to
 * saveKey().
 */
#include "app/services/avatar_service.h"

#include "app/services/cloud_clients.h"
#include "app/services/service_support.h"
#include "platform/base/clock.h"

#include <QFileInfo>

namespace kv {

// For "Me.JPG" and 1700 the last dot is at 2, the extension becomes "jpg" and the result is
// "avatars/1700.jpg". A name without a dot gives an empty extension, which the list refuses.
QString AvatarService::avatarPath(const QString& localPath, qint64 epochMilliseconds) {
    const QString fileName = QFileInfo(localPath).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    static const QStringList allowed = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                        QStringLiteral("webp"), QStringLiteral("heic")};
    if (!allowed.contains(ext))
        throw ServiceException(QStringLiteral("Only JPG, PNG, WebP and HEIC images can be used as a profile photo"));
    return QStringLiteral("avatars/%1.%2").arg(epochMilliseconds).arg(ext);
}

QCoro::Task<QString> AvatarService::upload(QString localPath) {
    const qint64 ms = Clock::instance().now().toUtc().millisecondsSinceEpoch();
    // Built before the upload, so a file of another type throws without anything being sent.
    const QString path = avatarPath(localPath, ms);
    co_return co_await storage_->uploadProtectedFile(localPath, path);
}

QCoro::Task<void> AvatarService::saveKey(QString userId, std::optional<QString> key) {
    const QString document = QStringLiteral(
        "mutation UpdateUserAvatar($id: uuid!, $avatarKey: String) { update_user_by_pk(pk_columns: "
        "{id: $id}, _set: {avatar_key: $avatarKey}) { id avatar_key } }");
    Json vars = {{"id", userId.toStdString()}, {"avatarKey", svc::orNull(key)}};
    QueryResult r = co_await svc::mutate(client_(), document, std::move(vars), std::nullopt);
    svc::throwOnError(r);
    // An update that matches no row is not a GraphQL error, so the returned row is checked
    // separately.
    svc::requireRow(r.data, "update_user_by_pk", QStringLiteral("User"));
}

QCoro::Task<QUrl> AvatarService::urlFor(QString key) { co_return co_await storage_->getUrl(key); }

QCoro::Task<void> AvatarService::remove(QString key) { co_await storage_->remove(key); }

} // namespace kv
