#pragma once
// Signature Version 4 (AWS4-HMAC-SHA256): canonical request, string to sign, signing key, the
// Authorization header and presigned URLs. Paths are encoded once, as object storage wants.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace kv::cloud {

struct AwsCredentials {
    QString accessKeyId;
    QString secretAccessKey;
    QString sessionToken; // empty for long-term keys
    QDateTime expiration; // invalid: does not expire
};

using SigV4Headers = QList<QPair<QByteArray, QByteArray>>;

// What the signature covers, with the path and query decoded.
struct SigV4Input {
    QByteArray method;
    QString path = QStringLiteral("/");
    QList<QPair<QString, QString>> query;
    SigV4Headers headers;        // the signed headers only (any case)
    QByteArray payloadHash;      // hex SHA-256 of the body, or "UNSIGNED-PAYLOAD"
    QByteArray amzDate;          // yyyyMMddTHHmmssZ
    QString region;
    QString service;
};

// RFC 3986 encoding with only A-Z a-z 0-9 - . _ ~ left as they are (and '/' when keepSlash).
QByteArray sigV4Encode(const QString& text, bool keepSlash);
QByteArray sigV4AmzDate(const QDateTime& utc);
QByteArray sigV4SignedHeaders(const SigV4Headers& headers);
QByteArray sigV4CanonicalRequest(const SigV4Input& in);
QByteArray sigV4Scope(const SigV4Input& in);
QByteArray sigV4StringToSign(const SigV4Input& in);
QByteArray sigV4SigningKey(const QString& secret, const QByteArray& date, const QString& region, const QString& service);
// Hex signature of the request.
QByteArray sigV4Signature(const SigV4Input& in, const QString& secret);
QByteArray sigV4Authorization(const SigV4Input& in, const AwsCredentials& credentials);

// Signs a request: adds x-amz-date, x-amz-content-sha256 (for s3), x-amz-security-token when
// there is one, and returns the headers to send including Authorization. `host` comes from the url.
SigV4Headers sigV4SignRequest(const QByteArray& method, const QUrl& url, SigV4Headers headers,
                              const QByteArray& payloadHash, const AwsCredentials& credentials,
                              const QString& region, const QString& service, const QDateTime& now);
// A time-limited GET (or other method) URL signed in its query string.
QUrl sigV4Presign(const QByteArray& method, const QUrl& url, const AwsCredentials& credentials, const QString& region,
                  const QString& service, const QDateTime& now, int expiresSeconds);

} // namespace kv::cloud
