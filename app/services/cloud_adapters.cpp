/*
 * Adapts the platform's cloud clients to the interfaces the services use. Each call awaits its
 * counterpart on the wrapped client and copies the answer into the services' own result type;
 * exceptions pass through to the awaiting caller. The adapters hold references only, so the
 * wrapped clients have to live longer than they do.
 */
#include "app/services/cloud_adapters.h"

#include "platform/cloud/cloud_auth.h"
#include "platform/cloud/cloud_storage.h"

namespace kv {

// The parameters are taken by value so that they live in the coroutine's frame while it is
// suspended. Without options the flow stays a null string.
QCoro::Task<SignInResult> CloudUserPoolClient::signIn(QString username, QString password, std::optional<SignInOptions> options) {
    const QString flow = options ? options->authFlowType : QString();
    const cloud::SignInResult r = co_await auth_.signIn(username, password, flow);
    co_return SignInResult{r.isSignedIn, r.nextStep};
}

QCoro::Task<SignInResult> CloudUserPoolClient::confirmSignIn(QString challengeResponse) {
    const cloud::SignInResult r = co_await auth_.confirmSignIn(challengeResponse);
    co_return SignInResult{r.isSignedIn, r.nextStep};
}

QCoro::Task<SignUpResult> CloudUserPoolClient::confirmSignUp(QString username, QString code) {
    const cloud::SignUpResult r = co_await auth_.confirmSignUp(username, code);
    co_return SignUpResult{r.isSignUpComplete, r.nextStep};
}

QCoro::Task<CodeDeliveryResult> CloudUserPoolClient::resendSignUpCode(QString username) {
    const cloud::CodeDeliveryDetails d = co_await auth_.resendSignUpCode(username);
    co_return CodeDeliveryResult{d.destination, d.deliveryMedium};
}

QCoro::Task<void> CloudUserPoolClient::updatePassword(QString oldPassword, QString newPassword) {
    co_await auth_.updatePassword(oldPassword, newPassword);
}

QCoro::Task<SignOutResult> CloudUserPoolClient::signOut() {
    // The result is built only if this returns; a failed sign-out throws instead of reporting
    // false.
    co_await auth_.signOut();
    co_return SignOutResult{true};
}

QCoro::Task<UserPoolSession> CloudUserPoolClient::fetchAuthSession() {
    const AuthSession s = co_await auth_.fetchAuthSession(false);
    UserPoolSession out;
    out.isSignedIn = s.isSignedIn;
    // A token error is handed over as data rather than thrown, so the caller still learns
    // isSignedIn; userSub then stays empty.
    if (s.userPoolTokensError) out.userSubError = s.userPoolTokensError;
    else out.userSub = s.userSub;
    co_return out;
}

QCoro::Task<std::vector<UserAttribute>> CloudUserPoolClient::fetchUserAttributes() {
    const QList<cloud::UserAttribute> attrs = co_await auth_.fetchUserAttributes();
    std::vector<UserAttribute> out;
    for (const auto& a : attrs) out.push_back({a.key, a.value});
    co_return out;
}

QCoro::Task<QString> CloudObjectStorageClient::uploadProtectedFile(QString localPath, QString path) {
    // The identity id is supplied by the storage client when it resolves the path, hence a
    // function and not a finished key. The lambda copies path, so it does not depend on this
    // frame.
    const StoragePath target = StoragePath::withIdentityId(
        [path](const QString& identityId) { return QStringLiteral("protected/") + identityId + QLatin1Char('/') + path; });
    co_return co_await storage_.uploadFile(target, localPath);
}

QCoro::Task<QUrl> CloudObjectStorageClient::getUrl(QString key) { co_return co_await storage_.getUrl(StoragePath::of(key)); }

QCoro::Task<void> CloudObjectStorageClient::remove(QString key) { co_await storage_.remove(StoragePath::of(key)); }

CloudClients installCloudClients(CloudAuth& auth, CloudStorage& storage) {
    // The deleter does nothing, because the caller owns auth: the global session source must be
    // replaced before auth is destroyed.
    AuthSessionSource::setInstance(std::shared_ptr<AuthSessionSource>(&auth, [](AuthSessionSource*) {}));
    return {std::make_shared<CloudUserPoolClient>(auth), std::make_shared<CloudObjectStorageClient>(storage)};
}

} // namespace kv
