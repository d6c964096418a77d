#pragma once
// Object storage of the local backend, path-style: /storage/<bucket>/<key>. Requests are signed
// with Signature Version 4 by identity-pool credentials (header or presigned query). A user
// writes only under "protected/<identity id>/" and "private/<identity id>/", and new objects
// under "public/" (never replacing one); any signed-in identity reads "public/" and "protected/". Objects are files under the store's folder,
// written atomically.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace kv::devserver {

class UserPool;

struct StorageRequest {
    QByteArray method;
    QString path;      // decoded, starting with the prefix
    QString rawQuery;  // as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

struct StorageReply {
    int status = 200;
    QByteArray contentType = "application/xml";
    QByteArray body;
};

class ObjectStore {
public:
    // folder: where objects live; empty: a private temporary folder removed with the store.
    ObjectStore(const QString& folder, UserPool& pool, QString prefix = QStringLiteral("/storage"));
    ~ObjectStore();

    StorageReply handle(const StorageRequest& request);

    // Whether a key names a file inside the store (isValidObjectKey of the client).
    static bool validKey(const QString& key);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kv::devserver
