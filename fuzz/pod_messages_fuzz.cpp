#include "fuzz/fuzz_targets.h"

#include "app/services/pod_formats/pod_logger.h"
#include "app/providers/pod_link/pod_protocol_decoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <vector>

namespace kv::fuzz {

namespace {

// A downloaded file's message comes from the event loop; the libFuzzer program has none of its own.
void podMessagesEnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "fuzz_pod_messages";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

} // namespace

// The first byte is the message type, the rest its payload.
int fuzzPodMessages(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int type = data[0];
    const QByteArray payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    std::vector<PodMessage> messages;
    {
        PodProtocolHandler handler([&messages](PodMessage m) { messages.push_back(std::move(m)); });
        handler.handleMessage(type, payload);
        if (type == 3) {
            podMessagesEnsureApp();
            // Never from inside handleMessage; once from the event loop.
            if (!messages.empty()) std::abort();
            QElapsedTimer clock;
            clock.start();
            while (messages.empty() && clock.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (messages.size() != 1) std::abort();
            const auto* file = std::get_if<PodFileDownloadData>(&messages[0].data);
            if (!file || file->bytes != payload) std::abort();
        }
    }
    for (const PodMessage& m : messages) {
        if (m.type != type) std::abort();
        if (const auto* t = std::get_if<LiveTelemetry>(&m.data)) (void)t->getTimestamp();
        if (const auto* list = std::get_if<PodFileListData>(&m.data)) {
            // No more entries than the payload holds, no size below zero.
            if (payload.size() < 2 || list->files.size() > uint8_t(payload[1]) ||
                list->files.size() > (payload.size() - 2) / 36 || list->storageUsedBytes < 0)
                std::abort();
            for (const auto& [name, bytes] : list->fileSizes)
                if (bytes < 0) std::abort();
        }
    }
    // The log keeps its newest entries only.
    if (PodLogger::entries().size() > PodLogger::kMaxEntries) std::abort();
    return 0;
}

} // namespace kv::fuzz
