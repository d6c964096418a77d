#pragma once

#include "platform/base/json_fwd.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::devserver {

// An RSA key pair that signs and verifies RS256 tokens.
class SigningKey {
public:
    static std::shared_ptr<SigningKey> generate(int bits = 2048);
    // A private key in PEM form; throws std::runtime_error when it does not load.
    static std::shared_ptr<SigningKey> fromPrivatePem(const std::string& pem);
    // Loads the key kept in a file, or makes one and writes it there readable by the owner only.
    static std::shared_ptr<SigningKey> loadOrCreate(const std::string& path);
    ~SigningKey();

    std::string privatePem() const;
    std::string publicPem() const;
    std::string keyId() const { return kid_; }
    // The public key as a JWK (kty, kid, use, alg, n, e).
    Json publicJwk() const;

    std::string sign(std::string_view data) const;
    bool verify(std::string_view data, std::string_view signature) const;

private:
    explicit SigningKey(void* pkey);
    void* pkey_ = nullptr; // EVP_PKEY
    std::string kid_;
};

std::string base64UrlEncode(std::string_view bytes);
std::optional<std::string> base64UrlDecode(std::string_view text);

// A compact JWS: header {alg RS256, typ JWT, kid} and the given claims.
std::string mintToken(const SigningKey& key, const Json& claims);

struct VerifyOptions {
    std::string issuer;   // required "iss" (empty: not checked)
    std::string audience; // required in "aud" (empty: not checked)
    int64_t nowSeconds = 0;
    int64_t leewaySeconds = 30;
};

// The claims of a token whose signature, algorithm, expiry, issuer and audience hold;
// otherwise nullopt with the reason in *error.
std::optional<Json> verifyToken(const SigningKey& key, std::string_view token, const VerifyOptions& options,
                                std::string* error);

// What a test or the sign-in half puts into a token.
struct TokenSpec {
    std::string userId;
    std::vector<std::string> allowedRoles = {"coach"};
    std::string defaultRole; // empty: the first allowed role
    std::vector<std::string> accountIds;
    std::string email;
    std::string issuer;
    std::string audience;
    int64_t issuedAt = 0;       // seconds; 0: now
    int64_t lifetimeSeconds = 3600;
};

// The claims of an ID token with the GraphQL claims under "https://hasura.io/jwt/claims".
Json tokenClaims(const TokenSpec& spec);
std::string mintToken(const SigningKey& key, const TokenSpec& spec);

} // namespace kv::devserver
