#pragma once

// The user pool's state and its small rules, shared by its files: the pool's rows, codes, failures
// and the operations it answers.

#include "devserver/user_pool.h"

#include "devserver/console_records.h"
#include "devserver/store.h"
#include "platform/base/uuid.h"
#include "platform/cloud/cloud_crypto.h"
#include "platform/cloud/srp.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>

namespace kv::devserver {

using PoolRow = std::vector<SqlValue>;

inline PoolReply poolError(const std::string& type, const std::string& message, int status = 400) {
    return {status, Json{{"__type", type}, {"message", message}}};
}

// A failure answered to the client as an error of the protocol.
struct PoolFailure {
    std::string type;
    std::string message;
};

[[noreturn]] inline void poolFail(const std::string& type, const std::string& message) { throw PoolFailure{type, message}; }

inline const char* const poolBadCredentials = "Incorrect username or password.";
inline const char* const poolBadCode = "Invalid verification code provided, please try again.";

inline std::string poolText(const Json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return {};
    return j[key].get<std::string>();
}

inline std::string poolLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

inline std::string poolTrim(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

inline std::string poolHex(const QByteArray& b) { return b.toHex().toStdString(); }

inline std::string poolRandomToken(int bytes) {
    return cloud::randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

inline std::string poolHash(const std::string& s) { return poolHex(cloud::sha256(QByteArray::fromStdString(s))); }

// The whole UTF-8 character that starts at byte i.
inline std::string poolCharAt(const std::string& s, size_t i) {
    size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    return s.substr(i, n);
}

// "c***@e***" as the pool shows a destination.
inline std::string poolMask(const std::string& email) {
    const size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= email.size()) return "***";
    return poolCharAt(email, 0) + "***@" + poolCharAt(email, at + 1) + "***";
}

inline Json poolDelivery(const std::string& email) {
    return {{"CodeDeliveryDetails", {{"Destination", poolMask(email)}, {"DeliveryMedium", "EMAIL"}, {"AttributeName", "email"}}}};
}

// The pool's password policy, the rule the pages show: 8 to 256 characters with an upper-case
// letter, a lower-case letter and a digit.
inline void poolCheckPassword(const std::string& p) {
    const qsizetype length = QString::fromStdString(p).toUcs4().size();
    const auto has = [&](char lo, char hi) { return std::any_of(p.begin(), p.end(), [&](char c) { return c >= lo && c <= hi; }); };
    const char* problem = nullptr;
    if (length < 8) problem = "Password not long enough";
    else if (length > 256) problem = "Password too long";
    else if (!has('A', 'Z')) problem = "Password must have uppercase characters";
    else if (!has('a', 'z')) problem = "Password must have lowercase characters";
    else if (!has('0', '9')) problem = "Password must have numeric characters";
    if (problem) poolFail("InvalidPasswordException", std::string("Password did not conform with policy: ") + problem);
}

// Longest user name looked up or remembered: no address is longer.
constexpr size_t kPoolMaxName = 256;
// Longest SRP_A taken, in hex digits (the group's values have 768).
constexpr size_t kPoolMaxSrpA = 1024;

inline bool poolHexDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// 32 hex digits written as a version-4 UUID.
inline std::string poolUuidForm(std::string hex) {
    hex[12] = '4';
    hex[16] = "89ab"[std::stoi(hex.substr(16, 1), nullptr, 16) & 3];
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

inline int64_t poolEpochClaim(const Json& claims) {
    return claims.contains("epoch") && claims["epoch"].is_number_integer() ? claims["epoch"].get<int64_t>() : 0;
}

inline bool poolValidEmail(const std::string& e) {
    const size_t at = e.find('@');
    return e.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < e.size() &&
           e.find(' ') == std::string::npos && e.find('@', at + 1) == std::string::npos;
}

inline std::string poolRoleName(const SqlValue& roleId) {
    if (roleId.kind != SqlValue::Kind::integer) return "user";
    switch (roleId.i) {
    case 1: return "player";
    case 2: return "coach";
    case 3: return "parent";
    case 4: return "platform_admin";
    default: return "user";
    }
}

struct PoolUser {
    std::string sub, username, email, status, salt, verifier;
    int64_t tokenEpoch = 0;
};

struct PoolSrpSession {
    std::string sub;
    std::string username;
    bool known = false;
    std::shared_ptr<cloud::SrpServer> server;
    std::string clientA;
    int64_t expiresAt = 0;
    uint64_t added = 0; // order of arrival, among entries that expire together
};

// A new six-digit code for a user and purpose (replacing an earlier one); stored hashed.
inline std::string poolNewCode(Store& store, const std::string& sub, const std::string& purpose, int64_t expiresAt) {
    const QByteArray r = cloud::randomBytes(4);
    const uint32_t n = (uint32_t(uchar(r[0])) << 24 | uint32_t(uchar(r[1])) << 16 | uint32_t(uchar(r[2])) << 8 | uchar(r[3])) % 1000000u;
    char code[8];
    std::snprintf(code, sizeof code, "%06u", n);
    store.query("INSERT OR REPLACE INTO auth_codes (sub, purpose, code_hash, expires_at, attempts) VALUES (?, ?, ?, ?, 0)",
                {SqlValue::text(sub), SqlValue::text(purpose), SqlValue::text(poolHash(sub + ":" + code)),
                 SqlValue::integer(expiresAt)});
    return code;
}

struct PoolChallenge {
    std::string sub;
    std::string name;
    int64_t expiresAt = 0;
    uint64_t added = 0;
};

struct PoolFailures {
    int count = 0;
    int64_t lockedUntil = 0;
    int64_t lastFailure = 0;
    uint64_t added = 0;
};

// Failed attempts older than this are forgotten (seconds); a lock-out lasts as long.
constexpr int64_t kPoolFailureWindow = 900;

// Removes the entry that expires first (of those, the oldest) when the map holds `limit` entries.
template <typename Map, typename Expiry>
inline void poolMakeRoom(Map& map, size_t limit, Expiry expiry) {
    if (map.empty() || map.size() < limit) return;
    auto first = map.begin();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (expiry(it->second) < expiry(first->second)) first = it;
    map.erase(first);
}

// Whether the session of a token is still on: its refresh token (when it has one) is not
// revoked, and its epoch (the session's, else the token's own) is the user's. Tokens of users
// the pool does not hold (seeded in tests) are not the pool's to end.
inline bool poolSessionCurrent(Store& store, const std::string& sub, const std::string& originJti, int64_t tokenEpoch) {
    auto user = store.query("SELECT token_epoch FROM auth_users WHERE sub = ?", {SqlValue::text(sub)});
    if (user.rows.empty()) return true;
    int64_t epoch = tokenEpoch;
    if (!originJti.empty()) {
        auto r = store.query("SELECT revoked, epoch FROM auth_refresh_tokens WHERE jti = ? AND sub = ?",
                             {SqlValue::text(originJti), SqlValue::text(sub)});
        if (r.rows.empty() || r.rows[0][0].i != 0) return false;
        if (r.rows[0][1].kind == SqlValue::Kind::integer) epoch = r.rows[0][1].i;
    }
    return epoch == user.rows[0][0].i;
}

struct UserPool::Impl {
    Store& store;
    const SigningKey& key;
    UserPoolOptions o;
    std::map<std::string, PoolSrpSession> srp;         // by secret block
    std::map<std::string, PoolChallenge> challenges;   // by session
    std::map<std::string, PoolFailures> failures;      // by user name, known or not
    std::string fakeSecret;                            // derives what unknown users are answered
    uint64_t arrivals = 0;                             // entries added to the maps above
    std::string clientAddress;                         // of the operation being handled

    Impl(Store& s, const SigningKey& k, UserPoolOptions opts) : store(s), key(k), o(std::move(opts)) {
        // Stable across restarts with the same key, and known to no client.
        fakeSecret = poolHash(key.sign("korvane unknown users"));
    }

    // What an unknown user name is answered in place of an account's id and salt: the same at
    // every attempt, and in the same form as a real account's.
    std::string fakeSub(const std::string& name) const { return poolUuidForm(poolHash(fakeSecret + ":sub:" + name).substr(0, 32)); }
    std::string fakeSalt(const std::string& name) const { return poolHash(fakeSecret + ":salt:" + name).substr(0, 32); }
    PoolUser fakeUser(const std::string& name) const {
        PoolUser u;
        u.sub = fakeSub(name);
        u.salt = fakeSalt(name);
        u.verifier = poolHex(cloud::randomBytes(384)); // as long as a real one
        return u;
    }

    int64_t now() const { return o.clock ? o.clock() : QDateTime::currentSecsSinceEpoch(); }
    std::string poolName() const { return cloud::srpPoolName(QString::fromStdString(o.userPoolId)).toStdString(); }

    Store::Result q(const std::string& sql, const std::vector<SqlValue>& params = {}) { return store.query(sql, params); }

    std::optional<PoolUser> userBy(const char* column, const std::string& value) {
        auto r = q(std::string("SELECT sub, username, email, status, salt, verifier, token_epoch FROM auth_users WHERE ") +
                       column + " = ?",
                   {SqlValue::text(value)});
        if (r.rows.empty()) return std::nullopt;
        const PoolRow& x = r.rows[0];
        return PoolUser{x[0].s, x[1].s, x[2].s, x[3].s, x[4].s, x[5].s, x[6].i};
    }

    std::optional<PoolUser> userByName(const std::string& name) {
        if (name.size() > kPoolMaxName) return std::nullopt;
        return userBy("username", poolLower(poolTrim(name)));
    }

    void checkClient(const Json& body) {
        if (poolText(body, "ClientId") != o.clientId) poolFail("ResourceNotFoundException", "User pool client does not exist.");
    }

    // ---- codes and the outbox ----

    void deliver(const std::string& email, const std::string& purpose, const std::string& code) {
        const OutboxMessage m{email, purpose, code, now()};
        recordOutboxMessage(store, m);
        announceOutboxMessage({o.outboxFile, o.printCodes}, m);
    }

    // Counts a request for a code to an address whether or not it has an account, and refuses
    // past the hourly limit, so the limit tells nobody which addresses exist.
    void countCodeRequest(const std::string& address) {
        q("DELETE FROM auth_code_requests WHERE requested_at <= ?", {SqlValue::integer(now() - 3600)});
        auto r = q("SELECT COUNT(*) FROM auth_code_requests WHERE address = ?", {SqlValue::text(address)});
        if (!r.rows.empty() && r.rows[0][0].i >= maxCodesPerHour)
            poolFail("LimitExceededException", "Attempt limit exceeded, please try after some time.");
        q("INSERT INTO auth_code_requests (address, requested_at) VALUES (?, ?)", {SqlValue::text(address), SqlValue::integer(now())});
    }

    void deliverCode(const PoolUser& u, const std::string& purpose, int64_t lifetime) {
        deliver(u.email, purpose, poolNewCode(store, u.sub, purpose, now() + lifetime));
    }

    void sendCode(const PoolUser& u, const std::string& purpose, int64_t lifetime) {
        countCodeRequest(u.username);
        deliverCode(u, purpose, lifetime);
    }

    // The code is used up when it matches; wrong, expired, used-up and unknown all fail alike.
    void takeCode(const std::optional<PoolUser>& u, const std::string& purpose, const std::string& code) {
        if (!u) poolFail("CodeMismatchException", poolBadCode);
        auto r = q("SELECT code_hash, expires_at, attempts FROM auth_codes WHERE sub = ? AND purpose = ?",
                   {SqlValue::text(u->sub), SqlValue::text(purpose)});
        if (r.rows.empty()) poolFail("CodeMismatchException", poolBadCode);
        const PoolRow& x = r.rows[0];
        if (x[2].i >= maxCodeAttempts || x[1].i < now()) {
            q("DELETE FROM auth_codes WHERE sub = ? AND purpose = ?", {SqlValue::text(u->sub), SqlValue::text(purpose)});
            poolFail("CodeMismatchException", poolBadCode);
        }
        const QByteArray want = QByteArray::fromStdString(x[0].s);
        const QByteArray got = QByteArray::fromStdString(poolHash(u->sub + ":" + poolTrim(code)));
        if (!cloud::constantTimeEquals(want, got)) {
            q("UPDATE auth_codes SET attempts = attempts + 1 WHERE sub = ? AND purpose = ?",
              {SqlValue::text(u->sub), SqlValue::text(purpose)});
            poolFail("CodeMismatchException", poolBadCode);
        }
        q("DELETE FROM auth_codes WHERE sub = ? AND purpose = ?", {SqlValue::text(u->sub), SqlValue::text(purpose)});
        // The code came back: its message was read.
        recordEmailEvent(store, u->email, purpose, "open", now() * 1000000);
    }

    // ---- passwords ----

    enum class NewUser { confirmed, temporaryPassword, signInCode };
    void putUser(const std::string& sub, const std::string& email, const std::string& password, NewUser kind);
    void setPassword(const std::string& sub, const std::string& password) {
        const std::string salt = poolHex(cloud::randomBytes(16));
        const QByteArray v = cloud::srpVerifierHex(QString::fromStdString(poolName()), QString::fromStdString(sub),
                                                   QString::fromStdString(password), QByteArray::fromStdString(salt));
        q("UPDATE auth_users SET salt = ?, verifier = ? WHERE sub = ?",
          {SqlValue::text(salt), SqlValue::text(v.toStdString()), SqlValue::text(sub)});
    }

    bool passwordMatches(const PoolUser& u, const std::string& password) {
        const QByteArray v = cloud::srpVerifierHex(QString::fromStdString(poolName()), QString::fromStdString(u.sub),
                                                   QString::fromStdString(password), QByteArray::fromStdString(u.salt));
        return cloud::constantTimeEquals(v, QByteArray::fromStdString(u.verifier));
    }

    void checkNotLocked(const std::string& username) {
        auto it = failures.find(poolLower(poolTrim(username)));
        if (it != failures.end() && it->second.lockedUntil > now())
            poolFail("NotAuthorizedException", "Password attempts exceeded");
    }

    // A failed attempt, counted per user name, known or not. Names no account can have are not
    // remembered; entries past their window go, and a full map gives up its oldest entry.
    [[noreturn]] void failSignIn(const std::string& username) {
        const std::string name = poolLower(poolTrim(username));
        if (name.size() <= kPoolMaxName) {
            const int64_t t = now();
            auto it = failures.find(name);
            if (it == failures.end()) {
                if (failures.size() >= o.maxPending) {
                    for (auto f = failures.begin(); f != failures.end();)
                        f = f->second.lockedUntil <= t && f->second.lastFailure + kPoolFailureWindow <= t ? failures.erase(f) : std::next(f);
                    poolMakeRoom(failures, o.maxPending,
                                 [](const PoolFailures& f) { return std::pair(std::max(f.lockedUntil, f.lastFailure), f.added); });
                }
                it = failures.emplace(name, PoolFailures{0, 0, 0, ++arrivals}).first;
            }
            PoolFailures& f = it->second;
            if (f.lastFailure + kPoolFailureWindow <= t) f.count = 0;
            f.lastFailure = t;
            if (++f.count >= maxFailedSignIns) {
                f.count = 0;
                f.lockedUntil = t + kPoolFailureWindow;
                auto known = userByName(name);
                recordSecurityEvent(store,
                                    {"sign_in_locked", "high",
                                     "Sign-in locked after " + std::to_string(maxFailedSignIns) + " failed passwords",
                                     known ? known->sub : std::string(), clientAddress, Json{{"username", name}}},
                                    t * 1000000);
            }
        }
        poolFail("NotAuthorizedException", poolBadCredentials);
    }

    // ---- tokens ----

    Json graphClaims(const std::string& sub, std::string* roleName, std::string* fullName, std::string* email);
    Json issue(const PoolUser& u, const std::string& refreshJti, bool withRefresh);
    Json signedIn(const PoolUser& u);

    // The claims of a token of this pool and this app client: an ID token names the client as
    // its audience, access and refresh tokens as their client_id.
    std::optional<Json> verify(const std::string& token, const char* use);

    // The confirmed user of a token whose session is still on.
    std::optional<PoolUser> currentUser(const Json& claims, const std::string& session);

    // The user of a valid, unrevoked access token.
    PoolUser accessUser(const Json& body);

    // A new password ends every earlier session: the epoch moves on and refresh tokens are
    // revoked, except the session that made the change (keep), which goes on in the new epoch.
    void endSessions(const std::string& sub, const std::string& keep = {});

    // ---- operations ----

    Json signUp(const Json& body);
    Json confirmSignUp(const Json& body);

    // The user name of a request for a code; one no address can be is refused.
    std::string codeAddress(const Json& body);
    Json resendCode(const Json& body);
    Json initiateAuth(const Json& body);

    // A disabled or removed account signs in no more; the attempt leaves a security event.
    void checkActive(const PoolUser& u);
    Json afterPassword(const PoolUser& u);
    void addChallenge(const std::string& session, PoolChallenge c);
    void pruneSessions();
    Json respond(const Json& body);
    Json getUser(const Json& body);
    Json forgotPassword(const Json& body);
    Json confirmForgotPassword(const Json& body);

    // The session that changes the password goes on; every other one ends.
    Json changePassword(const Json& body);
    Json globalSignOut(const Json& body);
    Json revokeToken(const Json& body);

    // ---- identity pool ----

    // The name under which the identity pool takes this user pool's ID tokens.
    std::string providerName() const;

    // The user of the one login, an ID token of this pool for this app whose session is on.
    std::string loginSub(const Json& body);
    Json getId(const Json& body);
    Json credentialsFor(const Json& body);
};

} // namespace kv::devserver
