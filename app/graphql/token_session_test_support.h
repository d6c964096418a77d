#pragma once
// Test helper: the session an auth source of a test gives for its token.

#include "platform/cloud/auth_session.h"

#include <QString>

#include <optional>

namespace kv::test {

// Signed in with the token; no token is a signed-out user.
inline AuthSession tokenSession(const std::optional<QString>& token) {
    if (!token) throw SignedOutException();
    AuthSession s;
    s.isSignedIn = true;
    s.idToken = *token;
    return s;
}

} // namespace kv::test
