#pragma once

#include "app/providers/pod_link/live_data_model.h"
#include "app/models/sensor_log_model.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <variant>
#include <vector>

namespace kv {

// Decoded file list (type 2).
struct PodFileListData {
    QStringList files;                   // display texts
    std::map<QString, int64_t> fileSizes; // name -> bytes (a repeated name keeps the later size)
    int64_t storageUsedBytes = 0;
    bool operator==(const PodFileListData&) const = default;
};

// Decoded settings (type 5).
struct PodSettingsData {
    int playerNumber = 0;
    int logInterval = 0;
    bool operator==(const PodSettingsData&) const = default;
};

// A downloaded file (type 3): its records, and the file as it arrived (kept by the link holder).
struct PodFileDownloadData {
    std::vector<SensorLog> logs;
    QByteArray bytes;
};

using PodMessageData = std::variant<std::monostate, LiveTelemetry, PodFileListData, PodFileDownloadData, PodSettingsData>;

// One decoded pod message.
struct PodMessage {
    int type = 0;
    QString message;
    PodMessageData data;
};

// Decodes one pod message by its type and hands the result to onMessage. A downloaded file is
// parsed on a worker thread; its message follows on the UI thread (none once the handler is gone).
class PodProtocolHandler {
public:
    using OnMessage = std::function<void(PodMessage)>;

    explicit PodProtocolHandler(OnMessage onMessage);
    ~PodProtocolHandler();
    PodProtocolHandler(const PodProtocolHandler&) = delete;
    PodProtocolHandler& operator=(const PodProtocolHandler&) = delete;

    // `payload` is the message without its type byte.
    void handleMessage(int type, const QByteArray& payload);

private:
    void _handleLogFilesInfo(const QByteArray& payload);
    void _handleSettings(const QByteArray& payload);
    void _handleTelemetry(const QByteArray& payload);
    void _handleFileDownload(const QByteArray& payload);
    void send(PodMessage message);

    OnMessage onMessage;
    std::shared_ptr<bool> alive_;
};

// Lower-case hexadecimal bytes separated by single spaces.
QString podHexBytes(QByteArrayView bytes);

} // namespace kv
