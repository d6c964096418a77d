/*
 * Treats one input as raw bytes from a pod and hands them to the protocol's readers in turn. Bytes
 * that read as a first frame are framed again and joined, which must give the same payload. Bytes
 * that split as a message go on to the payload readers, and a broken rule ends in abort().
 */
#include "fuzz/fuzz_targets.h"

#include "app/providers/pod_link/pod_protocol.h"

#include <cstdlib>

namespace kv::fuzz {

int fuzzPodFrames(const uint8_t* data, size_t size) {
    using namespace kv::pod_protocol;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto first = readFirstFrame(bytes)) {
        // The frames the pod would send for this payload read back to the same payload.
        const auto frames = buildMessageFrames(first->type, first->payload, 20 + int(size % 230));
        // The first frame has its own reader; the rest are joined in order from index 1.
        QByteArray joined = readFirstFrame(frames.front())->payload;
        for (size_t i = 1; i < frames.size(); ++i) joined += *readLaterFramePayload(frames[i]);
        if (joined != first->payload) std::abort();
    }
    (void)readLaterFramePayload(bytes);
    if (const auto message = splitMessage(bytes)) {
        (void)readTelemetryTime(message->payload);
        (void)readSettings(message->payload);
        if (message->type == uint8_t(PodMessageType::fileList) && !message->payload.isEmpty()) {
            // The count is only what the payload's first byte claims, up to 255, so it may promise
            // more entries than follow.
            const int count = uint8_t(message->payload[0]);
            for (int i = 0; i < count; ++i) {
                const qsizetype at = 1 + qsizetype(i) * kFileListEntrySize;
                // Entry i starts after the count byte, so entry 2 is at 1 + 2 *
                // kFileListEntrySize. Stopping here keeps sliced() within the payload.
                if (at + kFileListEntrySize > message->payload.size()) break;
                const auto entry = readFileListEntry(QByteArrayView(message->payload).sliced(at, kFileListEntrySize));
                if (!entry) std::abort();
                (void)fileDisplayText(*entry);
                if (downloadNameField(*entry).size() != kDownloadNameFieldSize) std::abort();
            }
        }
    }
    // The field keeps its fixed size for arbitrary text too, including an empty name.
    if (downloadNameField(QString::fromUtf8(bytes)).size() != kDownloadNameFieldSize) std::abort();
    return 0;
}

} // namespace kv::fuzz
