#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <stdexcept>

namespace kv {

// A pod file that could not be kept.
class PodFileStoreException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the files downloaded from pods are kept until the import picks them up.
class PodFileStore {
public:
    virtual ~PodFileStore() = default;
    // Keeps the bytes under the pod and the file name; returns where they are. Throws
    // PodFileStoreException when they cannot be kept.
    virtual QCoro::Task<QString> keep(QString podId, QString fileName, QByteArray bytes) = 0;
};

// Files in a folder per pod under a root folder, written off the UI thread. Names are reduced to
// letters, digits, ".", "-" and "_"; a different file under a name already used gets a number.
class LocalPodFileStore : public PodFileStore {
public:
    explicit LocalPodFileStore(QString root);
    QCoro::Task<QString> keep(QString podId, QString fileName, QByteArray bytes) override;
    // The default root: "pod_files" in the application's data folder.
    static QString defaultRoot();
    static QString safeName(const QString& name);

private:
    QString root_;
};

} // namespace kv
