/*
 * Checks whether a newer Windows build is on offer and repeats that check on a timer. The version
 * handed over at start sits in a static slot; the build number is parsed from it and compared with
 * the fetched manifest to give a status. Without a manifest address there is no service, and the
 * check ends at once with no result. The version has to be set before the build number is first
 * read, because that provider is kept alive and does not watch the slot.
 */
#include "app/providers/windows_update_provider.h"
#include "platform/base/log_categories.h"

#include "app/flavors.h"
#include "app/services/windows_update/windows_update_service.h"

#include <QDebug>
#include <QTimer>
#include <QUrl>
#include <chrono>

namespace kv {

namespace {

QString& installedVersionSlot() {
    static QString version;
    return version;
}

QCoro::Task<std::optional<WindowsUpdateCheck>> runUpdateCheck(Ref ref) {
    std::shared_ptr<WindowsUpdateService> service = ref.watch(windowsUpdateServiceProvider);
    if (!service) co_return std::nullopt;
    auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [ref] {
        if (ref.mounted()) ref.invalidateSelf();
    });
    // Started before the fetch, so a check that fails is repeated as well; 21600 seconds are six
    // hours.
    timer->start(std::chrono::seconds(21600));
    // The callback shares ownership of the timer, which keeps it running after this coroutine has
    // returned.
    ref.onDispose([timer] { timer->stop(); });
    std::optional<WindowsUpdateCheck> result;
    QString failure;
    try {
        WindowsUpdateManifest manifest = co_await service->fetchManifest();
        // A version without a readable build number throws here, and the handler below turns that
        // into no result.
        const int64_t installed = ref.read(currentBuildNumberProvider);
        result = WindowsUpdateCheck{manifest, updateStatusFor(installed, manifest)};
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!result) qCDebug(kvServices).noquote() << "[WindowsUpdate] check failed, carrying on without it:" << failure;
    co_return result;
}

} // namespace

void setInstalledVersion(const QString& version) { installedVersionSlot() = version; }
QString installedVersion() { return installedVersionSlot(); }

const Provider<std::shared_ptr<WindowsUpdateService>> windowsUpdateServiceProvider(
    [](Ref&) -> std::shared_ptr<WindowsUpdateService> {
        auto address = F::windowsUpdateManifestUrl();
        if (!address || address->isEmpty()) return nullptr;
        return std::make_shared<WindowsUpdateService>(*address);
    },
    Lifetime::keepAlive);

const Provider<int64_t> currentBuildNumberProvider(
    [](Ref&) -> int64_t {
        const QString version = installedVersion();
        // In "1.0.0+53" the plus is at index 5, so the text from index 6 gives 53. With no plus
        // the text is empty and does not parse.
        const auto plus = version.indexOf(QLatin1Char('+'));
        const QString digits = plus < 0 ? QString() : version.mid(plus + 1);
        bool ok = false;
        const qlonglong build = digits.toLongLong(&ok, 10);
        if (!ok) throw std::runtime_error(("installed build number does not parse: \"" + digits + "\"").toStdString());
        return build;
    },
    Lifetime::keepAlive);

const FutureProvider<std::optional<WindowsUpdateCheck>> windowsUpdateCheckProvider(&runUpdateCheck, Lifetime::keepAlive);

QString updateDownloadPageUrl(const QString& manifestUrl) {
    QUrl url(manifestUrl);
    // Without a host there is no page to point to, so plain words are returned that still fit into
    // the caller's sentence.
    if (!url.isValid() || url.host().isEmpty()) return QStringLiteral("the Korvane website");
    url.setPath(QStringLiteral("/download"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url.toString();
}

} // namespace kv
