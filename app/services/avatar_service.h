#pragma once

#include "app/services/client_source.h"
#include "app/services/cloud_clients.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace kv {

// The profile photo: upload to object storage, its key in the user row, download URLs.
class AvatarService {
public:
    AvatarService(ClientSource client, std::shared_ptr<ObjectStorageClient> storage)
        : client_(std::move(client)), storage_(std::move(storage)) {}
    // Uploads the image under protected/<identity id>/avatars/<ms>.<ext>; gives the stored key.
    // Throws ServiceException for a file that is not a JPEG, PNG, WebP or HEIC image.
    QCoro::Task<QString> upload(QString localPath);
    // Null clears the photo. Throws NotFoundException when the user row was not changed.
    QCoro::Task<void> saveKey(QString userId, std::optional<QString> key);
    QCoro::Task<QUrl> urlFor(QString key);
    QCoro::Task<void> remove(QString key);

    // The path under the identity's prefix: "avatars/<ms>.<ext>", the extension taken from the
    // file name (not the folders) in lower case. Throws ServiceException for other types.
    static QString avatarPath(const QString& localPath, qint64 epochMilliseconds);

private:
    ClientSource client_;
    std::shared_ptr<ObjectStorageClient> storage_;
};

} // namespace kv
