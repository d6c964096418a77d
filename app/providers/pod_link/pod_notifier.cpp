/*
 * Holds the state of the link to a pod: scanning, connecting, commands and downloads. Plug-in
 * events come in on three streams: scan results feed the device list, statuses settle a connection
 * attempt and set the status text, and payloads pass through the protocol handler to
 * _handleDecodedMessage. Commands go out through _write and its queue, and their answers return as
 * payloads, not as return values. Coroutines hold a liveness guard and test it after an await
 * before touching state again. A connection needs both the plug-in's answer to connect() and a
 * "Connected" status.
 */
#include "app/providers/pod_link/pod_notifier.h"
#include "platform/base/log_categories.h"

#include "app/providers/preferences_provider.h"
#include "platform/base/clock.h"
#include "platform/base/exception_text.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"
#include "platform/base/timer_source.h"
#include "app/services/pod_formats/filter_pipeline.h"
#include "app/services/pod_formats/pod_logger.h"
#include "app/providers/pod_link/pod_protocol.h"
#include "app/services/pod_formats/sensor_log_to_gps_points.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <cstdio>
#include <stdexcept>

namespace kv {

// A connection attempt that did not end in "Connected".
class PodLinkException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A one-shot wait any number of coroutines can await: completed, or failed with a text (thrown
// to the waiters as PodLinkException). Waiters resume from the event loop, not from inside the
// call that ended the wait.
class PodConnectionWait {
public:
    bool isCompleted() const { return done_; }
    void complete() { finish(std::nullopt); }
    void fail(QString error) { finish(std::move(error)); }

    struct Awaiter {
        // Shared ownership keeps the wait alive while a coroutine is suspended on it, even after
        // the notifier has let go of it.
        std::shared_ptr<PodConnectionWait> wait;
        // A wait that has already ended does not suspend; await_resume then returns or throws at
        // once.
        bool await_ready() const { return wait->done_; }
        void await_suspend(std::coroutine_handle<> h) { wait->waiters_.push_back(h); }
        void await_resume() const {
            if (wait->error_) throw PodLinkException(wait->error_->toStdString());
        }
    };

private:
    void finish(std::optional<QString> error) {
        // The first ending wins. A timeout that fires after "Connected" finds done_ set and
        // changes nothing.
        if (done_) return;
        done_ = true;
        error_ = std::move(error);
        // The list is emptied before the resumes are queued, so each handle is resumed once.
        for (auto h : std::exchange(waiters_, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    bool done_ = false;
    std::optional<QString> error_;
    std::vector<std::coroutine_handle<>> waiters_;
};

namespace {

PodConnectionWait::Awaiter notifierAwait(std::shared_ptr<PodConnectionWait> wait) { return {std::move(wait)}; }

constexpr size_t kNotifierHistory = 200;

// Carries the worker's result to the UI thread; an empty error means that file is valid.
struct NotifierProcessed {
    PodProcessedFile file;
    QString error;
};

} // namespace

// The store is looked up when a download is saved, so a container can replace this default with
// its own.
const Provider<std::shared_ptr<PodFileStore>> podFileStoreProvider(
    [](Ref&) -> std::shared_ptr<PodFileStore> { return std::make_shared<LocalPodFileStore>(LocalPodFileStore::defaultRoot()); },
    Lifetime::keepAlive);

const NotifierProvider<PodNotifier> podNotifierProvider(Lifetime::keepAlive);

PodNotifier::PodNotifier(std::shared_ptr<PodConnectorPlatform> connector)
    : _connector(connector ? std::move(connector) : PodConnectorPlatform::instance()), processor_(&PodNotifier::processFile) {
    _scanTimer.setSingleShot(true);
    QObject::connect(&_scanTimer, &QTimer::timeout, [this] {
        // The scan may have ended otherwise before the timer fires; its status text must then stay
        // as it is.
        if (!state().isScanning) return;
        update({.isScanning = false, .statusMessage = QStringLiteral("Scan Complete")});
        _scanSubscription.reset();
    });
    _fileListTimer.setSingleShot(true);
    QObject::connect(&_fileListTimer, &QTimer::timeout, [this] {
        if (!_isReassemblingFileList) return;
        PodLogger::error("protocol", "File list incomplete",
                         QStringLiteral("%1/%2 bytes, no further fragment").arg(_fileListBuffer.size()).arg(_fileListExpectedBytes));
        // The text is built before clearFileList(), which sets both numbers to zero. Its "File
        // List Error" prefix is what the files adapter recognises as a failure.
        const QString status = QStringLiteral("File List Error: the list stopped at %1 of %2 bytes")
                                   .arg(_fileListBuffer.size())
                                   .arg(_fileListExpectedBytes);
        clearFileList();
        update({.statusMessage = status});
    });
}

PodNotifier::~PodNotifier() = default;

void PodNotifier::update(const PodStatePatch& patch) { setState(state().copyWith(patch)); }

PodState PodNotifier::build() {
    // The handler's callback can only start a coroutine, not await it, so the message is moved
    // into a spawned task; the guard stops this once the notifier is gone.
    _protocolHandler = std::make_unique<PodProtocolHandler>([this, g = guard()](PodMessage m) {
        if (g) spawn(_handleDecodedMessage(std::move(m)), "PodNotifier");
    });
    _statusSubscription = _connector->statusStream().listen([this](const QString& s) { _handleStatus(s); });
    _payloadSubscription = _connector->payloadStream().listen([this](const QByteArray& p) { _handlePayload(p); });
    // The stream callbacks capture a bare this, so they must be unsubscribed when the notifier is
    // disposed.
    ref().onDispose([this] {
        _scanTimer.stop();
        _fileListTimer.stop();
        _scanSubscription.reset();
        _statusSubscription.reset();
        _payloadSubscription.reset();
    });
    return PodState{};
}

// ---- scanning -------------------------------------------------------------------------------

QCoro::Task<void> PodNotifier::startScan() {
    const LivenessGuard g = guard();
    _scanTimer.stop();
    qCDebug(kvPod) << "[BLE-Plugin] startScan() called; desktop: no permissions to ask for";
    co_await requestBatteryExemption();
    if (!g) co_return;
    std::vector<QVariantMap> kept;
    // A new scan starts from an empty list, except that the connected pod's entry stays.
    for (const auto& d : state().scannedDevices)
        if (state().connectedDeviceId && d.value("id").toString() == *state().connectedDeviceId) kept.push_back(d);
    update({.isScanning = true, .scannedDevices = kept, .statusMessage = QStringLiteral("Scanning...")});
    std::shared_ptr<PreferencesStore> prefs = ref().read(preferencesStoreProvider);
    std::optional<QString> lastPod = co_await prefs->getString(kLastPodIdKey);
    if (!g) co_return;
    // The remembered id is set before listening, so the very first result can already trigger the
    // auto-connect. The subscription in turn precedes the plug-in's startScan(), so early results
    // are not missed.
    _lastPodIdForScan = lastPod;
    _scanSubscription = _connector->scanResultStream().listen([this](const QVariantMap& m) { _handleScanResult(m); });
    co_await _connector->startScan();
    if (!g) co_return;
    // The scan time counts from the plug-in's answer, not from the call.
    _scanTimer.start(int(timings_.scan.inMilliseconds()));
}

void PodNotifier::_handleScanResult(const QVariantMap& result) {
    const QString id = result.value("id").toString();
    const QString name = result.value("name").toString();
    // Only names beginning with "POD" in any case are listed: "pod-demo" passes, "MyPod" does not.
    if (!name.toUpper().startsWith(QStringLiteral("POD"))) return;
    std::vector<QVariantMap> devices = state().scannedDevices;
    bool replaced = false;
    // Repeated results of one device replace its entry, so the list holds one entry per id with
    // the latest name and signal.
    for (auto& d : devices)
        if (d.value("id").toString() == id) {
            d = result;
            replaced = true;
        }
    if (!replaced) devices.push_back(result);
    PodStatePatch patch{.scannedDevices = devices};
    if (state().connectedDeviceId == id && result.contains("rssi")) patch.lastRssi = result.value("rssi").toInt();
    update(patch);
    // The flag allows one automatic attempt; a failed attempt or a connection reset clears it.
    if (_lastPodIdForScan && *_lastPodIdForScan == id && !_autoConnectAttempted && !state().connectedDeviceId) {
        _autoConnectAttempted = true;
        spawn(connect(id), "PodNotifier auto-connect");
    }
}

QCoro::Task<void> PodNotifier::stopScan() {
    const LivenessGuard g = guard();
    _scanTimer.stop();
    co_await _connector->stopScan();
    if (!g) co_return;
    update({.isScanning = false});
}

QCoro::Task<void> PodNotifier::requestBatteryExemption() { co_return; }

// ---- connecting -----------------------------------------------------------------------------

QCoro::Task<void> PodNotifier::connect(QString id) {
    const LivenessGuard g = guard();
    // The checks below come after this await, so they judge the state as it is once the scan has
    // stopped.
    co_await stopScan();
    if (!g) co_return;
    if (state().connectedDeviceId == id) {
        PodLogger::info("ble", "connect() skipped — already connected", id);
        co_return;
    }
    // A second call for the same pod waits for the running attempt instead of starting another
    // that would supersede it.
    if (_pendingConnect && _pendingConnectId == id) {
        PodLogger::info("ble", "connect() joined — already connecting", id);
        std::shared_ptr<PodConnectionWait> pending = _pendingConnect;
        co_await notifierAwait(pending);
        co_return;
    }
    // The highest number marks the current attempt; _connectOnce compares its own number to see
    // whether its result still counts.
    const uint64_t attempt = ++_latestAttempt;
    auto done = std::make_shared<PodConnectionWait>();
    _pendingConnect = done;
    _pendingConnectId = id;
    co_await _connectOnce(id, attempt);
    // Completed even when the attempt failed, because _connectOnce reports failures in the state.
    // It comes before the guard test so that joined callers resume even if the notifier was
    // disposed.
    done->complete();
    if (!g) co_return;
    // A newer attempt may have put its own wait here: when connecting to B overtakes A, the end of
    // A must not clear B's entry.
    if (_pendingConnect == done) {
        _pendingConnect.reset();
        _pendingConnectId.reset();
    }
}

QCoro::Task<void> PodNotifier::_connectOnce(QString id, uint64_t attempt) {
    const LivenessGuard g = guard();
    update({.isScanning = false, .statusMessage = QStringLiteral("Connecting...")});
    // A newer attempt supersedes an older one: the older wait ends now and its result is dropped.
    if (_connectionCompleter) _connectionCompleter->fail(QStringLiteral("superseded by a newer connection attempt"));
    // Registered before the plug-in is called, so a "Connected" that arrives ahead of the call's
    // answer is not lost.
    auto wait = std::make_shared<PodConnectionWait>();
    _connectionCompleter = wait;
    _connectionCompleterAttempt = attempt;
    std::optional<QString> failure;
    try {
        co_await _connector->connect(id);
        // The time limit starts only after the plug-in's answer and is skipped if the status has
        // already come. The timer holds the wait and not this, so it may fire after the notifier
        // is gone. A limit of 1500 ms reads "1.5 s" in the text.
        if (g && !wait->isCompleted()) {
            const int ms = int(timings_.connectWait.inMilliseconds());
            QTimer::singleShot(ms, QCoreApplication::instance(), [wait, ms] {
                wait->fail(QStringLiteral("no \"Connected\" from the pod within %1 s").arg(ms / 1000.0));
            });
        }
        co_await notifierAwait(wait);
        if (g && attempt == _latestAttempt) {
            std::shared_ptr<PreferencesStore> prefs = ref().read(preferencesStoreProvider);
            co_await prefs->setString(kLastPodIdKey, id);
        }
        // Tested again because a newer attempt may have started while the preference was being
        // written.
        if (g && attempt == _latestAttempt) {
            update({.connectedDeviceId = id});
            co_await TimerSource::instance().sleep(timings_.settingsDelay);
            // The pod may have dropped or been replaced during the delay. The request is spawned
            // so that connect() does not wait for the settings answer.
            if (g && state().connectedDeviceId == id) spawn(getDeviceSettings(), "PodNotifier settings");
        }
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    if (!g) co_return;
    if (failure) {
        // A superseded attempt only logs; the status text now belongs to the newer one.
        if (attempt != _latestAttempt) {
            PodLogger::info("ble", "Connect attempt superseded", id);
        } else {
            PodLogger::error("ble", "Connect failed", id + ": " + *failure);
            update({.statusMessage = QStringLiteral("Connect Error: ") + *failure});
            // Lets a later scan result try the remembered pod again.
            _autoConnectAttempted = false;
        }
    }
    // Left alone if a newer attempt has stored its own wait.
    if (_connectionCompleter == wait) _connectionCompleter.reset();
}

QCoro::Task<void> PodNotifier::disconnect() {
    const LivenessGuard g = guard();
    std::shared_ptr<PreferencesStore> prefs = ref().read(preferencesStoreProvider);
    // Forgetting the pod first keeps the next scan from connecting to it again. The state is
    // cleared later, when the "Disconnected" status arrives.
    co_await prefs->remove(kLastPodIdKey);
    if (!g) co_return;
    co_await _connector->disconnect();
}

void PodNotifier::_handleStatus(const QString& status) {
    // Only these two statuses settle the pending attempt; resuming it is queued, so the rest of
    // this method runs first.
    if (_connectionCompleter && !_connectionCompleter->isCompleted()) {
        if (status == "Connected") _connectionCompleter->complete();
        else if (status == "Disconnected") _connectionCompleter->fail(QStringLiteral("the pod disconnected"));
    }
    PodLogger::info("ble", "Native status", status);
    // These statuses mean no scan is running, so the scan state ends with them and the text says
    // why.
    if (status == "Bluetooth Off" || status == "Bluetooth Unavailable" || status == "Scan Failed") {
        _scanTimer.stop();
        update({.isScanning = false, .statusMessage = status});
    } else if (status == "Service Discovery Error") {
        PodLogger::error("ble", "Connection error from native", status);
        // The reset replaces the whole state, so the status text has to be set after it.
        _resetConnectionState();
        update({.statusMessage = status});
    } else {
        update({.statusMessage = status});
        if (status == "Disconnected") _resetConnectionState();
    }
}

void PodNotifier::clearFileList() {
    _fileListTimer.stop();
    _fileListBuffer.clear();
    _fileListExpectedBytes = 0;
    _isReassemblingFileList = false;
}

void PodNotifier::_resetConnectionState() {
    _autoConnectAttempted = false;
    _commandQueue.clear();
    clearFileList();
    // Starts from a default state and carries over only the scan's fields, so the connected id,
    // files, telemetry and settings of the old connection all go.
    PodState fresh;
    fresh.isScanning = state().isScanning;
    fresh.scannedDevices = state().scannedDevices;
    setState(fresh);
}

// ---- commands -------------------------------------------------------------------------------

QCoro::Task<void> PodNotifier::getDeviceSettings() {
    const LivenessGuard g = guard();
    if (!state().connectedDeviceId) {
        PodLogger::warn("sync", "Settings request skipped — not connected");
        co_return;
    }
    PodLogger::info("sync", "Requesting device settings");
    // The flag links the request to its answer: a type 5 message clears it, and if it is still set
    // after the timeout the request counts as unanswered.
    update({.isLoadingSettings = true});
    co_await _write(pod_protocol::settingsRequest());
    if (!g) co_return;
    PodLogger::info("sync", "Settings command written to BLE");
    co_await TimerSource::instance().sleep(timings_.settingsTimeout);
    if (!g || !state().isLoadingSettings) co_return;
    PodLogger::warn("sync", "Settings response timeout (3s) — no reply from pod");
    update({.isLoadingSettings = false});
}

QCoro::Task<void> PodNotifier::downloadFile(QString file) {
    const LivenessGuard g = guard();
    // Takes the name out of a list entry: "LOG_0001.BIN (75.0 KB)" gives "LOG_0001.BIN " and,
    // without the trailing space, "LOG_0001.BIN".
    QString name = file.section('(', 0, 0);
    while (name.endsWith(' ')) name.chop(1);
    if (!state().connectedDeviceId) {
        PodLogger::warn("sync", "Download skipped — not connected", name);
        co_return;
    }
    // Remembered because processDownload takes the name to store the file under from here.
    _requestedFile = name;
    PodLogger::info("sync", "Requesting file", name);
    // Also replaces the text of an earlier download, so a caller polling for "Data Verified" does
    // not take the old one for the new.
    update({.statusMessage = QStringLiteral("Downloading %1...").arg(name)});
    // The request is built from the full list entry, not from the shortened name.
    co_await _write(pod_protocol::downloadRequest(file));
}

QCoro::Task<void> PodNotifier::_write(QByteArray bytes) {
    const LivenessGuard g = guard();
    // The queued action owns its connector and bytes, so it does not depend on this notifier while
    // it waits its turn.
    std::shared_ptr<PodConnectorPlatform> connector = _connector;
    std::optional<QString> failure;
    // A named action: GCC 12 destroys a converted temporary in a co_await twice.
    BleCommandQueue::Action action = [connector, bytes]() -> QCoro::Task<void> { return connector->writeCommand(bytes); };
    try {
        co_await _commandQueue.enqueue(std::move(action));
    } catch (const std::exception& e) {
        failure = exceptionText(e);
    }
    // Callers get no exception from a failed write; the status text is the only sign of it.
    if (g && failure) update({.statusMessage = QStringLiteral("Write Error: ") + *failure});
}

// ---- payloads -------------------------------------------------------------------------------

void PodNotifier::_handlePayload(const QByteArray& payload) {
    if (payload.isEmpty()) {
        PodLogger::warn("ble", "Empty payload received");
        return;
    }
    PodLogger::info("ble", "Raw payload",
                    QStringLiteral("%1 bytes: [%2%3]")
                        .arg(payload.size())
                        .arg(podHexBytes(QByteArrayView(payload).first(std::min<qsizetype>(payload.size(), 20))))
                        .arg(payload.size() > 20 ? "..." : ""));
    QByteArray message = payload;
    // The lead byte is optional. The size test guarantees that a type byte is left to read after
    // its removal.
    if (message.size() >= 2 && uint8_t(message[0]) == 0xAE) message.remove(0, 1);
    // The cast through uint8_t keeps types above 127 positive: 0xDA gives 218, not a negative
    // number.
    const int type = uint8_t(message[0]);
    // Three bytes are the least for a fragment with data after its two-byte head; a shorter type 2
    // message goes straight to the handler.
    if (type == 2 && message.size() >= 3) {
        _handleFileListFragment(message);
        return;
    }
    PodLogger::info("protocol", "Decoded message",
                    QStringLiteral("type=0x%1, payload=%2 bytes").arg(type, 2, 16, QChar('0')).arg(message.size() - 1));
    _protocolHandler->handleMessage(type, message.mid(1));
}

void PodNotifier::_handleFileListFragment(const QByteArray& message) {
    // Skips the type and the byte after it, in first and later fragments alike.
    const QByteArray fragment = message.mid(2);
    if (_isReassemblingFileList) {
        _fileListBuffer += fragment;
        PodLogger::info("protocol", "File list reassembly CONTINUATION",
                        QStringLiteral("+%1 bytes, total=%2/%3").arg(fragment.size()).arg(_fileListBuffer.size()).arg(_fileListExpectedBytes));
    } else {
        const int count = uint8_t(fragment[0]);
        // With no files there is nothing to join, so the message is passed on at once.
        if (count == 0) {
            PodLogger::info("protocol", "Decoded message", QStringLiteral("type=0x02, payload=%1 bytes").arg(message.size() - 1));
            _protocolHandler->handleMessage(2, message.mid(1));
            return;
        }
        // The file count, first byte of the first fragment, fixes how many joined bytes to wait
        // for.
        _fileListExpectedBytes = pod_protocol::fileListJoinedSize(count);
        _fileListBuffer = fragment;
        _isReassemblingFileList = true;
        PodLogger::info("protocol", "File list reassembly START",
                        QStringLiteral("fileCount=%1, expected=%2 bytes, got=%3 bytes").arg(count).arg(_fileListExpectedBytes).arg(fragment.size()));
    }
    // A list that fits in one fragment completes right here, without waiting for another.
    if (_fileListBuffer.size() >= _fileListExpectedBytes) {
        PodLogger::info("protocol", "File list reassembly COMPLETE", QStringLiteral("%1 bytes assembled").arg(_fileListBuffer.size()));
        // Puts one size byte in front, where an unjoined message has its own second byte. A byte
        // holds at most 255, so 300 joined bytes also give 255.
        QByteArray payload(1, char(std::min<qsizetype>(_fileListBuffer.size(), 255)));
        payload += _fileListBuffer;
        // Cleared before the handler runs, so the next type 2 message starts a new list.
        clearFileList();
        PodLogger::info("protocol", "Decoded message", QStringLiteral("type=0x02, payload=%1 bytes (reassembled)").arg(payload.size()));
        _protocolHandler->handleMessage(2, payload);
        return;
    }
    // A lost fragment must not leave the list joining for ever.
    _fileListTimer.start(int(timings_.fileListSilence.inMilliseconds()));
}

// ---- decoded messages -----------------------------------------------------------------------

QCoro::Task<void> PodNotifier::_handleDecodedMessage(PodMessage message) {
    switch (message.type) {
    case 3:
        // The message is owned by this coroutine, so the records can be moved out instead of
        // copied.
        if (auto* file = std::get_if<PodFileDownloadData>(&message.data)) co_await processDownload(std::move(*file));
        co_return;
    case 2:
        if (const auto* list = std::get_if<PodFileListData>(&message.data)) {
            // The status text is set even for an empty list, which is how a waiting caller learns
            // that the list has come.
            update({.statusMessage = QStringLiteral("File List Updated"), .podFiles = list->files,
                    .storageUsedBytes = list->storageUsedBytes});
            const double used = double(list->storageUsedBytes);
            PodLogger::info("sync", "File list updated",
                            QStringLiteral("%1 files, storage=%2 MB (%3%)")
                                .arg(list->files.size())
                                .arg(toStringAsFixed(used / 1048576.0, 1))
                                .arg(toStringAsFixed(used / double(PodState::storageCapacityBytes) * 100.0, 0)));
        }
        co_return;
    case 1:
        if (const auto* t = std::get_if<LiveTelemetry>(&message.data)) {
            PodStatePatch patch;
            const auto when = t->getTimestamp();
            // Drift is pod time minus system time, so a pod clock that runs ahead gives a positive
            // value. Without a valid time the previous drift stays.
            if (when && t->timeValid) {
                const int64_t drift = when->difference(Clock::instance().now()).inMilliseconds();
                const auto last = state().clockDriftMs;
                // Warns only beyond 5 s and when the value moved over 1 s since the previous
                // reading: 6000 ms warns, 6500 next stays quiet, 8000 after that warns again.
                if (std::llabs(drift) > 5000 && (!last || std::llabs(drift - *last) > 1000))
                    PodLogger::warn("clock", "Pod clock drift detected", QStringLiteral("%1ms").arg(drift));
                patch.clockDriftMs = drift;
            }
            std::vector<LiveTelemetry> history = state().telemetryHistory;
            history.push_back(*t);
            // Drops the oldest entries: with 201 in the list the first one goes and the newest 200
            // stay.
            if (history.size() > kNotifierHistory) history.erase(history.begin(), history.end() - kNotifierHistory);
            patch.latestTelemetry = *t;
            patch.telemetryHistory = std::move(history);
            update(patch);
        }
        co_return;
    case 5:
        if (const auto* s = std::get_if<PodSettingsData>(&message.data)) {
            // Clearing the loading flag here is what keeps getDeviceSettings() from reporting a
            // timeout.
            update({.statusMessage = QStringLiteral("Settings Loaded"), .isLoadingSettings = false,
                    .settingsPlayerNumber = s->playerNumber, .settingsLogInterval = s->logInterval});
        }
        co_return;
    case 218: update({.statusMessage = QStringLiteral("Skipped: Out of Range")}); co_return;
    default:
        // Other types show their text if they have one; without it the current status stays.
        if (!message.message.isEmpty()) update({.statusMessage = message.message});
        co_return;
    }
}

PodProcessedFile PodNotifier::processFile(const std::vector<SensorLog>& logs, const std::function<void(double)>& progress) {
    FilterPipelineResult filtered = FilterPipeline::process(logs);
    if (progress) progress(0.7);
    PodProcessedFile out;
    // The conversion needs the filtered and the raw records, so it runs before the filtered ones
    // are moved into the result.
    out.points = SensorLogToGpsPoints::convert(filtered.logs, logs);
    out.logs = std::move(filtered.logs);
    out.healthPercentage = filtered.healthPercentage;
    if (progress) progress(0.9);
    return out;
}

QCoro::Task<void> PodNotifier::processDownload(PodFileDownloadData file) {
    const LivenessGuard g = guard();
    // Nothing is processed or stored without records. The text begins with "Data Corrupt", which
    // the files adapter treats as a failure.
    if (file.logs.empty()) {
        PodLogger::warn("sync", "Downloaded file is empty/corrupt", QStringLiteral("rawLogs.isEmpty after parse"));
        update({.statusMessage = QStringLiteral("Data Corrupt or Empty")});
        co_return;
    }
    update({.statusMessage = QStringLiteral("Processing Trajectory..."), .isProcessing = true, .processingProgress = 0.0});
    // The worker gets a copy of the records and reports its progress back to the UI thread.
    auto progress = [this, g](double p) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this, g, p] {
            // A report may arrive after processing has ended; the isProcessing test then drops it,
            // so a late 0.9 cannot overwrite the final 1.0.
            if (g && state().isProcessing) update({.processingProgress = p});
        }, Qt::QueuedConnection);
    };
    Processor processor = processor_;
    QFuture<NotifierProcessed> work = QtConcurrent::run([processor, logs = file.logs, progress]() -> NotifierProcessed {
        // Errors leave the worker as text, so the code after the await has a single path for them.
        try {
            return {processor(logs, progress), {}};
        } catch (const std::exception& e) {
            return {{}, exceptionText(e)};
        } catch (...) {
            return {{}, QStringLiteral("unknown error")};
        }
    });
    NotifierProcessed done = co_await work;
    if (!g) co_return;
    if (!done.error.isEmpty()) {
        PodLogger::error("sync", "Filter error", done.error);
        update({.statusMessage = QStringLiteral("Processing Failed: ") + done.error, .isProcessing = false});
        co_return;
    }
    const double h = done.file.healthPercentage;
    if (h < 60) PodLogger::warn("sync", "Poor data quality", QStringLiteral("health=%1%").arg(toStringAsFixed(h, 1)));
    PodLogger::info("sync", "Filter complete", QStringLiteral("logs=%1, health=%2%").arg(done.file.logs.size()).arg(int(h)));

    // Keep the file before reporting it verified.
    const QString podId = state().connectedDeviceId.value_or(QStringLiteral("unknown_pod"));
    // Falls back to a fixed name when a file arrives that was not asked for through
    // downloadFile().
    const QString fileName = _requestedFile.isEmpty() ? QStringLiteral("pod_file.bin") : _requestedFile;
    std::shared_ptr<PodFileStore> store = ref().read(podFileStoreProvider);
    QString keptPath;
    std::optional<QString> keepError;
    try {
        // The store gets the bytes as received, not the filtered records.
        keptPath = co_await store->keep(podId, fileName, file.bytes);
    } catch (const std::exception& e) {
        keepError = exceptionText(e);
    }
    if (!g) co_return;
    // Without a stored file the processed result is dropped too, and lastDownload_ keeps its
    // former value.
    if (keepError) {
        PodLogger::error("sync", "Downloaded file not kept", *keepError);
        update({.statusMessage = QStringLiteral("Save Failed: ") + *keepError, .isProcessing = false});
        co_return;
    }
    PodLogger::info("sync", "Downloaded file kept", keptPath);
    // Set before the "Data Verified" status below, because a caller that sees that text reads
    // lastDownload() straight away.
    lastDownload_ = PodDownloadResult{fileName, keptPath, std::move(done.file.logs), std::move(done.file.points), h};
    _requestedFile.clear();
    // The percentage is cut, not rounded: 87.6 shows as 87.
    update({.statusMessage = QStringLiteral("Data Verified (Health: %1%)").arg(int(h)), .isProcessing = false,
            .processingProgress = 1.0});
}

} // namespace kv
