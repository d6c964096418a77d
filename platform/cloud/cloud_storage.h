#pragma once
// Object storage through the cloud client: uploads, downloads, deletes and time-limited
// download URLs, signed with Signature Version 4 by the identity pool's credentials.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <stdexcept>

class QNetworkAccessManager;

namespace kv {

class CloudAuth;

// A storage failure: the service's error code ("AccessDenied", "NoSuchKey") and message.
class StorageException : public std::runtime_error {
public:
    StorageException(QString code, QString message, int status = 0)
        : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()), code_(std::move(code)),
          message_(std::move(message)), status_(status) {}
    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    int status() const { return status_; }

private:
    QString code_;
    QString message_;
    int status_;
};

// An object key, either fixed or made from the caller's identity id ("protected/<id>/...").
struct StoragePath {
    QString path;
    std::function<QString(const QString& identityId)> fromIdentityId;

    static StoragePath of(QString key) { return {std::move(key), {}}; }
    static StoragePath withIdentityId(std::function<QString(const QString&)> f) { return {{}, std::move(f)}; }
};

// Whether a key names one object below a folder: no empty, "." or ".." segment, no backslash or
// control character, at most 1024 bytes.
bool isValidObjectKey(const QString& key);

class CloudStorage {
public:
    explicit CloudStorage(CloudAuth& auth);
    ~CloudStorage();

    // The process-wide storage client over CloudAuth::instance().
    static CloudStorage& instance();

    // Returns the key written.
    QCoro::Task<QString> uploadData(StoragePath path, QByteArray data, QString contentType = {});
    QCoro::Task<QString> uploadFile(StoragePath path, QString localFile, QString contentType = {});
    QCoro::Task<QByteArray> downloadData(StoragePath path);
    QCoro::Task<void> remove(StoragePath path);
    // A signed download URL, valid for expiresInSeconds (the default: 15 minutes).
    QCoro::Task<QUrl> getUrl(StoragePath path, int expiresInSeconds = 900);

private:
    QCoro::Task<QString> resolve(StoragePath path);
    QUrl objectUrl(const QString& key) const;
    QCoro::Task<QByteArray> send(QByteArray method, QString key, QByteArray body, QString contentType);

    CloudAuth& auth_;
    std::unique_ptr<QNetworkAccessManager> nam_;
};

} // namespace kv
