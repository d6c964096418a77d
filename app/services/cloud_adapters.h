#pragma once
// The services' user-pool and object-storage interfaces over the cloud client of platform/cloud.

#include "app/services/cloud_clients.h"

#include <QString>

#include <memory>

namespace kv {

class CloudAuth;
class CloudStorage;

class CloudUserPoolClient final : public UserPoolClient {
public:
    explicit CloudUserPoolClient(CloudAuth& auth) : auth_(auth) {}
    QCoro::Task<SignInResult> signIn(QString username, QString password, std::optional<SignInOptions> options) override;
    QCoro::Task<SignInResult> confirmSignIn(QString challengeResponse) override;
    QCoro::Task<SignUpResult> confirmSignUp(QString username, QString code) override;
    QCoro::Task<CodeDeliveryResult> resendSignUpCode(QString username) override;
    QCoro::Task<void> updatePassword(QString oldPassword, QString newPassword) override;
    QCoro::Task<SignOutResult> signOut() override;
    QCoro::Task<UserPoolSession> fetchAuthSession() override;
    QCoro::Task<std::vector<UserAttribute>> fetchUserAttributes() override;

private:
    CloudAuth& auth_;
};

class CloudObjectStorageClient final : public ObjectStorageClient {
public:
    explicit CloudObjectStorageClient(CloudStorage& storage) : storage_(storage) {}
    QCoro::Task<QString> uploadProtectedFile(QString localPath, QString path) override;
    QCoro::Task<QUrl> getUrl(QString key) override;
    QCoro::Task<void> remove(QString key) override;

private:
    CloudStorage& storage_;
};

// The user pool and object storage over the given cloud clients, for the holders to hand to the
// services; makes `auth` the session source of the GraphQL client (they must outlive their use).
struct CloudClients {
    std::shared_ptr<UserPoolClient> userPool;
    std::shared_ptr<ObjectStorageClient> storage;
};
CloudClients installCloudClients(CloudAuth& auth, CloudStorage& storage);

} // namespace kv
