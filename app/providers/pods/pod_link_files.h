#pragma once
// The pod link as the device picker reaches it: the pods in reach, their files, and one file
// brought onto this computer. The application installs one at start when the link offers pods to
// pick from (the simulated pod of development runs); without one the picker lists no link pods.

#include "app/models/pod_volume.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kv {

class ProviderContainer;

// A pod the link reaches.
struct PodLinkPod {
    QString id;   // the link's address of the pod
    QString name; // the name it advertises ("POD-DEMO")
    bool operator==(const PodLinkPod&) const = default;
};

// What the link answered instead (the pod out of reach, the radio off, a failed transfer).
class PodLinkFilesException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PodLinkFiles {
public:
    virtual ~PodLinkFiles() = default;
    // How the picker describes the pods it lists ("Simulated pod").
    virtual QString description() const = 0;
    // The pods in reach; throws when the link cannot scan.
    virtual QCoro::Task<std::vector<PodLinkPod>> scan(ProviderContainer& container) = 0;
    // Connects to the pod and lists its files ("LOG_0001.BIN (75.0 KB)").
    virtual QCoro::Task<QStringList> files(ProviderContainer& container, QString podId) = 0;
    // Downloads one of the listed files; the path where it is kept on this computer.
    virtual QCoro::Task<QString> download(ProviderContainer& container, QString podId, QString file) = 0;

    // The one installed at start, or none.
    static PodLinkFiles* current();
    static void install(std::shared_ptr<PodLinkFiles> link);
    // A listed file's name without its size ("LOG_0001.BIN").
    static QString fileNameOf(const QString& listed);
};

// The pod folders of the removable volumes (or of the KV_POD_VOLUME folder in development).
QCoro::Task<UsbScanResult> scanPodVolumes();
// The folder itself and each folder directly in it, read as a pod's.
QCoro::Task<UsbScanResult> scanPodFolder(QString path);

} // namespace kv
