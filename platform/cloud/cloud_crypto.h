#pragma once
// Hashes, MACs and encodings of the cloud protocols, over OpenSSL's libcrypto.

#include <QByteArray>

namespace kv::cloud {

QByteArray sha256(const QByteArray& data);
QByteArray sha256Hex(const QByteArray& data);
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);
// HKDF-SHA256 with the given salt and info, first `length` bytes of the output.
QByteArray hkdfSha256(const QByteArray& ikm, const QByteArray& salt, const QByteArray& info, int length);
// Cryptographically random bytes; throws std::runtime_error when the generator fails.
QByteArray randomBytes(int count);
// Comparison whose time does not depend on where the texts differ.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace kv::cloud
