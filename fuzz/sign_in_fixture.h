#pragma once

// The sign-in half of the local backend over an in-memory store, with two confirmed users
// signed in and holding storage credentials, for the user-pool and object-storage targets.

#include "devserver/store.h"
#include "devserver/token.h"
#include "devserver/user_pool.h"
#include "platform/base/json_fwd.h"
#include "platform/cloud/sigv4.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

namespace kv::fuzz {

struct SignInUser {
    std::string sub, email, password;
    std::string idToken, accessToken, refreshToken, identityId;
    cloud::AwsCredentials credentials;
};

class SignInFixture {
public:
    static constexpr const char* kClientId = "fuzz-client";
    static constexpr const char* kPoolPrefix = "AWSCognitoIdentityProviderService.";
    static constexpr const char* kIdentityPrefix = "AWSCognitoIdentityService.";

    SignInFixture();
    ~SignInFixture();

    devserver::UserPool& pool() { return *pool_; }
    devserver::Store& store() { return *store_; }
    const SignInUser& user(int i) const { return users_[i & 1]; }
    // Seconds; one more at each input, so that codes, sessions and lock-outs expire.
    int64_t now() const { return now_; }
    void tick() { ++now_; }

    // The pool's answer to one request, as the server would send it.
    devserver::PoolReply call(const std::string& operation, const Json& body);

private:
    std::unique_ptr<devserver::Store> store_;
    std::unique_ptr<devserver::UserPool> pool_;
    SignInUser users_[2];
    int64_t now_ = 1718000000;
};

} // namespace kv::fuzz
