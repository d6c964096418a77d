/*
 * Turns the state-driven pod notifier into plain scan, list and download calls that return a value
 * or throw. Each call starts an action on the notifier, then polls its state until a result, a
 * failure status or a time limit. The status texts set by the notifier therefore act as the
 * protocol between the two.
 */
#include "app/providers/pod_link/pod_link_files_adapter.h"

#include "platform/state/provider.h"
#include "app/providers/pod_link/pod_notifier.h"

#include <QCoroTimer>
#include <chrono>
#include <functional>

namespace kv {

namespace {

// Waits on the event loop until `done` holds; false when `ms` passed first.
QCoro::Task<bool> linkFilesWait(std::function<bool()> done, int ms) {
    QElapsedTimer waited;
    waited.start();
    // The condition is tested before the clock, so even a limit of 0 ms gets one check.
    while (!done()) {
        if (waited.elapsed() > ms) co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(40));
    }
    co_return true;
}

bool linkFilesFailed(const QString& status) {
    static const QStringList failures{QStringLiteral("Processing Failed"), QStringLiteral("Save Failed"),
                                      QStringLiteral("Data Corrupt"),      QStringLiteral("Write Error"),
                                      QStringLiteral("Disconnected"),      QStringLiteral("Connect Error"),
                                      QStringLiteral("File List Error")};
    // Matches by prefix because details may follow: "Connect Error: ..." fits, and "Data Corrupt
    // or Empty" fits "Data Corrupt".
    for (const QString& f : failures)
        if (status.startsWith(f)) return true;
    return false;
}

} // namespace

PodNotifierLinkFiles::PodNotifierLinkFiles(QString description, PodLinkFilesTimings timings)
    : description_(std::move(description)), timings_(timings) {}

QCoro::Task<std::vector<PodLinkPod>> PodNotifierLinkFiles::scan(ProviderContainer& container) {
    PodNotifier& link = container.notifier(podNotifierProvider);
    co_await link.startScan();
    // Ends at the first pod found, or when the scan stops by itself.
    co_await linkFilesWait([&link] { return !link.state().scannedDevices.empty() || !link.state().isScanning; }, timings_.scanMs);
    if (link.state().isScanning) co_await QCoro::sleepFor(std::chrono::milliseconds(timings_.othersMs));
    std::vector<PodLinkPod> pods;
    for (const QVariantMap& d : link.state().scannedDevices)
        pods.push_back({d.value(QStringLiteral("id")).toString(), d.value(QStringLiteral("name")).toString()});
    // Copied before stopScan(), since the status may change while that call is awaited.
    const QString status = link.state().statusMessage;
    if (link.state().isScanning) co_await link.stopScan();
    if (pods.empty() && (status.startsWith(QLatin1String("Bluetooth")) || status == QLatin1String("Scan Failed")))
        throw PodLinkFilesException(status.toStdString());
    co_return pods;
}

QCoro::Task<QStringList> PodNotifierLinkFiles::files(ProviderContainer& container, QString podId) {
    PodNotifier& link = container.notifier(podNotifierProvider);
    if (link.state().connectedDeviceId != podId) {
        co_await link.connect(podId);
        // The notifier's connect() reports a failed attempt in its state and not by throwing, so
        // the connected id decides.
        if (link.state().connectedDeviceId != podId) throw PodLinkFilesException(link.state().statusMessage.toStdString());
        connectedId_ = podId;
        connectedFor_.start();
        const bool listed = co_await linkFilesWait(
            [&link] {
                const PodState& s = link.state();
                // An empty list is a valid answer, seen only by its status text; a failure status
                // also ends the wait early.
                return !s.podFiles.isEmpty() || s.statusMessage == QLatin1String("File List Updated") || linkFilesFailed(s.statusMessage);
            },
            timings_.fileListMs);
        if (!listed) throw PodLinkFilesException("the pod sent no file list");
        if (linkFilesFailed(link.state().statusMessage)) throw PodLinkFilesException(link.state().statusMessage.toStdString());
    }
    co_return link.state().podFiles;
}

QCoro::Task<QString> PodNotifierLinkFiles::download(ProviderContainer& container, QString podId, QString file) {
    PodNotifier& link = container.notifier(podNotifierProvider);
    if (link.state().connectedDeviceId != podId) co_await files(container, podId);
    // A transfer asked for in the pod's first second would be cancelled by the plug-in.
    if (connectedId_ == podId && connectedFor_.isValid() && connectedFor_.elapsed() < timings_.settleMs)
        co_await QCoro::sleepFor(std::chrono::milliseconds(timings_.settleMs - connectedFor_.elapsed()));
    co_await link.downloadFile(file);
    const QString name = PodLinkFiles::fileNameOf(file);
    const bool ended = co_await linkFilesWait(
        [&link] {
            const QString& status = link.state().statusMessage;
            return status.startsWith(QLatin1String("Data Verified")) || linkFilesFailed(status);
        },
        timings_.downloadMs);
    if (!ended) throw PodLinkFilesException("the pod did not send the file");
    // Either ending stops the wait, so success and failure are told apart here.
    const QString status = link.state().statusMessage;
    if (linkFilesFailed(status)) throw PodLinkFilesException(status.toStdString());
    const std::optional<PodDownloadResult>& kept = link.lastDownload();
    // lastDownload() holds the latest kept file, so its name must match the one asked for.
    if (!kept || kept->fileName != name) throw PodLinkFilesException("the pod sent another file");
    co_return kept->keptPath;
}

} // namespace kv
