/*
 * Connects the application's channels to the BLE core. Method calls go straight into the core and
 * are answered at once, while what the core reports comes back later as events. Its callbacks copy
 * their data into tasks; runOnPlatformThread queues these under a mutex and posts a drain, and
 * drainPendingTasks runs them on the platform thread, where the send functions hand them to a
 * sink. A sink exists only while the application listens, so events without a listener are
 * dropped.
 */
#include "plugin/core/pod_connector_plugin.h"
#include "platform/base/log_categories.h"

#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"
#include "platform/channels/pod_channels.h"

#include <cstdio>
#include <exception>

namespace kv {
namespace {

// Fills the caller's slot when the application starts listening and empties it on cancel. The
// handler keeps a bare pointer to the slot, so it must be off the messenger before the slot's
// owner goes.
std::unique_ptr<StreamHandler> pluginSinkHolder(std::unique_ptr<EventSink>* slot) {
    return std::make_unique<StreamHandlerFunctions>(
        [slot](const EncodableValue&, std::unique_ptr<EventSink> sink) -> std::unique_ptr<StreamHandlerError> {
            *slot = std::move(sink);
            return nullptr;
        },
        [slot](const EncodableValue&) -> std::unique_ptr<StreamHandlerError> {
            slot->reset();
            return nullptr;
        });
}

// A 32-bit value of a download argument: 32-bit as is, 64-bit by its low 32 bits, else absent.
int32_t pluginInt32(const EncodableMap& m, const char* key, int32_t absent) {
    auto it = m.find(EncodableValue(std::string(key)));
    if (it == m.end()) return absent;
    if (const auto* v = it->second.getIf<int32_t>()) return *v;
    // Keeps the low 32 bits: 4294967298, which is 2^32 + 2, becomes 2, and -1 stays -1.
    if (const auto* v = it->second.getIf<int64_t>()) return int32_t(uint32_t(uint64_t(*v)));
    return absent;
}

// A time bound: 64-bit, or a 32-bit value (the codec sends small values so), else absent.
int64_t pluginInt64(const EncodableMap& m, const char* key) {
    auto it = m.find(EncodableValue(std::string(key)));
    // A missing key and a value of another type both give 0, so the core sees them as a bound of
    // 0.
    if (it == m.end()) return 0;
    if (const auto* v = it->second.getIf<int64_t>()) return *v;
    if (const auto* v = it->second.getIf<int32_t>()) return *v;
    return 0;
}

} // namespace

namespace pod {

std::string deviceIdText(uint64_t address) {
    std::string out;
    // Runs from the top byte of the 48-bit address down: for 0xc47f0e12ab05 the shift by 40 gives
    // c4 and the shift by 0 gives 05. Bits above 47 are ignored.
    for (int pos = 5; pos >= 0; --pos) {
        char group[3];
        std::snprintf(group, sizeof group, "%02x", unsigned((address >> (8 * pos)) & 0xFF));
        out += group;
        if (pos) out += ':';
    }
    return out;
}

} // namespace pod

PodConnectorPlugin::PodConnectorPlugin(PluginRegistrar* registrar, std::unique_ptr<pod::PodRadio> radio,
                                       std::unique_ptr<pod::KeepAwake> keepAwake)
    : registrar_(registrar), alive_(std::make_shared<std::atomic<bool>>(true)), radio_(std::move(radio)) {
    BinaryMessenger* messenger = registrar->messenger();
    // The channel objects are temporaries; the handlers they install stay on the messenger under
    // the channel's name, which is why the destructor removes them by name.
    MethodChannel(messenger, pod_channels::methods)
        .setMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            handleMethodCall(call.method, call.arguments, *result);
        });
    EventChannel(messenger, pod_channels::status).setStreamHandler(pluginSinkHolder(&status_));
    EventChannel(messenger, pod_channels::scan).setStreamHandler(pluginSinkHolder(&scan_));
    EventChannel(messenger, pod_channels::payload).setStreamHandler(pluginSinkHolder(&payload_));

    // The core keeps a reference to the radio, so radio_ must outlive it; the member order and the
    // destructor's explicit reset both ensure that.
    core_ = std::make_unique<pod::PodBLECore>(*radio_, std::move(keepAwake));
    // Each report is copied into a task for the platform thread; nothing points into the caller.
    pod::PodBLECore::Callbacks cb;
    cb.status = [this](const std::string& text) {
        runOnPlatformThread([this, text] { sendStatus(text); });
    };
    cb.scan = [this](const pod::PodRadio::Advertisement& a) {
        // The application passes this id back to connect, so its format must remain one that
        // deviceIdAddress can parse.
        runOnPlatformThread([this, name = a.name, id = pod::deviceIdText(a.address), rssi = int32_t(a.rssi)] {
            sendScanResult(name, id, rssi);
        });
    };
    cb.payload = [this](const std::vector<uint8_t>& bytes) {
        runOnPlatformThread([this, bytes] { sendPayload(bytes); });
    };
    // Touches no member and no sink, so it needs no trip through the queue.
    cb.log = [](const std::string& line) { qCDebug(kv::kvPod).noquote() << QString::fromStdString(line); };
    core_->setCallbacks(std::move(cb));
}

PodConnectorPlugin::~PodConnectorPlugin() {
    {
        // runOnPlatformThread tests the flag under this same mutex, so no task can enter the queue
        // after the clear.
        std::lock_guard lock(taskMutex_);
        alive_->store(false);
        pending_.clear(); // queued events are dropped, not run
    }
    // The handlers point at this object: take them off the messenger before it goes.
    BinaryMessenger* messenger = registrar_->messenger();
    for (const char* name : {pod_channels::methods, pod_channels::status, pod_channels::scan, pod_channels::payload}) {
        messenger->setMessageHandler(name, nullptr);
    }
    payload_.reset();
    scan_.reset();
    status_.reset();
    // The status reported by this last disconnect is discarded, because runOnPlatformThread
    // already finds the flag down.
    core_.reset(); // last: it disconnects and ends the keep-awake request
}

void PodConnectorPlugin::runOnPlatformThread(Task task) {
    {
        std::lock_guard lock(taskMutex_);
        if (!alive_->load()) return;
        pending_.push_back(std::move(task));
    }
    // One drain per task; a later drain may find the queue already emptied.
    registrar_->postTask([this, alive = alive_] {
        // The lambda owns a share of the flag: a drain that runs after destruction reads false and
        // never touches this.
        if (alive->load()) drainPendingTasks();
    });
}

int PodConnectorPlugin::drainPendingTasks() {
    std::deque<Task> tasks;
    {
        std::lock_guard lock(taskMutex_);
        // Taking the whole queue releases the mutex before any task runs, so a task may queue
        // another one; that one waits for the next drain.
        tasks.swap(pending_);
    }
    int ran = 0;
    for (auto& task : tasks) {
        ++ran;
        try {
            task();
        } catch (...) {
            qCWarning(kv::kvPod) << "[PodConnectorPlugin] a queued event failed and was dropped";
        }
    }
    return ran;
}

void PodConnectorPlugin::sendStatus(const std::string& text) {
    if (alive_->load() && status_) status_->success(EncodableValue(text));
}

void PodConnectorPlugin::sendScanResult(const std::string& name, const std::string& id, int32_t rssi) {
    if (!alive_->load() || !scan_) return;
    EncodableMap m;
    m[EncodableValue(std::string("name"))] = EncodableValue(name);
    m[EncodableValue(std::string("id"))] = EncodableValue(id);
    m[EncodableValue(std::string("rssi"))] = EncodableValue(rssi);
    scan_->success(EncodableValue(std::move(m)));
}

void PodConnectorPlugin::sendPayload(const std::vector<uint8_t>& bytes) {
    if (alive_->load() && payload_) payload_->success(EncodableValue(bytes));
}

// Matches names exactly, case included. Bad arguments and unknown names return early with their
// own answer; the other paths, a caught exception among them, reach the one success at the end.
// Success therefore means the call was accepted, not that the radio carried it out.
void PodConnectorPlugin::handleMethodCall(const std::string& m, const EncodableValue& arg, MethodResult& result) {
    // A failure inside the core never escapes into the engine; the call is still answered once.
    try {
        if (m == "startScan") {
            core_->startScan();
        } else if (m == "stopScan") {
            core_->stopScan();
        } else if (m == "connect") {
            const auto* id = arg.getIf<std::string>();
            if (!id) return result.error("INVALID_ARG", "Device ID required");
            core_->connectToDevice(*id);
        } else if (m == "disconnect") {
            core_->disconnect();
        } else if (m == "writeCommand") {
            const auto* bytes = arg.getIf<std::vector<uint8_t>>();
            if (!bytes) return result.error("INVALID_ARG", "Byte array required");
            core_->writeCommand(*bytes);
        } else if (m == "downloadFile") {
            const auto* map = arg.getIf<EncodableMap>();
            if (!map) return result.error("INVALID_ARG", "Download arguments required");
            // Stays empty when the filename is missing or not text; the download is still passed
            // to the core.
            std::string name;
            auto it = map->find(EncodableValue(std::string("filename")));
            if (it != map->end())
                if (const auto* s = it->second.getIf<std::string>()) name = *s;
            core_->downloadFile(name, pluginInt64(*map, "filterStart"), pluginInt64(*map, "filterEnd"),
                                pluginInt32(*map, "totalFiles", 1), pluginInt32(*map, "currentIndex", 1));
        } else if (m == "cancelDownload") {
            core_->cancelDownload();
        } else if (m == "requestBatteryExemption") {
            // nothing to do on this platform
        } else {
            return result.notImplemented();
        }
    } catch (const std::exception& e) {
        qCWarning(kv::kvPod).noquote() << "[PodConnectorPlugin]" << QString::fromStdString(m) << "failed:" << e.what();
    } catch (...) {
        qCWarning(kv::kvPod).noquote() << "[PodConnectorPlugin]" << QString::fromStdString(m) << "failed";
    }
    result.success();
}

} // namespace kv
