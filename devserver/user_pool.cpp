/*
 * Serves the sign-in operations of a local user pool and identity pool from tables in the store. A
 * request enters through handle, which picks the operation by its target name and runs it in Impl
 * inside one transaction; the outcome decides whether the writes are kept. Besides requests, users
 * can be put in directly, given a temporary password or made to reset theirs. The static methods
 * work on a Store passed by the caller and open no transaction themselves. The tables must be
 * created before anything else is used.
 */
#include "devserver/user_pool.h"
#include "devserver/user_pool_impl.h"

#include "devserver/console_records.h"
#include "devserver/store.h"
#include "platform/base/uuid.h"
#include "platform/cloud/cloud_crypto.h"
#include "platform/cloud/srp.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>

namespace kv::devserver {

UserPool::UserPool(Store& store, const SigningKey& key, UserPoolOptions options)
    : d(std::make_unique<Impl>(store, key, std::move(options))) {}
UserPool::~UserPool() = default;

int64_t UserPool::now() const { return d->now(); }

void UserPool::createTables() { createTables(d->store); }

// Can run on a store that already has the tables, since each CREATE has IF NOT EXISTS. The keys
// carry rules: one account per username, one code per user and purpose, one identity per user.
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

PoolReply UserPool::handle(const std::string& target, const Json& body, const std::string& clientAddress) {
    static const std::string poolPrefix = "AWSCognitoIdentityProviderService.";
    static const std::string identityPrefix = "AWSCognitoIdentityService.";
    // Tested before begin, so this early return leaves no transaction open.
    if (!body.is_object()) return poolError("SerializationException", "The request body is not a JSON object.");
    // Kept in Impl so that operations can read it without a parameter; it belongs to the call in
    // progress and the next call overwrites it.
    d->clientAddress = clientAddress;
    // One transaction spans the whole operation. A PoolFailure commits what was written before it
    // was thrown, so an operation must make its checks before any write that should not outlive a
    // refusal. Other exceptions roll everything back.
    d->store.begin(true);
    try {
        Json out;
        // rfind with position 0 tests for a prefix without searching further.
        // "AWSCognitoIdentityProviderService.SignUp" leaves the operation "SignUp". Neither prefix
        // begins with the other, so the order of the two tests does not matter.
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
        // The reply stays general and the text of the exception is dropped, so store errors do not
        // reach the client.
        d->store.rollback();
        return poolError("InternalErrorException", "Internal server error.", 500);
    }
}

// This and the next two methods differ only in the kind they pass on; Impl::putUser holds the
// transaction and the shared steps.
void UserPool::putConfirmedUser(const std::string& sub, const std::string& email, const std::string& password) {
    d->putUser(sub, email, password, Impl::NewUser::confirmed);
}

void UserPool::putUserWithTemporaryPassword(const std::string& sub, const std::string& email, const std::string& password) {
    d->putUser(sub, email, password, Impl::NewUser::temporaryPassword);
}

void UserPool::putUserWithSignInCode(const std::string& sub, const std::string& email, const std::string& password) {
    d->putUser(sub, email, password, Impl::NewUser::signInCode);
}

// Opens its own transaction, so a failure in any step leaves neither a new row nor a changed
// password behind.
void UserPool::Impl::putUser(const std::string& sub, const std::string& email, const std::string& password, NewUser kind) {
    store.begin(true);
    try {
        // OR IGNORE lets the call be repeated: a sub already present keeps its row and goes on to
        // setPassword. The empty salt and verifier satisfy NOT NULL until a password is set, which
        // is why the insert must come first.
        q("INSERT OR IGNORE INTO auth_users (sub, username, email, status, salt, verifier, created_at)"
          " VALUES (?, ?, ?, 'CONFIRMED', '', '', ?)",
          {SqlValue::text(sub), SqlValue::text(poolLower(email)), SqlValue::text(poolLower(email)), SqlValue::integer(now())});
        setPassword(sub, password);
        if (kind == NewUser::temporaryPassword)
            q("UPDATE auth_users SET status = 'FORCE_CHANGE_PASSWORD' WHERE sub = ?", {SqlValue::text(sub)});
        // The mark is a row in a separate table, and OR IGNORE makes marking the same user twice
        // harmless.
        if (kind == NewUser::signInCode) q("INSERT OR IGNORE INTO auth_sign_in_code_users (sub) VALUES (?)", {SqlValue::text(sub)});
        store.commit();
    } catch (...) {
        // Undoes all the steps, then rethrows the same exception so that the caller learns of the
        // failure.
        store.rollback();
        throw;
    }
}

std::vector<OutboxMessage> UserPool::outbox() const { return readOutbox(d->store); }

// Returns nullopt and writes nothing for an unknown sub. The writes that follow belong together,
// so a caller that needs all or none of them must hold a transaction around the call.
std::optional<OutboxMessage> UserPool::requirePasswordReset(Store& store, const std::string& sub, int64_t now) {
    auto r = store.query("SELECT email FROM auth_users WHERE sub = ?", {SqlValue::text(sub)});
    if (r.rows.empty()) return std::nullopt;
    // Raising the epoch sets older sessions apart: after a step from 3 to 4, a session that
    // recorded 3 no longer matches the user's row. An UNCONFIRMED user keeps both status and
    // epoch.
    store.query("UPDATE auth_users SET status = 'RESET_REQUIRED', token_epoch = token_epoch + 1 WHERE sub = ? AND status <> 'UNCONFIRMED'",
                {SqlValue::text(sub)});
    store.query("UPDATE auth_refresh_tokens SET revoked = 1 WHERE sub = ?", {SqlValue::text(sub)});
    // The auth_codes table has a column for a hash, not for the code itself, so the message must
    // take the code from this return value.
    OutboxMessage m{r.rows[0][0].s, "forgot_password", poolNewCode(store, sub, "forgot_password", now + 3600), now};
    recordOutboxMessage(store, m);
    return m;
}

// Like requirePasswordReset, it leaves the transaction to the caller, who should hold one so that
// the user and the message are stored together.
OutboxMessage UserPool::createWithTemporaryPassword(Store& store, const std::string& sub, const std::string& email, int64_t now,
                                                   const std::string& userPoolId) {
    const std::string name = poolLower(poolTrim(email));
    // Letters of both cases and digits, whatever the random part holds.
    const std::string password = "Kv" + poolRandomToken(12) + "7a";
    const std::string salt = poolHex(cloud::randomBytes(16));
    // The verifier is bound to the pool id, the sub, the password and the salt. The sub stands in
    // as the SRP user name, not the email, so a sign-in must compute with the same four values or
    // it will not match.
    const QByteArray v = cloud::srpVerifierHex(cloud::srpPoolName(QString::fromStdString(userPoolId)), QString::fromStdString(sub),
                                               QString::fromStdString(password), QByteArray::fromStdString(salt));
    // A plain INSERT, unlike the one in putUser: a sub or username already present breaks a key
    // constraint instead of being passed over. hasSignIn can tell beforehand whether the username
    // is taken.
    store.query("INSERT INTO auth_users (sub, username, email, status, salt, verifier, created_at) "
                "VALUES (?, ?, ?, 'FORCE_CHANGE_PASSWORD', ?, ?, ?)",
                {SqlValue::text(sub), SqlValue::text(name), SqlValue::text(name), SqlValue::text(salt),
                 SqlValue::text(v.toStdString()), SqlValue::integer(now)});
    // The message carries the password in clear because the user's row has just the salt and
    // verifier, from which it cannot be read back.
    OutboxMessage m{name, "temporary_password", password, now};
    recordOutboxMessage(store, m);
    return m;
}

bool UserPool::validEmail(const std::string& email) { return poolValidEmail(poolLower(poolTrim(email))); }

bool UserPool::hasSignIn(Store& store, const std::string& email) {
    return !store.query("SELECT 1 FROM auth_users WHERE username = ?", {SqlValue::text(poolLower(poolTrim(email)))}).rows.empty();
}

// Expired credentials are returned too: the caller gets expires_at and has to compare it with the
// time. The session token is available as its hash only, so a presented token must be hashed
// before comparing.
std::optional<IssuedCredentials> UserPool::credentials(const std::string& accessKeyId) const {
    auto r = d->q("SELECT secret, session_token_hash, identity_id, expires_at FROM auth_credentials WHERE access_key = ?",
                  {SqlValue::text(accessKeyId)});
    if (r.rows.empty()) return std::nullopt;
    return IssuedCredentials{r.rows[0][0].s, r.rows[0][1].s, r.rows[0][2].s, r.rows[0][3].i};
}

std::optional<Json> UserPool::verifyIdToken(const std::string& token) const { return d->verify(token, "id"); }

} // namespace kv::devserver
