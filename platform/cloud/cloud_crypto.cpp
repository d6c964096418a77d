/*
 * Wraps libcrypto's digest, MAC and random calls so that callers pass and receive QByteArray
 * values; HKDF is built here from the HMAC wrapper.
 */
#include "platform/cloud/cloud_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace kv::cloud {

QByteArray sha256(const QByteArray& data) {
    QByteArray out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

QByteArray sha256Hex(const QByteArray& data) { return sha256(data).toHex(); }

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data) {
    // The buffer starts at the largest digest size, 64 bytes, and is cut to the 32 that HMAC
    // reports.
    QByteArray out(EVP_MAX_MD_SIZE, '\0');
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char*>(data.constData()),
         size_t(data.size()), reinterpret_cast<unsigned char*>(out.data()), &len);
    out.resize(int(len));
    return out;
}

QByteArray hkdfSha256(const QByteArray& ikm, const QByteArray& salt, const QByteArray& info, int length) {
    const QByteArray prk = hmacSha256(salt, ikm);
    QByteArray out;
    QByteArray block;
    // Each block hashes the previous one, empty at first, with info and a one-byte counter from 1.
    // A length of 40 takes two 32-byte blocks, and the last 24 bytes are dropped.
    for (char counter = 1; out.size() < length; ++counter) {
        block = hmacSha256(prk, block + info + QByteArray(1, counter));
        out += block;
    }
    return out.left(length);
}

QByteArray randomBytes(int count) {
    QByteArray out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw std::runtime_error("the random generator failed");
    return out;
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    // The size test comes first because CRYPTO_memcmp reads a.size() bytes from both buffers.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace kv::cloud
