#pragma once

#include "app/providers/pods/pod_link_files.h"

#include <QElapsedTimer>

namespace kv {

// How long the device picker's pod link waits for each step.
struct PodLinkFilesTimings {
    int scanMs = 20000;      // the longest a scan may take to find a first pod
    int othersMs = 700;      // then, the time left for the others in reach
    int fileListMs = 15000;  // connected: the longest wait for the file list
    int settleMs = 1500;     // the plug-in cancels a transfer started within a second of connecting
    int downloadMs = 120000; // one file's transfer and processing
};

// The device picker's pod link over the pod holder (podNotifierProvider of the given container).
class PodNotifierLinkFiles final : public PodLinkFiles {
public:
    explicit PodNotifierLinkFiles(QString description, PodLinkFilesTimings timings = PodLinkFilesTimings());

    QString description() const override { return description_; }
    QCoro::Task<std::vector<PodLinkPod>> scan(ProviderContainer& container) override;
    QCoro::Task<QStringList> files(ProviderContainer& container, QString podId) override;
    QCoro::Task<QString> download(ProviderContainer& container, QString podId, QString file) override;

private:
    QString description_;
    PodLinkFilesTimings timings_;
    QString connectedId_;
    QElapsedTimer connectedFor_;
};

} // namespace kv
