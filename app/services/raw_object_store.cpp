/*
 * Passes recording bytes to and from the cloud storage client, turning each path string into a
 * StoragePath on the way.
 */
#include "app/services/raw_object_store.h"

#include "platform/cloud/cloud_storage.h"

namespace kv {

std::shared_ptr<RawObjectStore> RawObjectStore::cloud() {
    return std::make_shared<CloudRawObjectStore>(CloudStorage::instance());
}

QCoro::Task<QString> CloudRawObjectStore::uploadData(QString path, QByteArray data) {
    StoragePath key = StoragePath::of(std::move(path));
    // The object is labelled gzip but nothing here compresses, so callers pass bytes already
    // gzipped.
    co_return co_await storage_.uploadData(std::move(key), std::move(data), QStringLiteral("application/gzip"));
}

QCoro::Task<QByteArray> CloudRawObjectStore::downloadData(QString path) {
    StoragePath key = StoragePath::of(std::move(path));
    co_return co_await storage_.downloadData(std::move(key));
}

} // namespace kv
