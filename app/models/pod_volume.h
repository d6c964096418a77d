#pragma once

#include "platform/base/date_time.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

// The parsed "config.txt" of a pod drive: lower-case keys to trimmed values, in first-seen order.
class PodConfig {
public:
    // Entries "key=value" separated by line ends (LF or CR LF) and ";"; never fails.
    static PodConfig parse(const QString& text);

    const std::vector<std::pair<QString, QString>>& values() const { return values_; }
    std::optional<QString> value(const QString& key) const;

    std::optional<int64_t> playerNumber() const; // "player_number"
    std::optional<int64_t> logInterval() const;  // "log_interval", milliseconds
    std::optional<bool> bootloader() const;      // yes/true/1, no/false/0

    bool operator==(const PodConfig&) const = default;
    QString toString() const; // "PodConfig({key: value, ...})"

private:
    std::vector<std::pair<QString, QString>> values_;
};

// An integer as config values write it: optional sign, then decimal digits or 0x and hex digits.
std::optional<int64_t> parseConfigInteger(const QString& text);

// A byte count as "512 B", "1.5 KB" or "2.0 MB".
QString formatByteCount(int64_t bytes);

// One recording file on a pod drive.
class UsbPodFile {
public:
    QString path;
    QString fileName;
    DateTime date;
    QString time; // "HH:mm"
    int64_t sizeBytes = 0;

    // The part of the path after the last slash or backslash.
    static QString fileNameOf(const QString& path);

    QString formattedSize() const;
    QString formattedDate() const; // "5/3/2025"
    QString toString() const;
};

// One pod drive or folder.
class UsbPodDevice {
public:
    QString path;
    QString name;
    std::vector<UsbPodFile> files; // newest first
    std::shared_ptr<const PodConfig> config;

    int64_t totalSizeBytes() const;
    QString formattedTotalSize() const;
    int fileCount() const { return int(files.size()); }
    bool hasFiles() const { return !files.empty(); }
    QString toString() const;
};

// One scan for pod drives.
class UsbScanResult {
public:
    std::vector<UsbPodDevice> devices;
    std::optional<QString> error; // set when the scan failed; devices is then empty

    int totalFileCount() const;
    QString toString() const;
};

} // namespace kv
