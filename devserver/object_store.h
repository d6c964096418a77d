#pragma once
// Object storage of the local backend, path-style: /storage/<bucket>/<key>. Requests are signed
// with Signature Version 4 by identity-pool credentials (header or presigned query). A user
// writes only under "protected/<identity id>/" and "private/<identity id>/", and new objects
// under "public/" (never replacing one); any signed-in identity reads "public/" and "protected/".
// Objects are owner-only files under the store's folder, written atomically; their content type,
// ETag and time are kept in the store.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace kv::devserver {

class Store;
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
    QList<QPair<QByteArray, QByteArray>> headers; // besides the content type
};

class ObjectStore {
public:
    // folder: where objects live; empty: a private temporary folder removed with the store.
    // store: where the objects' content types and ETags are kept (its table is made when missing).
    ObjectStore(const QString& folder, Store& store, UserPool& pool, QString prefix = QStringLiteral("/storage"));
    ~ObjectStore();

    StorageReply handle(const StorageRequest& request);

    // Whether a key names a file inside the store (isValidObjectKey of the client).
    static bool validKey(const QString& key);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kv::devserver
