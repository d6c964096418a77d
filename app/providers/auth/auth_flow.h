#pragma once
// The sign-in operations of the authentication state over the cloud client: configuration
// from the flavour's document, the session check, the user load, the client's events, sign-in
// and its confirmation steps, password change, sign-out and account removal. The small
// holders of the sign-in side live here too.

#include "app/providers/auth_providers.h"
#include "app/models/sign_in_result.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace kv {

class CloudAuth;
enum class SessionEnd;
class CloudStorage;

// The e-mail and password typed on the sign-in forms (in memory only).
struct LoginModel {
    std::optional<QString> email;
    std::optional<QString> password;
    LoginModel copyWith(std::optional<QString> newEmail, std::optional<QString> newPassword) const {
        return {newEmail ? newEmail : email, newPassword ? newPassword : password};
    }
    bool operator==(const LoginModel&) const = default;
};

class LoginStateNotifier : public Notifier<LoginModel> {
public:
    LoginModel build() override { return {}; }
    void saveEmail(const QString& email) { setState(state().copyWith(email, std::nullopt)); }
    void savePassword(const QString& password) { setState(state().copyWith(std::nullopt, password)); }
};
extern const NotifierProvider<LoginStateNotifier> loginStateProvider;

class LoadingNotifier : public Notifier<bool> {
public:
    bool build() override { return false; }
    void set(bool busy) { setState(busy); }
};
extern const NotifierProvider<LoadingNotifier> loadingProvider;

// The user pool's "custom:role_name" of the signed-in user.
class RoleNotifier : public Notifier<QString> {
public:
    QString build() override { return QString(); }
    void set(const QString& role) { setState(role); }
};
extern const NotifierProvider<RoleNotifier> roleProvider;

// Why the session ended when the backend ended it (empty after a sign-in or the user's own
// sign-out); the sign-in page shows it.
class SignOutReasonNotifier : public Notifier<QString> {
public:
    QString build() override { return QString(); }
    void set(const QString& reason) { setState(reason); }
};
extern const NotifierProvider<SignOutReasonNotifier> signOutReasonProvider;

// The sentence for a session the backend ended.
QString sessionEndText(SessionEnd why);

// The sentence a sign-in page shows for a failed sign-in: one text for a wrong password, an
// unknown user and an unconfirmed account alike (the log keeps the pool's reason), its own
// sentences for a disabled and for a locked account, the pool's
// message for throttling and other pool errors, the connection sentence for network failures
// and "An error occurred. Please try again." for anything else.
// The cloud client's own message for its authentication errors (the connection sentence for
// network failures); none for other failures.
std::optional<QString> cloudAuthErrorText(std::exception_ptr error);
QString signInErrorText(std::exception_ptr error);

// The message of the first GraphQL error of a failed account removal that mentions "team members".
std::optional<QString> removeAccountRefusalReason(std::exception_ptr error);
inline constexpr const char* kSignInCredentialsText = "Incorrect email or password.";
inline constexpr const char* kSignInDisabledText = "Your account is disabled. Contact your administrator.";
inline constexpr const char* kSignInLockedText = "Too many failed sign-in attempts. Try again later or reset your password.";

class AuthFlow {
public:
    AuthFlow(CloudAuth& auth, CloudStorage& storage);
    // Over CloudAuth::instance() and CloudStorage::instance().
    static AuthFlow& instance();

    // Every new authStateProvider holder then runs the start-up sequence through this flow.
    void install();
    // Undoes install() (tests): no start-up sequence, and sign-out only clears the holders.
    static void uninstall();

    QCoro::Task<void> configureAmplify(ProviderContainer& container);
    QCoro::Task<void> fetchSession(ProviderContainer& container);
    QCoro::Task<void> getUser(ProviderContainer& container);
    QCoro::Task<SignInResult> signIn(ProviderContainer& container, QString email, QString password);
    QCoro::Task<SignInResult> confirmSignIn(ProviderContainer& container, QString value);
    // Whether the last sign-in stopped at the pool's custom challenge, still to be answered.
    bool awaitsSignInChallenge() const { return pendingChallenge_.has_value(); }
    // Answers that challenge; when the pool then signs the user in, the user is loaded and the
    // state set as a sign-in does.
    QCoro::Task<SignInResult> answerSignInChallenge(ProviderContainer& container, QString answer);
    // Signs in again with the challenged sign-in's credentials, so the pool issues a new challenge.
    QCoro::Task<SignInResult> restartSignInChallenge(ProviderContainer& container);
    // Creates the pool account; when it asks for the mailed code, the password is held in memory
    // for the confirmation of this address only.
    QCoro::Task<SignUpResult> signUp(ProviderContainer& container, QString email, QString name, QString password);
    QCoro::Task<void> confirmSignUpAndSignIn(ProviderContainer& container, QString email, QString code);
    // Mails the sign-up code of the address again.
    QCoro::Task<void> resendSignUpCode(ProviderContainer& container, QString email);
    QCoro::Task<void> changePassword(ProviderContainer& container, QString oldPassword, QString newPassword);
    QCoro::Task<void> signOut(ProviderContainer& container);
    QCoro::Task<void> removeAccount(ProviderContainer& container);
    // Whether this machine can keep the sign-in for the next start: false once its secret store
    // has refused (the sign-in then lasts for this run; it is never stored elsewhere).
    bool canKeepSignIn() const;
    // The cloud client's sign-in, whose sessionKeepingRefused() tells when that becomes known.
    CloudAuth& cloudAuth() const { return auth_; }

private:
    QCoro::Task<void> startUp(ProviderContainer& container);
    QCoro::Task<void> doConfigure(ProviderContainer& container);
    void initAuthListener(ProviderContainer& container);
    void setState(ProviderContainer& container, AuthState state);
    // The backend ended the session: one sign-out however many refusals said so.
    QCoro::Task<void> endSession(ProviderContainer& container, QString reason);
    // Drops the clients and the signed-in user's holders and background work.
    QCoro::Task<void> clearSignedIn(ProviderContainer& container);

    CloudAuth& auth_;
    CloudStorage& storage_;
    bool configuring_ = false;
    bool subscribed_ = false;
    bool endingSession_ = false;
    ProviderContainer* container_ = nullptr;
    struct HeldSignIn {
        QString email;
        QString password;
    };
    // The address and password of a registration (or a sign-in that asked for its code), for
    // the confirmation of that address only.
    std::optional<HeldSignIn> pendingPassword_;
    // The credentials of a sign-in the pool answered with a custom challenge.
    std::optional<HeldSignIn> pendingChallenge_;
};

} // namespace kv
