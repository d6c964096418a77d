/*
 * Builds and reads the byte strings exchanged with the pod. Outgoing commands are made here and
 * get their lead byte in commandOnAir. Incoming data passes two levels: the frame readers strip
 * headers so that payload parts can be joined, then splitMessage and the payload readers pick out
 * fields. The functions keep no state, and the readers return nothing for input that is too short.
 */
#include "app/providers/pod_link/pod_protocol.h"

#include "platform/base/number_format.h"

#include <algorithm>

namespace kv::pod_protocol {

namespace {
// The cast to uint8_t stops a byte above 127 from being sign-extended into the upper bits. Callers
// check the length first.
uint32_t u16(QByteArrayView b, qsizetype at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t u32(QByteArrayView b, qsizetype at) {
    return u16(b, at) | u16(b, at + 2) << 16;
}
// Cuts by bytes, not characters. A name of 32 bytes or more fills the field and leaves no
// terminating zero.
QByteArray podProtocolPaddedName(QByteArray name) {
    name.truncate(kDownloadNameFieldSize);
    name.append(QByteArray(kDownloadNameFieldSize - name.size(), '\0'));
    return name;
}
void putU32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}
} // namespace

// The length is given explicitly because the second byte is zero and would otherwise end the
// string.
QByteArray settingsRequest() { return QByteArray("\x09\x00", 2); }

QByteArray cancelDownload() { return QByteArray("\x08", 1); }

QByteArray downloadNameField(const QString& fileName) {
    QByteArray name = fileName.toUtf8();
    // Undoes fileDisplayText: "LOG1 (1.5 KB)" becomes "LOG1". A name that itself contains "(" is
    // cut there too, which the overload taking an entry avoids.
    const qsizetype paren = name.indexOf('(');
    if (paren >= 0) name.truncate(paren);
    qsizetype end = name.size();
    while (end > 0 && name[end - 1] == ' ') --end;
    name.truncate(end);
    return podProtocolPaddedName(std::move(name));
}

QByteArray downloadNameField(const FileListEntry& entry) { return podProtocolPaddedName(entry.rawName); }

QByteArray downloadRequest(const FileListEntry& entry) { return QByteArray("\x06\x20", 2) + downloadNameField(entry); }

QByteArray downloadRequest(const QString& fileName) { return QByteArray("\x06\x20", 2) + downloadNameField(fileName); }

QByteArray commandOnAir(QByteArrayView commandBytes) {
    QByteArray out;
    out.reserve(commandBytes.size() + 1);
    out.append(char(kCommandLeadByte));
    out.append(commandBytes);
    return out;
}

std::optional<FirstFrame> readFirstFrame(QByteArrayView frame) {
    if (frame.size() < kFirstFrameHeaderSize) return std::nullopt;
    // The count occupies bytes 5 to 8, so the size check above must come first. A frame of exactly
    // 9 bytes is valid and has an empty payload.
    const uint32_t count = u32(frame, 5);
    if (count < 1 || count > kMaxFrameCount) return std::nullopt;
    return FirstFrame{uint8_t(frame[0]), count, frame.sliced(kFirstFrameHeaderSize).toByteArray()};
}

std::optional<QByteArray> readLaterFramePayload(QByteArrayView frame) {
    if (frame.size() < kLaterFrameHeaderSize) return std::nullopt;
    return frame.sliced(kLaterFrameHeaderSize).toByteArray();
}

std::vector<QByteArray> buildMessageFrames(uint8_t type, QByteArrayView payload, int maxFrameSize) {
    // Leaves room for at least one payload byte in the first frame and keeps laterPart above zero
    // for the division below.
    maxFrameSize = std::max(maxFrameSize, kFirstFrameHeaderSize + 1);
    const qsizetype firstPart = std::min<qsizetype>(payload.size(), maxFrameSize - kFirstFrameHeaderSize);
    const qsizetype laterPart = maxFrameSize - kLaterFrameHeaderSize;
    const qsizetype rest = payload.size() - firstPart;
    // Rounds up. With 30 payload bytes and frames of 20, the first carries 11 and later ones 15;
    // the remaining 19 need two more, so count is 3. An empty payload still takes one frame.
    const uint32_t count = uint32_t(1 + (rest + laterPart - 1) / laterPart);

    std::vector<QByteArray> frames;
    frames.reserve(count);
    QByteArray first;
    first.append(char(type));
    first.append(QByteArray(4, '\0'));
    putU32(first, count);
    first.append(payload.first(firstPart));
    frames.push_back(std::move(first));
    for (qsizetype at = firstPart; at < payload.size(); at += laterPart) {
        QByteArray later(kLaterFrameHeaderSize, '\0');
        later.append(payload.sliced(at, std::min(laterPart, payload.size() - at)));
        frames.push_back(std::move(later));
    }
    return frames;
}

std::optional<PodMessage> splitMessage(QByteArrayView message) {
    if (message.isEmpty()) return std::nullopt;
    // A lone 0xAE is kept as the type, so message[0] below exists in either case.
    if (message.size() >= 2 && uint8_t(message[0]) == kCommandLeadByte) message = message.sliced(1);
    return PodMessage{uint8_t(message[0]), message.sliced(1).toByteArray()};
}

std::optional<TelemetryTime> readTelemetryTime(QByteArrayView p) {
    if (p.size() < kTelemetryPayloadSize) return std::nullopt;
    TelemetryTime t;
    // The date fields are filled in even when this flag is false; callers have to look at it.
    t.timeValid = uint8_t(p[44]) == 1;
    t.year = int(u16(p, 45));
    t.month = uint8_t(p[47]);
    t.day = uint8_t(p[48]);
    t.hour = uint8_t(p[49]);
    t.minute = uint8_t(p[50]);
    t.second = uint8_t(p[51]);
    t.millisecond = int(u16(p, 52));
    return t;
}

std::optional<PodSettingsPayload> readSettings(QByteArrayView p) {
    if (p.size() < kSettingsPayloadSize) return std::nullopt;
    return PodSettingsPayload{uint8_t(p[1]), int(u16(p, 2))};
}

std::optional<FileListEntry> readFileListEntry(QByteArrayView e) {
    if (e.size() < kFileListEntrySize) return std::nullopt;
    const QByteArrayView nameField = e.first(32);
    const qsizetype zero = nameField.indexOf('\0');
    const QByteArrayView name = zero >= 0 ? nameField.first(zero) : nameField;
    QString text;
    text.reserve(name.size());
    for (const char c : name) text.append(uint8_t(c) < 0x80 ? QChar(QLatin1Char(c)) : QChar(QChar::ReplacementCharacter));
    return FileListEntry{text, u32(e, 32), name.toByteArray()};
}

QString fileDisplayText(const FileListEntry& entry) {
    return entry.name + QStringLiteral(" (") + toStringAsFixed(double(entry.size) / 1024.0, 1) +
           QStringLiteral(" KB)");
}

} // namespace kv::pod_protocol
