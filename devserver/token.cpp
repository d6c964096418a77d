/*
 * Turns claims into compact RS256 tokens and checks such tokens against one RSA key. On the way
 * out, claims become JSON text, then base64url text, and the signature is made over that encoded
 * text. On the way in, a token is split, decoded and parsed, then its algorithm, key id and
 * signature are checked before its time, issuer and audience claims. The key can be generated,
 * read from PEM or kept in a file, and its id derives from the public half, so a reloaded key
 * still matches tokens it signed earlier.
 */
#include "devserver/token.h"

#include "devserver/request_guard.h"
#include "platform/base/json.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <QDateTime>
#include <QFile>
#include <QFileDevice>
#include <QSaveFile>

#include <stdexcept>

namespace kv::devserver {

namespace {

EVP_PKEY* pk(void* p) { return static_cast<EVP_PKEY*>(p); }

// Takes over the BIO: the text is copied out before the free because data points into memory that
// the BIO owns.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    std::string s(data, size_t(n));
    BIO_free(bio);
    return s;
}

// Big-endian and without leading zero bytes, the form a JWK wants for n and e. The exponent 65537
// gives the bytes 01 00 01, which publicJwk encodes as "AQAB".
std::string bnBytes(const BIGNUM* bn) {
    std::string out(size_t(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

int64_t nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

} // namespace

// Writes no '=' padding, so the length of the last group tells how many bytes it held. The single
// byte "M" (77) gives the indexes 77 >> 2 = 19 and (77 & 3) << 4 = 16, hence "TQ".
std::string base64UrlEncode(std::string_view bytes) {
    static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += tbl[v >> 18], out += tbl[(v >> 12) & 63], out += tbl[(v >> 6) & 63], out += tbl[v & 63];
    }
    // One byte left over makes two characters and two bytes make three; the unused low bits are
    // zero. With nothing left over, neither branch runs, and empty input gives empty text.
    if (i + 1 == bytes.size()) {
        uint32_t v = uint8_t(bytes[i]) << 16;
        out += tbl[v >> 18], out += tbl[(v >> 12) & 63];
    } else if (i + 2 == bytes.size()) {
        uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        out += tbl[v >> 18], out += tbl[(v >> 12) & 63], out += tbl[(v >> 6) & 63];
    }
    return out;
}

// Refuses characters outside the URL alphabet, including '=', '+', '/' and white space. Empty text
// decodes to an empty string, not to nullopt.
std::optional<std::string> base64UrlDecode(std::string_view text) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '-') v = 62;
        else if (c == '_') v = 63;
        else return std::nullopt;
        // acc may shift its oldest bits out after a few characters. That loses nothing, because
        // fewer than 8 bits are pending before each step and they sit at the low end. For "TQ",
        // acc is 19 * 64 + 16 = 1232 with 12 bits, and 1232 >> 4 gives 77 again.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    // Six bits left mean a last group of one character, which cannot hold a byte: five characters
    // carry 30 bits, 24 of them used. Complete last groups leave 0, 2 or 4 bits.
    if (bits >= 6) return std::nullopt;
    return out;
}

// Takes ownership of pkey, which the destructor frees. The 12 digest bytes encode to 16
// characters.
SigningKey::SigningKey(void* pkey) : pkey_(pkey) {
    // The key id: the first bytes of the SHA-256 of the public key's DER form.
    unsigned char* der = nullptr;
    int n = i2d_PUBKEY(pk(pkey_), &der);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, size_t(n), digest);
    OPENSSL_free(der);
    kid_ = base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), 12));
}

SigningKey::~SigningKey() { EVP_PKEY_free(pk(pkey_)); }

// The constructor is private, so std::make_shared cannot reach it; hence the plain new here and in
// fromPrivatePem.
std::shared_ptr<SigningKey> SigningKey::generate(int bits) {
    EVP_PKEY* key = EVP_RSA_gen(unsigned(bits));
    if (!key) throw std::runtime_error("cannot generate an RSA key");
    return std::shared_ptr<SigningKey>(new SigningKey(key));
}

std::shared_ptr<SigningKey> SigningKey::fromPrivatePem(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // A text that does not parse gives a null key and another key type a valid one; both end here
    // because EVP_PKEY_free accepts null.
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        throw std::runtime_error("the signing key is not an RSA private key in PEM form");
    }
    return std::shared_ptr<SigningKey>(new SigningKey(key));
}

// An existing file that cannot be read or parsed throws instead of being replaced, since a new key
// would invalidate all tokens signed with the old one.
std::shared_ptr<SigningKey> SigningKey::loadOrCreate(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the signing key " + path);
        return fromPrivatePem(f.readAll().toStdString());
    }
    auto key = generate();
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // half-written key at path.
    QSaveFile out(QString::fromStdString(path));
    if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the signing key " + path);
    // Set before the key is written, because privatePem is not encrypted and the temporary file
    // already holds it before the commit.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    std::string pem = key->privatePem();
    out.write(pem.data(), qint64(pem.size()));
    if (!out.commit()) throw std::runtime_error("cannot write the signing key " + path);
    QFile::setPermissions(QString::fromStdString(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key;
}

// The null cipher and passphrase make this plain PEM, which fromPrivatePem can load without a
// password.
std::string SigningKey::privatePem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, pk(pkey_), nullptr, nullptr, 0, nullptr, nullptr);
    return bioText(bio);
}

std::string SigningKey::publicPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, pk(pkey_));
    return bioText(bio);
}

Json SigningKey::publicJwk() const {
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY_get_bn_param(pk(pkey_), OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(pk(pkey_), OSSL_PKEY_PARAM_RSA_E, &e);
    Json jwk = {{"kty", "RSA"}, {"kid", kid_}, {"use", "sig"}, {"alg", "RS256"},
                {"n", base64UrlEncode(bnBytes(n))}, {"e", base64UrlEncode(bnBytes(e))}};
    BN_free(n);
    BN_free(e);
    return jwk;
}

std::string SigningKey::sign(std::string_view data) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t len = 0;
    std::string sig;
    // The first EVP_DigestSign call has no buffer and reports the largest size needed; the second
    // signs and sets the real length. A 2048-bit key gives 256 bytes. Failures leave sig empty, so
    // the context is freed before the throw below.
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, pk(pkey_)) == 1 &&
        EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1) {
        sig.resize(len);
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                           reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
            sig.clear();
        sig.resize(len);
    }
    EVP_MD_CTX_free(ctx);
    if (sig.empty()) throw std::runtime_error("signing failed");
    return sig;
}

bool SigningKey::verify(std::string_view data, std::string_view signature) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Compared with 1 because OpenSSL returns 0 for a signature that does not match and may return
    // a negative value for other errors; both must count as false.
    bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, pk(pkey_)) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

// The signature covers the encoded text, not the JSON, so input must go into the token unchanged.
// Encoding the claims a second time could order or space them differently.
std::string mintToken(const SigningKey& key, const Json& claims) {
    Json header = {{"alg", "RS256"}, {"typ", "JWT"}, {"kid", key.keyId()}};
    std::string input = base64UrlEncode(responseText(header)) + "." + base64UrlEncode(responseText(claims));
    return input + "." + base64UrlEncode(key.sign(input));
}

std::optional<Json> verifyToken(const SigningKey& key, std::string_view token, const VerifyOptions& o,
                                std::string* error) {
    auto fail = [&](const char* why) -> std::optional<Json> {
        if (error) *error = why;
        return std::nullopt;
    };
    size_t a = token.find('.');
    // A token needs exactly two dots. Without a first dot b becomes npos too, and a third dot is
    // refused in the next line. In "aa.bbb.cc", a is 2 and b is 6, so the payload is the 3
    // characters from 3.
    size_t b = a == std::string_view::npos ? a : token.find('.', a + 1);
    if (b == std::string_view::npos || token.find('.', b + 1) != std::string_view::npos) return fail("JWSError CompactDecodeError");
    auto header = base64UrlDecode(token.substr(0, a));
    auto payload = base64UrlDecode(token.substr(a + 1, b - a - 1));
    auto sig = base64UrlDecode(token.substr(b + 1));
    if (!header || !payload || !sig) return fail("JWSError CompactDecodeError");
    const std::optional<Json> h = parseRequestJson(*header, kMaxRequestDepth, nullptr);
    const std::optional<Json> parsed = parseRequestJson(*payload, kMaxRequestDepth, nullptr);
    if (!h || !parsed || !h->is_object() || !parsed->is_object()) return fail("JWSError CompactDecodeError");
    const Json& c = *parsed;
    // The algorithm is fixed here rather than taken from the header, so a token cannot choose
    // "none" or an HMAC algorithm for its own check.
    if (!h->contains("alg") || (*h)["alg"] != "RS256") return fail("JWSError JWSInvalidAlgorithm");
    // Only the one key of the JWKS document signs; a token naming another key (or none) is refused.
    if (!h->contains("kid") || (*h)["kid"] != key.keyId()) return fail("JWSError JWSInvalidKeyId");
    // Checks the characters before the second dot as they arrived. The claims below are used only
    // after this has passed.
    if (!key.verify(token.substr(0, b), *sig)) return fail("JWSError JWSInvalidSignature");
    int64_t now = o.nowSeconds ? o.nowSeconds : nowSeconds();
    // c is const, and operator[] on a const object must not be given a missing key, so each lookup
    // of a claim follows a contains check.
    if (!c.contains("exp") || !c["exp"].is_number()) return fail("JWTClaimsSetDecodeError missing exp");
    // The leeway absorbs clock differences on both sides. With 30 seconds, an exp of 1000 still
    // passes at 1030 and fails at 1031, while an nbf of 1000 passes from 970 on.
    if (c["exp"].get<double>() + double(o.leewaySeconds) < double(now)) return fail("JWTExpired");
    if (c.contains("nbf") && c["nbf"].is_number() && c["nbf"].get<double>() - double(o.leewaySeconds) > double(now))
        return fail("JWTNotYetValid");
    if (!o.issuer.empty() && (!c.contains("iss") || c["iss"] != o.issuer)) return fail("JWTNotInIssuer");
    // "aud" may be one string or an array, where one matching entry is enough. A missing claim or
    // one of another type is refused.
    if (!o.audience.empty()) {
        bool ok = false;
        if (c.contains("aud") && c["aud"].is_string()) ok = c["aud"] == o.audience;
        if (c.contains("aud") && c["aud"].is_array())
            for (const auto& x : c["aud"]) ok = ok || x == o.audience;
        if (!ok) return fail("JWTNotInAudience");
    }
    return c;
}

Json tokenClaims(const TokenSpec& s) {
    int64_t iat = s.issuedAt ? s.issuedAt : nowSeconds();
    Json roles = Json::array();
    for (const auto& r : s.allowedRoles) roles.push_back(r);
    // Builds a PostgreSQL array literal: the ids a and b give "{a,b}", and no ids give "{}".
    std::string accounts = "{";
    for (size_t i = 0; i < s.accountIds.size(); ++i) accounts += (i ? "," : "") + s.accountIds[i];
    accounts += "}";
    Json hasura = {{"x-hasura-user-id", s.userId},
                   {"x-hasura-default-role", s.defaultRole.empty() && !s.allowedRoles.empty() ? s.allowedRoles[0] : s.defaultRole},
                   {"x-hasura-allowed-roles", roles},
                   {"x-hasura-account-ids", accounts}};
    Json c = {{"sub", s.userId}, {"iat", iat}, {"exp", iat + s.lifetimeSeconds}, {"token_use", "id"}};
    // Empty fields are left out rather than written as empty text. A token minted without an
    // issuer or audience therefore fails verifyToken when its options require one.
    if (!s.issuer.empty()) c["iss"] = s.issuer;
    if (!s.audience.empty()) c["aud"] = s.audience;
    if (!s.email.empty()) c["email"] = s.email;
    c["https://hasura.io/jwt/claims"] = hasura;
    return c;
}

std::string mintToken(const SigningKey& key, const TokenSpec& spec) { return mintToken(key, tokenClaims(spec)); }

} // namespace kv::devserver
