#include "platform/storage/secure_store.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>

namespace kv {

namespace {

// Runs a started job to its end; throws on any failure other than "no such entry".
QCoro::Task<bool> secureStoreFinish(QKeychain::Job* job) {
    job->setAutoDelete(false);
    // Never the settings file in the clear when the desktop has no secret service.
    job->setInsecureFallback(false);
    std::unique_ptr<QKeychain::Job> owned(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() == QKeychain::EntryNotFound) co_return false;
    if (job->error() != QKeychain::NoError)
        throw SecureStoreException("secure store: " + job->errorString().toStdString());
    co_return true;
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    // Kept alive until the job ends by secureStoreFinish; read the value before it goes.
    QString value;
    QObject::connect(job, &QKeychain::Job::finished, job, [job, &value] {
        if (job->error() == QKeychain::NoError) value = job->textData();
    });
    const bool found = co_await secureStoreFinish(job);
    if (!found) co_return std::nullopt;
    co_return value;
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(value);
    co_await secureStoreFinish(job);
}

QCoro::Task<void> KeychainSecureStore::remove(QString key) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    co_await secureStoreFinish(job);
}

QCoro::Task<std::optional<QString>> InMemorySecureStore::read(QString key) {
    auto it = values.find(key);
    if (it == values.end()) co_return std::nullopt;
    co_return it->second;
}

QCoro::Task<void> InMemorySecureStore::write(QString key, QString value) {
    values[key] = value;
    co_return;
}

QCoro::Task<void> InMemorySecureStore::remove(QString key) {
    values.erase(key);
    co_return;
}

} // namespace kv
