// The photo controller, the avatar pictures and the profile draft against the local backend,
// signed in through its user pool and writing to its object storage.
#include "app/providers/profile/edit_profile_provider.h"
#include "app/providers/profile/profile_photo_controller.h"

#include "app/providers/auth/auth_flow_test_support.h"
#include "app/providers/auth/user_providers.h"
#include "app/providers/auth_providers.h"
#include "app/providers/cloud_client_providers.h"
#include "app/services/cloud_adapters.h"
#include "app/services/cloud_clients.h"
#include "platform/testing/run_task.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace kv {
namespace {

using test::runTask;

// The backend's object storage, recording what was stored and deleted; can refuse deletes and
// hand out addresses whose signature no longer holds.
class RecordingStorage final : public ObjectStorageClient {
public:
    explicit RecordingStorage(CloudStorage& storage) : real(storage) {}
    // The key is noted only after the real upload succeeded, so a refused upload leaves the list
    // empty.
    QCoro::Task<QString> uploadProtectedFile(QString localPath, QString path) override {
        const QString key = co_await real.uploadProtectedFile(localPath, path);
        uploads << key;
        co_return key;
    }
    // Each address comes from the real storage and is counted; while staleUrls is above zero it is
    // spoiled before it is handed out.
    QCoro::Task<QUrl> getUrl(QString key) override {
        QUrl url = co_await real.getUrl(key);
        ++urlFetches;
        if (staleUrls > 0) {
            --staleUrls;
            QUrlQuery q(url);
            const QString signature = q.queryItemValue(QStringLiteral("X-Amz-Signature"));
            q.removeQueryItem(QStringLiteral("X-Amz-Signature"));
            // Changes the first character whatever it is: a leading 0 becomes 1, anything else
            // becomes 0. The address keeps its form but its signature no longer matches.
            q.addQueryItem(QStringLiteral("X-Amz-Signature"), QString(signature).replace(0, 1, signature.startsWith('0') ? "1" : "0"));
            url.setQuery(q);
        }
        co_return url;
    }
    QCoro::Task<void> remove(QString key) override {
        // Throws before the real delete, so the object stays and removed does not list it.
        if (refuseRemove) throw std::runtime_error("storage refused the delete");
        co_await real.remove(key);
        removed << key;
    }
    CloudObjectStorageClient real;
    QStringList uploads, removed;
    int urlFetches = 0;
    // How many of the next addresses are spoiled; getUrl counts it down to zero.
    int staleUrls = 0;
    bool refuseRemove = false;
};

// A signed-in user, a recording storage in place of the installed one, and a small PNG on disk.
// The tests change the photo or draft through the container and then compare the container's user
// with the backend's row.
class ProfileHoldersTest : public test::AuthFlowBackendTest {
protected:
    void SetUp() override {
        AuthFlowBackendTest::SetUp();
        // Kept in a member, so userProvider has a watcher for the whole test while the code under
        // test refreshes it.
        userKeep = container.listen(userProvider, [](const AsyncValue<UserModel>&) {});
        signInAs(QStringLiteral("photo@example.com"), QStringLiteral("Ada Moss"));
        // The user record arrives some time after the sign-in, and its id is needed on the next
        // line.
        ASSERT_TRUE(test::waitUntil([&] { return container.read(userStateProvider).has_value(); }, 10000));
        me = container.read(userStateProvider)->id->toStdString();
        // Signing in installs the cloud clients; the recording one wraps the backend's storage.
        recording = std::make_shared<RecordingStorage>(*storage);
        container.notifier(objectStorageClientProvider).install(recording);
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        // The file suffix makes QImage::save write a PNG, which is also the ending the stored key
        // is checked for.
        picture = dir.filePath(QStringLiteral("face.png"));
        image.save(picture);
    }
    // Asks the backend rather than the container, so a holder that shows something other than what
    // was stored is noticed.
    Json row() { return seed("query($id: uuid!) { user_by_pk(id: $id) { avatar_key role_id } }", {{"id", me}})["user_by_pk"]; }
    std::optional<QString> storedKey() {
        const Json k = row()["avatar_key"];
        return k.is_null() ? std::nullopt : std::optional(QString::fromStdString(k.get<std::string>()));
    }
    // Whether the object storage still has the key (fetched through a fresh address).
    bool exists(const QString& key) {
        // Goes to the wrapped client directly, so this check neither raises urlFetches nor uses up
        // a spoiled address.
        const QUrl url = runTask(recording->real.getUrl(key));
        QNetworkAccessManager nam;
        QNetworkReply* reply = nam.get(QNetworkRequest(url));
        test::waitUntil([&] { return reply->isFinished(); }, 10000);
        // A reply that has not finished in time has no status; it reads as 0 and counts as not
        // existing.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status == 200;
    }
    // Waits for the change to end and lets its exception through, which the failing cases depend
    // on.
    void setPhoto(std::optional<QString> file) { runTask(container.read(profilePhotoControllerProvider)->setPhoto(std::move(file))); }

    std::shared_ptr<RecordingStorage> recording;
    ProviderSubscription userKeep;
    std::string me;
    QTemporaryDir dir;
    QString picture;
};

// Runs setPhoto through replacement, removal and the failure of each storage or database step.
// Every case prepares its own starting photo, so the rows do not depend on each other's outcome.
TEST_F(ProfileHoldersTest, SetPhotoCases) {
    struct Case {
        const char* name;
        bool withOldPhoto;
        const char* file; // nullptr: remove; "picture": the PNG; else a path as given
        bool refuseKey, refuseRemove;
        bool fails;
    } cases[] = {
        {"a new photo replaces and deletes the old one", true, "picture", false, false, false},
        {"removal with none set stores none and deletes nothing", false, nullptr, false, false, false},
        {"removal of a photo deletes it", true, nullptr, false, false, false},
        {"a refused upload changes nothing", true, "notes.txt", false, false, true},
        {"a refused key leaves no new object and keeps the old photo", true, "picture", true, false, true},
        {"a failing delete of the old photo still succeeds", true, "picture", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recording->refuseRemove = false;
        // The refused-key case leaves the role at 4, under which the clean-up on the next line
        // would be refused too, so each round first puts it back to 2.
        seed("mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {role_id: 2}) { id } }", {{"id", me}});
        setPhoto(std::nullopt);
        std::optional<QString> old;
        if (c.withOldPhoto) {
            setPhoto(picture);
            old = storedKey();
            ASSERT_TRUE(old);
        }
        // Cleared after the preparation, so the lists hold only the calls of the change under
        // test.
        recording->uploads.clear();
        recording->removed.clear();
        // The write rule refuses a row whose role is the administrator's.
        if (c.refuseKey) seed("mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {role_id: 4}) { id } }", {{"id", me}});
        recording->refuseRemove = c.refuseRemove;
        std::optional<QString> file;
        // Apart from the picture, a name becomes a path in the temporary directory; nothing is
        // written at notes.txt.
        if (c.file) file = QString::fromLatin1(c.file) == "picture" ? picture : dir.filePath(QString::fromLatin1(c.file));
        bool failed = false;
        try {
            setPhoto(file);
        } catch (const std::exception&) {
            failed = true;
        }
        EXPECT_EQ(failed, c.fails);
        const std::optional<QString> now = storedKey();
        // Holds after success and failure alike: the container's user must carry the key the row
        // has.
        EXPECT_EQ(container.read(userStateProvider)->avatar_key, now);
        if (c.fails) {
            EXPECT_EQ(now, old);
            if (old) {
                EXPECT_TRUE(exists(*old));
            }
            for (const QString& up : recording->uploads) EXPECT_FALSE(exists(up)) << up.toStdString();
            // For the refused key both lists hold the one new object, uploaded and deleted again.
            // For the refused upload both are empty and the loop above does nothing.
            EXPECT_EQ(recording->removed, recording->uploads);
            continue;
        }
        EXPECT_EQ(now.has_value(), file.has_value());
        if (now) {
            EXPECT_TRUE(now->startsWith("protected/") && now->contains("/avatars/") && now->endsWith(".png")) << now->toStdString();
            EXPECT_TRUE(exists(*now));
        }
        // The old object is gone only if there was one and its delete was allowed. A refused
        // delete is never recorded, so removed is empty in that case as well.
        if (old && !c.refuseRemove) {
            EXPECT_EQ(recording->removed, QStringList{*old});
            EXPECT_FALSE(exists(*old));
        } else {
            EXPECT_TRUE(recording->removed.isEmpty());
        }
    }
    // Without a signed-in user nothing is stored.
    container.notifier(userStateProvider).clear();
    // The user is checked before the upload, so the call fails without reaching the storage.
    EXPECT_THROW(setPhoto(picture), StateError);
}

// Follows one picture through a single bad address, which is recovered from, and a second one
// through addresses that stay bad, which ends in an error.
TEST_F(ProfileHoldersTest, PicturesFollowTheKeyAndAStaleAddressIsFetchedAgain) {
    setPhoto(picture);
    const QString key = *storedKey();
    // Two watchers of one path share one address and one download.
    std::vector<AsyncValue<QByteArray>> seenA, seenB;
    // Only the first address is spoiled, so the first download fails and the retry succeeds.
    recording->staleUrls = 1;
    ProviderSubscription a = container.listen(avatarPictureProvider(key), [&](const AsyncValue<QByteArray>& v) { seenA.push_back(v); }, true);
    ProviderSubscription b = container.listen(avatarPictureProvider(key), [&](const AsyncValue<QByteArray>& v) { seenB.push_back(v); }, true);
    ASSERT_TRUE(test::waitUntil([&] { return !container.read(avatarPictureProvider(key)).isLoading(); }, 10000));
    const AsyncValue<QByteArray> got = container.read(avatarPictureProvider(key));
    ASSERT_TRUE(got.hasValue());
    EXPECT_FALSE(QImage::fromData(got.requireValue()).isNull());
    EXPECT_EQ(recording->urlFetches, 2); // the stale address, then a fresh one
    EXPECT_TRUE(seenB.back().hasValue());
    // An address that keeps failing is fetched once more only; the picture then fails.
    a.close();
    b.close();
    // A new photo is stored under a new key, so neither its address nor its picture has been
    // fetched before.
    setPhoto(picture);
    const QString second = *storedKey();
    recording->urlFetches = 0;
    // More than the two attempts can use: both downloads fail and three spoiled addresses are left
    // over.
    recording->staleUrls = 5;
    ProviderSubscription c = container.listen(avatarPictureProvider(second), [](const AsyncValue<QByteArray>&) {});
    ASSERT_TRUE(test::waitUntil([&] { return !container.read(avatarPictureProvider(second)).isLoading(); }, 10000));
    EXPECT_TRUE(container.read(avatarPictureProvider(second)).hasError());
    EXPECT_EQ(recording->urlFetches, 2);
}

// Four visits to the edit page against one row: some fields touched, only the contact touched,
// nothing touched, and signed out. Fields left at none must keep what the row holds.
TEST_F(ProfileHoldersTest, EditProfileSendsOnlyTheDraftAndRefreshesTheUser) {
    // Values the first draft does not mention; the contact number is read back below to show that
    // it survived.
    seed("mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {surname: \"Moss\", contact_number: \"0123\"}) { id } }",
         {{"id", me}});
    auto& draft = container.notifier(editProfileStateProvider);
    draft.setDob(QStringLiteral("1990-04-02 00:00:00.000"));
    draft.setName(QStringLiteral("Ada"));
    draft.setName(std::nullopt); // none leaves the field as it was
    EXPECT_EQ(container.read(editProfileStateProvider).name, "Ada");
    UserModel u = runTask(draft.editProfile(container.read(editProfileStateProvider)));
    EXPECT_EQ(u.dob, "1990-04-02 00:00:00.000");
    EXPECT_EQ(u.number, "0123"); // the stored contact number is read back
    // editProfile only starts the refresh of the user, so the new date reaches the container some
    // time after the task has ended.
    ASSERT_TRUE(test::waitUntil([&] { return container.read(userStateProvider)->dob == u.dob; }, 10000));
    // A second visit starts empty: only its own field is sent, over a newer stored name.
    seed("mutation($id: uuid!) { update_user_by_pk(pk_columns: {id: $id}, _set: {name: \"Adelaide\"}) { id } }", {{"id", me}});
    // Without this the draft would still hold the name "Ada" and write it over "Adelaide".
    draft.startDraft();
    draft.setContact(QStringLiteral("+44 20 7946 0000"));
    u = runTask(draft.editProfile(container.read(editProfileStateProvider)));
    EXPECT_EQ(u.name, "Adelaide");
    EXPECT_EQ(u.number, "+44 20 7946 0000");
    // Nothing touched: an update of no columns, and the row as it was.
    draft.startDraft();
    u = runTask(draft.editProfile(container.read(editProfileStateProvider)));
    EXPECT_EQ(u.name, "Adelaide");
    EXPECT_EQ(u.dob, "1990-04-02 00:00:00.000");
    // Signed out: the user-id lookup fails and nothing is written.
    runTask(cloudAuth->signOut());
    draft.setName(QStringLiteral("Eve"));
    EXPECT_ANY_THROW(runTask(draft.editProfile(container.read(editProfileStateProvider))));
    // The row is read by its id, which needs no signed-in user, and must not show "Eve".
    EXPECT_EQ(seed("query($id: uuid!) { user_by_pk(id: $id) { name } }", {{"id", me}})["user_by_pk"]["name"], "Adelaide");
}

} // namespace
} // namespace kv
