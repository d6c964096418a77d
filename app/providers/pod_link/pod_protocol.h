#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// Byte layouts of the pod's GATT frames and messages. Integers are unsigned little-endian.
namespace kv::pod_protocol {

// Lead byte the plug-in puts in front of every command write.
constexpr uint8_t kCommandLeadByte = 0xAE;

enum class PodMessageType : uint8_t {
    liveTelemetry = 0x01,
    fileList = 0x02,
    fileDownload = 0x03,
    settings = 0x05,
    fileSkipped = 0xDA,
};

// --- Commands (the bytes after the lead byte) ---

constexpr int kDownloadNameFieldSize = 32;

QByteArray settingsRequest();                              // 09 00
QByteArray downloadRequest(const QString& fileName);       // 06 20, then the 32-byte name field
struct FileListEntry;
QByteArray downloadRequest(const FileListEntry& entry);    // the same with the entry's own name bytes
QByteArray cancelDownload();                               // 08
// The name field of a download request: the text before the first "(", trailing spaces
// removed, cut to 32 bytes and zero-padded.
QByteArray downloadNameField(const QString& fileName);
// The name field with exactly the bytes the pod listed for the entry.
QByteArray downloadNameField(const FileListEntry& entry);
// The value of the GATT write: the lead byte followed by the command bytes.
QByteArray commandOnAir(QByteArrayView commandBytes);

// --- Notification frames (pod to computer) ---

constexpr int kFirstFrameHeaderSize = 9;
constexpr int kLaterFrameHeaderSize = 5;
constexpr uint32_t kMaxFrameCount = 500000;

struct FirstFrame {
    uint8_t type = 0;
    uint32_t frameCount = 0;  // frames the whole message takes
    QByteArray payload;       // first part of the message payload
};

// The first frame of a message, or nothing when it is too short or its frame count is not 1…500,000.
std::optional<FirstFrame> readFirstFrame(QByteArrayView frame);
// The payload part of a later frame, or nothing when it is shorter than 5 bytes.
std::optional<QByteArray> readLaterFramePayload(QByteArrayView frame);
// Frames of one message as the pod sends them, each at most maxFrameSize bytes (at least 10).
// Uninterpreted header bytes are zero.
std::vector<QByteArray> buildMessageFrames(uint8_t type, QByteArrayView payload, int maxFrameSize);

// --- Messages as the application receives them ---

struct PodMessage {
    uint8_t type = 0;
    QByteArray payload;
};

// Type and payload; a leading 0xAE is dropped when the message has at least two bytes.
// Empty input gives nothing.
std::optional<PodMessage> splitMessage(QByteArrayView message);

// Live telemetry (type 0x01): at least 72 payload bytes.
constexpr int kTelemetryPayloadSize = 72;

struct TelemetryTime {
    bool timeValid = false; // flag byte is 1
    int year = 0;           // 0: the pod has no time
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const TelemetryTime&) const = default;
};

std::optional<TelemetryTime> readTelemetryTime(QByteArrayView payload);

// Settings (type 0x05): at least 4 payload bytes.
constexpr int kSettingsPayloadSize = 4;

struct PodSettingsPayload {
    int playerNumber = 0;
    int logInterval = 0;
    bool operator==(const PodSettingsPayload&) const = default;
};

std::optional<PodSettingsPayload> readSettings(QByteArrayView payload);

// File list (type 0x02): count byte, then 36-byte entries (32-byte name, 4-byte size).
constexpr int kFileListEntrySize = 36;

struct FileListEntry {
    QString name;        // ASCII; a byte above 127 shows as U+FFFD
    uint32_t size = 0;
    QByteArray rawName;  // the name bytes as the pod sent them, what a download request sends back
    bool operator==(const FileListEntry&) const = default;
};

// Joined bytes a list of `count` entries needs: the count byte and the entries.
constexpr int fileListJoinedSize(int count) { return count * kFileListEntrySize + 1; }
// One entry from its 36 bytes (shorter input gives nothing).
std::optional<FileListEntry> readFileListEntry(QByteArrayView entry);
// "<name> (<size / 1024 with one decimal> KB)"
QString fileDisplayText(const FileListEntry& entry);

} // namespace kv::pod_protocol
