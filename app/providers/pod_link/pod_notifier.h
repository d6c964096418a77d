#pragma once

#include "app/models/gps_data_point.h"
#include "platform/base/duration.h"
#include "platform/state/provider.h"
#include "app/providers/pod_link/pod_state_model.h"
#include "app/models/sensor_log_model.h"
#include "app/providers/pod_link/pod_connector_platform_interface.h"
#include "app/providers/pod_link/ble_command_queue.h"
#include "app/providers/pod_link/pod_file_store.h"
#include "app/providers/pod_link/pod_protocol_decoder.h"

#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class PodConnectionWait;

// A downloaded file after processing: filtered records, their GPS points and where it was kept.
struct PodDownloadResult {
    QString fileName;
    QString keptPath;
    std::vector<SensorLog> logs;
    std::vector<GPSDataPoint> points;
    double healthPercentage = 0.0;
};

// What the processing worker makes of a file's records.
struct PodProcessedFile {
    std::vector<SensorLog> logs;
    std::vector<GPSDataPoint> points;
    double healthPercentage = 0.0;
};

// The application's one holder of the Bluetooth link to a pod: scans (connecting to the last pod
// when it is seen again), connects, asks for the settings, applies every decoded pod message and
// processes a downloaded file off the UI thread.
class PodNotifier : public Notifier<PodState> {
public:
    struct Timings {
        Duration scan = Duration::fromSeconds(15);
        Duration connectWait = Duration::fromSeconds(60);
        Duration settingsDelay = Duration::fromSeconds(1);
        Duration settingsTimeout = Duration::fromSeconds(3);
        // A file list whose next fragment does not come within this time is given up.
        Duration fileListSilence = Duration::fromSeconds(60);
    };
    // Runs on a worker thread; `progress` (0 to 1) may be called from there.
    using Processor = std::function<PodProcessedFile(const std::vector<SensorLog>&, const std::function<void(double)>& progress)>;

    static inline const QString kLastPodIdKey = QStringLiteral("last_pod_id");

    // Without a connector the shared one is used.
    explicit PodNotifier(std::shared_ptr<PodConnectorPlatform> connector = nullptr);
    ~PodNotifier() override;

    PodState build() override;

    QCoro::Task<void> startScan();
    QCoro::Task<void> stopScan();
    // Never fails for connection errors: they end in the status text.
    QCoro::Task<void> connect(QString id);
    QCoro::Task<void> disconnect();
    QCoro::Task<void> getDeviceSettings();
    QCoro::Task<void> requestBatteryExemption();
    // Asks the connected pod for one file of its list (its display text or its name).
    QCoro::Task<void> downloadFile(QString file);

    QCoro::Task<void> _handleDecodedMessage(PodMessage message);
    void _handlePayload(const QByteArray& payload);
    void _handleStatus(const QString& status);

    // The last file that was processed and kept.
    const std::optional<PodDownloadResult>& lastDownload() const { return lastDownload_; }
    void setTimings(Timings timings) { timings_ = timings; }
    void setProcessor(Processor processor) { processor_ = std::move(processor); }
    // Filter, then GPS points.
    static PodProcessedFile processFile(const std::vector<SensorLog>& logs, const std::function<void(double)>& progress);

private:
    QCoro::Task<void> _connectOnce(QString id, uint64_t attempt);
    QCoro::Task<void> _write(QByteArray bytes);
    QCoro::Task<void> processDownload(PodFileDownloadData file);
    void _handleScanResult(const QVariantMap& result);
    void _handleFileListFragment(const QByteArray& message);
    void _resetConnectionState();
    void clearFileList();
    void update(const PodStatePatch& patch);

    std::shared_ptr<PodConnectorPlatform> _connector;
    BleCommandQueue _commandQueue;
    std::unique_ptr<PodProtocolHandler> _protocolHandler;
    QTimer _scanTimer;
    QTimer _fileListTimer;
    std::unique_ptr<PodStreamSubscription> _scanSubscription, _statusSubscription, _payloadSubscription;
    bool _autoConnectAttempted = false;
    std::shared_ptr<PodConnectionWait> _connectionCompleter;
    uint64_t _connectionCompleterAttempt = 0;
    std::shared_ptr<PodConnectionWait> _pendingConnect;
    std::optional<QString> _pendingConnectId;
    std::optional<QString> _lastPodIdForScan;
    uint64_t _latestAttempt = 0;
    QByteArray _fileListBuffer;
    int _fileListExpectedBytes = 0;
    bool _isReassemblingFileList = false;
    QString _requestedFile;
    Timings timings_;
    Processor processor_;
    std::optional<PodDownloadResult> lastDownload_;
};

extern const NotifierProvider<PodNotifier> podNotifierProvider;
// Where downloaded pod files are kept (a folder in the application's data folder); tests override it.
extern const Provider<std::shared_ptr<PodFileStore>> podFileStoreProvider;

} // namespace kv
