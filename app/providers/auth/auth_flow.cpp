/*
 * Runs the sign-in life of the app: configuring the cloud client, reading the session, signing in
 * and up, and clearing up when a session ends. Results go into the holders of a ProviderContainer,
 * above all the auth state, the user and the role. At start the session is read and the user
 * loaded before the state becomes loggedIn. Later changes arrive as hub events through a single
 * subscription, which acts on the container last given to initAuthListener. Signing out and an
 * expired session share clearSignedIn, and unfinished sign-ins are held in pendingPassword_ and
 * pendingChallenge_.
 */
#include "app/providers/auth/auth_flow.h"
#include "app/services/client_source.h"
#include "app/providers/graphql_client_provider.h"
#include "platform/base/log_categories.h"

#include "app/flavors.h"
#include "app/graphql/client.h"
#include "app/graphql/operation_exception.h"
#include "app/providers/background_sync_provider.h"
#include "app/providers/cloud_client_providers.h"
#include "app/providers/auth/user_providers.h"
#include "app/providers/players_provider.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/sign_out.h"
#include "app/providers/teams/teams_provider.h"
#include "app/services/auth_service.h"
#include "app/services/background_sync_service.h"
#include "app/services/cloud_adapters.h"
#include "app/services/user_service.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"
#include "platform/cloud/auth_session.h"
#include "platform/cloud/cloud_auth.h"
#include "platform/cloud/cloud_storage.h"

#include <QCoroTimer>
#include <QDebug>

#include <chrono>

namespace kv {

const NotifierProvider<LoginStateNotifier> loginStateProvider(Lifetime::keepAlive);
const NotifierProvider<LoadingNotifier> loadingProvider(Lifetime::keepAlive);
const NotifierProvider<RoleNotifier> roleProvider(Lifetime::keepAlive);
const NotifierProvider<SignOutReasonNotifier> signOutReasonProvider(Lifetime::keepAlive);

// signedOut leaves the switch and shares the closing text with any value outside the enum. With no
// default label, a compiler can warn when a new reason has no case.
QString sessionEndText(SessionEnd why) {
    switch (why) {
    case SessionEnd::disabled: return QStringLiteral("Your account was disabled.");
    case SessionEnd::accessChanged: return QStringLiteral("Your access has changed. Sign in again.");
    case SessionEnd::signedOut: break;
    }
    return QStringLiteral("You were signed out.");
}

namespace {

void authFlowLog(const QString& line) { qCDebug(kvServices).noquote() << line; }

QString authFlowError(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The cloud client's user pool and storage become the container's, for the services its holders build.
void authFlowInstallClients(ProviderContainer& container, CloudAuth& auth, CloudStorage& storage) {
    // Has to run before a service is built from the container, because AuthService is handed
    // whatever client userPoolClientProvider holds at that moment.
    const CloudClients clients = installCloudClients(auth, storage);
    container.notifier(userPoolClientProvider).install(clients.userPool);
    container.notifier(objectStorageClientProvider).install(clients.storage);
}

// A failed sign-in step leaves the user signed out; the failure goes on to the caller.
void authFlowSignedOutOnFailure(ProviderContainer& container, const std::exception_ptr& failure) {
    // A null failure means the step went well, so callers can call this after their try block
    // without a test of their own.
    if (!failure) return;
    container.notifier(authStateProvider).set(AuthState::loggedOut);
    std::rethrow_exception(failure);
}

} // namespace

// Rethrows the stored exception to sort it by type, so error must not be null. An empty result
// means another kind of failure, for which the caller needs its own wording.
std::optional<QString> cloudAuthErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudAuthException& e) {
        return e.message();
    } catch (const AuthNetworkException& e) {
        return networkErrorText(e);
    } catch (...) {
    }
    return std::nullopt;
}

// Turns a failed sign-in into text for the user; error must not be null. Types it does not know
// get the general sentence at the end.
QString signInErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudAuthException& e) {
        // These types share one text, so the answer does not show whether an address has an
        // account or which part was wrong.
        static const QStringList hidden{QStringLiteral("NotAuthorizedException"), QStringLiteral("UserNotFoundException"),
                                        QStringLiteral("UserNotConfirmedException"), QStringLiteral("InvalidPasswordException")};
        // The text shown may hide the type, so the log keeps it.
        authFlowLog(QStringLiteral("Sign in refused: ") + e.type());
        // A disabled or locked account is told so; the pool says it only to the right password
        // (disabled) or after repeated failures (locked), so neither tells accounts apart.
        if (e.type() == QLatin1String("NotAuthorizedException")) {
            // Both cases arrive as NotAuthorizedException and differ only in the message, so its
            // words decide. This must come before the test against hidden, which would give them
            // the general credentials text.
            if (e.message().contains(QLatin1String("disabled"), Qt::CaseInsensitive))
                return QString::fromLatin1(kSignInDisabledText);
            if (e.message().contains(QLatin1String("attempts exceeded"), Qt::CaseInsensitive))
                return QString::fromLatin1(kSignInLockedText);
        }
        if (hidden.contains(e.type())) return QString::fromLatin1(kSignInCredentialsText);
        return e.message();
    } catch (const AuthNetworkException& e) {
        return networkErrorText(e);
    } catch (...) {
    }
    return QStringLiteral("An error occurred. Please try again.");
}

AuthFlow::AuthFlow(CloudAuth& auth, CloudStorage& storage) : auth_(auth), storage_(storage) {}

bool AuthFlow::canKeepSignIn() const { return auth_.canKeepSession(); }

AuthFlow& AuthFlow::instance() {
    // Made on first use and never deleted, so the handlers and the hub connection that capture
    // this stay valid until the process ends.
    static AuthFlow* flow = new AuthFlow(CloudAuth::instance(), CloudStorage::instance());
    return *flow;
}

void AuthFlow::install() {
    // Every sign-out of the pages and shells runs the whole sequence below.
    setSignOutHandler([this](ProviderContainer& container) { return signOut(container); });
    // The starter only spawns the work and returns, so the auth state stays at waiting until
    // startUp has an answer.
    AuthStateNotifier::setStarter([this](AuthStateNotifier& notifier) {
        spawn(startUp(notifier.ref().container()), "AuthFlow.startUp");
    });
}

// Replaces the handlers that capture this. The sign-out left in place resets the holders of the
// container and makes no call to the cloud.
void AuthFlow::uninstall() {
    AuthStateNotifier::setStarter({});
    setSignOutHandler([](ProviderContainer& container) -> QCoro::Task<void> {
        runSignOutResets(container);
        container.notifier(userStateProvider).clear();
        container.notifier(authStateProvider).set(AuthState::loggedOut);
        co_return;
    });
}

void AuthFlow::setState(ProviderContainer& container, AuthState state) {
    container.notifier(authStateProvider).set(state);
}

QCoro::Task<void> AuthFlow::startUp(ProviderContainer& container) {
    // The guard follows the auth state notifier, the holder written after the await.
    const LivenessGuard alive = container.notifier(authStateProvider).guard();
    try {
        co_await configureAmplify(container);
    } catch (const std::exception& e) {
        authFlowLog(QStringLiteral("Auth initialization failed: ") + authFlowError(e));
    }
    // Keeps the app from staying at waiting when configuring threw before it reached a decision. A
    // state that fetchSession has already set is kept.
    if (alive && container.read(authStateProvider) == AuthState::waiting) setState(container, AuthState::loggedOut);
}

// Takes one of three ways: an already configured client only needs its session read, a call made
// during configuration waits for it, and any other call configures. Failures of the last are
// passed on.
QCoro::Task<void> AuthFlow::configureAmplify(ProviderContainer& container) {
    if (auth_.isConfigured()) {
        authFlowLog(QStringLiteral("Amplify already configured, checking session..."));
        // The cloud client may have been configured through another container, so this one still
        // needs its clients.
        authFlowInstallClients(container, auth_, storage_);
        co_await fetchSession(container);
        initAuthListener(container);
        co_return;
    }
    if (configuring_) {
        authFlowLog(QStringLiteral("Amplify configuration in progress, waiting..."));
        while (configuring_) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        // Returns without reading the session, because the call it waited for does that.
        co_return;
    }
    configuring_ = true;
    std::exception_ptr failure;
    try {
        co_await doConfigure(container);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the rethrow; left set, it would keep later callers in the waiting loop above.
    configuring_ = false;
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> AuthFlow::doConfigure(ProviderContainer& container) {
    const LivenessGuard alive = container.notifier(authStateProvider).guard();
    const QString document = F::amplifyConfig();
    // A missing configuration counts as signed out and not as an error, so nothing is thrown.
    if (document.isEmpty()) {
        authFlowLog(QStringLiteral("Amplify config is null"));
        if (alive) setState(container, AuthState::loggedOut);
        co_return;
    }
    bool already = false;
    try {
        authFlowLog(QStringLiteral("Adding Amplify plugins..."));
        authFlowLog(QStringLiteral("Plugins added successfully"));
        authFlowLog(QStringLiteral("Configuring Amplify..."));
        auth_.configure(document);
        authFlowInstallClients(container, auth_, storage_);
        authFlowLog(QStringLiteral("Amplify configured successfully"));
    } catch (const CloudStateException&) {
        // Taken as a client that is configured already, so the session is still read below. Other
        // errors end as signed out.
        already = true;
    } catch (const std::exception& e) {
        authFlowLog(QStringLiteral("Amplify configuration error: ") + authFlowError(e));
        if (alive) setState(container, AuthState::loggedOut);
        co_return;
    }
    if (already) authFlowLog(QStringLiteral("Amplify already configured"));
    // The container may be used below only while its auth state notifier lives.
    if (!alive) co_return;
    co_await fetchSession(container);
    initAuthListener(container);
}

QCoro::Task<void> AuthFlow::fetchSession(ProviderContainer& container) {
    const LivenessGuard alive = container.notifier(authStateProvider).guard();
    std::exception_ptr failure;
    try {
        const AuthSession session = co_await auth_.fetchAuthSession(false);
        if (!alive) co_return;
        // isSignedIn alone is not enough: a session whose user pool tokens carry an error is
        // treated as signed out.
        if (session.isSignedIn && !session.userPoolTokensError) {
            // The user is loaded before the state changes, so that whoever reacts to loggedIn can
            // find the user and role. If the load throws, the handler below ends in loggedOut.
            co_await getUser(container);
            if (!alive) co_return;
            setState(container, AuthState::loggedIn);
        } else {
            setState(container, AuthState::loggedOut);
        }
    } catch (...) {
        // Success, a missing session and a failure each end in a definite state; an error is
        // logged and not passed on.
        failure = std::current_exception();
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            authFlowLog(QStringLiteral("Error fetching session: ") + authFlowError(e));
        }
        if (alive) setState(container, AuthState::loggedOut);
    }
}

QCoro::Task<void> AuthFlow::getUser(ProviderContainer& container) {
    // A load overtaken by a newer one or by a sign-out is dropped.
    const UserLoadTicket load = beginUserLoad();
    AuthService auth(container.read(graphQLClientProvider), container.read(userPoolClientProvider));
    const QString role = co_await auth.getAmplifyUserRole();
    const QString id = co_await auth.getAmplifyUserId();
    // The role is written only if no newer load or sign-out came during the two awaits above.
    if (!isCurrentUserLoad(load)) co_return;
    container.notifier(roleProvider).set(role);
    UserService users(container.read(graphQLClientProvider));
    UserModel user = co_await users.getAppUser(id);
    // Tested once more, since a sign-out may have called dropUserLoads while the user was being
    // fetched. Without this the earlier user would be written back.
    if (!claimUserLoad(load)) co_return;
    container.notifier(userStateProvider).set(std::move(user));
}

void AuthFlow::initAuthListener(ProviderContainer& container) {
    // Set on each call, even when the subscription exists already, which is how the handler moves
    // to a new container. The pointer does not own it.
    container_ = &container;
    if (subscribed_ || !auth_.isConfigured()) return;
    // One subscription for the flow's life; it acts on the current holder.
    subscribed_ = true;
    // auth_ is also the context object, so the connection ends with it.
    QObject::connect(&auth_, &CloudAuth::hubEvent, &auth_, [this](const QString& event) {
        if (!container_) return;
        if (event == QLatin1String(CloudAuth::signedInEvent)) {
            setState(*container_, AuthState::loggedIn);
        } else if (event == QLatin1String(CloudAuth::sessionExpiredEvent)) {
            // The reason first: the router sends a session ended with one to the sign-in page.
            const QString reason = sessionEndText(auth_.sessionEndReason());
            // While one ended session is still being cleared, a second expiry event neither
            // replaces the reason nor starts another clearing.
            if (!endingSession_) container_->notifier(signOutReasonProvider).set(reason);
            setState(*container_, AuthState::loggedOut);
            // The state has turned to loggedOut at once; the slower clearing follows in its own
            // task.
            if (!endingSession_) spawn(endSession(*container_, reason), "AuthFlow.endSession");
        } else if (event == QLatin1String(CloudAuth::signedOutEvent)) {
            setState(*container_, AuthState::loggedOut);
        }
    });
}

// Configures the client if need be, ends any earlier session and then signs in. Only a finished
// sign-in loads the user and sets loggedIn; otherwise the result names the next step and the state
// stays loggedOut.
QCoro::Task<SignInResult> AuthFlow::signIn(ProviderContainer& container, QString email, QString password) {
    std::exception_ptr failure;
    SignInResult result;
    try {
        if (!auth_.isConfigured()) {
            authFlowLog(QStringLiteral("Amplify not configured, configuring now..."));
            co_await configureAmplify(container);
        }
        // Clears what an earlier user left before the new one arrives. It also empties
        // pendingChallenge_, which is why the finished sign-in below resets only pendingPassword_.
        co_await signOut(container);
        AuthService service(container.read(graphQLClientProvider), container.read(userPoolClientProvider));
        // Both are trimmed for the call, while the password held below stays as typed and is
        // trimmed when it comes back through here.
        result = co_await service.signIn(email.trimmed(), password.trimmed());
        if (result.isSignedIn) {
            pendingPassword_.reset();
            co_await getUser(container);
            setState(container, AuthState::loggedIn);
        } else {
            // Kept in memory for the code steps only; never written anywhere.
            pendingPassword_ = result.nextStep == QLatin1String("CONFIRM_SIGN_UP")
                                   ? std::optional<HeldSignIn>(HeldSignIn{email.trimmed(), password})
                                   : std::nullopt;
            // At most one of the two is filled, according to the step. Any other step leaves both
            // empty.
            pendingChallenge_ = result.nextStep == QLatin1String("CONFIRM_SIGN_IN_WITH_CUSTOM_CHALLENGE")
                                    ? std::optional<HeldSignIn>(HeldSignIn{email.trimmed(), password})
                                    : std::nullopt;
            setState(container, AuthState::loggedOut);
        }
        authFlowLog(QStringLiteral("Background sync service ready"));
    } catch (...) {
        failure = std::current_exception();
    }
    // Throws if anything above failed, so a result is returned only after success.
    authFlowSignedOutOnFailure(container, failure);
    co_return result;
}

// Hands the value to the step in progress. It does not load the user or set loggedIn;
// answerSignInChallenge does that after a finished sign-in.
QCoro::Task<SignInResult> AuthFlow::confirmSignIn(ProviderContainer& container, QString value) {
    std::exception_ptr failure;
    SignInResult result;
    try {
        AuthService service(container.read(graphQLClientProvider), container.read(userPoolClientProvider));
        result = co_await service.verifyOTP(value);
    } catch (...) {
        failure = std::current_exception();
    }
    authFlowSignedOutOnFailure(container, failure);
    co_return result;
}

QCoro::Task<SignInResult> AuthFlow::answerSignInChallenge(ProviderContainer& container, QString answer) {
    SignInResult result = co_await confirmSignIn(container, answer);
    // Another step may follow, so the held sign-in stays available for a restart. It also stays
    // when confirmSignIn throws.
    if (!result.isSignedIn) co_return result;
    pendingChallenge_.reset();
    std::exception_ptr failure;
    try {
        co_await getUser(container);
    } catch (...) {
        failure = std::current_exception();
    }
    authFlowSignedOutOnFailure(container, failure);
    setState(container, AuthState::loggedIn);
    co_return result;
}

QCoro::Task<SignInResult> AuthFlow::restartSignInChallenge(ProviderContainer& container) {
    if (!pendingChallenge_) throw CloudStateException(QStringLiteral("There is no sign-in step to confirm."));
    // A copy is needed: signIn first signs out, and clearSignedIn then empties pendingChallenge_
    // while the address and password are still in use.
    const HeldSignIn held = *pendingChallenge_;
    co_return co_await signIn(container, held.email, held.password);
}

QCoro::Task<SignUpResult> AuthFlow::signUp(ProviderContainer& container, QString email, QString name, QString password) {
    const QList<cloud::UserAttribute> attributes{{QStringLiteral("email"), email}, {QStringLiteral("name"), name}};
    // A new registration drops an unfinished challenge, so that a restart cannot bring back the
    // earlier sign-in.
    pendingChallenge_.reset();
    const cloud::SignUpResult result = co_await auth_.signUp(email, password, attributes);
    // The password is held only while a code is awaited. The address is stored trimmed, ready for
    // the comparison in confirmSignUpAndSignIn.
    pendingPassword_ = result.nextStep == QLatin1String("CONFIRM_SIGN_UP")
                           ? std::optional<HeldSignIn>(HeldSignIn{email.trimmed(), password})
                           : std::nullopt;
    SignUpResult out;
    out.isSignUpComplete = result.isSignUpComplete;
    out.nextStep = result.nextStep;
    co_return out;
}

QCoro::Task<void> AuthFlow::confirmSignUpAndSignIn(ProviderContainer& container, QString email, QString code) {
    AuthService service(container.read(graphQLClientProvider), container.read(userPoolClientProvider));
    // A wrong code throws here, before the held password is taken, so the user can try again and
    // still be signed in.
    co_await service.confirmSignUp(email, code);
    // Only the password typed for this very address signs in; one held for another is dropped.
    const std::optional<HeldSignIn> pending = std::exchange(pendingPassword_, std::nullopt);
    if (pending && pending->email.compare(email.trimmed(), Qt::CaseInsensitive) == 0)
        co_await signIn(container, email, pending->password);
}

QCoro::Task<void> AuthFlow::resendSignUpCode(ProviderContainer& container, QString email) {
    AuthService service(container.read(graphQLClientProvider), container.read(userPoolClientProvider));
    co_await service.resendSignUpCode(email);
}

QCoro::Task<void> AuthFlow::changePassword(ProviderContainer& container, QString oldPassword, QString newPassword) {
    container.notifier(loadingProvider).set(true);
    std::exception_ptr failure;
    try {
        AuthService service(container.read(graphQLClientProvider), container.read(userPoolClientProvider));
        co_await service.changePassword(oldPassword, newPassword);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared on both paths before the rethrow, so a refused change does not leave the app marked
    // as loading.
    container.notifier(loadingProvider).set(false);
    if (failure) std::rethrow_exception(failure);
    // Reached only after success; a failed change leaves the auth state as it was.
    setState(container, AuthState::loggedIn);
}

// Background sync tasks and their history belong to the user who signs out.
static QCoro::Task<void> clearBackgroundSync(std::shared_ptr<BackgroundSyncService> sync) {
    // A failure is kept for the log and not passed on, so trouble with the background tasks does
    // not stop a sign-out.
    QString failure;
    try {
        co_await sync->cancelAllSyncs();
        // Runs only if cancelling succeeded, because a throw above skips it.
        sync->clearHistory();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure.isEmpty()) authFlowLog(QStringLiteral("Background sync cleared"));
    else authFlowLog(QStringLiteral("Failed to clear background sync: ") + failure);
}

QCoro::Task<void> AuthFlow::signOut(ProviderContainer& container) {
    // clearSignedIn does the same again after the await, so a client made in the meantime goes as
    // well.
    Graph::clearClient();
    UnAuthClient::clearClient();
    AuthService service(container.read(graphQLClientProvider), container.read(userPoolClientProvider));
    co_await service.signOut();
    co_await clearSignedIn(container);
    // An empty reason marks a sign-out without a message. It is set before the state, as the
    // router looks at the reason when the state changes.
    container.notifier(signOutReasonProvider).set(QString());
    setState(container, AuthState::loggedOut);
}

QCoro::Task<void> AuthFlow::clearSignedIn(ProviderContainer& container) {
    Graph::clearClient();
    UnAuthClient::clearClient();
    pendingChallenge_.reset();
    // Makes user loads in progress out of date, so that getUser cannot put the earlier user back
    // after the reset below.
    dropUserLoads();
    container.invalidate(userStateProvider);
    // The signed-in coach's data holders load again for whoever signs in next.
    container.invalidate(teamsProvider);
    container.invalidate(coachPlayersProvider);
    container.invalidate(sessionProvider);
    container.notifier(roleProvider).set(QString());
    // Runs the resets that other providers registered with addSignOutReset, such as the one for
    // the user management list.
    runSignOutResets(container);
    co_await clearBackgroundSync(container.read(backgroundSyncServiceProvider));
}

QCoro::Task<void> AuthFlow::endSession(ProviderContainer& container, QString reason) {
    // The session source has forgotten the session already; what the user saw goes with it.
    endingSession_ = true;
    try {
        co_await clearSignedIn(container);
    } catch (const std::exception& e) {
        authFlowLog(QStringLiteral("Clearing after the session ended failed: ") + authFlowError(e));
    }
    // Cleared after the handler, so a logged failure also lets the next expiry event be acted on.
    endingSession_ = false;
    // Written again after the await, since a sign-out that ran meanwhile would have emptied it.
    container.notifier(signOutReasonProvider).set(reason);
    // The hub handler has normally set this state already; the test avoids setting it twice.
    if (container.read(authStateProvider) != AuthState::loggedOut) setState(container, AuthState::loggedOut);
}

QCoro::Task<void> AuthFlow::removeAccount(ProviderContainer& container) {
    AuthService service(container.read(graphQLClientProvider), container.read(userPoolClientProvider));
    QString id;
    try {
        id = co_await service.getAmplifyUserId();
    } catch (const SignedOutException&) {
        // Nobody signed in: nothing to remove.
    }
    // Covers both an empty id and the signed-out case caught above, where id was never assigned.
    if (id.isEmpty()) co_return;
    // A refusal throws here, before anything local is cleared, so the user stays signed in. The
    // clients are dropped only afterwards, because this call still needs them.
    co_await service.removeAccount(id);
    Graph::clearClient();
    UnAuthClient::clearClient();
    co_await service.signOut();
    // Stops a user load in progress from bringing back the removed account's data.
    dropUserLoads();
    container.invalidate(userStateProvider);
    setState(container, AuthState::loggedOut);
}

// Returns the backend's own message when the removal was refused over team members, taking the
// first error that has those words in exactly this case. Any other failure gives an empty result;
// error must not be null.
std::optional<QString> removeAccountRefusalReason(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const OperationException& e) {
        for (const GraphQLError& g : e.graphqlErrors)
            if (g.message.contains(QLatin1String("team members"))) return g.message;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace kv
