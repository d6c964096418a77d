#pragma once
// The profile photo: its download addresses and pictures, and the change of the signed-in
// user's photo.

#include "platform/state/async_value.h"
#include "platform/state/provider.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace kv {

// Changes the signed-in user's photo; holds only the container it reads other holders through.
class ProfilePhotoController {
public:
    explicit ProfilePhotoController(ProviderContainer& container) : container_(container) {}
    // file: a picked image, or none to remove the photo. Uploads it, stores its key in the user
    // row, refreshes the user, then deletes the old picture (a failure of that delete is
    // swallowed). When storing the key fails, the new upload is deleted again before the failure
    // is passed on, so the old photo stays and no object is left without a reference.
    QCoro::Task<void> setPhoto(std::optional<QString> file);

private:
    ProviderContainer& container_;
};
extern const Provider<std::shared_ptr<ProfilePhotoController>> profilePhotoControllerProvider;

// The download address of a stored picture, fetched once per path and kept for the run.
extern const FutureProviderFamily<QUrl, QString> avatarUrlProvider;

// The picture at a storage path, downloaded from its address. Addresses are signed and expire:
// a download that fails fetches the address once more before the failure stands. Dropped when
// no avatar shows it.
extern const FutureProviderFamily<QByteArray, QString> avatarPictureProvider;

} // namespace kv
