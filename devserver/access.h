#pragma once

#include "devserver/token.h"

#include <string>
#include <vector>

namespace kv::devserver {

// Who a request runs as, taken from its verified token.
struct Access {
    enum class Kind { anonymous, user, admin };
    Kind kind = Kind::anonymous;
    std::string userId;
    std::string role;
    std::vector<std::string> accountIds;
    // Where the request came from, for the audit and security rows the server writes.
    std::string ipAddress;
    std::string userAgent;

    static Access anonymous() { return {}; }
    static Access admin() { return {Kind::admin, {}, "platform_admin", {}, {}, {}}; }
    static Access user(std::string id, std::vector<std::string> accounts = {}, std::string role = "coach") {
        return {Kind::user, std::move(id), std::move(role), std::move(accounts), {}, {}};
    }
};

// Why a request may not run: a Hasura-style message and extension code.
struct AccessError {
    std::string message;
    std::string code;
};

// Resolves the "Authorization" and "x-hasura-role" headers. No Authorization header gives
// the anonymous access; a token that does not verify, claims without a user id, or a role
// outside the token's allowed roles give an error. The token's claims go to *claims when given;
// when only the role is refused, access->userId still names the token's user.
bool resolveAccess(const SigningKey& key, const VerifyOptions& options, const std::string& authorization,
                   const std::string& roleHeader, Access* access, AccessError* error, Json* claims = nullptr);

} // namespace kv::devserver
