/*
 * Passes sign-in, confirmation, password and session calls on to the user pool, and removes an
 * account with a GraphQL mutation through the backend client. Sign-in is the one path with its own
 * control flow: the pool's call and a time limit run as two separate coroutines over one shared
 * race record, while the caller sleeps on that record's timer until the first of them calls
 * finish(). Failures reach the caller as exceptions.
 */
#include "platform/base/timer_source.h"
#include "app/services/auth_service.h"

#include "app/flavors.h"
#include "app/services/service_support.h"
#include "platform/base/clock.h"
#include "platform/cloud/auth_session.h"

#include <QCoroSignal>
#include <QTimer>

namespace kv {

namespace {

// The outcome of a sign-in racing its time limit; the first to finish wins.
struct AuthSignInRace {
    // Set once, by the side that finishes first; the other side reads it and leaves the outcome
    // alone. It is a plain bool without a lock, so both coroutines have to resume on the same
    // thread.
    bool done = false;
    bool timedOut = false;
    SignInResult result;
    std::exception_ptr error;
    // A zero delay makes the timeout fire from the event loop, so the waiting signIn resumes after
    // finish() has returned and not inside it.
    QTimer wake;
    void finish() {
        done = true;
        wake.setSingleShot(true);
        wake.start(0);
    }
};

// Nobody awaits this coroutine, and it can outlive the signIn call that started it. That is why it
// takes its arguments by value and shares ownership of the race and the pool.
QCoro::Task<void> authRunSignIn(std::shared_ptr<AuthSignInRace> race, std::shared_ptr<UserPoolClient> pool, QString user,
                                QString password, std::optional<SignInOptions> options) {
    SignInResult result;
    std::exception_ptr error;
    try {
        result = co_await pool->signIn(user, password, options);
    } catch (...) {
        error = std::current_exception();
    }
    if (race->done) {
        // The caller was told the sign-in failed: a session that still arrives is closed again,
        // so the client is not left signed in behind a reported failure.
        if (!error && result.isSignedIn) {
            svc::log(QStringLiteral("Sign in answered after the time limit: signing out again"));
            // No caller is left to hear about a failed sign-out, so its exception ends here.
            try {
                co_await pool->signOut();
            } catch (...) {
            }
        }
        co_return;
    }
    // The outcome has to be stored before finish(), because the caller reads it once woken.
    race->result = result;
    race->error = error;
    race->finish();
}

QCoro::Task<void> authRunTimeLimit(std::shared_ptr<AuthSignInRace> race) {
    try {
        co_await TimerSource::instance().sleep(Duration::fromSeconds(AuthService::signInTimeoutSeconds));
    } catch (...) {
    }
    // The sleep is not cancelled when the pool answers first, so a late wake-up must leave the
    // finished race as it is.
    if (race->done) co_return;
    race->timedOut = true;
    race->finish();
}

} // namespace

QCoro::Task<SignInResult> AuthService::signIn(QString email, QString password) {
    try {
        std::optional<SignInOptions> options;
        if (F::currentFlavor() == Flavor::prod) options = SignInOptions{QStringLiteral("USER_PASSWORD_AUTH"), Json::object()};
        auto race = std::make_shared<AuthSignInRace>();
        authRunSignIn(race, pool_, email.trimmed(), password.trimmed(), options);
        // A task runs at once up to its first suspension, so the pool may already have answered
        // here. Then no limit is started and the wait below is skipped.
        if (!race->done) authRunTimeLimit(race);
        if (!race->done) co_await qCoro(&race->wake, &QTimer::timeout);
        // Checked first, because after a timeout both error and result are still empty.
        if (race->timedOut) throw SignInTimeoutException();
        if (race->error) std::rethrow_exception(race->error);
        co_return race->result;
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("Sign in error: ") + svc::errorText(e));
        throw;
    }
}

QCoro::Task<SignInResult> AuthService::verifyOTP(QString answer) {
    co_return co_await pool_->confirmSignIn(answer);
}

QCoro::Task<SignUpResult> AuthService::confirmSignUp(QString email, QString code) {
    co_return co_await pool_->confirmSignUp(email.trimmed(), code.trimmed());
}

QCoro::Task<CodeDeliveryResult> AuthService::resendSignUpCode(QString email) {
    co_return co_await pool_->resendSignUpCode(email.trimmed());
}

QCoro::Task<void> AuthService::changePassword(QString oldPassword, QString newPassword) {
    co_await pool_->updatePassword(oldPassword, newPassword);
}

QCoro::Task<SignOutResult> AuthService::signOut() { co_return co_await pool_->signOut(); }

QCoro::Task<QString> AuthService::getAmplifyUserId() {
    UserPoolSession session = co_await pool_->fetchAuthSession();
    // A stored error is rethrown before the empty check, so the caller sees the real cause and not
    // SignedOutException.
    if (session.userSubError) std::rethrow_exception(session.userSubError);
    if (!session.userSub) throw SignedOutException();
    co_return *session.userSub;
}

QCoro::Task<QString> AuthService::getAmplifyUserRole() {
    const std::vector<UserAttribute> attributes = co_await pool_->fetchUserAttributes();
    // The first matching attribute wins; a user without one ends in the exception below.
    for (const auto& a : attributes)
        if (a.key == QLatin1String("custom:role_name")) co_return a.value;
    throw ServiceException(QStringLiteral("Bad state: No element"));
}

QCoro::Task<void> AuthService::removeAccount(QString userId) {
    svc::log(QStringLiteral("REMOVE ACCOUNT: ") + userId);
    const QString document =
        QStringLiteral("mutation RemoveUserAccount($id: String!) { remove_user_account(userId: $id) { success } }");
    Json vars = {{"id", userId.toStdString()}};
    QueryResult r = co_await svc::mutate(client_(), document, std::move(vars), std::nullopt);
    if (r.exception) {
        svc::log(r.exception->toString());
        throw OperationException(*r.exception);
    }
}

} // namespace kv
