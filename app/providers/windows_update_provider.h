#pragma once

#include "app/models/windows_update_manifest.h"
#include "platform/state/provider.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace kv {

class WindowsUpdateService;

// The runner's version ("1.0.0+53"), handed over at start.
void setInstalledVersion(const QString& version);
QString installedVersion();

// A service when a manifest address exists (production builds); none otherwise.
extern const Provider<std::shared_ptr<WindowsUpdateService>> windowsUpdateServiceProvider;
// The installed build number: the part of the version after "+"; throws when it does not parse.
extern const Provider<int64_t> currentBuildNumberProvider;
// The last check (none while the first runs, after a failure and without a service); checks
// again every six hours.
extern const FutureProvider<std::optional<WindowsUpdateCheck>> windowsUpdateCheckProvider;

// The download page named in the install error: the manifest host's "/download".
QString updateDownloadPageUrl(const QString& manifestUrl);

} // namespace kv
