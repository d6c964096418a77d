/*
 * Builds AWS Signature Version 4 in stages: a SigV4Input is flattened to a canonical request, the
 * hash of that goes into the string to sign, and a key derived from the secret, date, region and
 * service signs it. sigV4SignRequest puts the result into an Authorization header, sigV4Presign
 * into the query. The functions keep no state, and the time comes from the caller.
 */
#include "platform/cloud/sigv4.h"

#include "platform/cloud/cloud_crypto.h"

#include <QUrlQuery>

#include <algorithm>

namespace kv::cloud {

namespace {

// Has to equal the Host header that the HTTP client sends, so a default port is left out: http on
// port 80 gives "host", on port 9000 "host:9000".
QByteArray sigV4HostOf(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    const int port = url.port();
    const bool defaultPort = port < 0 || (url.scheme() == QLatin1String("https") && port == 443) ||
                             (url.scheme() == QLatin1String("http") && port == 80);
    if (!defaultPort) host += ':' + QByteArray::number(port);
    return host;
}

// simplified() also shrinks inner runs of whitespace to one space, as the canonical form requires.
QByteArray sigV4Trim(const QByteArray& value) { return value.simplified(); }

// Decoded because sigV4CanonicalRequest encodes names and values itself; escapes left in would be
// encoded twice.
QList<QPair<QString, QString>> sigV4QueryOf(const QUrl& url) {
    QList<QPair<QString, QString>> out;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto& [k, v] : items) out.append({k, v});
    return out;
}

} // namespace

// Escapes each UTF-8 byte outside the unreserved set with upper-case hex, so 'é' becomes %C3%A9.
// keepSlash is for paths, where '/' separates segments; in a query it becomes %2F.
QByteArray sigV4Encode(const QString& text, bool keepSlash) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    static const char* hex = "0123456789ABCDEF";
    for (char ch : utf8) {
        // A plain char above 0x7f may be negative, and its shifted value would then index outside
        // the hex digits.
        const uchar c = uchar(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || (keepSlash && c == '/')) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

QByteArray sigV4AmzDate(const QDateTime& utc) {
    return utc.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

QByteArray sigV4SignedHeaders(const SigV4Headers& headers) {
    QList<QByteArray> names;
    for (const auto& h : headers) names.append(h.first.toLower());
    // Sorting has to come before unique(), which drops only neighbouring repeats. The resulting
    // names must agree with the canonical header lines, which are lower-cased and merged by name
    // too.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names.join(';');
}

QByteArray sigV4CanonicalRequest(const SigV4Input& in) {
    QList<QPair<QByteArray, QByteArray>> query;
    for (const auto& [k, v] : in.query) query.append({sigV4Encode(k, false), sigV4Encode(v, false)});
    // The order is that of the encoded text, so sorting comes after encoding; repeated names are
    // ordered by value.
    std::sort(query.begin(), query.end());
    QByteArray canonicalQuery;
    for (const auto& [k, v] : query) {
        if (!canonicalQuery.isEmpty()) canonicalQuery += '&';
        canonicalQuery += k + '=' + v;
    }
    // Headers of one name are joined with commas, in the order given.
    QList<QPair<QByteArray, QByteArray>> headers;
    for (const auto& [k, v] : in.headers) {
        const QByteArray name = k.toLower();
        auto it = std::find_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
        if (it == headers.end()) headers.append({name, sigV4Trim(v)});
        else it->second += ',' + sigV4Trim(v);
    }
    std::sort(headers.begin(), headers.end());
    QByteArray canonicalHeaders;
    for (const auto& [k, v] : headers) canonicalHeaders += k + ':' + v + '\n';
    const QString path = in.path.isEmpty() ? QStringLiteral("/") : in.path;
    // Each header line ends in a newline and one more follows the block, so an empty line stands
    // before the signed names.
    return in.method + '\n' + sigV4Encode(path, true) + '\n' + canonicalQuery + '\n' + canonicalHeaders + '\n' +
           sigV4SignedHeaders(in.headers) + '\n' + in.payloadHash;
}

QByteArray sigV4Scope(const SigV4Input& in) {
    // The first 8 characters of amzDate are its yyyyMMdd part, the same day that goes into the
    // signing key.
    return in.amzDate.left(8) + '/' + in.region.toUtf8() + '/' + in.service.toUtf8() + "/aws4_request";
}

QByteArray sigV4StringToSign(const SigV4Input& in) {
    return "AWS4-HMAC-SHA256\n" + in.amzDate + '\n' + sigV4Scope(in) + '\n' + sha256Hex(sigV4CanonicalRequest(in));
}

// Chains four HMACs, each result keying the next, so the key serves only one day, region and
// service.
QByteArray sigV4SigningKey(const QString& secret, const QByteArray& date, const QString& region, const QString& service) {
    QByteArray k = hmacSha256("AWS4" + secret.toUtf8(), date);
    k = hmacSha256(k, region.toUtf8());
    k = hmacSha256(k, service.toUtf8());
    return hmacSha256(k, QByteArrayLiteral("aws4_request"));
}

QByteArray sigV4Signature(const SigV4Input& in, const QString& secret) {
    return hmacSha256(sigV4SigningKey(secret, in.amzDate.left(8), in.region, in.service), sigV4StringToSign(in)).toHex();
}

QByteArray sigV4Authorization(const SigV4Input& in, const AwsCredentials& credentials) {
    return "AWS4-HMAC-SHA256 Credential=" + credentials.accessKeyId.toUtf8() + '/' + sigV4Scope(in) +
           ", SignedHeaders=" + sigV4SignedHeaders(in.headers) + ", Signature=" +
           sigV4Signature(in, credentials.secretAccessKey);
}

SigV4Headers sigV4SignRequest(const QByteArray& method, const QUrl& url, SigV4Headers headers,
                              const QByteArray& payloadHash, const AwsCredentials& credentials,
                              const QString& region, const QString& service, const QDateTime& now) {
    SigV4Input in;
    in.method = method;
    in.path = url.path(QUrl::FullyDecoded);
    in.query = sigV4QueryOf(url);
    in.payloadHash = payloadHash;
    in.amzDate = sigV4AmzDate(now);
    in.region = region;
    in.service = service;
    headers.append({QByteArrayLiteral("host"), sigV4HostOf(url)});
    headers.append({QByteArrayLiteral("x-amz-date"), in.amzDate});
    if (service == QLatin1String("s3")) headers.append({QByteArrayLiteral("x-amz-content-sha256"), payloadHash});
    // Temporary credentials come with a session token, which has to be among the signed headers.
    if (!credentials.sessionToken.isEmpty())
        headers.append({QByteArrayLiteral("x-amz-security-token"), credentials.sessionToken.toUtf8()});
    // The copy is taken before Authorization is added, because that header holds the signature and
    // cannot be part of what is signed.
    in.headers = headers;
    headers.append({QByteArrayLiteral("Authorization"), sigV4Authorization(in, credentials)});
    return headers;
}

QUrl sigV4Presign(const QByteArray& method, const QUrl& url, const AwsCredentials& credentials, const QString& region,
                  const QString& service, const QDateTime& now, int expiresSeconds) {
    SigV4Input in;
    in.method = method;
    in.path = url.path(QUrl::FullyDecoded);
    // The payload is not hashed for a presigned URL; this fixed text takes the place of the hash.
    in.payloadHash = QByteArrayLiteral("UNSIGNED-PAYLOAD");
    in.amzDate = sigV4AmzDate(now);
    in.region = region;
    in.service = service;
    in.headers = {{QByteArrayLiteral("host"), sigV4HostOf(url)}};
    in.query = sigV4QueryOf(url);
    in.query.append({QStringLiteral("X-Amz-Algorithm"), QStringLiteral("AWS4-HMAC-SHA256")});
    in.query.append({QStringLiteral("X-Amz-Credential"), credentials.accessKeyId + QLatin1Char('/') + QString::fromUtf8(sigV4Scope(in))});
    in.query.append({QStringLiteral("X-Amz-Date"), QString::fromLatin1(in.amzDate)});
    in.query.append({QStringLiteral("X-Amz-Expires"), QString::number(expiresSeconds)});
    if (!credentials.sessionToken.isEmpty())
        in.query.append({QStringLiteral("X-Amz-Security-Token"), credentials.sessionToken});
    // Host is the one signed header, so the request made with the URL needs no special headers.
    in.query.append({QStringLiteral("X-Amz-SignedHeaders"), QStringLiteral("host")});
    const QByteArray signature = sigV4Signature(in, credentials.secretAccessKey);
    QByteArray query;
    for (const auto& [k, v] : in.query) {
        if (!query.isEmpty()) query += '&';
        query += sigV4Encode(k, false) + '=' + sigV4Encode(v, false);
    }
    // Added after signing, because the signature covers the other parameters and cannot cover
    // itself.
    query += "&X-Amz-Signature=" + signature;
    QUrl out = url;
    // StrictMode because the text is already percent-encoded, by the same encoder that the
    // signature used.
    out.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return out;
}

} // namespace kv::cloud
