#pragma once

// What a desktop sync of a pod's recording reads and how it refuses a repeat.

#include "app/models/pod_volume.h"
#include <QString>
#include <optional>
#include <stdexcept>

namespace kv {

// The file was synced before and no resync was asked for.
class ExistingDataException : public std::runtime_error {
public:
    explicit ExistingDataException(QString name);
    QString sourceFilename; // the pod volume's name, or the picked file's name
};

// A direct import: replace an earlier import of the file, the free-typed pod name used when no
// pod matched the file, and the serial of the pod the file was downloaded from (a pod link's
// address): that pod is found among the coach's by serial or name, or registered, as a volume's.
struct DesktopDirectImportOptions {
    bool forceResync = false;
    std::optional<QString> podLabel = std::nullopt;
    std::optional<QString> podSerial = std::nullopt;
};

// Where a desktop sync reads one player's recording: a USB pod (its file, or with none the one
// nearest the session's start) or a picked or downloaded file with the pod it came from.
struct DesktopSyncSource {
    QString deviceName; // the USB pod's name, or the file's name
    std::optional<UsbPodDevice> usbDevice;
    std::optional<UsbPodFile> usbFile;
    std::optional<QString> filePath;
    std::optional<QString> podId;
    DesktopDirectImportOptions direct; // a file's: its typed pod name and serial (forceResync is set by the run)
};

} // namespace kv
