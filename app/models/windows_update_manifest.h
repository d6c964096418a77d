#pragma once

#include "platform/base/json_fwd.h"

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace kv {

// A manifest that breaks one of its rules ("latest.json: \"build\" must be a positive integer").
class WindowsUpdateFormatException : public std::runtime_error {
public:
    explicit WindowsUpdateFormatException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The download host's "latest.json": the newest build, its package and the oldest usable build.
struct WindowsUpdateManifest {
    QString version;
    int64_t build = 0;
    QString url;
    QString sha256;
    int64_t minimumBuild = 0;

    // Checks the keys in order and stops at the first broken rule.
    static WindowsUpdateManifest fromJson(const Json& map);
    bool operator==(const WindowsUpdateManifest&) const = default;
};

enum class WindowsUpdateStatus { upToDate, available, required };
// "WindowsUpdateStatus.available" …
QString toString(WindowsUpdateStatus status);

struct WindowsUpdateCheck {
    WindowsUpdateManifest manifest;
    WindowsUpdateStatus status = WindowsUpdateStatus::upToDate;
    bool operator==(const WindowsUpdateCheck&) const = default;
};

// The status of an installed build against a manifest.
WindowsUpdateStatus updateStatusFor(int64_t installedBuild, const WindowsUpdateManifest& manifest);

// The package's file name: "Korvane-Setup-", the version kept to digits, dots and dashes, "+", the
// build and the package's own extension (letters and digits only).
QString installerFileName(const WindowsUpdateManifest& manifest);

} // namespace kv
