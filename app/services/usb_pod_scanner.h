#pragma once

#include "app/models/pod_volume.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

// One mounted volume of the desktop.
struct UsbVolume {
    QString rootPath;
    std::optional<QString> label; // the file system's label, when it has one
    bool removable = false;       // the device's removable flag
};

struct UsbScanOptions {
    int64_t timeoutMs = 15000;          // the whole scan; past it the scan reports an error
    int64_t maxConfigBytes = 64 * 1024; // a larger "config.txt" is not read
};

// Finds pods connected by USB: the removable volumes (or one chosen folder) laid out as pod
// volumes, with their recordings and "config.txt". Nothing here throws; failures come back as
// the result's error. The file system is read on a worker thread.
class UsbPodScanner {
public:
    using VolumeSource = std::function<std::vector<UsbVolume>()>;

    // Every removable volume of `source` (default: the desktop's mounted volumes, or, when the
    // setting KV_POD_VOLUME names a folder, that folder read as scanDirectory reads it).
    static QCoro::Task<UsbScanResult> scanVolumes(UsbScanOptions options = {}, VolumeSource source = {});
    // The folder of the KV_POD_VOLUME setting (a stand-in for pod drives in development); none
    // when it is unset or empty.
    static std::optional<QString> podVolumeSetting();
    // The folder itself and each folder directly in it; "Directory not found: …" when missing.
    static QCoro::Task<UsbScanResult> scanDirectory(QString path, UsbScanOptions options = {});

    // The same, synchronously on the calling thread.
    static UsbScanResult scanVolumesNow(const std::vector<UsbVolume>& volumes, const UsbScanOptions& options);
    static UsbScanResult scanDirectoryNow(const QString& path, const UsbScanOptions& options);

    // The mounted volumes with their labels and removable flags (read under `sysRoot`).
    static std::vector<UsbVolume> mountedVolumes(const QString& sysRoot = QStringLiteral("/sys"));
    // Whether the block device (e.g. "/dev/sdb1") is flagged removable, its disk's flag for a
    // partition; false for anything that is not a block device.
    static bool isRemovableDevice(const QString& device, const QString& sysRoot = QStringLiteral("/sys"));

    // The folder's "config.txt", or none (missing, unreadable or larger than maxBytes).
    static std::shared_ptr<const PodConfig> readConfigTxt(const QString& folder, int64_t maxBytes = 64 * 1024);
    static bool isPodFile(const QString& fileName);
    static std::optional<DateTime> parseDateFromFileName(const QString& fileName);
    static std::optional<QString> parseTimeFromFileName(const QString& fileName);

    static QString _normalizeVolumePath(const QString& path);
    static QString _extractDirectoryName(const QString& path);
};

} // namespace kv
