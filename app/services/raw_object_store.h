#pragma once
// Object storage as the raw GPS recordings need it: one upload per recording, downloads by key.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

namespace kv {

class CloudStorage;

class RawObjectStore {
public:
    virtual ~RawObjectStore() = default;
    // Uploads the bytes under `path` (a full key, "public/…") and gives the key written;
    // throws on failure.
    virtual QCoro::Task<QString> uploadData(QString path, QByteArray data) = 0;
    // The object's bytes; throws when it is missing or cannot be read.
    virtual QCoro::Task<QByteArray> downloadData(QString path) = 0;

    // The store over the process-wide cloud storage client.
    static std::shared_ptr<RawObjectStore> cloud();
};

// Raw recordings in the cloud client's object storage.
class CloudRawObjectStore final : public RawObjectStore {
public:
    explicit CloudRawObjectStore(CloudStorage& storage) : storage_(storage) {}
    QCoro::Task<QString> uploadData(QString path, QByteArray data) override;
    QCoro::Task<QByteArray> downloadData(QString path) override;

private:
    CloudStorage& storage_;
};

} // namespace kv
