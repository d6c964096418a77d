#include "devserver/user_pool.h"

#include "devserver/store.h"
#include "platform/base/uuid.h"
#include "platform/cloud/cloud_crypto.h"
#include "platform/cloud/srp.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>

namespace kv::devserver {

namespace {

using PoolRow = std::vector<SqlValue>;

PoolReply poolError(const std::string& type, const std::string& message, int status = 400) {
    return {status, Json{{"__type", type}, {"message", message}}};
}

// A failure answered to the client as an error of the protocol.
struct PoolFailure {
    std::string type;
    std::string message;
};

[[noreturn]] void poolFail(const std::string& type, const std::string& message) { throw PoolFailure{type, message}; }

const char* const poolBadCredentials = "Incorrect username or password.";
const char* const poolBadCode = "Invalid verification code provided, please try again.";

std::string poolText(const Json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) return {};
    return j[key].get<std::string>();
}

std::string poolLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string poolTrim(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

std::string poolHex(const QByteArray& b) { return b.toHex().toStdString(); }

std::string poolRandomToken(int bytes) {
    return cloud::randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

std::string poolHash(const std::string& s) { return poolHex(cloud::sha256(QByteArray::fromStdString(s))); }

// The whole UTF-8 character that starts at byte i.
std::string poolCharAt(const std::string& s, size_t i) {
    size_t n = 1;
    while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    return s.substr(i, n);
}

// "c***@e***" as the pool shows a destination.
std::string poolMask(const std::string& email) {
    const size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= email.size()) return "***";
    return poolCharAt(email, 0) + "***@" + poolCharAt(email, at + 1) + "***";
}

Json poolDelivery(const std::string& email) {
    return {{"CodeDeliveryDetails", {{"Destination", poolMask(email)}, {"DeliveryMedium", "EMAIL"}, {"AttributeName", "email"}}}};
}

bool poolValidPassword(const std::string& p) {
    const QString q = QString::fromStdString(p);
    return q.size() >= 8 && q.size() <= 256 && !q.trimmed().isEmpty();
}

bool poolValidEmail(const std::string& e) {
    const size_t at = e.find('@');
    return e.size() <= 254 && at != std::string::npos && at > 0 && at + 1 < e.size() &&
           e.find(' ') == std::string::npos && e.find('@', at + 1) == std::string::npos;
}

std::string poolRoleName(const SqlValue& roleId) {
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
};

// A new six-digit code for a user and purpose (replacing an earlier one); stored hashed.
std::string poolNewCode(Store& store, const std::string& sub, const std::string& purpose, int64_t expiresAt) {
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
};

struct PoolFailures {
    int count = 0;
    int64_t lockedUntil = 0;
};

} // namespace

struct UserPool::Impl {
    Store& store;
    const SigningKey& key;
    UserPoolOptions o;
    std::map<std::string, PoolSrpSession> srp;         // by secret block
    std::map<std::string, PoolChallenge> challenges;   // by session
    std::map<std::string, PoolFailures> failures;      // by user name, known or not

    Impl(Store& s, const SigningKey& k, UserPoolOptions opts) : store(s), key(k), o(std::move(opts)) {}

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

    std::optional<PoolUser> userByName(const std::string& name) { return userBy("username", poolLower(poolTrim(name))); }

    void checkClient(const Json& body) {
        if (poolText(body, "ClientId") != o.clientId) poolFail("ResourceNotFoundException", "User pool client does not exist.");
    }

    // ---- codes and the outbox ----

    void deliver(const std::string& email, const std::string& purpose, const std::string& code) {
        const OutboxMessage m{email, purpose, code, now()};
        recordOutboxMessage(store, m);
        announceOutboxMessage({o.outboxFile, o.printCodes}, m);
    }

    void sendCode(const PoolUser& u, const std::string& purpose, int64_t lifetime) {
        if (outboxCountSince(store, u.email, now() - 3600) >= maxCodesPerHour)
            poolFail("LimitExceededException", "Attempt limit exceeded, please try after some time.");
        deliver(u.email, purpose, poolNewCode(store, u.sub, purpose, now() + lifetime));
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

    [[noreturn]] void failSignIn(const std::string& username) {
        PoolFailures& f = failures[poolLower(poolTrim(username))];
        if (++f.count >= maxFailedSignIns) {
            f.count = 0;
            f.lockedUntil = now() + 900;
        }
        poolFail("NotAuthorizedException", poolBadCredentials);
    }

    // ---- tokens ----

    Json graphClaims(const std::string& sub, std::string* roleName, std::string* fullName, std::string* email) {
        auto r = q("SELECT role_id, name, surname, email FROM \"user\" WHERE id = ?", {SqlValue::text(sub)});
        SqlValue role;
        if (!r.rows.empty()) {
            role = r.rows[0][0];
            QStringList parts;
            for (int i : {1, 2})
                if (r.rows[0][size_t(i)].kind == SqlValue::Kind::text && !r.rows[0][size_t(i)].s.empty())
                    parts << QString::fromStdString(r.rows[0][size_t(i)].s);
            *fullName = parts.join(QLatin1Char(' ')).toStdString();
            if (r.rows[0][3].kind == SqlValue::Kind::text) *email = r.rows[0][3].s;
        }
        *roleName = poolRoleName(role);
        auto acc = q("SELECT id FROM account WHERE owner_user_id = ? UNION SELECT account_id FROM account_member "
                     "WHERE user_id = ? AND declined_at IS NULL ORDER BY 1",
                     {SqlValue::text(sub), SqlValue::text(sub)});
        TokenSpec spec;
        spec.userId = sub;
        spec.defaultRole = *roleName;
        spec.allowedRoles = {*roleName};
        if (*roleName != "user") spec.allowedRoles.push_back("user");
        for (const auto& row : acc.rows) spec.accountIds.push_back(row[0].s);
        return tokenClaims(spec)["https://hasura.io/jwt/claims"];
    }

    Json issue(const PoolUser& u, const std::string& refreshJti, bool withRefresh) {
        const int64_t t = now();
        std::string role, name, email;
        const Json hasura = graphClaims(u.sub, &role, &name, &email);
        if (email.empty()) email = u.email;
        Json id = {{"sub", u.sub}, {"iss", o.issuer}, {"aud", o.clientId}, {"token_use", "id"},
                   {"cognito:username", u.sub}, {"email", email}, {"email_verified", true},
                   {"custom:role_name", role}, {"auth_time", t}, {"iat", t}, {"exp", t + 3600},
                   {"jti", uuidV4().toStdString()}, {"origin_jti", refreshJti}};
        if (!name.empty()) id["name"] = name;
        id["https://hasura.io/jwt/claims"] = hasura;
        Json access = {{"sub", u.sub}, {"iss", o.issuer}, {"client_id", o.clientId}, {"token_use", "access"},
                       {"scope", "aws.cognito.signin.user.admin"}, {"username", u.sub}, {"auth_time", t},
                       {"iat", t}, {"exp", t + 3600}, {"jti", uuidV4().toStdString()},
                       {"origin_jti", refreshJti}, {"epoch", u.tokenEpoch}};
        Json result = {{"IdToken", mintToken(key, id)}, {"AccessToken", mintToken(key, access)},
                       {"ExpiresIn", 3600}, {"TokenType", "Bearer"}};
        if (withRefresh) {
            Json refresh = {{"sub", u.sub}, {"iss", o.issuer}, {"client_id", o.clientId}, {"token_use", "refresh"},
                            {"iat", t}, {"exp", t + 30 * 24 * 3600}, {"jti", refreshJti}, {"epoch", u.tokenEpoch}};
            q("INSERT INTO auth_refresh_tokens (jti, sub, expires_at, revoked) VALUES (?, ?, ?, 0)",
              {SqlValue::text(refreshJti), SqlValue::text(u.sub), SqlValue::integer(t + 30 * 24 * 3600)});
            result["RefreshToken"] = mintToken(key, refresh);
        }
        q("UPDATE \"user\" SET last_sign_in_at = ? WHERE id = ?",
          {SqlValue::text(QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(Qt::ISODate).toStdString()),
           SqlValue::text(u.sub)});
        return Json{{"AuthenticationResult", result}, {"ChallengeParameters", Json::object()}};
    }

    Json signedIn(const PoolUser& u) {
        failures.erase(u.username);
        return issue(u, uuidV4().toStdString(), true);
    }

    std::optional<Json> verify(const std::string& token, const char* use) {
        VerifyOptions vo;
        vo.issuer = o.issuer;
        vo.nowSeconds = now();
        vo.leewaySeconds = 0;
        auto c = verifyToken(key, token, vo, nullptr);
        if (!c || poolText(*c, "token_use") != use) return std::nullopt;
        return c;
    }

    bool refreshRevoked(const std::string& jti) {
        auto r = q("SELECT revoked FROM auth_refresh_tokens WHERE jti = ?", {SqlValue::text(jti)});
        return r.rows.empty() || r.rows[0][0].i != 0;
    }

    // The user of a valid, unrevoked access token.
    PoolUser accessUser(const Json& body) {
        auto c = verify(poolText(body, "AccessToken"), "access");
        if (!c) poolFail("NotAuthorizedException", "Invalid Access Token");
        auto u = userBy("sub", poolText(*c, "sub"));
        const std::string origin = poolText(*c, "origin_jti");
        if (!u || u->status != "CONFIRMED" || (*c)["epoch"].get<int64_t>() != u->tokenEpoch ||
            (!origin.empty() && refreshRevoked(origin)))
            poolFail("NotAuthorizedException", "Access Token has been revoked");
        return *u;
    }

    // ---- operations ----

    Json signUp(const Json& body) {
        checkClient(body);
        const std::string email = poolLower(poolTrim(poolText(body, "Username")));
        const std::string password = poolText(body, "Password");
        if (!poolValidEmail(email)) poolFail("InvalidParameterException", "Username should be an email.");
        if (!poolValidPassword(password))
            poolFail("InvalidPasswordException", "Password did not conform with policy: Password not long enough");
        std::string name;
        if (body.contains("UserAttributes") && body["UserAttributes"].is_array())
            for (const auto& a : body["UserAttributes"])
                if (poolText(a, "Name") == "name") name = poolTrim(poolText(a, "Value"));
        if (auto existing = userByName(email)) {
            if (existing->status == "UNCONFIRMED") {
                // A second sign-up of an unconfirmed address takes the new password and sends a new code.
                setPassword(existing->sub, password);
                sendCode(*existing, "sign_up", 24 * 3600);
                Json r = {{"UserConfirmed", false}, {"UserSub", existing->sub}};
                r.update(poolDelivery(email));
                return r;
            }
            // Answered like a new sign-up, so the answer tells nobody which addresses have accounts.
            deliver(email, "account_exists", "");
            Json r = {{"UserConfirmed", false}, {"UserSub", uuidV4().toStdString()}};
            r.update(poolDelivery(email));
            return r;
        }
        PoolUser u;
        u.sub = uuidV4().toStdString();
        u.username = email;
        u.email = email;
        u.status = "UNCONFIRMED";
        q("INSERT INTO auth_users (sub, username, email, name, status, salt, verifier, created_at) VALUES (?, ?, ?, ?, ?, '', '', ?)",
          {SqlValue::text(u.sub), SqlValue::text(email), SqlValue::text(email), SqlValue::text(name),
           SqlValue::text(u.status), SqlValue::integer(now())});
        setPassword(u.sub, password);
        sendCode(u, "sign_up", 24 * 3600);
        Json r = {{"UserConfirmed", false}, {"UserSub", u.sub}};
        r.update(poolDelivery(email));
        return r;
    }

    Json confirmSignUp(const Json& body) {
        checkClient(body);
        auto u = userByName(poolText(body, "Username"));
        if (u && u->status != "UNCONFIRMED") u.reset();
        takeCode(u, "sign_up", poolText(body, "ConfirmationCode"));
        q("UPDATE auth_users SET status = 'CONFIRMED' WHERE sub = ?", {SqlValue::text(u->sub)});
        // The application's user row, as the pool's confirmation hook makes it.
        auto name = q("SELECT name FROM auth_users WHERE sub = ?", {SqlValue::text(u->sub)});
        const std::string fullName = name.rows.empty() ? std::string() : name.rows[0][0].s;
        const QString n = QString::fromStdString(fullName).trimmed();
        const int space = n.indexOf(QLatin1Char(' '));
        const std::string first = (space < 0 ? n : n.left(space)).toStdString();
        const std::string last = space < 0 ? std::string() : n.mid(space + 1).trimmed().toStdString();
        q("INSERT OR IGNORE INTO \"user\" (id, name, surname, email) VALUES (?, ?, ?, ?)",
          {SqlValue::text(u->sub), first.empty() ? SqlValue::null() : SqlValue::text(first),
           last.empty() ? SqlValue::null() : SqlValue::text(last), SqlValue::text(u->email)});
        return Json::object();
    }

    Json resendCode(const Json& body) {
        checkClient(body);
        const std::string name = poolLower(poolTrim(poolText(body, "Username")));
        auto u = userByName(name);
        if (u && u->status == "UNCONFIRMED") sendCode(*u, "sign_up", 24 * 3600);
        return poolDelivery(u ? u->email : name);
    }

    Json initiateAuth(const Json& body) {
        checkClient(body);
        const std::string flow = poolText(body, "AuthFlow");
        const Json params = body.value("AuthParameters", Json::object());
        if (flow == "REFRESH_TOKEN_AUTH" || flow == "REFRESH_TOKEN") {
            auto c = verify(poolText(params, "REFRESH_TOKEN"), "refresh");
            if (!c || refreshRevoked(poolText(*c, "jti"))) poolFail("NotAuthorizedException", "Invalid Refresh Token");
            auto u = userBy("sub", poolText(*c, "sub"));
            if (!u || u->status != "CONFIRMED" || (*c)["epoch"].get<int64_t>() != u->tokenEpoch)
                poolFail("NotAuthorizedException", "Refresh Token has been revoked");
            return issue(*u, poolText(*c, "jti"), false);
        }
        const std::string username = poolText(params, "USERNAME");
        checkNotLocked(username);
        if (flow == "USER_PASSWORD_AUTH") {
            auto u = userByName(username);
            if (!u || !passwordMatches(*u, poolText(params, "PASSWORD"))) failSignIn(username);
            return afterPassword(*u);
        }
        if (flow == "USER_SRP_AUTH") {
            const std::string a = poolText(params, "SRP_A");
            auto u = userByName(username);
            PoolSrpSession s;
            s.known = u.has_value();
            s.username = poolLower(poolTrim(username));
            s.clientA = a;
            s.expiresAt = now() + 300;
            std::string salt, sub;
            if (u) {
                s.sub = u->sub;
                salt = u->salt;
                sub = u->sub;
                s.server = std::make_shared<cloud::SrpServer>(QByteArray::fromStdString(u->verifier));
            } else {
                // An unknown user gets a challenge like any other and fails at the proof.
                sub = poolHash("unknown:" + s.username).substr(0, 32);
                salt = poolHash("salt:" + s.username + key.keyId()).substr(0, 32);
                s.server = std::make_shared<cloud::SrpServer>(poolHex(cloud::randomBytes(64)).c_str());
            }
            const std::string block = cloud::randomBytes(64).toBase64().toStdString();
            Json out = {{"ChallengeName", "PASSWORD_VERIFIER"},
                        {"ChallengeParameters",
                         {{"SALT", salt}, {"SECRET_BLOCK", block}, {"SRP_B", s.server->largeBHex().toStdString()},
                          {"USERNAME", sub}, {"USER_ID_FOR_SRP", sub}}}};
            pruneSessions();
            srp[block] = std::move(s);
            return out;
        }
        poolFail("InvalidParameterException", "Initiate Auth method not supported.");
    }

    Json afterPassword(const PoolUser& u) {
        if (u.status == "UNCONFIRMED") poolFail("UserNotConfirmedException", "User is not confirmed.");
        if (u.status == "RESET_REQUIRED") poolFail("PasswordResetRequiredException", "Password reset required for the user");
        if (u.status == "FORCE_CHANGE_PASSWORD") {
            failures.erase(u.username);
            const std::string session = poolRandomToken(48);
            challenges[session] = {u.sub, "NEW_PASSWORD_REQUIRED", now() + 180};
            return {{"ChallengeName", "NEW_PASSWORD_REQUIRED"},
                    {"Session", session},
                    {"ChallengeParameters", {{"USER_ID_FOR_SRP", u.sub}, {"requiredAttributes", "[]"}, {"userAttributes", "{}"}}}};
        }
        if (!q("SELECT 1 FROM auth_sign_in_code_users WHERE sub = ?", {SqlValue::text(u.sub)}).rows.empty()) {
            failures.erase(u.username);
            sendCode(u, "sign_in", 180);
            const std::string session = poolRandomToken(48);
            challenges[session] = {u.sub, "CUSTOM_CHALLENGE", now() + 180};
            return {{"ChallengeName", "CUSTOM_CHALLENGE"},
                    {"Session", session},
                    {"ChallengeParameters", {{"USERNAME", u.sub}, {"email", poolMask(u.email)}}}};
        }
        return signedIn(u);
    }

    void pruneSessions() {
        const int64_t t = now();
        for (auto it = srp.begin(); it != srp.end();) it = it->second.expiresAt < t ? srp.erase(it) : std::next(it);
        for (auto it = challenges.begin(); it != challenges.end();)
            it = it->second.expiresAt < t ? challenges.erase(it) : std::next(it);
    }

    Json respond(const Json& body) {
        checkClient(body);
        const std::string name = poolText(body, "ChallengeName");
        const Json r = body.value("ChallengeResponses", Json::object());
        if (name == "PASSWORD_VERIFIER") {
            const std::string block = poolText(r, "PASSWORD_CLAIM_SECRET_BLOCK");
            auto it = srp.find(block);
            if (it == srp.end() || it->second.expiresAt < now()) poolFail("NotAuthorizedException", poolBadCredentials);
            PoolSrpSession s = it->second;
            srp.erase(it);
            checkNotLocked(s.username);
            auto key16 = s.server->sessionKey(QByteArray::fromStdString(s.clientA));
            auto u = s.known ? userBy("sub", s.sub) : std::nullopt;
            if (!key16 || !u) failSignIn(s.username);
            const QByteArray want = cloud::srpClaimSignature(
                *key16, QString::fromStdString(poolName()), QString::fromStdString(u->sub),
                QByteArray::fromBase64(QByteArray::fromStdString(block)), QString::fromStdString(poolText(r, "TIMESTAMP")));
            if (!cloud::constantTimeEquals(want, QByteArray::fromStdString(poolText(r, "PASSWORD_CLAIM_SIGNATURE"))))
                failSignIn(s.username);
            return afterPassword(*u);
        }
        if (name == "NEW_PASSWORD_REQUIRED") {
            auto it = challenges.find(poolText(body, "Session"));
            if (it == challenges.end() || it->second.expiresAt < now() || it->second.name != name)
                poolFail("NotAuthorizedException", "Invalid session for the user, session is expired.");
            const std::string password = poolText(r, "NEW_PASSWORD");
            if (!poolValidPassword(password))
                poolFail("InvalidPasswordException", "Password did not conform with policy: Password not long enough");
            const std::string sub = it->second.sub;
            challenges.erase(it);
            setPassword(sub, password);
            q("UPDATE auth_users SET status = 'CONFIRMED' WHERE sub = ?", {SqlValue::text(sub)});
            return signedIn(*userBy("sub", sub));
        }
        if (name == "CUSTOM_CHALLENGE") {
            auto it = challenges.find(poolText(body, "Session"));
            if (it == challenges.end() || it->second.expiresAt < now() || it->second.name != name)
                poolFail("NotAuthorizedException", "Invalid session for the user, session is expired.");
            // A wrong answer keeps the session, so the user may try again within the code's attempts.
            const std::string sub = it->second.sub;
            takeCode(userBy("sub", sub), "sign_in", poolText(r, "ANSWER"));
            challenges.erase(it);
            return signedIn(*userBy("sub", sub));
        }
        poolFail("InvalidParameterException", "The challenge is not supported.");
    }

    Json getUser(const Json& body) {
        const PoolUser u = accessUser(body);
        std::string role, name, email;
        graphClaims(u.sub, &role, &name, &email);
        if (email.empty()) email = u.email;
        Json attrs = Json::array({{{"Name", "sub"}, {"Value", u.sub}}, {{"Name", "email"}, {"Value", email}},
                                  {{"Name", "email_verified"}, {"Value", "true"}}});
        if (!name.empty()) attrs.push_back({{"Name", "name"}, {"Value", name}});
        attrs.push_back({{"Name", "custom:role_name"}, {"Value", role}});
        return {{"Username", u.sub}, {"UserAttributes", attrs}};
    }

    Json forgotPassword(const Json& body) {
        checkClient(body);
        const std::string name = poolLower(poolTrim(poolText(body, "Username")));
        auto u = userByName(name);
        if (u && u->status != "UNCONFIRMED") sendCode(*u, "forgot_password", 3600);
        return poolDelivery(u ? u->email : name);
    }

    Json confirmForgotPassword(const Json& body) {
        checkClient(body);
        auto u = userByName(poolText(body, "Username"));
        const std::string password = poolText(body, "Password");
        if (!poolValidPassword(password))
            poolFail("InvalidPasswordException", "Password did not conform with policy: Password not long enough");
        takeCode(u, "forgot_password", poolText(body, "ConfirmationCode"));
        setPassword(u->sub, password);
        q("UPDATE auth_users SET status = 'CONFIRMED' WHERE sub = ?", {SqlValue::text(u->sub)});
        failures.erase(u->username);
        return Json::object();
    }

    Json changePassword(const Json& body) {
        const PoolUser u = accessUser(body);
        checkNotLocked(u.username);
        if (!passwordMatches(u, poolText(body, "PreviousPassword"))) failSignIn(u.username);
        const std::string password = poolText(body, "ProposedPassword");
        if (!poolValidPassword(password))
            poolFail("InvalidPasswordException", "Password did not conform with policy: Password not long enough");
        setPassword(u.sub, password);
        return Json::object();
    }

    Json globalSignOut(const Json& body) {
        const PoolUser u = accessUser(body);
        q("UPDATE auth_users SET token_epoch = token_epoch + 1 WHERE sub = ?", {SqlValue::text(u.sub)});
        q("UPDATE auth_refresh_tokens SET revoked = 1 WHERE sub = ?", {SqlValue::text(u.sub)});
        return Json::object();
    }

    Json revokeToken(const Json& body) {
        checkClient(body);
        auto c = verify(poolText(body, "Token"), "refresh");
        if (!c) poolFail("UnsupportedTokenTypeException", "Unsupported token type.");
        q("UPDATE auth_refresh_tokens SET revoked = 1 WHERE jti = ?", {SqlValue::text(poolText(*c, "jti"))});
        return Json::object();
    }

    // ---- identity pool ----

    // The user of the one pool login, verified.
    std::string loginSub(const Json& body) {
        const Json logins = body.value("Logins", Json::object());
        if (!logins.is_object() || logins.size() != 1 || !logins.begin().value().is_string())
            poolFail("NotAuthorizedException", "Unauthenticated access is not supported for this identity pool.");
        auto c = verify(logins.begin().value().get<std::string>(), "id");
        if (!c) poolFail("NotAuthorizedException", "Invalid login token.");
        return poolText(*c, "sub");
    }

    Json getId(const Json& body) {
        const std::string sub = loginSub(body);
        auto r = q("SELECT identity_id FROM auth_identities WHERE sub = ?", {SqlValue::text(sub)});
        if (!r.rows.empty()) return {{"IdentityId", r.rows[0][0].s}};
        const std::string id = o.identityRegion + ":" + uuidV4().toStdString();
        q("INSERT INTO auth_identities (identity_id, sub) VALUES (?, ?)", {SqlValue::text(id), SqlValue::text(sub)});
        return {{"IdentityId", id}};
    }

    Json credentialsFor(const Json& body) {
        const std::string sub = loginSub(body);
        const std::string id = poolText(body, "IdentityId");
        auto r = q("SELECT sub FROM auth_identities WHERE identity_id = ?", {SqlValue::text(id)});
        if (r.rows.empty() || r.rows[0][0].s != sub)
            poolFail("NotAuthorizedException", "Invalid login token. Token does not match the identity.");
        const std::string accessKey = "ASIA" + poolHex(cloud::randomBytes(8)).substr(0, 16);
        std::string upper = accessKey;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        const std::string secret = poolRandomToken(30);
        const std::string session = poolRandomToken(64);
        const int64_t exp = now() + 3600;
        q("DELETE FROM auth_credentials WHERE expires_at < ?", {SqlValue::integer(now())});
        q("INSERT INTO auth_credentials (access_key, secret, session_token_hash, identity_id, expires_at) VALUES (?, ?, ?, ?, ?)",
          {SqlValue::text(upper), SqlValue::text(secret), SqlValue::text(poolHash(session)), SqlValue::text(id),
           SqlValue::integer(exp)});
        return {{"IdentityId", id},
                {"Credentials", {{"AccessKeyId", upper}, {"SecretKey", secret}, {"SessionToken", session}, {"Expiration", exp}}}};
    }
};

UserPool::UserPool(Store& store, const SigningKey& key, UserPoolOptions options)
    : d(std::make_unique<Impl>(store, key, std::move(options))) {}
UserPool::~UserPool() = default;

int64_t UserPool::now() const { return d->now(); }

void UserPool::createTables() {
    for (const char* sql : {
             "CREATE TABLE IF NOT EXISTS auth_users (sub TEXT PRIMARY KEY, username TEXT NOT NULL UNIQUE, email TEXT NOT NULL,"
             " name TEXT, status TEXT NOT NULL, salt TEXT NOT NULL, verifier TEXT NOT NULL, token_epoch INTEGER NOT NULL DEFAULT 0,"
             " created_at INTEGER)",
             "CREATE TABLE IF NOT EXISTS auth_codes (sub TEXT NOT NULL, purpose TEXT NOT NULL, code_hash TEXT NOT NULL,"
             " expires_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (sub, purpose))",
             "CREATE TABLE IF NOT EXISTS auth_refresh_tokens (jti TEXT PRIMARY KEY, sub TEXT NOT NULL,"
             " expires_at INTEGER NOT NULL, revoked INTEGER NOT NULL DEFAULT 0)",
             "CREATE TABLE IF NOT EXISTS auth_identities (identity_id TEXT PRIMARY KEY, sub TEXT NOT NULL UNIQUE)",
             "CREATE TABLE IF NOT EXISTS auth_sign_in_code_users (sub TEXT PRIMARY KEY)",
             "CREATE TABLE IF NOT EXISTS auth_credentials (access_key TEXT PRIMARY KEY, secret TEXT NOT NULL,"
             " session_token_hash TEXT NOT NULL, identity_id TEXT NOT NULL, expires_at INTEGER NOT NULL)"})
        d->store.exec(sql);
    createOutboxTable(d->store);
}

PoolReply UserPool::handle(const std::string& target, const Json& body) {
    static const std::string poolPrefix = "AWSCognitoIdentityProviderService.";
    static const std::string identityPrefix = "AWSCognitoIdentityService.";
    if (!body.is_object()) return poolError("SerializationException", "The request body is not a JSON object.");
    d->store.begin(true);
    try {
        Json out;
        if (target.rfind(poolPrefix, 0) == 0) {
            const std::string op = target.substr(poolPrefix.size());
            if (op == "SignUp") out = d->signUp(body);
            else if (op == "ConfirmSignUp") out = d->confirmSignUp(body);
            else if (op == "ResendConfirmationCode") out = d->resendCode(body);
            else if (op == "InitiateAuth") out = d->initiateAuth(body);
            else if (op == "RespondToAuthChallenge") out = d->respond(body);
            else if (op == "GetUser") out = d->getUser(body);
            else if (op == "ForgotPassword") out = d->forgotPassword(body);
            else if (op == "ConfirmForgotPassword") out = d->confirmForgotPassword(body);
            else if (op == "ChangePassword") out = d->changePassword(body);
            else if (op == "GlobalSignOut") out = d->globalSignOut(body);
            else if (op == "RevokeToken") out = d->revokeToken(body);
            else poolFail("UnknownOperationException", "The operation is not supported.");
        } else if (target.rfind(identityPrefix, 0) == 0) {
            const std::string op = target.substr(identityPrefix.size());
            if (op == "GetId") out = d->getId(body);
            else if (op == "GetCredentialsForIdentity") out = d->credentialsFor(body);
            else poolFail("UnknownOperationException", "The operation is not supported.");
        } else {
            poolFail("UnknownOperationException", "The operation is not supported.");
        }
        d->store.commit();
        return {200, out};
    } catch (const PoolFailure& f) {
        // Counters and code attempts are kept even though the operation failed.
        d->store.commit();
        return poolError(f.type, f.message);
    } catch (const std::exception&) {
        d->store.rollback();
        return poolError("InternalErrorException", "Internal server error.", 500);
    }
}

void UserPool::putConfirmedUser(const std::string& sub, const std::string& email, const std::string& password) {
    d->putUser(sub, email, password, Impl::NewUser::confirmed);
}

void UserPool::putUserWithTemporaryPassword(const std::string& sub, const std::string& email, const std::string& password) {
    d->putUser(sub, email, password, Impl::NewUser::temporaryPassword);
}

void UserPool::putUserWithSignInCode(const std::string& sub, const std::string& email, const std::string& password) {
    d->putUser(sub, email, password, Impl::NewUser::signInCode);
}

void UserPool::Impl::putUser(const std::string& sub, const std::string& email, const std::string& password, NewUser kind) {
    store.begin(true);
    try {
        q("INSERT OR IGNORE INTO auth_users (sub, username, email, status, salt, verifier, created_at)"
          " VALUES (?, ?, ?, 'CONFIRMED', '', '', ?)",
          {SqlValue::text(sub), SqlValue::text(poolLower(email)), SqlValue::text(poolLower(email)), SqlValue::integer(now())});
        setPassword(sub, password);
        if (kind == NewUser::temporaryPassword)
            q("UPDATE auth_users SET status = 'FORCE_CHANGE_PASSWORD' WHERE sub = ?", {SqlValue::text(sub)});
        if (kind == NewUser::signInCode) q("INSERT OR IGNORE INTO auth_sign_in_code_users (sub) VALUES (?)", {SqlValue::text(sub)});
        store.commit();
    } catch (...) {
        store.rollback();
        throw;
    }
}

std::vector<OutboxMessage> UserPool::outbox() const { return readOutbox(d->store); }

std::optional<OutboxMessage> UserPool::requirePasswordReset(Store& store, const std::string& sub, int64_t now) {
    auto r = store.query("SELECT email FROM auth_users WHERE sub = ?", {SqlValue::text(sub)});
    if (r.rows.empty()) return std::nullopt;
    store.query("UPDATE auth_users SET status = 'RESET_REQUIRED' WHERE sub = ? AND status <> 'UNCONFIRMED'", {SqlValue::text(sub)});
    OutboxMessage m{r.rows[0][0].s, "forgot_password", poolNewCode(store, sub, "forgot_password", now + 3600), now};
    recordOutboxMessage(store, m);
    return m;
}

std::optional<IssuedCredentials> UserPool::credentials(const std::string& accessKeyId) const {
    auto r = d->q("SELECT secret, session_token_hash, identity_id, expires_at FROM auth_credentials WHERE access_key = ?",
                  {SqlValue::text(accessKeyId)});
    if (r.rows.empty()) return std::nullopt;
    return IssuedCredentials{r.rows[0][0].s, r.rows[0][1].s, r.rows[0][2].s, r.rows[0][3].i};
}

std::optional<Json> UserPool::verifyIdToken(const std::string& token) const { return d->verify(token, "id"); }

} // namespace kv::devserver
