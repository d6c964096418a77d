#pragma once
// The cloud authentication client: the user pool (sign-up, sign-in by SRP or user-password,
// challenges, refresh, attributes, password reset and change, sign-out) and the identity pool
// (identity id, temporary credentials), over their JSON protocols.

#include "platform/cloud/auth_session.h"
#include "platform/cloud/cloud_config.h"
#include "platform/cloud/cloud_http.h"
#include "platform/cloud/sigv4.h"
#include "platform/base/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QTimer;

namespace kv {

class SecureStore;

namespace cloud {

struct UserAttribute {
    QString key;
    QString value;
    bool operator==(const UserAttribute&) const = default;
};

struct CodeDeliveryDetails {
    QString destination; // masked, "c***@k***"
    QString deliveryMedium;
    QString attributeName;
};

struct SignUpResult {
    bool isSignUpComplete = false;
    QString nextStep; // "CONFIRM_SIGN_UP" or "DONE"
    QString userId;
    CodeDeliveryDetails codeDeliveryDetails;
};

struct SignInResult {
    bool isSignedIn = false;
    // "DONE", "CONFIRM_SIGN_UP", "RESET_PASSWORD", "CONFIRM_SIGN_IN_WITH_NEW_PASSWORD",
    // "CONFIRM_SIGN_IN_WITH_CUSTOM_CHALLENGE"
    QString nextStep;
    Json additionalInfo = Json::object();
};

struct ResetPasswordResult {
    bool isPasswordReset = false;
    QString nextStep; // "CONFIRM_RESET_PASSWORD_WITH_CODE" or "DONE"
    CodeDeliveryDetails codeDeliveryDetails;
};

} // namespace cloud

// The client refuses because of its own state (not configured, already configured, a user
// already signed in, no pending step).
class CloudStateException : public CloudAuthException {
public:
    explicit CloudStateException(QString message)
        : CloudAuthException(QStringLiteral("InvalidStateException"), std::move(message)) {}
};

class CloudAuth : public QObject, public AuthSessionSource {
    Q_OBJECT
public:
    // The events of the authentication channel.
    static constexpr const char* signedInEvent = "SIGNED_IN";
    static constexpr const char* signedOutEvent = "SIGNED_OUT";
    static constexpr const char* sessionExpiredEvent = "SESSION_EXPIRED";
    static constexpr const char* tokenRefreshEvent = "TOKEN_REFRESH";

    explicit CloudAuth(std::shared_ptr<SecureStore> secureStore = nullptr, QObject* parent = nullptr);
    ~CloudAuth() override;

    // The process-wide client (secret store: the desktop's keychain).
    static CloudAuth& instance();

    bool isConfigured() const { return configured_; }
    const CloudConfig& config() const { return config_; }
    // Configures from the configuration document; throws CloudStateException
    // ("Amplify has already been configured.") the second time, CloudConfigException when malformed.
    void configure(const QString& document);

    QCoro::Task<cloud::SignUpResult> signUp(QString username, QString password, QList<cloud::UserAttribute> attributes);
    QCoro::Task<cloud::SignUpResult> confirmSignUp(QString username, QString code);
    QCoro::Task<cloud::CodeDeliveryDetails> resendSignUpCode(QString username);

    // flow: "USER_SRP_AUTH" or "USER_PASSWORD_AUTH"; empty takes the document's flow.
    QCoro::Task<cloud::SignInResult> signIn(QString username, QString password, QString flow = {});
    QCoro::Task<cloud::SignInResult> confirmSignIn(QString challengeResponse);

    // One refresh at a time: a caller that finds one under way waits for it and takes its outcome.
    QCoro::Task<AuthSession> fetchAuthSession(bool forceRefresh) override;
    QCoro::Task<void> endRefusedSession(SessionEnd why) override;
    // Why the last session the backend ended came to its end (read on sessionExpiredEvent).
    SessionEnd sessionEndReason() const { return endReason_; }
    QCoro::Task<QList<cloud::UserAttribute>> fetchUserAttributes();

    QCoro::Task<cloud::ResetPasswordResult> resetPassword(QString username);
    QCoro::Task<void> confirmResetPassword(QString username, QString newPassword, QString code);
    QCoro::Task<void> updatePassword(QString oldPassword, QString newPassword);
    // Revokes the refresh token (globally: every session of the user) and forgets the session.
    QCoro::Task<void> signOut(bool globalSignOut = false);

    // Identity pool: the signed-in user's identity id and temporary credentials (cached until
    // shortly before they expire).
    QCoro::Task<QString> identityId();
    QCoro::Task<cloud::AwsCredentials> credentials();

    // Seconds before expiry at which tokens are refreshed.
    static constexpr int refreshMarginSeconds = 300;

    // False once the secret store has refused to keep or give back the session: the sign-in then
    // lasts for this run only (nothing is ever written anywhere else).
    bool canKeepSession() const { return !storeRefused_; }

signals:
    void hubEvent(const QString& eventName);
    // The secret store refused for the first time (canKeepSession() is false from now on).
    void sessionKeepingRefused();

private:
    struct Tokens {
        QString idToken, accessToken, refreshToken;
        qint64 expiresAt = 0; // seconds since the epoch (the earlier of ID and access token)
        QString userSub;
    };
    struct Pending {
        QString challengeName;
        QString session;
        QString username;
    };

    void requireConfigured() const;
    QCoro::Task<Json> pool(QString operation, Json body);
    QCoro::Task<Json> identity(QString operation, Json body);
    QCoro::Task<cloud::SignInResult> finishAuth(Json answer, QString username, QString password);
    QCoro::Task<void> adoptTokens(Json result, QString keepRefreshToken);
    QCoro::Task<bool> loadStoredSession();
    QCoro::Task<void> refreshTokens();
    QCoro::Task<void> forget();
    void scheduleRefresh();
    void storeRefused(const char* what, const std::exception& e);
    QString loginsKey() const;
    QString storeKey() const;

    std::shared_ptr<SecureStore> store_;
    std::unique_ptr<QNetworkAccessManager> nam_;
    std::unique_ptr<QTimer> refreshTimer_;
    CloudConfig config_;
    bool configured_ = false;
    bool storeLoaded_ = false;
    bool storeRefused_ = false;
    bool refreshing_ = false;
    SessionEnd endReason_ = SessionEnd::signedOut;
    std::optional<Tokens> tokens_;
    std::optional<Pending> pending_;
    QString identityId_;
    std::optional<cloud::AwsCredentials> credentials_;
};

// Reads the claims of a JWT without checking its signature (the client trusts its service).
Json jwtClaims(const QString& token);

} // namespace kv
