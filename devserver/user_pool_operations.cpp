/*
 * Answers the user pool's and identity pool's requests: accounts are made and confirmed, a
 * password or SRP proof becomes tokens, passwords are reset, and an ID token is exchanged for
 * storage credentials. A sign-in starts in initiateAuth, which checks a password at once or stores
 * an SRP session for respond to finish; both lead to afterPassword, which issues tokens or stores
 * a challenge that respond settles. Accounts, codes and identities are rows of the store, while
 * pending sign-ins, challenges and failed attempts live in maps that a restart empties. Refusals
 * are thrown as PoolFailure, so the code after a check relies on it having passed.
 */
#include "devserver/user_pool_impl.h"

#include "devserver/executor.h"

namespace kv::devserver {

Json UserPool::Impl::signUp(const Json& body) {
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
    // The id is settled before the password, because the verifier is computed from it and from the
    // pool name.
    PoolUser u;
    u.sub = uuidV4().toStdString();
    u.username = email;
    u.email = email;
    u.status = "UNCONFIRMED";
    q("INSERT INTO auth_users (sub, username, email, name, status, salt, verifier, created_at) VALUES (?, ?, ?, ?, ?, '', '', ?)",
      {SqlValue::text(u.sub), SqlValue::text(email), SqlValue::text(email), SqlValue::text(name),
       SqlValue::text(u.status), SqlValue::integer(now())});
    // setPassword is an UPDATE by id, so the row has to be there first; it fills the empty salt
    // and verifier just inserted.
    setPassword(u.sub, password);
    sendCode(u, "sign_up", 24 * 3600);
    Json r = {{"UserConfirmed", false}, {"UserSub", u.sub}};
    r.update(poolDelivery(email));
    return r;
}

// An account that is not waiting for confirmation is treated as unknown, so takeCode refuses it
// with the same message as a wrong code. takeCode throws when there is no user, which is why u can
// be dereferenced after it.
Json UserPool::Impl::confirmSignUp(const Json& body) {
    checkClient(body);
    auto u = userByName(poolText(body, "Username"));
    if (u && u->status != "UNCONFIRMED") u.reset();
    takeCode(u, "sign_up", poolText(body, "ConfirmationCode"));
    q("UPDATE auth_users SET status = 'CONFIRMED' WHERE sub = ?", {SqlValue::text(u->sub)});
    // The application's user row, as the pool's confirmation hook makes it.
    auto name = q("SELECT name FROM auth_users WHERE sub = ?", {SqlValue::text(u->sub)});
    const std::string fullName = name.rows.empty() ? std::string() : name.rows[0][0].s;
    // The name splits at its first space: "Ana Maria Silva" gives "Ana" and "Maria Silva". A
    // single word leaves the surname null, and an empty name leaves both null.
    const QString n = QString::fromStdString(fullName).trimmed();
    const int space = n.indexOf(QLatin1Char(' '));
    const std::string first = (space < 0 ? n : n.left(space)).toStdString();
    const std::string last = space < 0 ? std::string() : n.mid(space + 1).trimmed().toStdString();
    // With the column defaults a GraphQL insert gets: the console lists users by them.
    const SqlValue at = SqlValue::text(timestampFromMicros(now() * 1000000));
    // OR IGNORE keeps a row that already has this id as it is, instead of failing the
    // confirmation.
    q("INSERT OR IGNORE INTO \"user\" (id, name, surname, email, disabled, is_demo, unsub_notifications, created_at, "
      "updated_at) VALUES (?, ?, ?, ?, 0, 0, 0, ?, ?)",
      {SqlValue::text(u->sub), first.empty() ? SqlValue::null() : SqlValue::text(first),
       last.empty() ? SqlValue::null() : SqlValue::text(last), SqlValue::text(u->email), at, at});
    return Json::object();
}

// Returns the name in the form countCodeRequest stores and userByName looks up, so changing case
// or adding spaces does not start a new hourly count.
std::string UserPool::Impl::codeAddress(const Json& body) {
    const std::string name = poolLower(poolTrim(poolText(body, "Username")));
    if (name.empty() || name.size() > kPoolMaxName) poolFail("InvalidParameterException", "The user name is not valid.");
    return name;
}

// The request is counted before the account is looked up, and the masked destination is answered
// whether or not a code went out, so an unknown address gets the same kind of reply. deliverCode
// is used rather than sendCode because sendCode would count the request a second time.
Json UserPool::Impl::resendCode(const Json& body) {
    checkClient(body);
    const std::string name = codeAddress(body);
    countCodeRequest(name);
    auto u = userByName(name);
    if (u && u->status == "UNCONFIRMED") deliverCode(*u, "sign_up", 24 * 3600);
    return poolDelivery(u ? u->email : name);
}

// A refresh is handled first and apart: it carries no user name, so the lock-out for failed
// passwords does not apply to it. The other flows pass checkNotLocked before any password work, so
// even the right password is refused while the name is locked.
Json UserPool::Impl::initiateAuth(const Json& body) {
    checkClient(body);
    const std::string flow = poolText(body, "AuthFlow");
    static const Json none = Json::object();
    const Json& params = body.contains("AuthParameters") ? body["AuthParameters"] : none;
    if (flow == "REFRESH_TOKEN_AUTH" || flow == "REFRESH_TOKEN") {
        auto c = verify(poolText(params, "REFRESH_TOKEN"), "refresh");
        if (!c) poolFail("NotAuthorizedException", "Invalid Refresh Token");
        // A disabled user is told so, though disabling also ended the session.
        if (auto holder = userBy("sub", poolText(*c, "sub"))) checkActive(*holder);
        auto u = currentUser(*c, poolText(*c, "jti"));
        if (!u) poolFail("NotAuthorizedException", "Refresh Token has been revoked");
        checkActive(*u);
        // The token's own jti is passed on, so what is issued stays tied to the same session and
        // ends with it.
        return issue(*u, poolText(*c, "jti"), false);
    }
    const std::string username = poolText(params, "USERNAME");
    checkNotLocked(username);
    if (flow == "USER_PASSWORD_AUTH") {
        // An unknown user's password is checked against a made-up verifier, at the same cost.
        auto u = userByName(username);
        const PoolUser checked = u ? *u : fakeUser(poolLower(poolTrim(username)));
        // The password is compared before !u is looked at; the other way round, the short circuit
        // would skip the costly computation for unknown names and the timing would show it.
        if (!passwordMatches(checked, poolText(params, "PASSWORD")) || !u) failSignIn(username);
        return afterPassword(*u);
    }
    if (flow == "USER_SRP_AUTH") {
        const std::string a = poolText(params, "SRP_A");
        // The length and digits are checked here, before the value is kept in memory for up to
        // five minutes and later handed to the SRP arithmetic.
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
        // The server object is kept until the proof arrives, because the session key must come
        // from the same exchange that produced SRP_B.
        s.server = std::make_shared<cloud::SrpServer>(QByteArray::fromStdString(user.verifier));
        // The block has two uses: it is the key under which respond finds this session, and its
        // decoded bytes go into the signature the client must produce.
        const std::string block = cloud::randomBytes(64).toBase64().toStdString();
        Json out = {{"ChallengeName", "PASSWORD_VERIFIER"},
                    {"ChallengeParameters",
                     {{"SALT", user.salt}, {"SECRET_BLOCK", block}, {"SRP_B", s.server->largeBHex().toStdString()},
                      {"USERNAME", user.sub}, {"USER_ID_FOR_SRP", user.sub}}}};
        // Expired entries go first, so a live sign-in is given up only when the map is still full.
        // With maxPending at 10000 and 10000 live entries, the one expiring soonest is dropped,
        // and the new one brings the map back to 10000.
        pruneSessions();
        poolMakeRoom(srp, o.maxPending, [](const PoolSrpSession& x) { return std::pair(x.expiresAt, x.added); });
        s.added = ++arrivals;
        srp[block] = std::move(s);
        return out;
    }
    poolFail("InvalidParameterException", "Initiate Auth method not supported.");
}

// Looks at the application's user row, not the pool's own. A missing row passes, a null in
// disabled counts as enabled, and any deletion time refuses. The event is recorded before the
// throw, since nothing after poolFail runs.
void UserPool::Impl::checkActive(const PoolUser& u) {
    auto r = q("SELECT disabled, deleted_at FROM \"user\" WHERE id = ?", {SqlValue::text(u.sub)});
    if (r.rows.empty()) return;
    const bool disabled = r.rows[0][0].kind == SqlValue::Kind::integer && r.rows[0][0].i != 0;
    if (!disabled && r.rows[0][1].isNull()) return;
    recordSecurityEvent(store,
                        {"disabled_user_sign_in", "medium", "A disabled or removed account tried to sign in", u.sub, clientAddress,
                         Json{{"username", u.username}}},
                        now() * 1000000);
    poolFail("NotAuthorizedException", "User is disabled.");
}

// Must be called only once the password is proven: its answers reveal the account's state
// (disabled, unconfirmed, reset required), which a caller with a wrong password must not learn.
Json UserPool::Impl::afterPassword(const PoolUser& u) {
    checkActive(u);
    if (u.status == "UNCONFIRMED") poolFail("UserNotConfirmedException", "User is not confirmed.");
    if (u.status == "RESET_REQUIRED") poolFail("PasswordResetRequiredException", "Password reset required for the user");
    if (u.status == "FORCE_CHANGE_PASSWORD") {
        // The password was right, so earlier failures stop counting although no tokens are issued
        // yet.
        failures.erase(u.username);
        const std::string session = poolRandomToken(48);
        addChallenge(session, {u.sub, "NEW_PASSWORD_REQUIRED", now() + 180, 0});
        return {{"ChallengeName", "NEW_PASSWORD_REQUIRED"},
                {"Session", session},
                {"ChallengeParameters", {{"USER_ID_FOR_SRP", u.sub}, {"requiredAttributes", "[]"}, {"userAttributes", "{}"}}}};
    }
    if (!q("SELECT 1 FROM auth_sign_in_code_users WHERE sub = ?", {SqlValue::text(u.sub)}).rows.empty()) {
        failures.erase(u.username);
        // The code is sent before the challenge is stored, so a refusal by the hourly limit leaves
        // no challenge behind. That limit is per address, not per purpose: sign-up and reset codes
        // use up the same five, and the sixth request within an hour fails here.
        sendCode(u, "sign_in", 180);
        const std::string session = poolRandomToken(48);
        addChallenge(session, {u.sub, "CUSTOM_CHALLENGE", now() + 180, 0});
        return {{"ChallengeName", "CUSTOM_CHALLENGE"},
                {"Session", session},
                {"ChallengeParameters", {{"USERNAME", u.sub}, {"email", poolMask(u.email)}}}};
    }
    return signedIn(u);
}

// The callers' 0 for added is replaced here by the arrival number, which decides who goes first
// among challenges that expire in the same second.
void UserPool::Impl::addChallenge(const std::string& session, PoolChallenge c) {
    pruneSessions();
    poolMakeRoom(challenges, o.maxPending, [](const PoolChallenge& x) { return std::pair(x.expiresAt, x.added); });
    c.added = ++arrivals;
    challenges[session] = std::move(c);
}

// An entry is still good in the second it expires, as in respond's own checks: a challenge made at
// 1000 for 180 seconds stays at 1180 and goes at 1181.
void UserPool::Impl::pruneSessions() {
    const int64_t t = now();
    for (auto it = srp.begin(); it != srp.end();) it = it->second.expiresAt < t ? srp.erase(it) : std::next(it);
    for (auto it = challenges.begin(); it != challenges.end();)
        it = it->second.expiresAt < t ? challenges.erase(it) : std::next(it);
}

// Settles what initiateAuth or afterPassword left pending. Session is read from the request
// itself, the answers from ChallengeResponses.
Json UserPool::Impl::respond(const Json& body) {
    checkClient(body);
    const std::string name = poolText(body, "ChallengeName");
    static const Json none = Json::object();
    const Json& r = body.contains("ChallengeResponses") ? body["ChallengeResponses"] : none;
    if (name == "PASSWORD_VERIFIER") {
        const std::string block = poolText(r, "PASSWORD_CLAIM_SECRET_BLOCK");
        auto it = srp.find(block);
        if (it == srp.end() || it->second.expiresAt < now()) poolFail("NotAuthorizedException", poolBadCredentials);
        // The session is copied out and erased before the proof is checked, so each SRP challenge
        // allows one guess; another try needs a new initiateAuth. The copy shares the server
        // object, which therefore outlives the map entry.
        PoolSrpSession s = it->second;
        srp.erase(it);
        // Checked again because the name may have been locked since initiateAuth; otherwise
        // sessions opened beforehand would each still allow a guess.
        checkNotLocked(s.username);
        auto key16 = s.server->sessionKey(QByteArray::fromStdString(s.clientA));
        // The row is read afresh so that afterPassword judges the status as it is now.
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
        // The challenge's name must match too, or a session waiting for a mailed code could be
        // used to set a new password without that code.
        if (it == challenges.end() || it->second.expiresAt < now() || it->second.name != name)
            poolFail("NotAuthorizedException", "Invalid session for the user, session is expired.");
        const std::string password = poolText(r, "NEW_PASSWORD");
        // Checked before the session is erased, so a password that breaks the policy can be
        // corrected within the same session.
        poolCheckPassword(password);
        const std::string sub = it->second.sub;
        challenges.erase(it);
        setPassword(sub, password);
        // Sessions end before signedIn opens the new one, which would otherwise be revoked with
        // them. The user is then read again because the epoch has moved, and tokens carrying the
        // old one would be refused.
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
        // takeCode throws on a wrong answer, so the erase below is reached only on a match. Five
        // wrong answers bring attempts to 5; the sixth is refused even if correct, and the code is
        // deleted.
        takeCode(userBy("sub", sub), "sign_in", poolText(r, "ANSWER"));
        challenges.erase(it);
        return signedIn(*userBy("sub", sub));
    }
    poolFail("InvalidParameterException", "The challenge is not supported.");
}

// The user name answered is the account's id, not the address. The profile's email is preferred,
// with the sign-in's own as fallback, and the name attribute is left out when empty.
Json UserPool::Impl::getUser(const Json& body) {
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

// Answers alike for known and unknown addresses, as resendCode does. An unconfirmed account is
// sent nothing: a reset ends by marking the account confirmed, which would bypass the sign-up code
// and the user row confirmSignUp makes.
Json UserPool::Impl::forgotPassword(const Json& body) {
    checkClient(body);
    const std::string name = codeAddress(body);
    countCodeRequest(name);
    auto u = userByName(name);
    if (u && u->status != "UNCONFIRMED") deliverCode(*u, "forgot_password", 3600);
    return poolDelivery(u ? u->email : name);
}

Json UserPool::Impl::confirmForgotPassword(const Json& body) {
    checkClient(body);
    auto u = userByName(poolText(body, "Username"));
    // The policy comes before takeCode, because a matching code is used up at once and a rejected
    // password would cost the user a new one.
    poolCheckPassword(poolText(body, "Password"));
    takeCode(u, "forgot_password", poolText(body, "ConfirmationCode"));
    setPassword(u->sub, poolText(body, "Password"));
    endSessions(u->sub);
    // This also lifts RESET_REQUIRED and FORCE_CHANGE_PASSWORD, since the user has just chosen a
    // password.
    q("UPDATE auth_users SET status = 'CONFIRMED' WHERE sub = ?", {SqlValue::text(u->sub)});
    // Lifts a lock-out as well, so the owner can sign in with the new password straight away.
    failures.erase(u->username);
    return Json::object();
}

// A wrong previous password counts as a failed sign-in, so a stolen access token does not give
// unlimited guesses: the fifth failure locks the name for 900 seconds.
Json UserPool::Impl::changePassword(const Json& body) {
    const PoolUser u = accessUser(body);
    checkNotLocked(u.username);
    if (!passwordMatches(u, poolText(body, "PreviousPassword"))) failSignIn(u.username);
    poolCheckPassword(poolText(body, "ProposedPassword"));
    setPassword(u.sub, poolText(body, "ProposedPassword"));
    // accessUser returns only the user, so the token is read again for origin_jti, the session to
    // spare. An empty value spares none.
    auto c = verify(poolText(body, "AccessToken"), "access");
    endSessions(u.sub, c ? poolText(*c, "origin_jti") : std::string());
    return Json::object();
}

// No session is named to keep, so the caller's own ends too.
Json UserPool::Impl::globalSignOut(const Json& body) {
    const PoolUser u = accessUser(body);
    endSessions(u.sub);
    return Json::object();
}

// The row is marked, not deleted. ID and access tokens that name this jti as their origin are then
// refused by poolSessionCurrent, while the user's other sessions go on.
Json UserPool::Impl::revokeToken(const Json& body) {
    checkClient(body);
    auto c = verify(poolText(body, "Token"), "refresh");
    if (!c) poolFail("UnsupportedTokenTypeException", "Unsupported token type.");
    q("UPDATE auth_refresh_tokens SET revoked = 1 WHERE jti = ?", {SqlValue::text(poolText(*c, "jti"))});
    return Json::object();
}

// The region is the part of the pool id before the underscore: "us-east-2_LOCALPOOL" is cut at
// index 9, giving "us-east-2". Without an underscore the region is empty.
std::string UserPool::Impl::providerName() const {
    const size_t cut = o.userPoolId.find('_');
    return "cognito-idp." + o.userPoolId.substr(0, cut == std::string::npos ? 0 : cut) + ".amazonaws.com/" + o.userPoolId;
}

std::string UserPool::Impl::loginSub(const Json& body) {
    const Json* logins = body.contains("Logins") ? &body["Logins"] : nullptr;
    // The order matters: begin() may be dereferenced only once the value is known to be an object
    // with exactly one entry.
    if (!logins || !logins->is_object() || logins->size() != 1 || !logins->begin().value().is_string())
        poolFail("NotAuthorizedException", "Unauthenticated access is not supported for this identity pool.");
    if (logins->begin().key() != providerName())
        poolFail("NotAuthorizedException", "Invalid login token. The provider is not configured for this identity pool.");
    auto c = verify(logins->begin().value().get<std::string>(), "id");
    if (!c) poolFail("NotAuthorizedException", "Invalid login token.");
    if (!currentUser(*c, poolText(*c, "origin_jti"))) poolFail("NotAuthorizedException", "Invalid login token. Token has been revoked.");
    return poolText(*c, "sub");
}

// An identity id is made at a user's first request and stored, so later requests get the same one.
Json UserPool::Impl::getId(const Json& body) {
    if (poolText(body, "IdentityPoolId") != o.identityPoolId)
        poolFail("ResourceNotFoundException", "IdentityPool '" + poolText(body, "IdentityPoolId") + "' not found.");
    const std::string sub = loginSub(body);
    auto r = q("SELECT identity_id FROM auth_identities WHERE sub = ?", {SqlValue::text(sub)});
    if (!r.rows.empty()) return {{"IdentityId", r.rows[0][0].s}};
    const std::string id = o.identityRegion + ":" + uuidV4().toStdString();
    q("INSERT INTO auth_identities (identity_id, sub) VALUES (?, ?)", {SqlValue::text(id), SqlValue::text(sub)});
    return {{"IdentityId", id}};
}

// The identity must belong to the user of the login; an unknown id and someone else's fail with
// the same message.
Json UserPool::Impl::credentialsFor(const Json& body) {
    const std::string sub = loginSub(body);
    const std::string id = poolText(body, "IdentityId");
    auto r = q("SELECT sub FROM auth_identities WHERE identity_id = ?", {SqlValue::text(id)});
    if (r.rows.empty() || r.rows[0][0].s != sub)
        poolFail("NotAuthorizedException", "Invalid login token. Token does not match the identity.");
    // Eight random bytes give 16 hex digits, so the key is 20 characters with its prefix; it is
    // stored and answered in upper case.
    const std::string accessKey = "ASIA" + poolHex(cloud::randomBytes(8)).substr(0, 16);
    std::string upper = accessKey;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    const std::string secret = poolRandomToken(30);
    const std::string session = poolRandomToken(64);
    const int64_t exp = now() + 3600;
    // Expired credentials are cleared whenever new ones are given out, which keeps the table from
    // growing without end.
    q("DELETE FROM auth_credentials WHERE expires_at < ?", {SqlValue::integer(now())});
    // The secret is stored as it is but the session token only as a hash, the two forms
    // IssuedCredentials carries; the token itself appears only in this reply.
    q("INSERT INTO auth_credentials (access_key, secret, session_token_hash, identity_id, expires_at) VALUES (?, ?, ?, ?, ?)",
      {SqlValue::text(upper), SqlValue::text(secret), SqlValue::text(poolHash(session)), SqlValue::text(id),
       SqlValue::integer(exp)});
    return {{"IdentityId", id},
            {"Credentials", {{"AccessKeyId", upper}, {"SecretKey", secret}, {"SessionToken", session}, {"Expiration", exp}}}};
}

} // namespace kv::devserver
