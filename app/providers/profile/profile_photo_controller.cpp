/*
 * Changes the signed-in user's photo and serves avatar pictures by storage path. A change uploads
 * first, then saves the key, refreshes the user and deletes the old object last, so the old photo
 * is still there if an earlier step fails. Pictures come through two providers: one keeps the
 * address of each path, the other downloads from it and drops the kept address once when the
 * download fails.
 */
#include "app/providers/profile/profile_photo_controller.h"

#include "app/providers/auth/user_providers.h"
#include "app/providers/auth_providers.h"
#include "app/providers/service_providers.h"
#include "app/services/avatar_service.h"
#include "platform/base/log_categories.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace kv {

QCoro::Task<void> ProfilePhotoController::setPhoto(std::optional<QString> file) {
    // The member is read before the first co_await and later steps use locals, so the container
    // has to outlive the task but the controller need not.
    ProviderContainer& c = container_;
    const std::optional<UserModel> user = c.read(userStateProvider);
    if (!user || !user->id) throw StateError("No signed-in user");
    const QString id = *user->id;
    const std::optional<QString> old = user->avatar_key;
    std::shared_ptr<AvatarService> service = c.read(avatarServiceProvider);
    std::optional<QString> fresh;
    // A failing upload leaves here, before the row or the old photo is touched.
    if (file) fresh = co_await service->upload(*file);
    // A catch handler may not contain co_await, so the failure is kept and the clean-up runs after
    // it.
    std::exception_ptr saveFailure;
    try {
        co_await service->saveKey(id, fresh);
    } catch (...) {
        saveFailure = std::current_exception();
    }
    if (saveFailure) {
        if (fresh) {
            try {
                co_await service->remove(*fresh);
            } catch (const std::exception& e) {
                qCWarning(kvServices) << "[AvatarService] could not delete an unreferenced upload:" << e.what();
            }
        }
        std::rethrow_exception(saveFailure);
    }
    co_await c.notifier(userProvider).refresh();
    // On removal fresh is none and so differs from an old key, which gets the old object deleted
    // here too.
    if (old && old != fresh) {
        try {
            co_await service->remove(*old);
        } catch (const std::exception& e) {
            qCDebug(kvServices) << "[AvatarService] old photo not deleted:" << e.what();
        }
    }
}

const Provider<std::shared_ptr<ProfilePhotoController>> profilePhotoControllerProvider(
    [](Ref& ref) { return std::make_shared<ProfilePhotoController>(ref.container()); }, Lifetime::keepAlive);

namespace {

QCoro::Task<QUrl> avatarUrlOf(Ref ref, QString path) {
    std::shared_ptr<AvatarService> service = ref.read(avatarServiceProvider);
    co_return co_await service->urlFor(path);
}

// The bytes at url; none when the download fails.
QCoro::Task<std::optional<QByteArray>> downloadPicture(QUrl url) {
    // One manager serves all downloads and is not deleted; as a QObject it belongs to the thread
    // of the first call.
    static QNetworkAccessManager* manager = new QNetworkAccessManager;
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = manager->get(request);
    co_await qCoro(reply).waitForFinished();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) co_return std::nullopt;
    co_return reply->readAll();
}

QCoro::Task<QByteArray> avatarPictureOf(Ref ref, QString path) {
    ProviderContainer& c = ref.container();
    LivenessGuard alive = ref.guard();
    const FutureProvider<QUrl> address = avatarUrlProvider(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // An address that cannot be fetched throws straight out; only a failed download leads to
        // the second attempt.
        const QUrl url = co_await c.future(address);
        if (!alive.alive()) co_return QByteArray();
        const std::optional<QByteArray> bytes = co_await downloadPicture(url);
        if (!alive.alive()) co_return QByteArray();
        if (bytes) co_return *bytes;
        if (attempt == 0) c.invalidate(address); // the address may have expired
    }
    throw std::runtime_error("The profile photo could not be downloaded");
}

} // namespace

const FutureProviderFamily<QUrl, QString> avatarUrlProvider(&avatarUrlOf, Lifetime::keepAlive);
const FutureProviderFamily<QByteArray, QString> avatarPictureProvider(&avatarPictureOf);

} // namespace kv
