/*
 * Turns uploads, downloads and deletes into signed HTTP requests for path-style object addresses.
 * A StoragePath is first resolved to a key, waiting for the identity id when the path depends on
 * it; send() then checks the key, gets credentials, signs, sends and maps failures to
 * StorageException. Presigned URLs share the resolving and addressing, but making one sends
 * nothing to the store. CloudAuth must be configured before send() is reached.
 */
#include "platform/cloud/cloud_storage.h"

#include "platform/cloud/cloud_auth.h"
#include "platform/cloud/cloud_crypto.h"
#include "platform/cloud/sigv4.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>

namespace kv {

namespace {

// The <Code> and <Message> of an error document.
QString storageXmlField(const QByteArray& xml, const char* name) {
    // Matches only a tag without attributes and takes the text up to the next '<', so an element
    // that holds other elements gives an empty string.
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(name)));
    const auto m = re.match(QString::fromUtf8(xml));
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

bool isValidObjectKey(const QString& key) {
    // The limit counts UTF-8 bytes, not characters: 600 two-byte letters make 1200 bytes and are
    // refused.
    if (key.isEmpty() || key.toUtf8().size() > 1024) return false;
    for (const QChar c : key)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\')) return false;
    // Splitting keeps empty parts, so a leading, trailing or doubled slash fails here: "a//b"
    // gives "a", "" and "b".
    for (const QString& seg : key.split(QLatin1Char('/')))
        if (seg.isEmpty() || seg == QLatin1String(".") || seg == QLatin1String("..")) return false;
    return true;
}

CloudStorage::CloudStorage(CloudAuth& auth) : auth_(auth), nam_(std::make_unique<QNetworkAccessManager>()) {}
// Defined here, where QNetworkAccessManager is complete, because the header only forward-declares
// it and unique_ptr has to delete it.
CloudStorage::~CloudStorage() = default;

CloudStorage& CloudStorage::instance() {
    // Never deleted, so its destructor does not run during static teardown.
    static CloudStorage* storage = new CloudStorage(CloudAuth::instance());
    return *storage;
}

QCoro::Task<QString> CloudStorage::resolve(StoragePath path) {
    if (!path.fromIdentityId) co_return path.path;
    const QString id = co_await auth_.identityId();
    co_return path.fromIdentityId(id);
}

QUrl CloudStorage::objectUrl(const QString& key) const {
    const CloudConfig& c = auth_.config();
    QUrl url(c.storageEndpoint);
    // DecodedMode takes the key as plain text, so a '%' or '?' in it stays part of the path
    // instead of starting an escape or a query.
    url.setPath(url.path(QUrl::FullyDecoded) + QLatin1Char('/') + c.bucket + QLatin1Char('/') + key, QUrl::DecodedMode);
    return url;
}

QCoro::Task<QByteArray> CloudStorage::send(QByteArray method, QString key, QByteArray body, QString contentType) {
    if (!auth_.isConfigured()) throw CloudStateException(QStringLiteral("Amplify has not been configured."));
    if (!isValidObjectKey(key))
        throw StorageException(QStringLiteral("InvalidKey"), QStringLiteral("The object key is not valid: ") + key);
    const cloud::AwsCredentials creds = co_await auth_.credentials();
    const QUrl url = objectUrl(key);
    cloud::SigV4Headers extra;
    if (!contentType.isEmpty()) extra.append({QByteArrayLiteral("content-type"), contentType.toUtf8()});
    // The signature covers the SHA-256 of the body, so the bytes sent must be exactly those hashed
    // here.
    const cloud::SigV4Headers headers = cloud::sigV4SignRequest(method, url, extra, cloud::sha256Hex(body), creds,
                                                  auth_.config().storageRegion, QStringLiteral("s3"),
                                                  QDateTime::currentDateTimeUtc());
    QNetworkRequest request(url);
    // The host entry is part of the signature, but Qt writes that header itself from the URL.
    for (const auto& [k, v] : headers)
        if (k.toLower() != "host") request.setRawHeader(k, v);
    request.setTransferTimeout(120000);
    QPointer<QNetworkReply> reply = nam_->sendCustomRequest(request, method, body);
    co_await qCoro(reply.data()).waitForFinished();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply.data(), [](QNetworkReply* r) { r->deleteLater(); });
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray data = reply->readAll();
    if (status == 0)
        throw StorageException(QStringLiteral("NetworkError"), QStringLiteral("Network error: ") + reply->errorString());
    if (status < 200 || status >= 300) {
        QString code = storageXmlField(data, "Code");
        QString message = storageXmlField(data, "Message");
        // A 404 whose body names no code is still reported as NoSuchKey.
        if (code.isEmpty()) code = status == 404 ? QStringLiteral("NoSuchKey") : QStringLiteral("HttpError");
        if (message.isEmpty()) message = QStringLiteral("HTTP status %1").arg(status);
        throw StorageException(code, message, status);
    }
    co_return data;
}

// Returns the key because a path built from the identity id is known only after resolving.
QCoro::Task<QString> CloudStorage::uploadData(StoragePath path, QByteArray data, QString contentType) {
    const QString key = co_await resolve(std::move(path));
    co_await send(QByteArrayLiteral("PUT"), key, data, contentType);
    co_return key;
}

QCoro::Task<QString> CloudStorage::uploadFile(StoragePath path, QString localFile, QString contentType) {
    QFile f(localFile);
    // An unreadable file fails before any identity lookup or request is made.
    if (!f.open(QIODevice::ReadOnly))
        throw StorageException(QStringLiteral("LocalFileError"), QStringLiteral("Cannot read ") + localFile);
    QByteArray data = f.readAll();
    co_return co_await uploadData(std::move(path), std::move(data), std::move(contentType));
}

QCoro::Task<QByteArray> CloudStorage::downloadData(StoragePath path) {
    const QString key = co_await resolve(std::move(path));
    co_return co_await send(QByteArrayLiteral("GET"), key, QByteArray(), QString());
}

QCoro::Task<void> CloudStorage::remove(StoragePath path) {
    const QString key = co_await resolve(std::move(path));
    co_await send(QByteArrayLiteral("DELETE"), key, QByteArray(), QString());
}

// The signature travels in the query, so whoever holds the URL can fetch the object without
// credentials until it expires.
QCoro::Task<QUrl> CloudStorage::getUrl(StoragePath path, int expiresInSeconds) {
    const QString key = co_await resolve(std::move(path));
    const cloud::AwsCredentials creds = co_await auth_.credentials();
    co_return cloud::sigV4Presign(QByteArrayLiteral("GET"), objectUrl(key), creds, auth_.config().storageRegion,
                           QStringLiteral("s3"), QDateTime::currentDateTimeUtc(), expiresInSeconds);
}

} // namespace kv
