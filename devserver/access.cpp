/*
 * Turns a request's authorization header and role header into an Access value, or an error text
 * with its code. The bearer token is verified first, then the claims object inside it supplies the
 * user id, the allowed and default roles and the account ids. The helpers look keys up without
 * regard to case and bring ids to one lower-case form.
 */
#include "devserver/access.h"

#include "platform/base/json.h"
#include "platform/base/uuid.h"

#include <algorithm>

namespace kv::devserver {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Claim keys are matched without regard to case, as session variables are.
const Json* claim(const Json& obj, const std::string& key) {
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (lower(it.key()) == key) return &it.value();
    return nullptr;
}

// Accepts a JSON array of strings or one string such as {"id1",id2}: the braces go first, then
// each piece between commas loses its spaces and quotes. Pieces that are not UUIDs are dropped
// silently, so the result may be empty.
std::vector<std::string> accountIdsOf(const Json* v) {
    std::vector<std::string> out;
    auto add = [&](const std::string& id) {
        QString q = QString::fromStdString(id).trimmed();
        if (q.startsWith('"') && q.endsWith('"') && q.size() >= 2) q = q.mid(1, q.size() - 2);
        if (isUuid(q)) out.push_back(q.toLower().toStdString());
    };
    if (!v) return out;
    if (v->is_array()) {
        for (const auto& x : *v)
            if (x.is_string()) add(x.get<std::string>());
    } else if (v->is_string()) {
        std::string s = v->get<std::string>();
        if (!s.empty() && s.front() == '{' && s.back() == '}') s = s.substr(1, s.size() - 2);
        size_t start = 0;
        while (start <= s.size()) {
            size_t comma = s.find(',', start);
            add(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    return out;
}

} // namespace

bool resolveAccess(const SigningKey& key, const VerifyOptions& options, const std::string& authorization,
                   const std::string& roleHeader, Access* access, AccessError* error, Json* claimsOut) {
    // No header means an anonymous caller, and roleHeader is then ignored.
    if (authorization.empty()) {
        *access = Access::anonymous();
        return true;
    }
    if (lower(authorization.substr(0, 7)) != "bearer ") {
        *error = {"Malformed Authorization header", "invalid-headers"};
        return false;
    }
    std::string why;
    auto claims = verifyToken(key, authorization.substr(7), options, &why);
    if (!claims) {
        *error = {"Could not verify JWT: " + why, "invalid-jwt"};
        return false;
    }
    const Json* ns = claim(*claims, "https://hasura.io/jwt/claims");
    Json nsObj;
    if (ns && ns->is_string()) {
        // Parsing without exceptions gives a discarded value on bad text, which the object check
        // below refuses.
        nsObj = Json::parse(ns->get<std::string>(), nullptr, false);
        ns = &nsObj;
    }
    if (!ns || !ns->is_object()) {
        *error = {"claims key: 'https://hasura.io/jwt/claims' not found", "jwt-invalid-claims"};
        return false;
    }
    const Json* uid = claim(*ns, "x-hasura-user-id");
    const Json* allowed = claim(*ns, "x-hasura-allowed-roles");
    const Json* def = claim(*ns, "x-hasura-default-role");
    if (!uid || !uid->is_string() || !isUuid(QString::fromStdString(uid->get<std::string>()))) {
        *error = {"missing session variable: \"x-hasura-user-id\"", "jwt-missing-role-claims"};
        return false;
    }
    std::vector<std::string> roles;
    if (allowed && allowed->is_array())
        for (const auto& r : *allowed)
            if (r.is_string()) roles.push_back(r.get<std::string>());
    std::string role = def && def->is_string() ? def->get<std::string>() : std::string();
    // The header replaces the default role but must still be among the allowed ones.
    if (!roleHeader.empty()) role = roleHeader;
    if (role.empty() || std::find(roles.begin(), roles.end(), role) == roles.end()) {
        // The user id is filled in even on this refusal; the other fields stay as the caller left
        // them.
        access->userId = lower(uid->get<std::string>());
        *error = {"Your requested role is not in allowed roles", "access-denied"};
        return false;
    }
    Access a;
    a.kind = role == "platform_admin" ? Access::Kind::admin : Access::Kind::user;
    a.userId = lower(uid->get<std::string>());
    a.role = role;
    a.accountIds = accountIdsOf(claim(*ns, "x-hasura-account-ids"));
    *access = a;
    // Moved last, because the claim pointers above may point into these claims.
    if (claimsOut) *claimsOut = std::move(*claims);
    return true;
}

} // namespace kv::devserver
