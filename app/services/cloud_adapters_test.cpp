// The services over the real cloud client, against the local backend's sign-in and storage.
#include "app/services/cloud_adapters.h"
#include "app/services/client_source.h"

#include "app/services/auth_service.h"
#include "app/services/avatar_service.h"
#include "app/services/cloud_test_support.h"
#include "app/services/service_test_support.h"
#include "app/services/user_service.h"
#include "app/utils/error_texts.h"
#include "platform/cloud/cloud_auth.h"
#include "platform/cloud/cloud_storage.h"
#include "platform/storage/secure_store.h"
#include "platform/testing/run_task.h"

#include <QFile>
#include <QTemporaryDir>

namespace kv {
namespace {

using kv::test::runTask;

// Runs the services over the real cloud clients. Members are destroyed in reverse order, so the
// adapters go before the storage client and the storage client before the auth client it was built
// on. The base TearDown has by then cleared the global session source, which refers to cloudAuth
// without owning it.
class CloudAdaptersTest : public test::CloudBackendTest {
protected:
    void SetUp() override {
        // Must come first: it sets the flavour and the configuration from which amplifyConfig() is
        // read below.
        CloudBackendTest::SetUp();
        cloudAuth = std::make_unique<CloudAuth>(std::make_shared<InMemorySecureStore>());
        cloudAuth->configure(F::amplifyConfig());
        storage = std::make_unique<CloudStorage>(*cloudAuth);
        clients = installCloudClients(*cloudAuth, *storage);
    }
    std::unique_ptr<CloudAuth> cloudAuth;
    std::unique_ptr<CloudStorage> storage;
    CloudClients clients;
};

TEST_F(CloudAdaptersTest, RegisteredUserSignsInLoadsTheRecordAndKeepsAnAvatar) {
    const QString email = QStringLiteral("kim@example.com");
    const cloud::SignUpResult up = runTask(cloudAuth->signUp(email, QStringLiteral("Password-1"),
                                                             {{QStringLiteral("email"), email}, {QStringLiteral("name"), QStringLiteral("Kim Park")}}));
    AuthService auth(ClientSource(&svc::signedInClient), clients.userPool);
    // The spaces around the address are deliberate: confirmation has to work with input as typed.
    // The code is taken from the newest message in the backend's outbox.
    runTask(auth.confirmSignUp(QStringLiteral(" kim@example.com "), QString::fromStdString(server->outbox().back().code)));
    const SignInResult r = runTask(auth.signIn(email, QStringLiteral("Password-1")));
    EXPECT_TRUE(r.isSignedIn);
    EXPECT_EQ(runTask(auth.getAmplifyUserId()), up.userId);
    EXPECT_EQ(runTask(auth.getAmplifyUserRole()), QStringLiteral("user"));

    // The GraphQL client takes the pool's ID token.
    UserService users(ClientSource(&svc::signedInClient));
    const UserModel me = runTask(users.getAppUser(up.userId));
    EXPECT_EQ(me.email, email);

    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("Face.PNG"));
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The escape ends after two digits, since P is not a hexadecimal digit, so the first byte is
    // 0x89 and the content is not plain ASCII.
    f.write("\x89PNG face");
    f.close();
    AvatarService avatars(ClientSource(&svc::signedInClient), clients.storage);
    const QString key = runTask(avatars.upload(picture));
    // The identity id starts with its region, so it shows in the key right after the protected
    // prefix. The ending is lower case although the picture was named Face.PNG.
    EXPECT_TRUE(key.startsWith(QStringLiteral("protected/us-east-2:"))) << key.toStdString();
    EXPECT_TRUE(key.endsWith(QStringLiteral(".png"))) << key.toStdString();
    runTask(avatars.saveKey(up.userId, key));
    EXPECT_EQ(runTask(users.getAppUser(up.userId)).avatar_key, key);
    const QUrl url = runTask(avatars.urlFor(key));
    EXPECT_TRUE(url.query().contains(QStringLiteral("X-Amz-Signature")));
    // Reads the object back through the storage client itself, so the stored bytes are compared
    // and not just the key; after the removal the same read has to throw.
    EXPECT_EQ(runTask(storage->downloadData(StoragePath::of(key))), QByteArray("\x89PNG face"));
    runTask(avatars.remove(key));
    EXPECT_THROW(runTask(storage->downloadData(StoragePath::of(key))), StorageException);

    runTask(auth.signOut());
    // No user id from the earlier session may be served once signed out.
    EXPECT_THROW(runTask(auth.getAmplifyUserId()), SignedOutException);
}

TEST_F(CloudAdaptersTest, PoolErrorsReachTheCallerWithTheirMessage) {
    AuthService auth(ClientSource(&svc::signedInClient), clients.userPool);
    // The exception type is checked along with its text: AuthService must let the pool's own
    // exception through without wrapping it.
    try {
        runTask(auth.signIn(QStringLiteral("nobody@example.com"), QStringLiteral("Password-1")));
        ADD_FAILURE() << "signed in";
    } catch (const CloudAuthException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Incorrect username or password."));
    }
}

// A backend that is not there: the first failed request, a sign-in or a GraphQL read, names the
// server that could not be reached in every text a page takes from a failure.
TEST_F(CloudAdaptersTest, AnUnreachableBackendIsNamedByItsAddress) {
    // Replaces the session source installed by SetUp. The GraphQL read then has a token without
    // any sign-in, so the request itself is what fails, not the fetching of a session.
    auto tokens = std::make_shared<test::ServiceTokenSource>();
    tokens->token = QString::fromStdString(tokenFor(devserver::test::coachA));
    AuthSessionSource::setInstance(tokens);
    const QString expected = QStringLiteral("Cannot reach the server at %1.").arg(server->baseUrl());
    server->stop();

    AuthService auth(ClientSource(&svc::signedInClient), clients.userPool);
    UserService users(ClientSource(&svc::signedInClient));
    // The two calls may throw different types, so the failures are kept as exception pointers, the
    // form the text functions below take.
    std::exception_ptr failures[2];
    try {
        runTask(auth.signIn(QStringLiteral("coach@example.com"), QStringLiteral("Password-1")));
    } catch (...) {
        failures[0] = std::current_exception();
    }
    try {
        runTask(users.getAppUser(QString::fromStdString(devserver::test::coachA)));
    } catch (...) {
        failures[1] = std::current_exception();
    }
    for (const std::exception_ptr& failure : failures) {
        // A null pointer means that the call succeeded, and there is no failure to take a text
        // from.
        ASSERT_TRUE(failure);
        EXPECT_EQ(userErrorText(failure), expected);
        EXPECT_EQ(friendlyMessage(failure), expected);
        EXPECT_EQ(friendlyGraphQLError(failure), expected);
    }
}

} // namespace
} // namespace kv
