/*
 * Turns the parsed "latest.json" into a checked manifest and answers questions about it. fromJson
 * is the gate: it returns a manifest whose fields passed their checks or throws
 * WindowsUpdateFormatException, so a half-filled one does not reach the caller. The status and
 * file name functions take a manifest as given and do not check again. They keep no state between
 * calls.
 */
#include "app/models/windows_update_manifest.h"
#include "platform/base/json.h"

#include <QRegularExpression>
#include <QUrl>

namespace kv {

namespace {

// The rule text starts with its own space, because nothing is put between the closing quote and
// the rule. Being noreturn, it lets fromJson carry on after a check as if the check had passed.
[[noreturn]] void manifestBroken(const char* key, const QString& rule) {
    throw WindowsUpdateFormatException(QStringLiteral("latest.json: \"") + QLatin1String(key) + QStringLiteral("\"") + rule);
}

// A JSON integer (a number with a fraction, even 53.0, is not one).
bool manifestInteger(const Json& map, const char* key, int64_t& out) {
    if (!map.contains(key)) return false;
    const Json& v = map[key];
    if (v.is_number_integer()) {
        out = v.get<int64_t>();
        return true;
    }
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() > uint64_t(INT64_MAX)) return false;
        out = int64_t(v.get<uint64_t>());
        return true;
    }
    return false;
}

} // namespace

WindowsUpdateManifest WindowsUpdateManifest::fromJson(const Json& map) {
    WindowsUpdateManifest m;
    // The order of the tests matters: each one makes the next legal, so a missing key or a number
    // is rejected before get<std::string>() runs.
    if (!map.is_object() || !map.contains("version") || !map["version"].is_string() ||
        map["version"].get<std::string>().empty())
        manifestBroken("version", QStringLiteral(" must be a non-empty string"));
    m.version = toQString(map["version"].get<std::string>());
    // Must come before "minimumBuild", which uses m.build as its upper limit.
    if (!manifestInteger(map, "build", m.build) || m.build <= 0)
        manifestBroken("build", QStringLiteral(" must be a positive integer"));
    if (!map.contains("url") || !map["url"].is_string()) manifestBroken("url", QStringLiteral(" must be an https URL"));
    m.url = toQString(map["url"].get<std::string>());
    const QUrl url(m.url, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty())
        manifestBroken("url", QStringLiteral(" must be an https URL"));
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (!map.contains("sha256") || !map["sha256"].is_string() ||
        !hex.match(toQString(map["sha256"].get<std::string>())).hasMatch())
        manifestBroken("sha256", QStringLiteral(" must be 64 lowercase hex characters"));
    m.sha256 = toQString(map["sha256"].get<std::string>());
    // Equal to "build" is allowed; then no installed build can be merely "available".
    if (!manifestInteger(map, "minimumBuild", m.minimumBuild) || m.minimumBuild < 0 || m.minimumBuild > m.build)
        manifestBroken("minimumBuild", QStringLiteral(" must be an integer from 0 to \"build\""));
    return m;
}

QString toString(WindowsUpdateStatus status) {
    switch (status) {
    case WindowsUpdateStatus::upToDate: return QStringLiteral("WindowsUpdateStatus.upToDate");
    case WindowsUpdateStatus::available: return QStringLiteral("WindowsUpdateStatus.available");
    case WindowsUpdateStatus::required: return QStringLiteral("WindowsUpdateStatus.required");
    }
    return {};
}

// The lower limit is tested first, since a build below minimumBuild is also below build. With
// minimumBuild 40 and build 50, 39 is required, 40 to 49 are available, and 50 or more is up to
// date.
WindowsUpdateStatus updateStatusFor(int64_t installedBuild, const WindowsUpdateManifest& manifest) {
    if (installedBuild < manifest.minimumBuild) return WindowsUpdateStatus::required;
    if (installedBuild < manifest.build) return WindowsUpdateStatus::available;
    return WindowsUpdateStatus::upToDate;
}

QString installerFileName(const WindowsUpdateManifest& manifest) {
    QString version;
    // "v1.4.0-rc2" becomes "1.4.0-2". isDigit() also accepts digits of other scripts, hence the
    // limit of 128.
    for (QChar c : manifest.version)
        if (c.isDigit() && c.unicode() < 128) version += c;
        else if (c == QLatin1Char('.') || c == QLatin1Char('-')) version += c;
    // Leading dots would make a hidden or relative-looking name.
    while (version.startsWith(QLatin1Char('.'))) version.remove(0, 1);
    if (version.isEmpty()) version = QStringLiteral("0");
    QString extension;
    // fileName() takes the last path segment without the query, so a path ending in
    // "/setup.exe?x=1" gives "setup.exe" and the extension "exe".
    const QString leaf = QUrl(manifest.url).fileName();
    const auto dot = leaf.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        for (QChar c : leaf.mid(dot + 1))
            if (c.unicode() < 128 && c.isLetterOrNumber()) extension += c;
    }
    QString name = QStringLiteral("Korvane-Setup-") + version + QLatin1Char('+') + QString::number(manifest.build);
    // The extension comes from the manifest, so its length is capped. Version "1.4.0", build 52
    // and "exe" give "Korvane-Setup-1.4.0+52.exe"; without an extension the name ends at the
    // build.
    if (!extension.isEmpty()) name += QLatin1Char('.') + extension.left(16);
    return name;
}

} // namespace kv
