#pragma once

// What the services need of the cloud client (user pool and object storage), given to them by
// the holders that build them. Until the sign-in subsystem installs the real clients, the
// holders hand out unconfigured ones, whose every call fails with CloudNotConfiguredException.

#include "app/models/sign_in_result.h"
#include "platform/base/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kv {

class CloudNotConfiguredException : public std::runtime_error {
public:
    CloudNotConfiguredException() : std::runtime_error("The cloud client has not been configured") {}
};

// Options of a sign-in; none: the flow of the configuration document.
struct SignInOptions {
    QString authFlowType; // "USER_PASSWORD_AUTH"
    Json clientMetadata = Json::object();
};

struct CodeDeliveryResult {
    QString destination;
    QString deliveryMedium;
};

struct SignOutResult {
    bool signedOutLocally = true;
};

// The current session: the subject id of the account, or the error getting it.
struct UserPoolSession {
    bool isSignedIn = false;
    std::optional<QString> userSub;
    std::exception_ptr userSubError;
};

struct UserAttribute {
    QString key;
    QString value;
};

class UserPoolClient {
public:
    virtual ~UserPoolClient() = default;
    virtual QCoro::Task<SignInResult> signIn(QString username, QString password, std::optional<SignInOptions> options) = 0;
    virtual QCoro::Task<SignInResult> confirmSignIn(QString challengeResponse) = 0;
    virtual QCoro::Task<SignUpResult> confirmSignUp(QString username, QString code) = 0;
    virtual QCoro::Task<CodeDeliveryResult> resendSignUpCode(QString username) = 0;
    virtual QCoro::Task<void> updatePassword(QString oldPassword, QString newPassword) = 0;
    virtual QCoro::Task<SignOutResult> signOut() = 0;
    virtual QCoro::Task<UserPoolSession> fetchAuthSession() = 0;
    virtual QCoro::Task<std::vector<UserAttribute>> fetchUserAttributes() = 0;
};

// Object storage: "protected/<identity id>/<path>" keys for uploads of the signed-in person.
class ObjectStorageClient {
public:
    virtual ~ObjectStorageClient() = default;
    // Uploads the file's bytes under protected/<identity id>/<path> and gives the stored key.
    virtual QCoro::Task<QString> uploadProtectedFile(QString localPath, QString path) = 0;
    virtual QCoro::Task<QUrl> getUrl(QString key) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// Clients whose every call fails with CloudNotConfiguredException.
std::shared_ptr<UserPoolClient> unconfiguredUserPool();
std::shared_ptr<ObjectStorageClient> unconfiguredObjectStorage();

} // namespace kv
