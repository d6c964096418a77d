/*
 * Issues and checks the tokens of a user's session, and ends sessions. A sign-in reads the user's
 * role and accounts from the database into the ID token's claims, mints an access token beside it,
 * and stores a row for the refresh token. The refresh token's jti ties the set together: the other
 * two carry it as origin_jti, and all three carry the user's token epoch. Access checks verify the
 * token first, then look up the user and test that session and epoch against the store.
 */
#include "devserver/user_pool_impl.h"

namespace kv::devserver {

// An unknown sub is no error here: poolRoleName gets a default SqlValue, and fullName and email
// stay as the caller passed them.
Json UserPool::Impl::graphClaims(const std::string& sub, std::string* roleName, std::string* fullName, std::string* email) {
    auto r = q("SELECT role_id, name, surname, email FROM \"user\" WHERE id = ?", {SqlValue::text(sub)});
    SqlValue role;
    if (!r.rows.empty()) {
        role = r.rows[0][0];
        QStringList parts;
        // Null or empty parts are skipped so that the join leaves no stray space: name "Ann" with
        // a null surname gives "Ann".
        for (int i : {1, 2})
            if (r.rows[0][size_t(i)].kind == SqlValue::Kind::text && !r.rows[0][size_t(i)].s.empty())
                parts << QString::fromStdString(r.rows[0][size_t(i)].s);
        *fullName = parts.join(QLatin1Char(' ')).toStdString();
        if (r.rows[0][3].kind == SqlValue::Kind::text) *email = r.rows[0][3].s;
    }
    *roleName = poolRoleName(role);
    // UNION drops duplicates, so an account the user both owns and belongs to is listed once.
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

// Without withRefresh no refresh token or row is made, yet refreshJti still goes into origin_jti,
// so it has to name a session already stored.
Json UserPool::Impl::issue(const PoolUser& u, const std::string& refreshJti, bool withRefresh) {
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
        // The row repeats the token's own expiry and epoch; 30 * 24 * 3600 is 2,592,000 seconds,
        // against 3600 for the other two tokens.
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

Json UserPool::Impl::signedIn(const PoolUser& u) {
    failures.erase(u.username);
    return issue(u, uuidV4().toStdString(), true);
}

std::optional<Json> UserPool::Impl::verify(const std::string& token, const char* use) {
    VerifyOptions vo;
    vo.issuer = o.issuer;
    vo.nowSeconds = now();
    vo.leewaySeconds = 0;
    const bool id = std::string(use) == "id";
    // Only the ID token is minted with aud; the other two name the client in client_id, which is
    // compared below instead.
    if (id) vo.audience = o.clientId;
    auto c = verifyToken(key, token, vo, nullptr);
    if (!c || poolText(*c, "token_use") != use || (!id && poolText(*c, "client_id") != o.clientId)) return std::nullopt;
    return c;
}

std::optional<PoolUser> UserPool::Impl::currentUser(const Json& claims, const std::string& session) {
    auto u = userBy("sub", poolText(claims, "sub"));
    if (!u || u->status != "CONFIRMED" || !poolSessionCurrent(store, u->sub, session, poolEpochClaim(claims))) return std::nullopt;
    return u;
}

// Both checks rely on poolFail not returning, because c and u are dereferenced right after them.
PoolUser UserPool::Impl::accessUser(const Json& body) {
    auto c = verify(poolText(body, "AccessToken"), "access");
    if (!c) poolFail("NotAuthorizedException", "Invalid Access Token");
    auto u = currentUser(*c, poolText(*c, "origin_jti"));
    if (!u) poolFail("NotAuthorizedException", "Access Token has been revoked");
    return *u;
}

void UserPool::Impl::endSessions(const std::string& sub, const std::string& keep) { UserPool::endSessions(store, sub, keep); }

void UserPool::endSessions(Store& store, const std::string& sub, const std::string& keep) {
    store.query("UPDATE auth_users SET token_epoch = token_epoch + 1 WHERE sub = ?", {SqlValue::text(sub)});
    store.query("UPDATE auth_refresh_tokens SET revoked = 1 WHERE sub = ? AND jti <> ?", {SqlValue::text(sub), SqlValue::text(keep)});
    // Has to follow the increment, so that the subquery reads the new epoch: when it goes from 4
    // to 5, the kept row moves to 5 too, while the revoked rows keep their old value.
    store.query("UPDATE auth_refresh_tokens SET epoch = (SELECT token_epoch FROM auth_users WHERE sub = ?) WHERE sub = ? AND jti = ?",
                {SqlValue::text(sub), SqlValue::text(sub), SqlValue::text(keep)});
}

} // namespace kv::devserver
