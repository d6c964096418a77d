// The cloud client against the local backend, over real HTTP.
#include "platform/cloud/cloud_auth.h"
#include "platform/cloud/cloud_crypto.h"
#include "platform/cloud/cloud_storage.h"

#include "devserver/devserver.h"
#include "platform/storage/secure_store.h"
#include "platform/testing/run_task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>

#include <atomic>

namespace kv {
namespace {

using kv::test::runTask;

// The key is made on the first call and then shared by each server of the test run, so key
// generation is paid for once rather than once per test.
std::shared_ptr<devserver::SigningKey> cloudTestKey() {
    static auto key = devserver::SigningKey::generate();
    return key;
}

// Points all three services at the one local server: both pools at the base address itself and
// object storage under "/storage". Without the endpoint entries the configuration would fall back
// to the public AWS hosts. The flow given here is the one signIn takes when its caller names none.
QString cloudTestDocument(const QString& base, const QString& flow = QStringLiteral("USER_SRP_AUTH")) {
    const std::string b = base.toStdString();
    Json doc = {{"UserAgent", "aws-amplify-cli/2.0"},
                {"Version", "1.0"},
                {"auth",
                 {{"plugins",
                   {{"awsCognitoAuthPlugin",
                     {{"CredentialsProvider",
                       {{"CognitoIdentity", {{"Default", {{"PoolId", devserver::kLocalIdentityPoolId}, {"Region", "us-east-2"}, {"Endpoint", b}}}}}}},
                      {"CognitoUserPool",
                       {{"Default", {{"PoolId", "us-east-2_LOCALPOOL"}, {"AppClientId", "korvane-app"}, {"Region", "us-east-2"}, {"Endpoint", b}}}}},
                      {"Auth", {{"Default", {{"authenticationFlowType", flow.toStdString()}}}}}}}}}}},
                {"storage",
                 {{"plugins", {{"awsS3StoragePlugin", {{"bucket", "korvane-local"}, {"region", "us-east-2"}, {"endpoint", b + "/storage"}}}}}}}};
    return QString::fromStdString(doc.dump());
}

// googletest builds a new fixture for each test, so users, mailed codes, failed attempts and
// stored tokens do not carry over from one test to the next; the signing key alone is shared.
class CloudAuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        devserver::DevServerOptions o;
        o.signingKey = cloudTestKey();
        // The server's clock is real time plus skew, so a test can make codes and limits run out
        // without sleeping. It captures the fixture, which therefore has to outlive the server.
        o.clock = [this] { return QDateTime::currentSecsSinceEpoch() + skew.load(); };
        server = std::make_unique<devserver::DevServer>(o);
        server->start();
        store = std::make_shared<InMemorySecureStore>();
        auth = std::make_unique<CloudAuth>(store);
        // The client takes its endpoints from the running server's address and accepts just one
        // configuration, so this comes last; a test that needs another document has to create its
        // own CloudAuth.
        auth->configure(cloudTestDocument(server->baseUrl()));
    }
    void TearDown() override { server->stop(); }

    // Searches from the newest mail backwards, so that after several codes to one address the
    // latest is returned. Mails without a code are passed over, and an address with no code gives
    // a null string.
    QString lastCode(const std::string& email) {
        const auto box = server->outbox();
        for (auto it = box.rbegin(); it != box.rend(); ++it)
            if (it->email == email && !it->code.empty()) return QString::fromStdString(it->code);
        return {};
    }

    // Registers and confirms a user; returns the user id.
    QString registerUser(const QString& email, const QString& password, const QString& name = QStringLiteral("Ada Lovelace")) {
        // Runs the real sign-up path instead of planting a user in the server: the code that
        // confirmSignUp needs is read from the outbox, where signUp has just caused it to be sent.
        // No session results, so callers still have to sign in.
        const cloud::SignUpResult r = runTask(auth->signUp(email, password, {{QStringLiteral("email"), email}, {QStringLiteral("name"), name}}));
        EXPECT_EQ(r.nextStep, QStringLiteral("CONFIRM_SIGN_UP"));
        runTask(auth->confirmSignUp(email, lastCode(email.toStdString())));
        return r.userId;
    }

    // The error type of a failing task.
    template <typename T>
    QString errorOf(QCoro::Task<T> task) {
        // Drives the task to its end and turns its exception into text, "type: message" for a
        // CloudAuthException. Tests can so compare type and wording in one step, as in
        // "NotAuthorizedException: Incorrect username or password."
        try {
            runTask(std::move(task));
        } catch (const CloudAuthException& e) {
            return e.type() + QStringLiteral(": ") + e.message();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        // Success has its own text, so a comparison with an expected error fails with a readable
        // value. The task's result is dropped.
        return QStringLiteral("(no error)");
    }

    // Decodes the ID token of the current session without forcing a refresh, so it shows the
    // claims as of the last sign-in or refresh. When signed out, an empty token is passed on to
    // jwtClaims.
    Json claims() {
        const AuthSession s = runTask(auth->fetchAuthSession(false));
        return jwtClaims(s.idToken.value_or(QString()));
    }

    // Seconds added to the server's clock; atomic because the clock may be read on another thread
    // than the test's. It is declared before the server so that it is destroyed after it.
    std::atomic<int64_t> skew{0};
    std::unique_ptr<devserver::DevServer> server;
    std::shared_ptr<InMemorySecureStore> store;
    // Declared last and so destroyed first, before the store and the server it uses.
    std::unique_ptr<CloudAuth> auth;
};

// Both sign-in flows have to end in the same state: signed in, next step "DONE", and the same
// identity in the claims.
TEST_F(CloudAuthTest, SignUpConfirmAndSignInByBothFlows) {
    const QString id = registerUser(QStringLiteral("ada@example.com"), QStringLiteral("Analytical1"));
    // Attached after registration, so the first recorded event belongs to the first sign-in.
    QSignalSpy events(auth.get(), &CloudAuth::hubEvent);
    for (const QString& flow : {QStringLiteral("USER_SRP_AUTH"), QStringLiteral("USER_PASSWORD_AUTH")}) {
        const cloud::SignInResult r = runTask(auth->signIn(QStringLiteral("ada@example.com"), QStringLiteral("Analytical1"), flow));
        EXPECT_TRUE(r.isSignedIn) << flow.toStdString();
        EXPECT_EQ(r.nextStep, QStringLiteral("DONE"));
        const Json c = claims();
        EXPECT_EQ(c["sub"], id.toStdString());
        EXPECT_EQ(c["email"], "ada@example.com");
        EXPECT_EQ(c["name"], "Ada Lovelace");
        EXPECT_EQ(c["https://hasura.io/jwt/claims"]["x-hasura-user-id"], id.toStdString());
        // Needed before the next round, since signIn refuses while a user is signed in. It also
        // supplies the SIGNED_OUT event checked below.
        runTask(auth->signOut());
    }
    // Two rounds of signing in and out give at least four events. The check is an ASSERT because
    // the next lines index into the list.
    ASSERT_GE(events.count(), 4);
    EXPECT_EQ(events[0][0].toString(), QStringLiteral("SIGNED_IN"));
    EXPECT_EQ(events[1][0].toString(), QStringLiteral("SIGNED_OUT"));
    // The application's user row was made at confirmation, and the ID token opens the GraphQL half.
    runTask(auth->signIn(QStringLiteral("ada@example.com"), QStringLiteral("Analytical1")));
    const AuthSession s = runTask(auth->fetchAuthSession(false));
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(server->graphqlUrl())};
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The raw ID token is the only credential sent, so an answer with data shows that the GraphQL
    // endpoint accepts what the user pool issued.
    req.setRawHeader("Authorization", "Bearer " + s.idToken->toUtf8());
    QNetworkReply* reply = nam.post(req, QByteArray::fromStdString(
        Json{{"query", "query($id: uuid!) { user_by_pk(id: $id) { name surname email } }"}, {"variables", {{"id", id.toStdString()}}}}.dump()));
    // Runs until the reply is finished or 10000 ms have passed; the ASSERT keeps the test from
    // parsing a reply that is still incomplete.
    ASSERT_TRUE(kv::test::waitUntil([&] { return reply->isFinished(); }, 10000));
    const Json body = Json::parse(reply->readAll().toStdString());
    // The single name given at sign-up, "Ada Lovelace", comes back split into name "Ada" and
    // surname "Lovelace".
    EXPECT_EQ(body["data"]["user_by_pk"], (Json{{"name", "Ada"}, {"surname", "Lovelace"}, {"email", "ada@example.com"}})) << body.dump();
    reply->deleteLater();
}

// The answers must not reveal whether an address has an account, so the texts are compared with
// each other and not just checked for being errors.
TEST_F(CloudAuthTest, WrongPasswordUnknownUserAndBadCodesGiveTheSameErrors) {
    registerUser(QStringLiteral("bea@example.com"), QStringLiteral("Correct-Pass1"));
    const QString wrong = errorOf(auth->signIn(QStringLiteral("bea@example.com"), QStringLiteral("Wrong-Pass1")));
    const QString unknown = errorOf(auth->signIn(QStringLiteral("nobody@example.com"), QStringLiteral("Wrong-Pass1")));
    // The user-password flow reaches its refusal by another route than SRP, so both cases are
    // repeated for it.
    const QString wrongPlain = errorOf(auth->signIn(QStringLiteral("bea@example.com"), QStringLiteral("x"), QStringLiteral("USER_PASSWORD_AUTH")));
    const QString unknownPlain = errorOf(auth->signIn(QStringLiteral("nobody@example.com"), QStringLiteral("x"), QStringLiteral("USER_PASSWORD_AUTH")));
    EXPECT_EQ(wrong, QStringLiteral("NotAuthorizedException: Incorrect username or password."));
    EXPECT_EQ(unknown, wrong);
    EXPECT_EQ(wrongPlain, wrong);
    EXPECT_EQ(unknownPlain, wrong);

    // Codes: wrong, expired and unknown user alike.
    runTask(auth->signUp(QStringLiteral("cy@example.com"), QStringLiteral("Password-1"), {}));
    const QString badCode = errorOf(auth->confirmSignUp(QStringLiteral("cy@example.com"), QStringLiteral("000000")));
    const QString noUser = errorOf(auth->confirmSignUp(QStringLiteral("ghost@example.com"), QStringLiteral("123456")));
    // Read before the clock moves, so that the only thing wrong with this code is its age.
    const QString code = lastCode("cy@example.com");
    // 25 hours, or 90000 seconds, which takes the server past the lifetime of the code just
    // mailed.
    skew = 25 * 3600;
    const QString expired = errorOf(auth->confirmSignUp(QStringLiteral("cy@example.com"), code));
    EXPECT_EQ(badCode, QStringLiteral("CodeMismatchException: Invalid verification code provided, please try again."));
    EXPECT_EQ(noUser, badCode);
    EXPECT_EQ(expired, badCode);
    // Signing up an address that has an account is refused and sends nothing.
    const size_t mailed = server->outbox().size();
    EXPECT_EQ(errorOf(auth->signUp(QStringLiteral("bea@example.com"), QStringLiteral("Another-1"), {})),
              QStringLiteral("UsernameExistsException: An account with the given email already exists."));
    EXPECT_EQ(server->outbox().size(), mailed);
}

TEST_F(CloudAuthTest, FailedSignInsAndCodeRequestsAreLimited) {
    registerUser(QStringLiteral("dan@example.com"), QStringLiteral("Correct-Pass1"));
    // Uses up exactly the allowed number of failures; the error texts do not matter here. The next
    // attempt has the right password and must still be refused, which tells the lock apart from an
    // ordinary wrong password.
    for (int i = 0; i < devserver::UserPool::maxFailedSignIns; ++i)
        errorOf(auth->signIn(QStringLiteral("dan@example.com"), QStringLiteral("bad-password")));
    EXPECT_EQ(errorOf(auth->signIn(QStringLiteral("dan@example.com"), QStringLiteral("Correct-Pass1"))),
              QStringLiteral("NotAuthorizedException: Password attempts exceeded"));
    // Moves the server 1000 seconds on, after which the same correct password is accepted again.
    skew = 1000;
    EXPECT_TRUE(runTask(auth->signIn(QStringLiteral("dan@example.com"), QStringLiteral("Correct-Pass1"))).isSignedIn);
    runTask(auth->signOut());

    runTask(auth->signUp(QStringLiteral("eve@example.com"), QStringLiteral("Password-1"), {}));
    QString last;
    // Goes one request past the hourly limit, so the final one is refused whether or not the code
    // sent by signUp counts towards it. Only the last answer is kept.
    for (int i = 0; i < devserver::UserPool::maxCodesPerHour + 1; ++i)
        last = errorOf(auth->resendSignUpCode(QStringLiteral("eve@example.com")));
    EXPECT_EQ(last, QStringLiteral("LimitExceededException: Attempt limit exceeded, please try after some time."));
}

// Follows one refresh token through its life: kept in the store, used for new claims, shared with
// a second client, and finally revoked for both.
TEST_F(CloudAuthTest, RefreshCarriesNewClaimsAndSignOutRevokesTheRefreshToken) {
    const QString id = registerUser(QStringLiteral("fay@example.com"), QStringLiteral("Password-1"));
    runTask(auth->signIn(QStringLiteral("fay@example.com"), QStringLiteral("Password-1")));
    // Copied now because signOut empties the store, and the token is needed afterwards to show
    // that the server no longer takes it.
    const std::string refresh = store->values.begin()->second.toStdString();
    EXPECT_EQ(store->values.size(), 1u); // only the refresh token is kept, never the password
    // The claim is text holding a list in braces, not a JSON array: "{}" for no accounts, and the
    // id in braces once the user has joined one.
    EXPECT_EQ(claims()["https://hasura.io/jwt/claims"]["x-hasura-account-ids"], "{}");

    // Joining an account shows in the claims after a forced refresh.
    const std::string owner = "0a000000-0000-4000-8000-00000000000a";
    const std::string account = "5a000000-0000-4000-8000-00000000000a";
    // Changes the database directly, behind the client's back. The ID token the client holds still
    // has the old claims, which is why a forced refresh has to follow.
    server->execute("mutation($u: user_insert_input!, $a: account_insert_input!, $m: account_member_insert_input!) {"
                    " insert_user_one(object: $u) { id } insert_account_one(object: $a) { id }"
                    " insert_account_member_one(object: $m) { id } }",
                    {{"u", {{"id", owner}, {"name", "Owner"}, {"role_id", 2}}},
                     {"a", {{"id", account}, {"owner_user_id", owner}}},
                     {"m", {{"account_id", account}, {"user_id", id.toStdString()}, {"role", "member"}}}});
    QSignalSpy events(auth.get(), &CloudAuth::hubEvent);
    // The token is nowhere near expiry, so without true the client could go on using the one it
    // has.
    const AuthSession fresh = runTask(auth->fetchAuthSession(true));
    EXPECT_TRUE(fresh.isSignedIn);
    EXPECT_EQ(events.count(), 1);
    EXPECT_EQ(jwtClaims(*fresh.idToken)["https://hasura.io/jwt/claims"]["x-hasura-account-ids"], "{" + account + "}");

    // A new client on the same secret store resumes the session from the kept refresh token.
    CloudAuth second(store);
    second.configure(cloudTestDocument(server->baseUrl()));
    // This client never saw a password and has no tokens in memory, so being signed in here means
    // that it read the refresh token from the store and exchanged it.
    EXPECT_TRUE(runTask(second.fetchAuthSession(false)).isSignedIn);

    runTask(auth->signOut());
    EXPECT_TRUE(store->values.empty());
    // Sends the copied token straight to the user pool, because the client has already forgotten
    // it. PoolReply merely carries the outcome here: the 200 and 400 are set by this lambda, the
    // latter for any CloudAuthException, and the type is what comes from the service.
    const devserver::PoolReply r = [&] {
        QNetworkAccessManager nam;
        Json body = {{"AuthFlow", "REFRESH_TOKEN_AUTH"}, {"ClientId", "korvane-app"}, {"AuthParameters", {{"REFRESH_TOKEN", refresh}}}};
        try {
            runTask(cloudJsonCall(&nam, server->baseUrl() + "/", QStringLiteral("AWSCognitoIdentityProviderService.InitiateAuth"), body));
            return devserver::PoolReply{200, {}};
        } catch (const CloudAuthException& e) {
            return devserver::PoolReply{400, Json{{"type", e.type().toStdString()}}};
        }
    }();
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body["type"], "NotAuthorizedException");
    // The second client's session expires with it.
    QSignalSpy expired(&second, &CloudAuth::hubEvent);
    // The refresh is forced because this client still holds tokens from before the sign-out. The
    // refusal does not throw: it yields a session that is not signed in and carries the reason in
    // userPoolTokensError.
    const AuthSession gone = runTask(second.fetchAuthSession(true));
    EXPECT_FALSE(gone.isSignedIn);
    ASSERT_EQ(expired.count(), 1);
    EXPECT_EQ(expired[0][0].toString(), QStringLiteral("SESSION_EXPIRED"));
    // The stored error is an exception pointer, so it has to be rethrown before its type can be
    // checked. SessionExpiredException means the backend ended the session; a client that never
    // signed in gets SignedOutException.
    EXPECT_THROW(std::rethrow_exception(gone.userPoolTokensError), SessionExpiredException);
}

TEST_F(CloudAuthTest, ForgotPasswordAndChangePassword) {
    registerUser(QStringLiteral("gus@example.com"), QStringLiteral("Password-1"));
    const cloud::ResetPasswordResult reset = runTask(auth->resetPassword(QStringLiteral("gus@example.com")));
    EXPECT_EQ(reset.nextStep, QStringLiteral("CONFIRM_RESET_PASSWORD_WITH_CODE"));
    EXPECT_EQ(reset.codeDeliveryDetails.destination, QStringLiteral("g***@e***"));
    // An unknown address gets the same answer and no code.
    const size_t before = server->outbox().size();
    EXPECT_EQ(runTask(auth->resetPassword(QStringLiteral("nobody@example.com"))).nextStep, reset.nextStep);
    EXPECT_EQ(server->outbox().size(), before);
    // The code is read only now, after the request for the unknown address, which mailed nothing;
    // the newest code for this user is therefore still the one from the reset.
    runTask(auth->confirmResetPassword(QStringLiteral("gus@example.com"), QStringLiteral("Password-2"), lastCode("gus@example.com")));
    EXPECT_FALSE(errorOf(auth->signIn(QStringLiteral("gus@example.com"), QStringLiteral("Password-1"))).isEmpty());
    EXPECT_TRUE(runTask(auth->signIn(QStringLiteral("gus@example.com"), QStringLiteral("Password-2"))).isSignedIn);

    // updatePassword works on the signed-in session yet still demands the old password, and a
    // wrong one gives the same error as a failed sign-in.
    EXPECT_EQ(errorOf(auth->updatePassword(QStringLiteral("wrong-old"), QStringLiteral("Password-3"))),
              QStringLiteral("NotAuthorizedException: Incorrect username or password."));
    // "Password-2" is still the valid password, since the refused change above must have altered
    // nothing. The sign-in after the sign-out then proves the new one is in force.
    runTask(auth->updatePassword(QStringLiteral("Password-2"), QStringLiteral("Password-3")));
    runTask(auth->signOut());
    EXPECT_TRUE(runTask(auth->signIn(QStringLiteral("gus@example.com"), QStringLiteral("Password-3"))).isSignedIn);
    const QList<cloud::UserAttribute> attrs = runTask(auth->fetchUserAttributes());
    // Sign-up sent only email and name, so this attribute was added by the server.
    EXPECT_THAT(attrs, ::testing::Contains(cloud::UserAttribute{QStringLiteral("custom:role_name"), QStringLiteral("user")}));
    EXPECT_THAT(attrs, ::testing::Contains(cloud::UserAttribute{QStringLiteral("email"), QStringLiteral("gus@example.com")}));
}

// An unconfirmed user is not an error: signIn returns normally and names the step that is due, so
// callers have to look at nextStep and not rely on exceptions alone.
TEST_F(CloudAuthTest, UnconfirmedSignInAsksForTheCodeAndSignedOutSessionSaysSo) {
    runTask(auth->signUp(QStringLiteral("hal@example.com"), QStringLiteral("Password-1"), {}));
    const cloud::SignInResult r = runTask(auth->signIn(QStringLiteral("hal@example.com"), QStringLiteral("Password-1")));
    EXPECT_FALSE(r.isSignedIn);
    EXPECT_EQ(r.nextStep, QStringLiteral("CONFIRM_SIGN_UP"));
    const AuthSession s = runTask(auth->fetchAuthSession(false));
    EXPECT_FALSE(s.isSignedIn);
    EXPECT_THROW(std::rethrow_exception(s.userPoolTokensError), SignedOutException);
    // SetUp has already configured this client, so even an equal document is refused.
    EXPECT_THROW(auth->configure(cloudTestDocument(server->baseUrl())), CloudStateException);
}

TEST_F(CloudAuthTest, ASignInCodeChallengeIsAnsweredWithTheMailedCode) {
    const QString id = registerUser(QStringLiteral("kit@example.com"), QStringLiteral("Password-1"));
    // Stores the user again under the same id, now with a code required at sign-in, so that the
    // sub claim can be compared with the id from registration.
    server->putUserWithSignInCode(id.toStdString(), "kit@example.com", "Password-1");
    for (const QString& flow : {QStringLiteral("USER_SRP_AUTH"), QStringLiteral("USER_PASSWORD_AUTH")}) {
        SCOPED_TRACE(flow.toStdString());
        const cloud::SignInResult r = runTask(auth->signIn(QStringLiteral("kit@example.com"), QStringLiteral("Password-1"), flow));
        EXPECT_FALSE(r.isSignedIn);
        EXPECT_EQ(r.nextStep, QStringLiteral("CONFIRM_SIGN_IN_WITH_CUSTOM_CHALLENGE"));
        // The mail has to be the sign-in one, because lastCode looks at the address only and the
        // registration code went to the same address.
        EXPECT_EQ(server->outbox().back().purpose, "sign_in");
        const QString code = lastCode("kit@example.com");
        // A correct password alone must not produce a session while the challenge is open.
        EXPECT_FALSE(runTask(auth->fetchAuthSession(false)).isSignedIn);
        // A wrong answer is refused and the challenge stays open for the right one.
        EXPECT_EQ(errorOf(auth->confirmSignIn(code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000"))),
                  QStringLiteral("CodeMismatchException: Invalid verification code provided, please try again."));
        const cloud::SignInResult done = runTask(auth->confirmSignIn(code));
        EXPECT_TRUE(done.isSignedIn);
        EXPECT_EQ(claims()["sub"], id.toStdString());
        // Ends the session so that the second flow starts from a signed-out client and gets a
        // challenge of its own.
        runTask(auth->signOut());
    }
    // The wrong password never reaches the challenge.
    EXPECT_EQ(errorOf(auth->signIn(QStringLiteral("kit@example.com"), QStringLiteral("Wrong-pass-1"))),
              QStringLiteral("NotAuthorizedException: Incorrect username or password."));
}

// A desktop without a reachable secret service.
class RefusingSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override {
        throw SecureStoreException("secure store: no secret service");
        // Never reached, but the co_return makes this function a coroutine. The exception is then
        // captured in the task and comes out where the caller awaits it, as a failing store would
        // behave, instead of being thrown by the call itself. The same holds for the two methods
        // below.
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString, QString) override {
        throw SecureStoreException("secure store: no secret service");
        co_return;
    }
    QCoro::Task<void> remove(QString) override {
        throw SecureStoreException("secure store: no secret service");
        co_return;
    }
};

// A refusing store must cost the user only the session's survival across runs: signing in,
// refreshing and signing out all have to work from memory.
TEST_F(CloudAuthTest, WithoutASecretStoreTheSessionLivesInMemory) {
    registerUser(QStringLiteral("ivy@example.com"), QStringLiteral("Password-1"));
    CloudAuth bare(std::make_shared<RefusingSecureStore>());
    int refusals = 0;
    // Connected before the client is configured, so that the first refusal cannot be missed.
    QObject::connect(&bare, &CloudAuth::sessionKeepingRefused, [&] { ++refusals; });
    bare.configure(cloudTestDocument(server->baseUrl()));
    EXPECT_TRUE(bare.canKeepSession()); // not known before the store is asked
    // This first fetch looks for a stored session. The store's exception does not reach the
    // caller; it counts as having no session and turns canKeepSession() to false.
    EXPECT_FALSE(runTask(bare.fetchAuthSession(false)).isSignedIn);
    EXPECT_FALSE(bare.canKeepSession());
    EXPECT_TRUE(runTask(bare.signIn(QStringLiteral("ivy@example.com"), QStringLiteral("Password-1"))).isSignedIn);
    // The forced refresh can only use the refresh token held in memory, since nothing could be
    // written to the store.
    EXPECT_TRUE(runTask(bare.fetchAuthSession(true)).isSignedIn);
    runTask(bare.signOut());
    EXPECT_FALSE(runTask(bare.fetchAuthSession(false)).isSignedIn);
    // Said once, however often the store refuses.
    EXPECT_EQ(refusals, 1);
    // The flag belongs to one client: the fixture's own, with a working store, is not affected.
    EXPECT_TRUE(auth->canKeepSession());
}

// ---- object storage ----

class CloudStorageTest : public CloudAuthTest {
protected:
    // The base set-up has to run first, as it creates the server and client used here. Two users
    // are registered so that one can try the other's objects; the tests start with Ida signed in.
    void SetUp() override {
        CloudAuthTest::SetUp();
        registerUser(QStringLiteral("ida@example.com"), QStringLiteral("Password-1"));
        registerUser(QStringLiteral("jon@example.com"), QStringLiteral("Password-1"));
        runTask(auth->signIn(QStringLiteral("ida@example.com"), QStringLiteral("Password-1")));
        storage = std::make_unique<CloudStorage>(*auth);
    }
    // The folder contains the identity id, which is known only once the client has asked for it,
    // so the path is given as a function of the id. The name is captured by value because the
    // function outlives this call.
    static StoragePath avatar(const QString& name) {
        return StoragePath::withIdentityId([name](const QString& id) { return QStringLiteral("protected/") + id + QStringLiteral("/avatars/") + name; });
    }
    struct Raw {
        // Stays 0 when no HTTP answer came at all, as a missing status attribute converts to 0.
        int status = 0;
        QByteArray body;
    };
    // Fetches with a fresh network manager and no authorization header, so that whatever access it
    // gets comes from the URL alone.
    Raw get(const QUrl& url) {
        QNetworkAccessManager nam;
        QNetworkReply* reply = nam.get(QNetworkRequest(url));
        kv::test::waitUntil([&] { return reply->isFinished(); }, 10000);
        Raw r{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        reply->deleteLater();
        return r;
    }
    // Built on the fixture's client by reference. As a member of the derived class it is destroyed
    // before that client.
    std::unique_ptr<CloudStorage> storage;
};

TEST_F(CloudStorageTest, PutGetDeleteAndSignedUrl) {
    // The data starts with a byte outside ASCII and is given with its length of 9, so a text
    // conversion anywhere on the way would show in the comparisons below.
    const QString key = runTask(storage->uploadData(avatar(QStringLiteral("1.png")), QByteArray("\x89PNG data", 9)));
    const QString id = runTask(auth->identityId());
    EXPECT_EQ(key, QStringLiteral("protected/") + id + QStringLiteral("/avatars/1.png"));
    EXPECT_TRUE(id.startsWith(QStringLiteral("us-east-2:")));
    EXPECT_EQ(runTask(storage->downloadData(StoragePath::of(key))), QByteArray("\x89PNG data", 9));
    const QUrl url = runTask(storage->getUrl(StoragePath::of(key)));
    EXPECT_EQ(get(url).body, QByteArray("\x89PNG data", 9)) << url.toString().toStdString() << get(url).body.toStdString();
    // Only the path changes, from 1.png to 2.png, while the signature in the query stays. The
    // signature covers the path, so the server has to answer 403 and not that the object is
    // missing.
    QUrl tampered = url;
    tampered.setPath(url.path().replace(QStringLiteral("1.png"), QStringLiteral("2.png")));
    EXPECT_EQ(get(tampered).status, 403);
    runTask(storage->remove(StoragePath::of(key)));
    // The download has to throw; reaching ADD_FAILURE means that the removal had no effect.
    try {
        runTask(storage->downloadData(StoragePath::of(key)));
        ADD_FAILURE() << "the object is still there";
    } catch (const StorageException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("NoSuchKey"));
    }
}

TEST_F(CloudStorageTest, AnotherIdentitysPrefixAndKeysLeavingTheFolderAreRefused) {
    const QString mine = runTask(storage->uploadData(avatar(QStringLiteral("a.png")), "mine"));
    const QString shared = runTask(storage->uploadData(StoragePath::of(QStringLiteral("public/x.txt")), "shared"));
    runTask(auth->signOut());
    // The same storage object now acts for Jon, so it must take its credentials from the client's
    // current session and not from Ida's.
    runTask(auth->signIn(QStringLiteral("jon@example.com"), QStringLiteral("Password-1")));
    // Jon may read Ida's protected and public objects but not replace or delete them; he may
    // add new public objects.
    EXPECT_EQ(runTask(storage->downloadData(StoragePath::of(mine))), "mine");
    EXPECT_EQ(runTask(storage->downloadData(StoragePath::of(shared))), "shared");
    EXPECT_EQ(runTask(storage->uploadData(StoragePath::of(QStringLiteral("public/y.txt")), "his")), "public/y.txt");
    EXPECT_THROW(runTask(storage->remove(StoragePath::of(QStringLiteral("public/y.txt")))), StorageException);
    EXPECT_EQ(runTask(storage->downloadData(StoragePath::of(QStringLiteral("public/y.txt")))), "his");
    // Three kinds of forbidden write: Ida's protected object, a public object that already exists,
    // and a private folder of someone else.
    for (const QString& key : {mine, QStringLiteral("public/x.txt"), QStringLiteral("private/someone/x.txt")}) {
        try {
            runTask(storage->uploadData(StoragePath::of(key), "theirs"));
            ADD_FAILURE() << key.toStdString();
        } catch (const StorageException& e) {
            EXPECT_EQ(e.code(), QStringLiteral("AccessDenied")) << key.toStdString();
        }
    }
    // The client refuses such keys itself; the server refuses them whatever the client sends.
    const QString id = runTask(auth->identityId());
    // Each key begins with Jon's own folder, where he may write, so only its shape can be the
    // reason for refusal: parent steps, a single dot, an empty segment or backslashes. Hence
    // InvalidKey and not AccessDenied.
    for (const QString& bad : {QStringLiteral("protected/%1/../../../escape"), QStringLiteral("protected/%1/./x"),
                               QStringLiteral("protected/%1//x"), QStringLiteral("protected/%1/a\\..\\b")}) {
        try {
            runTask(storage->uploadData(StoragePath::of(bad.arg(id)), "x"));
            ADD_FAILURE() << bad.toStdString();
        } catch (const StorageException& e) {
            EXPECT_EQ(e.code(), QStringLiteral("InvalidKey")) << bad.toStdString() << " " << e.what();
        }
    }
    for (const char* path : {"/storage/korvane-local/protected/x/../../../../etc/passwd", "/storage/korvane-local/a/./b",
                             "/storage/korvane-local/a//b", "/storage/korvane-local/a%2F..%2F..%2Fb", "/storage/../x/y"}) {
        // The request is written by hand so that the path reaches the server exactly as spelled,
        // with no URL class to tidy the dots and no client check before it.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), server->port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(QByteArray("PUT ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1\r\n\r\nx");
        // Also ends when the server closes the connection; with no status line sent, the line read
        // is then empty and the check for a 4xx answer fails.
        ASSERT_TRUE(kv::test::waitUntil([&] { return socket.canReadLine() || socket.state() != QAbstractSocket::ConnectedState; }, 10000));
        const QByteArray status = socket.readLine();
        EXPECT_TRUE(status.startsWith("HTTP/1.1 4")) << path << ": " << status.toStdString();
        EXPECT_FALSE(status.startsWith("HTTP/1.1 2")) << path;
    }
    // After all the refused writes, Ida's object must still have its first content.
    EXPECT_EQ(runTask(storage->downloadData(StoragePath::of(mine))), "mine");
}

// Breaks a correctly signed upload off midway and checks that the server stores nothing of what it
// had received.
TEST_F(CloudStorageTest, AnInterruptedUploadLeavesNoObject) {
    const QString key = QStringLiteral("protected/") + runTask(auth->identityId()) + QStringLiteral("/raw/partial.bin");
    const cloud::AwsCredentials creds = runTask(auth->credentials());
    const QByteArray full(4096, 'x');
    QUrl url(server->baseUrl() + QStringLiteral("/storage/korvane-local/") + key);
    // Signed for the full 4096 bytes under the user's own folder, so neither the signature nor the
    // permissions give the server a reason to refuse.
    const cloud::SigV4Headers headers = cloud::sigV4SignRequest("PUT", url, {}, cloud::sha256Hex(full), creds,
                                                                QStringLiteral("us-east-2"), QStringLiteral("s3"),
                                                                QDateTime::currentDateTimeUtc());
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    QByteArray head = "PUT " + url.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.1\r\n";
    for (const auto& [k, v] : headers) head += k + ": " + v + "\r\n";
    // Announces 4096 bytes although only the first 1000 follow, so the server is left waiting for
    // 3096 more when the connection breaks.
    head += "Content-Length: " + QByteArray::number(full.size()) + "\r\n\r\n";
    socket.write(head + full.left(1000));
    // Gives the bytes time to leave, because abort() drops whatever is still in the write buffer.
    socket.waitForBytesWritten(5000);
    socket.abort();
    // The same key with a body that does not match its signed hash is refused too.
    try {
        runTask(storage->downloadData(StoragePath::of(key)));
        ADD_FAILURE() << "a partial object was stored";
    } catch (const StorageException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("NoSuchKey"));
    }
}

} // namespace
} // namespace kv
