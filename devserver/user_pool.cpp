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

// The pool's password policy, the rule the pages show: 8 to 256 characters with an upper-case
// letter, a lower-case letter and a digit.
void poolCheckPassword(const std::string& p) {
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

bool poolHexDigits(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// 32 hex digits written as a version-4 UUID.
std::string poolUuidForm(std::string hex) {
    hex[12] = '4';
    hex[16] = "89ab"[std::stoi(hex.substr(16, 1), nullptr, 16) & 3];
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

int64_t poolEpochClaim(const Json& claims) {
    return claims.contains("epoch") && claims["epoch"].is_number_integer() ? claims["epoch"].get<int64_t>() : 0;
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
    uint64_t added = 0; // order of arrival, among entries that expire together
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
void poolMakeRoom(Map& map, size_t limit, Expiry expiry) {
    if (map.empty() || map.size() < limit) return;
    auto first = map.begin();
    for (auto it = map.begin(); it != map.end(); ++it)
        if (expiry(it->second) < expiry(first->second)) first = it;
    map.erase(first);
}

// Whether the session of a token is still on: its refresh token (when it has one) is not
// revoked, and its epoch (the session's, else the token's own) is the user's. Tokens of users
// the pool does not hold (seeded in tests) are not the pool's to end.
bool poolSessionCurrent(Store& store, const std::string& sub, const std::string& originJti, int64_t tokenEpoch) {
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

} // namespace

struct UserPool::Impl {
    Store& store;
    const SigningKey& key;
    UserPoolOptions o;
    std::map<std::string, PoolSrpSession> srp;         // by secret block
    std::map<std::string, PoolChallenge> challenges;   // by session
    std::map<std::string, PoolFailures> failures;      // by user name, known or not
    std::string fakeSecret;                            // derives what unknown users are answered
    uint64_t arrivals = 0;                             // entries added to the maps above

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
                                     known ? known->sub : std::string(), {}, Json{{"username", name}}},
                                    t * 1000000);
            }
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
                   {"jti", uuidV4().toStdString()}, {"origin_jti", refreshJti}, {"epoch", u.tokenEpoch}};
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
            q("INSERT INTO auth_refresh_tokens (jti, sub, expires_at, revoked, epoch) VALUES (?, ?, ?, 0, ?)",
              {SqlValue::text(refreshJti), SqlValue::text(u.sub), SqlValue::integer(t + 30 * 24 * 3600),
               SqlValue::integer(u.tokenEpoch)});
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

    // The claims of a token of this pool and this app client: an ID token names the client as
    // its audience, access and refresh tokens as their client_id.
    std::optional<Json> verify(const std::string& token, const char* use) {
        VerifyOptions vo;
        vo.issuer = o.issuer;
        vo.nowSeconds = now();
        vo.leewaySeconds = 0;
        const bool id = std::string(use) == "id";
        if (id) vo.audience = o.clientId;
        auto c = verifyToken(key, token, vo, nullptr);
        if (!c || poolText(*c, "token_use") != use || (!id && poolText(*c, "client_id") != o.clientId)) return std::nullopt;
        return c;
    }

    // The confirmed user of a token whose session is still on.
    std::optional<PoolUser> currentUser(const Json& claims, const std::string& session) {
        auto u = userBy("sub", poolText(claims, "sub"));
        if (!u || u->status != "CONFIRMED" || !poolSessionCurrent(store, u->sub, session, poolEpochClaim(claims))) return std::nullopt;
        return u;
    }

    // The user of a valid, unrevoked access token.
    PoolUser accessUser(const Json& body) {
        auto c = verify(poolText(body, "AccessToken"), "access");
        if (!c) poolFail("NotAuthorizedException", "Invalid Access Token");
        auto u = currentUser(*c, poolText(*c, "origin_jti"));
        if (!u) poolFail("NotAuthorizedException", "Access Token has been revoked");
        return *u;
    }

    // A new password ends every earlier session: the epoch moves on and refresh tokens are
    // revoked, except the session that made the change (keep), which goes on in the new epoch.
    void endSessions(const std::string& sub, const std::string& keep = {}) {
        q("UPDATE auth_users SET token_epoch = token_epoch + 1 WHERE sub = ?", {SqlValue::text(sub)});
        q("UPDATE auth_refresh_tokens SET revoked = 1 WHERE sub = ? AND jti <> ?", {SqlValue::text(sub), SqlValue::text(keep)});
        q("UPDATE auth_refresh_tokens SET epoch = (SELECT token_epoch FROM auth_users WHERE sub = ?) WHERE sub = ? AND jti = ?",
          {SqlValue::text(sub), SqlValue::text(sub), SqlValue::text(keep)});
    }

    // ---- operations ----

    Json signUp(const Json& body) {
        checkClient(body);
        const std::string email = poolLower(poolTrim(poolText(body, "Username")));
        const std::string password = poolText(body, "Password");
        if (!poolValidEmail(email)) poolFail("InvalidParameterException", "Username should be an email.");
        poolCheckPassword(password);
        std::string name;
        if (body.contains("UserAttributes") && body["UserAttributes"].is_array())
            for (const auto& a : body["UserAttributes"])
                if (poolText(a, "Name") == "name") name = poolTrim(poolText(a, "Value"));
        // A registered address, confirmed or not, keeps its password: its owner may ask for a
        // new code or a password reset instead.
        if (userByName(email)) poolFail("UsernameExistsException", "An account with the given email already exists.");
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

    // The user name of a request for a code; one no address can be is refused.
    std::string codeAddress(const Json& body) {
        const std::string name = poolLower(poolTrim(poolText(body, "Username")));
        if (name.empty() || name.size() > kPoolMaxName) poolFail("InvalidParameterException", "The user name is not valid.");
        return name;
    }

    Json resendCode(const Json& body) {
        checkClient(body);
        const std::string name = codeAddress(body);
        countCodeRequest(name);
        auto u = userByName(name);
        if (u && u->status == "UNCONFIRMED") deliverCode(*u, "sign_up", 24 * 3600);
        return poolDelivery(u ? u->email : name);
    }

    Json initiateAuth(const Json& body) {
        checkClient(body);
        const std::string flow = poolText(body, "AuthFlow");
        static const Json none = Json::object();
        const Json& params = body.contains("AuthParameters") ? body["AuthParameters"] : none;
        if (flow == "REFRESH_TOKEN_AUTH" || flow == "REFRESH_TOKEN") {
            auto c = verify(poolText(params, "REFRESH_TOKEN"), "refresh");
            if (!c) poolFail("NotAuthorizedException", "Invalid Refresh Token");
            auto u = currentUser(*c, poolText(*c, "jti"));
            if (!u) poolFail("NotAuthorizedException", "Refresh Token has been revoked");
            checkActive(*u);
            return issue(*u, poolText(*c, "jti"), false);
        }
        const std::string username = poolText(params, "USERNAME");
        checkNotLocked(username);
        if (flow == "USER_PASSWORD_AUTH") {
            // An unknown user's password is checked against a made-up verifier, at the same cost.
            auto u = userByName(username);
            const PoolUser checked = u ? *u : fakeUser(poolLower(poolTrim(username)));
            if (!passwordMatches(checked, poolText(params, "PASSWORD")) || !u) failSignIn(username);
            return afterPassword(*u);
        }
        if (flow == "USER_SRP_AUTH") {
            const std::string a = poolText(params, "SRP_A");
            if (a.empty() || a.size() > kPoolMaxSrpA || !poolHexDigits(a))
                poolFail("InvalidParameterException", "SRP_A is not a valid value.");
            auto u = userByName(username);
            PoolSrpSession s;
            s.known = u.has_value();
            s.username = poolLower(poolTrim(username));
            s.clientA = a;
            s.expiresAt = now() + 300;
            // An unknown user gets a challenge like any other, with an id and salt of the same
            // form that stay the same at every attempt, and fails at the proof.
            const PoolUser user = u ? *u : fakeUser(s.username);
            s.sub = user.sub;
            s.server = std::make_shared<cloud::SrpServer>(QByteArray::fromStdString(user.verifier));
            const std::string block = cloud::randomBytes(64).toBase64().toStdString();
            Json out = {{"ChallengeName", "PASSWORD_VERIFIER"},
                        {"ChallengeParameters",
                         {{"SALT", user.salt}, {"SECRET_BLOCK", block}, {"SRP_B", s.server->largeBHex().toStdString()},
                          {"USERNAME", user.sub}, {"USER_ID_FOR_SRP", user.sub}}}};
            pruneSessions();
            poolMakeRoom(srp, o.maxPending, [](const PoolSrpSession& x) { return std::pair(x.expiresAt, x.added); });
            s.added = ++arrivals;
            srp[block] = std::move(s);
            return out;
        }
        poolFail("InvalidParameterException", "Initiate Auth method not supported.");
    }

    // A disabled or removed account signs in no more; the attempt leaves a security event.
    void checkActive(const PoolUser& u) {
        auto r = q("SELECT disabled, deleted_at FROM \"user\" WHERE id = ?", {SqlValue::text(u.sub)});
        if (r.rows.empty()) return;
        const bool disabled = r.rows[0][0].kind == SqlValue::Kind::integer && r.rows[0][0].i != 0;
        if (!disabled && r.rows[0][1].isNull()) return;
        recordSecurityEvent(store,
                            {"disabled_user_sign_in", "medium", "A disabled or removed account tried to sign in", u.sub, {},
                             Json{{"username", u.username}}},
                            now() * 1000000);
        poolFail("NotAuthorizedException", "User is disabled.");
    }

    Json afterPassword(const PoolUser& u) {
        checkActive(u);
        if (u.status == "UNCONFIRMED") poolFail("UserNotConfirmedException", "User is not confirmed.");
        if (u.status == "RESET_REQUIRED") poolFail("PasswordResetRequiredException", "Password reset required for the user");
        if (u.status == "FORCE_CHANGE_PASSWORD") {
            failures.erase(u.username);
            const std::string session = poolRandomToken(48);
            addChallenge(session, {u.sub, "NEW_PASSWORD_REQUIRED", now() + 180, 0});
            return {{"ChallengeName", "NEW_PASSWORD_REQUIRED"},
                    {"Session", session},
                    {"ChallengeParameters", {{"USER_ID_FOR_SRP", u.sub}, {"requiredAttributes", "[]"}, {"userAttributes", "{}"}}}};
        }
        if (!q("SELECT 1 FROM auth_sign_in_code_users WHERE sub = ?", {SqlValue::text(u.sub)}).rows.empty()) {
            failures.erase(u.username);
            sendCode(u, "sign_in", 180);
            const std::string session = poolRandomToken(48);
            addChallenge(session, {u.sub, "CUSTOM_CHALLENGE", now() + 180, 0});
            return {{"ChallengeName", "CUSTOM_CHALLENGE"},
                    {"Session", session},
                    {"ChallengeParameters", {{"USERNAME", u.sub}, {"email", poolMask(u.email)}}}};
        }
        return signedIn(u);
    }

    void addChallenge(const std::string& session, PoolChallenge c) {
        pruneSessions();
        poolMakeRoom(challenges, o.maxPending, [](const PoolChallenge& x) { return std::pair(x.expiresAt, x.added); });
        c.added = ++arrivals;
        challenges[session] = std::move(c);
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
        static const Json none = Json::object();
        const Json& r = body.contains("ChallengeResponses") ? body["ChallengeResponses"] : none;
        if (name == "PASSWORD_VERIFIER") {
            const std::string block = poolText(r, "PASSWORD_CLAIM_SECRET_BLOCK");
            auto it = srp.find(block);
            if (it == srp.end() || it->second.expiresAt < now()) poolFail("NotAuthorizedException", poolBadCredentials);
            PoolSrpSession s = it->second;
            srp.erase(it);
            checkNotLocked(s.username);
            auto key16 = s.server->sessionKey(QByteArray::fromStdString(s.clientA));
            auto u = s.known ? userBy("sub", s.sub) : std::nullopt;
            if (!key16) failSignIn(s.username);
            // The proof is checked for unknown users too, so both take the same work.
            const QByteArray want = cloud::srpClaimSignature(
                *key16, QString::fromStdString(poolName()), QString::fromStdString(s.sub),
                QByteArray::fromBase64(QByteArray::fromStdString(block)), QString::fromStdString(poolText(r, "TIMESTAMP")));
            if (!cloud::constantTimeEquals(want, QByteArray::fromStdString(poolText(r, "PASSWORD_CLAIM_SIGNATURE"))) || !u)
                failSignIn(s.username);
            return afterPassword(*u);
        }
        if (name == "NEW_PASSWORD_REQUIRED") {
            auto it = challenges.find(poolText(body, "Session"));
            if (it == challenges.end() || it->second.expiresAt < now() || it->second.name != name)
                poolFail("NotAuthorizedException", "Invalid session for the user, session is expired.");
            const std::string password = poolText(r, "NEW_PASSWORD");
            poolCheckPassword(password);
            const std::string sub = it->second.sub;
            challenges.erase(it);
            setPassword(sub, password);
            endSessions(sub);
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
        const std::string name = codeAddress(body);
        countCodeRequest(name);
        auto u = userByName(name);
        if (u && u->status != "UNCONFIRMED") deliverCode(*u, "forgot_password", 3600);
        return poolDelivery(u ? u->email : name);
    }

    Json confirmForgotPassword(const Json& body) {
        checkClient(body);
        auto u = userByName(poolText(body, "Username"));
        poolCheckPassword(poolText(body, "Password"));
        takeCode(u, "forgot_password", poolText(body, "ConfirmationCode"));
        setPassword(u->sub, poolText(body, "Password"));
        endSessions(u->sub);
        q("UPDATE auth_users SET status = 'CONFIRMED' WHERE sub = ?", {SqlValue::text(u->sub)});
        failures.erase(u->username);
        return Json::object();
    }

    // The session that changes the password goes on; every other one ends.
    Json changePassword(const Json& body) {
        const PoolUser u = accessUser(body);
        checkNotLocked(u.username);
        if (!passwordMatches(u, poolText(body, "PreviousPassword"))) failSignIn(u.username);
        poolCheckPassword(poolText(body, "ProposedPassword"));
        setPassword(u.sub, poolText(body, "ProposedPassword"));
        auto c = verify(poolText(body, "AccessToken"), "access");
        endSessions(u.sub, c ? poolText(*c, "origin_jti") : std::string());
        return Json::object();
    }

    Json globalSignOut(const Json& body) {
        const PoolUser u = accessUser(body);
        endSessions(u.sub);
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

    // The name under which the identity pool takes this user pool's ID tokens.
    std::string providerName() const {
        const size_t cut = o.userPoolId.find('_');
        return "cognito-idp." + o.userPoolId.substr(0, cut == std::string::npos ? 0 : cut) + ".amazonaws.com/" + o.userPoolId;
    }

    // The user of the one login, an ID token of this pool for this app whose session is on.
    std::string loginSub(const Json& body) {
        const Json* logins = body.contains("Logins") ? &body["Logins"] : nullptr;
        if (!logins || !logins->is_object() || logins->size() != 1 || !logins->begin().value().is_string())
            poolFail("NotAuthorizedException", "Unauthenticated access is not supported for this identity pool.");
        if (logins->begin().key() != providerName())
            poolFail("NotAuthorizedException", "Invalid login token. The provider is not configured for this identity pool.");
        auto c = verify(logins->begin().value().get<std::string>(), "id");
        if (!c) poolFail("NotAuthorizedException", "Invalid login token.");
        if (!currentUser(*c, poolText(*c, "origin_jti"))) poolFail("NotAuthorizedException", "Invalid login token. Token has been revoked.");
        return poolText(*c, "sub");
    }

    Json getId(const Json& body) {
        if (poolText(body, "IdentityPoolId") != o.identityPoolId)
            poolFail("ResourceNotFoundException", "IdentityPool '" + poolText(body, "IdentityPoolId") + "' not found.");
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

void UserPool::createTables() { createTables(d->store); }

void UserPool::createTables(Store& store) {
    for (const char* sql : {
             "CREATE TABLE IF NOT EXISTS auth_users (sub TEXT PRIMARY KEY, username TEXT NOT NULL UNIQUE, email TEXT NOT NULL,"
             " name TEXT, status TEXT NOT NULL, salt TEXT NOT NULL, verifier TEXT NOT NULL, token_epoch INTEGER NOT NULL DEFAULT 0,"
             " created_at INTEGER)",
             "CREATE TABLE IF NOT EXISTS auth_codes (sub TEXT NOT NULL, purpose TEXT NOT NULL, code_hash TEXT NOT NULL,"
             " expires_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (sub, purpose))",
             "CREATE TABLE IF NOT EXISTS auth_refresh_tokens (jti TEXT PRIMARY KEY, sub TEXT NOT NULL,"
             " expires_at INTEGER NOT NULL, revoked INTEGER NOT NULL DEFAULT 0, epoch INTEGER)",
             "CREATE TABLE IF NOT EXISTS auth_code_requests (address TEXT NOT NULL, requested_at INTEGER NOT NULL)",
             "CREATE INDEX IF NOT EXISTS auth_code_requests_address ON auth_code_requests (address)",
             "CREATE INDEX IF NOT EXISTS auth_code_requests_time ON auth_code_requests (requested_at)",
             "CREATE TABLE IF NOT EXISTS auth_identities (identity_id TEXT PRIMARY KEY, sub TEXT NOT NULL UNIQUE)",
             "CREATE TABLE IF NOT EXISTS auth_sign_in_code_users (sub TEXT PRIMARY KEY)",
             "CREATE TABLE IF NOT EXISTS auth_credentials (access_key TEXT PRIMARY KEY, secret TEXT NOT NULL,"
             " session_token_hash TEXT NOT NULL, identity_id TEXT NOT NULL, expires_at INTEGER NOT NULL)"})
        store.exec(sql);
    // A store of an earlier version has refresh tokens without their session's epoch.
    bool hasEpoch = false;
    for (const auto& row : store.query("PRAGMA table_info(auth_refresh_tokens)", {}).rows) hasEpoch = hasEpoch || row[1].s == "epoch";
    if (!hasEpoch) store.exec("ALTER TABLE auth_refresh_tokens ADD COLUMN epoch INTEGER");
    createOutboxTable(store);
}

bool UserPool::sessionCurrent(Store& store, const Json& claims) {
    return poolSessionCurrent(store, poolText(claims, "sub"), poolText(claims, "origin_jti"), poolEpochClaim(claims));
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
    store.query("UPDATE auth_users SET status = 'RESET_REQUIRED', token_epoch = token_epoch + 1 WHERE sub = ? AND status <> 'UNCONFIRMED'",
                {SqlValue::text(sub)});
    store.query("UPDATE auth_refresh_tokens SET revoked = 1 WHERE sub = ?", {SqlValue::text(sub)});
    OutboxMessage m{r.rows[0][0].s, "forgot_password", poolNewCode(store, sub, "forgot_password", now + 3600), now};
    recordOutboxMessage(store, m);
    return m;
}

OutboxMessage UserPool::createWithTemporaryPassword(Store& store, const std::string& sub, const std::string& email, int64_t now,
                                                   const std::string& userPoolId) {
    const std::string name = poolLower(poolTrim(email));
    // Letters of both cases and digits, whatever the random part holds.
    const std::string password = "Kv" + poolRandomToken(12) + "7a";
    const std::string salt = poolHex(cloud::randomBytes(16));
    const QByteArray v = cloud::srpVerifierHex(cloud::srpPoolName(QString::fromStdString(userPoolId)), QString::fromStdString(sub),
                                               QString::fromStdString(password), QByteArray::fromStdString(salt));
    store.query("INSERT INTO auth_users (sub, username, email, status, salt, verifier, created_at) "
                "VALUES (?, ?, ?, 'FORCE_CHANGE_PASSWORD', ?, ?, ?)",
                {SqlValue::text(sub), SqlValue::text(name), SqlValue::text(name), SqlValue::text(salt),
                 SqlValue::text(v.toStdString()), SqlValue::integer(now)});
    OutboxMessage m{name, "temporary_password", password, now};
    recordOutboxMessage(store, m);
    return m;
}

bool UserPool::validEmail(const std::string& email) { return poolValidEmail(poolLower(poolTrim(email))); }

bool UserPool::hasSignIn(Store& store, const std::string& email) {
    return !store.query("SELECT 1 FROM auth_users WHERE username = ?", {SqlValue::text(poolLower(poolTrim(email)))}).rows.empty();
}

std::optional<IssuedCredentials> UserPool::credentials(const std::string& accessKeyId) const {
    auto r = d->q("SELECT secret, session_token_hash, identity_id, expires_at FROM auth_credentials WHERE access_key = ?",
                  {SqlValue::text(accessKeyId)});
    if (r.rows.empty()) return std::nullopt;
    return IssuedCredentials{r.rows[0][0].s, r.rows[0][1].s, r.rows[0][2].s, r.rows[0][3].i};
}

std::optional<Json> UserPool::verifyIdToken(const std::string& token) const { return d->verify(token, "id"); }

} // namespace kv::devserver
