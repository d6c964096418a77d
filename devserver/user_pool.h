#pragma once
// The sign-in half of the local backend: the user pool (sign-up, codes, SRP and user-password
// sign-in, challenges, refresh, attributes, password reset and change, sign-out) and the
// identity pool (identity ids, temporary credentials for object storage), over the store.

#include "devserver/mail_outbox.h"
#include "devserver/token.h"
#include "platform/base/json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::cloud {
class SrpServer;
}

namespace kv::devserver {

class Store;

// The identity pool the local backend serves (the development configuration names it).
inline constexpr const char* kLocalIdentityPoolId = "us-east-2:00000000-0000-4000-8000-000000000000";

struct UserPoolOptions {
    std::string issuer;
    std::string clientId;              // also the ID token's audience
    std::string userPoolId = "us-east-2_LOCALPOOL";
    std::string identityPoolId = kLocalIdentityPoolId;
    std::string identityRegion = "us-east-2";
    std::function<int64_t()> clock;    // seconds; null: the system clock
    // Where codes are also written, one JSON line each (empty: only the outbox table).
    std::string outboxFile;
    bool printCodes = false;           // also print them on stdout
    // How many sign-ins waiting for their proof, challenges waiting for their answer, and user
    // names with failed attempts are kept, each; past it the one that expires first goes.
    size_t maxPending = 10000;
};

struct PoolReply {
    int status = 200;
    Json body = Json::object();
};

// Temporary credentials the identity pool gave out.
struct IssuedCredentials {
    std::string secretKey;
    std::string sessionTokenHash; // hex SHA-256 of the session token
    std::string identityId;
    int64_t expiresAt = 0;
};

class UserPool {
public:
    UserPool(Store& store, const SigningKey& key, UserPoolOptions options);
    ~UserPool();

    // Creates the pool's tables when they are missing.
    void createTables();
    static void createTables(Store& store);

    // Whether the session of a verified token of the pool is still on (not signed out, no new
    // password since); tokens of users the pool does not hold are not the pool's to end.
    static bool sessionCurrent(Store& store, const Json& claims);
    // Ends the user's sessions as a global sign-out does, inside the caller's transaction: their
    // refresh tokens and the ID and access tokens issued with them are refused from now on. A
    // session `keep` names (its refresh token's id) goes on.
    static void endSessions(Store& store, const std::string& sub, const std::string& keep = {});

    // One operation: target is the X-Amz-Target header; clientAddress (empty: unknown) goes into
    // the security events the operation leaves.
    PoolReply handle(const std::string& target, const Json& body, const std::string& clientAddress = {});

    // A confirmed user with a password (demo users); the user row must exist. Replaces the
    // password of an existing pool user of that id.
    void putConfirmedUser(const std::string& sub, const std::string& email, const std::string& password);
    // The same with a temporary password, as an administrator creates accounts: the first
    // sign-in must choose a new one.
    void putUserWithTemporaryPassword(const std::string& sub, const std::string& email, const std::string& password);
    // A confirmed user whose every sign-in, once the password is right, answers a custom
    // challenge: a six-digit code mailed to the user (purpose "sign_in").
    void putUserWithSignInCode(const std::string& sub, const std::string& email, const std::string& password);
    std::vector<OutboxMessage> outbox() const;
    std::optional<IssuedCredentials> credentials(const std::string& accessKeyId) const;
    // Verified ID-token claims of the pool, or none.
    std::optional<Json> verifyIdToken(const std::string& token) const;

    // An administrator's reset: the user must choose a new password (sign-in answers
    // PasswordResetRequiredException) and a reset code is recorded for them, inside the caller's
    // transaction on store. The message to announce, or none when the user has no sign-in.
    static std::optional<OutboxMessage> requirePasswordReset(Store& store, const std::string& sub, int64_t now);

    // An account an administrator makes: a sign-in of that address with a generated temporary
    // password (the first sign-in must choose a new one), mailed through the outbox, inside the
    // caller's transaction on store. The message to announce. The address must be unused.
    static OutboxMessage createWithTemporaryPassword(Store& store, const std::string& sub, const std::string& email, int64_t now,
                                                     const std::string& userPoolId = "us-east-2_LOCALPOOL");
    // Whether an address is one the pool takes as a user name; and whether one has a sign-in.
    static bool validEmail(const std::string& email);
    static bool hasSignIn(Store& store, const std::string& email);

    int64_t now() const;
    static constexpr int maxFailedSignIns = 5;
    static constexpr int maxCodeAttempts = 5;
    static constexpr int maxCodesPerHour = 5;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kv::devserver
