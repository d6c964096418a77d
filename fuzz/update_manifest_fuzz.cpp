#include "fuzz/fuzz_targets.h"

#include "app/models/windows_update_manifest.h"
#include "platform/base/json.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>

namespace kv::fuzz {

int fuzzUpdateManifest(const uint8_t* data, size_t size) {
    // Read as the update check reads the download host's answer.
    const Json doc = Json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, nullptr, false);
    if (!doc.is_object()) return 0;
    WindowsUpdateManifest m;
    try {
        m = WindowsUpdateManifest::fromJson(doc);
    } catch (const WindowsUpdateFormatException&) {
        return 0;
    }
    if (m.version.isEmpty() || m.build <= 0 || m.minimumBuild < 0 || m.minimumBuild > m.build || m.sha256.size() != 64)
        std::abort();
    // Older builds than the minimum must update, the newest is up to date.
    if (m.minimumBuild > 0 && updateStatusFor(m.minimumBuild - 1, m) != WindowsUpdateStatus::required) std::abort();
    if (m.minimumBuild < m.build && updateStatusFor(m.build - 1, m) != WindowsUpdateStatus::available) std::abort();
    if (updateStatusFor(m.build, m) != WindowsUpdateStatus::upToDate) std::abort();
    // The package's name is a plain file name in the download folder, whatever the manifest says.
    const QString name = installerFileName(m);
    if (!name.startsWith(QStringLiteral("Korvane-Setup-"))) std::abort();
    for (QChar c : name)
        if (c.unicode() >= 128 || !(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+')))
            std::abort();
    const QDir folder(QStringLiteral("/tmp/kv-update-fuzz"));
    if (QFileInfo(folder.absoluteFilePath(name)).absolutePath() != folder.absolutePath()) std::abort();
    return 0;
}

} // namespace kv::fuzz
