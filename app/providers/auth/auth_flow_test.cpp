// The sign-in state over the real cloud client against the local backend.
#include "app/providers/auth/auth_flow.h"

#include "app/providers/players_provider.h"
#include "app/providers/teams/teams_provider.h"
#include "app/services/cloud_test_support.h"
#include "platform/cloud/cloud_auth.h"
#include "platform/cloud/cloud_storage.h"
#include "platform/storage/secure_store.h"
#include "platform/testing/run_task.h"

namespace kv {
namespace {

using kv::test::runTask;

int& authFlowTeamLoads() {
    static int loads = 0;
    return loads;
}
int& authFlowRosterLoads() {
    static int loads = 0;
    return loads;
}
// Teams and roster holders that do not follow the user, so only an invalidation loads them again.
class AuthFlowTeams final : public TeamsNotifier {
public:
    // The count goes up once per build, not per read, so it shows whether the provider used its
    // kept value or built again. The empty list needs no request to the backend.
    QCoro::Task<std::vector<TeamModel>> build() override {
        ++authFlowTeamLoads();
        co_return std::vector<TeamModel>{};
    }
};
// The unnamed Ref is never used, so this roster watches no other provider, and a change of user
// alone cannot make it load again.
QCoro::Task<std::vector<CoachPlayerListItem>> authFlowRoster(Ref) {
    ++authFlowRosterLoads();
    co_return std::vector<CoachPlayerListItem>{};
}

// Member order matters here: the flow keeps references to the client and the storage, and the
// storage is built over the client. Members are destroyed in reverse order, so the flow goes first
// and its references stay valid until then.
class AuthFlowTest : public test::CloudBackendTest {
protected:
    // install() is not called, so no start-up sequence runs by itself and each test calls
    // configureAmplify when it needs it. The secret store is shared with the client, which lets
    // tests look at what a sign-in has kept.
    void SetUp() override {
        CloudBackendTest::SetUp();
        amplify = amplifyDocument();
        secrets = std::make_shared<InMemorySecureStore>();
        cloudAuth = std::make_unique<CloudAuth>(secrets);
        storage = std::make_unique<CloudStorage>(*cloudAuth);
        flow = std::make_unique<AuthFlow>(*cloudAuth, *storage);
    }
    AuthState state() { return container.read(authStateProvider); }
    // Registers straight through the client rather than through the flow, so the flow holds no
    // password from the registration. Tests call this before configureAmplify, hence the
    // configuration on first use. With confirm false the account stays unconfirmed and its code
    // waits in the outbox.
    void registerUser(const QString& email, const QString& password, bool confirm = true) {
        if (!cloudAuth->isConfigured()) cloudAuth->configure(F::amplifyConfig());
        runTask(cloudAuth->signUp(email, password, {{QStringLiteral("email"), email}, {QStringLiteral("name"), QStringLiteral("Lee Chan")}}));
        if (confirm) runTask(cloudAuth->confirmSignUp(email, lastCode()));
    }
    // Takes the newest mail of any address. The outbox must not be empty, since back() on an empty
    // container is undefined.
    QString lastCode() { return QString::fromStdString(server->outbox().back().code); }

    Json amplify;
    ProviderContainer container;
    std::shared_ptr<InMemorySecureStore> secrets;
    std::unique_ptr<CloudAuth> cloudAuth;
    std::unique_ptr<CloudStorage> storage;
    std::unique_ptr<AuthFlow> flow;
};

TEST_F(AuthFlowTest, MissingDocumentLeavesTheStateSignedOut) {
    // This configuration has a GraphQL endpoint but no sign-in section, so configureAmplify must
    // still finish and move the state from waiting to loggedOut instead of leaving it waiting.
    F::setConfiguration(Json{{"dev", {{"graphqlEndpoint", server->graphqlUrl().toStdString()}}}});
    EXPECT_EQ(state(), AuthState::waiting);
    runTask(flow->configureAmplify(container));
    EXPECT_EQ(state(), AuthState::loggedOut);
    EXPECT_FALSE(cloudAuth->isConfigured());
}

TEST_F(AuthFlowTest, SignInLoadsTheUserAndSignOutClearsIt) {
    registerUser(QStringLiteral("lee@example.com"), QStringLiteral("Password-1"));
    runTask(flow->configureAmplify(container));
    EXPECT_EQ(state(), AuthState::loggedOut);
    // The spaces around the address are deliberate: the sign-in has to succeed with them, and the
    // loaded user's e-mail below is expected without them.
    const SignInResult r = runTask(flow->signIn(container, QStringLiteral(" lee@example.com "), QStringLiteral("Password-1")));
    EXPECT_TRUE(r.isSignedIn);
    EXPECT_EQ(state(), AuthState::loggedIn);
    // Fatal on failure, because the next line dereferences the optional.
    ASSERT_TRUE(container.read(userStateProvider).has_value());
    EXPECT_EQ(container.read(userStateProvider)->email, QStringLiteral("lee@example.com"));
    // registerUser passes only an e-mail and a name, so this role does not come from the
    // attributes given at registration.
    EXPECT_EQ(container.read(roleProvider), QStringLiteral("user"));
    // The password never reaches the secret store: only the refresh token is kept.
    ASSERT_EQ(secrets->values.size(), 1u);
    EXPECT_FALSE(secrets->values.begin()->second.contains(QStringLiteral("Password-1")));

    runTask(flow->signOut(container));
    EXPECT_EQ(state(), AuthState::loggedOut);
    EXPECT_FALSE(container.read(userStateProvider).has_value());
    EXPECT_TRUE(secrets->values.empty());
}

TEST_F(AuthFlowTest, SignOutMakesTheCoachsTeamsAndRosterLoadAgain) {
    authFlowTeamLoads() = 0;
    authFlowRosterLoads() = 0;
    // keepAlive retains the value between reads although nothing listens. Without it a second load
    // could come from the holder being dropped rather than from the sign-out.
    container.overrideWith(teamsProvider, AsyncNotifierProvider<TeamsNotifier>(Lifetime::keepAlive, [] {
                               return std::make_unique<AuthFlowTeams>();
                           }));
    container.overrideWith(coachPlayersProvider,
                           FutureProvider<std::vector<CoachPlayerListItem>>(&authFlowRoster, Lifetime::keepAlive));
    registerUser(QStringLiteral("ria@example.com"), QStringLiteral("Password-1"));
    runTask(flow->configureAmplify(container));
    runTask(flow->signIn(container, QStringLiteral("ria@example.com"), QStringLiteral("Password-1")));
    runTask(container.future(teamsProvider));
    // A repeated read that must be served from the kept value: the team count is still 1
    // afterwards.
    runTask(container.future(teamsProvider));
    runTask(container.future(coachPlayersProvider));
    EXPECT_EQ(authFlowTeamLoads(), 1);
    EXPECT_EQ(authFlowRosterLoads(), 1);
    runTask(flow->signOut(container));
    // Reading again is what shows the invalidation. Had sign-out left the kept values in place,
    // both counts would stay at 1 instead of reaching 2.
    runTask(container.future(teamsProvider));
    runTask(container.future(coachPlayersProvider));
    EXPECT_EQ(authFlowTeamLoads(), 2);
    EXPECT_EQ(authFlowRosterLoads(), 2);
}

TEST_F(AuthFlowTest, CodeStepThenConfirmationSignsInWithThePasswordHeldInMemory) {
    registerUser(QStringLiteral("mo@example.com"), QStringLiteral("Password-1"), false);
    runTask(flow->configureAmplify(container));
    // An unconfirmed account is reported as a next step in the result, not as an exception. The
    // state stays loggedOut and nothing is written to the secret store.
    const SignInResult r = runTask(flow->signIn(container, QStringLiteral("mo@example.com"), QStringLiteral("Password-1")));
    EXPECT_FALSE(r.isSignedIn);
    EXPECT_EQ(r.nextStep, QStringLiteral("CONFIRM_SIGN_UP"));
    EXPECT_EQ(state(), AuthState::loggedOut);
    EXPECT_TRUE(secrets->values.empty());
    // No password is passed here; the flow uses the one it held from the sign-in above, which
    // applies to this address only.
    runTask(flow->confirmSignUpAndSignIn(container, QStringLiteral("mo@example.com"), lastCode()));
    EXPECT_EQ(state(), AuthState::loggedIn);
    EXPECT_TRUE(container.read(userStateProvider).has_value());
}

TEST_F(AuthFlowTest, ClientEventsMoveTheStateOnceEach) {
    registerUser(QStringLiteral("ned@example.com"), QStringLiteral("Password-1"));
    runTask(flow->configureAmplify(container));
    runTask(flow->configureAmplify(container)); // a second pass adds no second subscription
    int changes = 0;
    auto sub = container.listen(authStateProvider, [&](const AuthState&) { ++changes; });
    struct Case {
        const char* event;
        AuthState from, to;
    };
    // Each row gives the event, the state before it and the state expected after it. The token
    // refresh row checks that a signed-in state is left alone.
    const Case cases[] = {{CloudAuth::signedInEvent, AuthState::loggedOut, AuthState::loggedIn},
                          {CloudAuth::signedOutEvent, AuthState::loggedIn, AuthState::loggedOut},
                          {CloudAuth::sessionExpiredEvent, AuthState::loggedIn, AuthState::loggedOut},
                          {CloudAuth::tokenRefreshEvent, AuthState::loggedIn, AuthState::loggedIn}};
    for (const Case& c : cases) {
        container.notifier(authStateProvider).set(c.from);
        // Setting the starting state can itself notify the listener, so the count restarts after
        // it and covers the event alone.
        changes = 0;
        // The state is checked right after the emit with no waiting, so the flow has to update it
        // while the signal is being delivered.
        emit cloudAuth->hubEvent(QString::fromLatin1(c.event));
        EXPECT_EQ(state(), c.to) << c.event;
        // At most one rather than exactly one, because a token refresh need not change the state
        // at all.
        EXPECT_LE(changes, 1) << c.event;
    }
}

TEST_F(AuthFlowTest, WrongOldPasswordLeavesTheStateAndClearsTheBusyFlag) {
    registerUser(QStringLiteral("oz@example.com"), QStringLiteral("Password-1"));
    runTask(flow->configureAmplify(container));
    runTask(flow->signIn(container, QStringLiteral("oz@example.com"), QStringLiteral("Password-1")));
    // The failure reaches the caller as an exception, so the busy flag checked below has to be
    // cleared on that path too.
    EXPECT_THROW(runTask(flow->changePassword(container, QStringLiteral("wrong"), QStringLiteral("Password-2"))), CloudAuthException);
    EXPECT_EQ(state(), AuthState::loggedIn);
    EXPECT_FALSE(container.read(loadingProvider));
    // Password-1 is still accepted as the old password, which shows that the refused attempt
    // changed nothing.
    runTask(flow->changePassword(container, QStringLiteral("Password-1"), QStringLiteral("Password-2")));
    EXPECT_EQ(state(), AuthState::loggedIn);
}

TEST_F(AuthFlowTest, AUserLoadOvertakenBySignOutIsDropped) {
    registerUser(QStringLiteral("pia@example.com"), QStringLiteral("Password-1"));
    runTask(flow->configureAmplify(container));
    runTask(flow->signIn(container, QStringLiteral("pia@example.com"), QStringLiteral("Password-1")));
    // Drops the user loaded by the sign-in, so getUser starts without one and a user present at
    // the end would have come from the overtaken load.
    container.invalidate(userStateProvider);
    bool done = false;
    // Everything is passed as a parameter, not captured: parameters are copied into the coroutine
    // frame, while captures would live in the temporary lambda, which is gone once this statement
    // ends and the coroutine may still be suspended.
    auto load = [](AuthFlow* f, ProviderContainer* c, bool* finished) -> QCoro::Task<void> {
        try {
            co_await f->getUser(*c);
        } catch (const std::exception&) {
            // Signed out under it: a failure is as good as a dropped load.
        }
        *finished = true;
    }(flow.get(), &container, &done);
    runTask(flow->signOut(container));
    // The load may finish after the sign-out, so the holders are checked only once it has ended;
    // before that, a late write of the user could be missed.
    ASSERT_TRUE(kv::test::waitUntil([&] { return done; }, 20000));
    EXPECT_FALSE(container.read(userStateProvider).has_value());
    EXPECT_EQ(state(), AuthState::loggedOut);
}

TEST(SignInErrorText, FailuresThatWouldTellAccountsApartReadAlike) {
    struct Case {
        std::exception_ptr error;
        const char* text;
    };
    // NotAuthorizedException appears with three messages and three expected texts, so the code
    // alone cannot decide: "User is disabled." and "Password attempts exceeded" get their own
    // sentences. A network error names the server only when it carries an address, and the plain
    // runtime_error falls through to the general sentence.
    const Case cases[] = {
        {std::make_exception_ptr(CloudAuthException(QStringLiteral("NotAuthorizedException"), QStringLiteral("Incorrect username or password."))), kSignInCredentialsText},
        {std::make_exception_ptr(CloudAuthException(QStringLiteral("UserNotFoundException"), QStringLiteral("User does not exist."))), kSignInCredentialsText},
        {std::make_exception_ptr(CloudAuthException(QStringLiteral("UserNotConfirmedException"), QStringLiteral("User is not confirmed."))), kSignInCredentialsText},
        {std::make_exception_ptr(CloudAuthException(QStringLiteral("NotAuthorizedException"), QStringLiteral("User is disabled."))), kSignInDisabledText},
        {std::make_exception_ptr(CloudAuthException(QStringLiteral("NotAuthorizedException"), QStringLiteral("Password attempts exceeded"))), kSignInLockedText},
        {std::make_exception_ptr(CloudAuthException(QStringLiteral("LimitExceededException"), QStringLiteral("Attempt limit exceeded, please try after some time."))),
         "Attempt limit exceeded, please try after some time."},
        {std::make_exception_ptr(AuthNetworkException("Network error: Connection refused")), "Check your connection and try again."},
        {std::make_exception_ptr(AuthNetworkException("Network error: Connection refused", QStringLiteral("http://127.0.0.1:9"))),
         "Cannot reach the server at http://127.0.0.1:9."},
        {std::make_exception_ptr(std::runtime_error("Sign in timed out.")), "An error occurred. Please try again."},
    };
    for (const Case& c : cases) EXPECT_EQ(signInErrorText(c.error), QString::fromUtf8(c.text)) << c.text;
}

} // namespace
} // namespace kv
