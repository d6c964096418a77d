#include "app/services/cloud_clients.h"

namespace kv {

namespace {

class UnconfiguredUserPool final : public UserPoolClient {
public:
    QCoro::Task<SignInResult> signIn(QString, QString, std::optional<SignInOptions>) override {
        // The co_return below is never reached, but it makes the function a coroutine. The
        // exception is therefore stored in the task and raised where the caller awaits it, as with
        // a real client; without it the call itself would throw. The same holds for the other
        // methods.
        throw CloudNotConfiguredException();
        co_return {};
    }
    QCoro::Task<SignInResult> confirmSignIn(QString) override {
        throw CloudNotConfiguredException();
        co_return {};
    }
    QCoro::Task<SignUpResult> confirmSignUp(QString, QString) override {
        throw CloudNotConfiguredException();
        co_return {};
    }
    QCoro::Task<CodeDeliveryResult> resendSignUpCode(QString) override {
        throw CloudNotConfiguredException();
        co_return {};
    }
    QCoro::Task<void> updatePassword(QString, QString) override {
        throw CloudNotConfiguredException();
        co_return;
    }
    QCoro::Task<SignOutResult> signOut() override {
        throw CloudNotConfiguredException();
        co_return {};
    }
    QCoro::Task<UserPoolSession> fetchAuthSession() override {
        throw CloudNotConfiguredException();
        co_return {};
    }
    QCoro::Task<std::vector<UserAttribute>> fetchUserAttributes() override {
        throw CloudNotConfiguredException();
        co_return {};
    }
};

// Uses the same throw and co_return pair, so failures arrive through the task here as well.
class UnconfiguredStorage final : public ObjectStorageClient {
public:
    QCoro::Task<QString> uploadProtectedFile(QString, QString) override {
        throw CloudNotConfiguredException();
        co_return {};
    }
    QCoro::Task<QUrl> getUrl(QString) override {
        throw CloudNotConfiguredException();
        co_return {};
    }
    QCoro::Task<void> remove(QString) override {
        throw CloudNotConfiguredException();
        co_return;
    }
};

} // namespace

std::shared_ptr<UserPoolClient> unconfiguredUserPool() { return std::make_shared<UnconfiguredUserPool>(); }
std::shared_ptr<ObjectStorageClient> unconfiguredObjectStorage() { return std::make_shared<UnconfiguredStorage>(); }

} // namespace kv
