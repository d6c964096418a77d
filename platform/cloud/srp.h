#pragma once
// SRP-6a as the user pool's password flow uses it: the 3072-bit group of RFC 5054 with g = 2,
// SHA-256, k = H(N | g), u = H(A | B), x = H(salt | H(pool | user ":" password)), and a
// 16-byte session key derived with HKDF ("Caldera Derived Key"). Numbers cross the wire as
// hex; every number hashed is written in its shortest two's-complement bytes (a leading zero
// byte when the top bit is set).

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace kv::cloud {

// The part of a user-pool id after the region and "_".
QString srpPoolName(const QString& userPoolId);

// The client's side: a random secret a and its public value A = g^a.
class SrpClient {
public:
    SrpClient();
    // A fixed secret (hex), for tests against other implementations.
    explicit SrpClient(const QByteArray& smallAHex);
    ~SrpClient();
    SrpClient(const SrpClient&) = delete;
    SrpClient& operator=(const SrpClient&) = delete;

    QByteArray largeAHex() const;
    // The session key for the server's B and salt (hex); throws std::invalid_argument when B
    // is zero modulo N or u is zero.
    QByteArray passwordAuthenticationKey(const QString& poolName, const QString& userId, const QString& password,
                                         const QByteArray& serverBHex, const QByteArray& saltHex) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The verifier v = g^x the server keeps instead of the password (hex).
QByteArray srpVerifierHex(const QString& poolName, const QString& userId, const QString& password,
                          const QByteArray& saltHex);

// The server's side of one sign-in: a random secret b and B = k*v + g^b.
class SrpServer {
public:
    explicit SrpServer(const QByteArray& verifierHex);
    ~SrpServer();
    SrpServer(const SrpServer&) = delete;
    SrpServer& operator=(const SrpServer&) = delete;

    QByteArray largeBHex() const;
    // The session key for the client's A (hex); none when A is zero modulo N or u is zero.
    std::optional<QByteArray> sessionKey(const QByteArray& clientAHex) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The challenge answer's time stamp, "Tue Dec 5 07:03:09 UTC 2026" (day without leading zero).
QString srpTimestamp(const QDateTime& utc);
// Base64 of HMAC-SHA256(key, pool name | user id | secret block | time stamp).
QByteArray srpClaimSignature(const QByteArray& key, const QString& poolName, const QString& userId,
                             const QByteArray& secretBlock, const QString& timestamp);

} // namespace kv::cloud
