#include "plugin/core/pod_connector_plugin.h"

#include "platform/channels/event_channel.h"
#include "platform/channels/method_channel.h"
#include "plugin/pod_channels.h"

#include <cctype>
#include <cstdio>

namespace kv {
namespace {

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
    if (const auto* v = it->second.getIf<int64_t>()) return int32_t(uint32_t(uint64_t(*v)));
    return absent;
}

// A time bound: 64-bit, or a 32-bit value (the codec sends small values so), else absent.
int64_t pluginInt64(const EncodableMap& m, const char* key) {
    auto it = m.find(EncodableValue(std::string(key)));
    if (it == m.end()) return 0;
    if (const auto* v = it->second.getIf<int64_t>()) return *v;
    if (const auto* v = it->second.getIf<int32_t>()) return *v;
    return 0;
}

} // namespace

namespace pod {

std::string deviceIdText(uint64_t address) {
    std::string out;
    for (int pos = 5; pos >= 0; --pos) {
        char group[3];
        std::snprintf(group, sizeof group, "%02x", unsigned((address >> (8 * pos)) & 0xFF));
        out += group;
        if (pos) out += ':';
    }
    return out;
}

std::optional<uint64_t> deviceIdAddress(const std::string& id) {
    uint64_t address = 0;
    int groups = 0;
    size_t i = 0;
    while (i <= id.size()) {
        size_t end = id.find(':', i);
        if (end == std::string::npos) end = id.size();
        const std::string group = id.substr(i, end - i);
        if (group.empty() || group.size() > 2) return std::nullopt;
        for (char c : group)
            if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        address = address << 8 | std::stoul(group, nullptr, 16);
        ++groups;
        i = end + 1;
    }
    if (groups != 6) return std::nullopt;
    return address;
}

} // namespace pod

PodConnectorPlugin::PodConnectorPlugin(PluginRegistrar* registrar, std::unique_ptr<pod::PodRadio> radio)
    : registrar_(registrar), radio_(std::move(radio)), core_(std::make_unique<pod::PodBLECore>(*radio_)) {
    pod::PodBLECore::Callbacks cb;
    cb.status = [this](const std::string& text) {
        if (status_) status_->success(EncodableValue(text));
    };
    cb.scan = [this](const pod::PodRadio::Advertisement& a) {
        if (!scan_) return;
        EncodableMap m;
        m[EncodableValue(std::string("id"))] = EncodableValue(pod::deviceIdText(a.address));
        m[EncodableValue(std::string("name"))] = EncodableValue(a.name);
        m[EncodableValue(std::string("rssi"))] = EncodableValue(int32_t(a.rssi));
        scan_->success(EncodableValue(std::move(m)));
    };
    cb.payload = [this](const std::vector<uint8_t>& bytes) {
        if (payload_) payload_->success(EncodableValue(bytes));
    };
    cb.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    core_->setCallbacks(std::move(cb));

    BinaryMessenger* messenger = registrar->messenger();
    MethodChannel(messenger, pod_channels::methods)
        .setMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            const std::string& m = call.method;
            const EncodableValue& arg = call.arguments;
            if (m == "startScan") {
                result->success();
                core_->startScan();
            } else if (m == "stopScan") {
                result->success();
                core_->stopScan();
            } else if (m == "connect") {
                const auto* id = arg.getIf<std::string>();
                if (!id) return result->error("INVALID_ARG", "Device ID required");
                result->success();
                auto address = pod::deviceIdAddress(*id);
                if (!address) {
                    // Not an id of a scan result: no device answers for it.
                    if (status_) status_->success(EncodableValue(std::string("Connecting...")));
                    if (status_) status_->success(EncodableValue(std::string("Device Not Found")));
                    return;
                }
                core_->connect(*address);
            } else if (m == "disconnect") {
                result->success();
                core_->disconnect();
            } else if (m == "writeCommand") {
                const auto* bytes = arg.getIf<std::vector<uint8_t>>();
                if (!bytes) return result->error("INVALID_ARG", "Byte array required");
                result->success();
                core_->writeCommand(*bytes);
            } else if (m == "downloadFile") {
                const auto* map = arg.getIf<EncodableMap>();
                if (!map) return result->error("INVALID_ARG", "Download arguments required");
                std::string name;
                auto it = map->find(EncodableValue(std::string("filename")));
                if (it != map->end())
                    if (const auto* s = it->second.getIf<std::string>()) name = *s;
                result->success();
                core_->downloadFile(name, pluginInt64(*map, "filterStart"), pluginInt64(*map, "filterEnd"),
                                    pluginInt32(*map, "totalFiles", 1), pluginInt32(*map, "currentIndex", 1));
            } else if (m == "cancelDownload") {
                result->success();
                core_->cancelDownload();
            } else if (m == "requestBatteryExemption") {
                result->success();
            } else {
                result->notImplemented();
            }
        });
    EventChannel(messenger, pod_channels::status).setStreamHandler(pluginSinkHolder(&status_));
    EventChannel(messenger, pod_channels::scan).setStreamHandler(pluginSinkHolder(&scan_));
    EventChannel(messenger, pod_channels::payload).setStreamHandler(pluginSinkHolder(&payload_));
}

PodConnectorPlugin::~PodConnectorPlugin() {
    // The handlers point at this object: take them off the messenger before it goes.
    BinaryMessenger* messenger = registrar_->messenger();
    for (const char* name : {pod_channels::methods, pod_channels::status, pod_channels::scan, pod_channels::payload}) {
        messenger->setMessageHandler(name, nullptr);
    }
    core_.reset();
    payload_.reset();
    scan_.reset();
    status_.reset();
}

} // namespace kv
