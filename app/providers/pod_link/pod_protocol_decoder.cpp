/*
 * Turns complete pod messages into typed results for one callback. handleMessage picks a decoder
 * by message type; telemetry, settings and file lists are decoded on the spot and reported before
 * it returns. A file download is parsed on a worker thread instead and reported later from the
 * event loop. That task outlives the call, so it works on copies and a shared flag, which the
 * handler's destructor clears to keep late results from being delivered.
 */
#include "app/providers/pod_link/pod_protocol_decoder.h"

#include "platform/base/exception_text.h"
#include "platform/base/number_format.h"
#include "platform/base/task_guard.h"
#include "app/services/pod_formats/logs_binary_parser.h"
#include "app/services/pod_formats/pod_logger.h"
#include "app/providers/pod_link/pod_protocol.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace kv {
namespace {

struct DecoderParsed {
    std::vector<SensorLog> logs;
    QString error; // empty when the parse succeeded
};

// Runs on the worker thread. Exceptions are turned into text here, so the waiting coroutine has
// one result to inspect and needs no handler of its own.
DecoderParsed decoderParse(QByteArray bytes) {
    try {
        return {BinaryParser::parseBytes(bytes), {}};
    } catch (const std::exception& e) {
        return {{}, exceptionText(e)};
    } catch (...) {
        return {{}, QStringLiteral("unknown error")};
    }
}

// Parses on a worker, logs as the file download asks, then hands the message on.
QCoro::Task<void> decoderFileDownload(QByteArray payload, std::shared_ptr<bool> alive, PodProtocolHandler::OnMessage onMessage) {
    // Parameters are taken by value because the coroutine goes on after its caller has returned,
    // when references to the payload or the handler could be dangling.
    const qsizetype n = payload.size();
    PodLogger::info("sync", "File download payload received", QStringLiteral("%1 bytes").arg(n));
    QFuture<DecoderParsed> work = QtConcurrent::run(decoderParse, payload);
    DecoderParsed parsed = co_await work;
    // A parse that ended before the await resumes at once: the message still goes out from the
    // event loop, never from inside handleMessage.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Checked after both waits, since the handler may have been destroyed during either of them.
    if (!*alive) co_return;
    PodMessage message;
    message.type = 3;
    if (!parsed.error.isEmpty()) {
        PodLogger::error("protocol", "Binary parse error", QStringLiteral("%1, payloadSize=%2").arg(parsed.error).arg(n));
        message.message = QStringLiteral("Parse Failed");
        // The raw bytes go out even though parsing failed, with an empty list of logs, so the
        // receiver still has the download.
        message.data = PodFileDownloadData{{}, payload};
        if (onMessage) onMessage(std::move(message));
        co_return;
    }
    const size_t records = parsed.logs.size();
    PodLogger::info("sync", "Binary parse complete", QStringLiteral("%1 records from %2 bytes").arg(records).arg(n));
    // An empty or one-byte payload is not worth a warning. For longer ones the first 16 bytes at
    // most are logged, to show what the parser was given.
    if (records == 0 && n > 1) {
        QStringList first;
        for (qsizetype i = 0; i < std::min<qsizetype>(n, 16); ++i)
            first << QStringLiteral("0x%1").arg(uint8_t(payload[i]), 2, 16, QChar('0'));
        PodLogger::warn("sync", "Parse yielded 0 records from non-empty payload",
                        QStringLiteral("first bytes: [%1]").arg(first.join(", ")));
    }
    if (records > 0) {
        // Guesses the record size from the length. For 6100 bytes, 47 does not divide but 61 does,
        // giving 100 expected records; 90 parsed ones are a 10% loss and are logged, while 95 are
        // exactly 5% and are not. This only logs: the message below is sent either way.
        for (int size : {47, 61, 64}) {
            if (n % size != 0) continue;
            const double expected = double(n / size);
            const double loss = (expected - double(records)) / expected * 100.0;
            if (loss > 5) {
                PodLogger::warn("sync", "Possible data loss during transfer",
                                QStringLiteral("expected ~%1 records (%2B each), got %3 (%4% loss)")
                                    .arg(n / size)
                                    .arg(size)
                                    .arg(records)
                                    .arg(toStringAsFixed(loss, 1)));
            }
            break; // only the first dividing size is tested
        }
    }
    message.message = QStringLiteral("Download Complete");
    message.data = PodFileDownloadData{std::move(parsed.logs), std::move(payload)};
    if (onMessage) onMessage(std::move(message));
}

} // namespace

// Two lower-case digits per byte, separated by spaces: the bytes 0A FF give "0a ff". The cast to
// uint8_t keeps bytes above 127 from turning into negative numbers.
QString podHexBytes(QByteArrayView bytes) {
    QStringList parts;
    parts.reserve(bytes.size());
    for (char c : bytes) parts << QStringLiteral("%1").arg(uint8_t(c), 2, 16, QChar('0'));
    return parts.join(' ');
}

PodProtocolHandler::PodProtocolHandler(OnMessage onMessage)
    : onMessage(std::move(onMessage)), alive_(std::make_shared<bool>(true)) {}

// Only the flag's value changes; the flag itself lives on as long as a download task holds it.
PodProtocolHandler::~PodProtocolHandler() { *alive_ = false; }

void PodProtocolHandler::send(PodMessage message) {
    if (onMessage) onMessage(std::move(message));
}

// The numbers are those of pod_protocol::PodMessageType in decimal, 218 being 0xDA. Unknown types
// are still reported, under their own number, whereas malformed telemetry, settings and file lists
// produce no message.
void PodProtocolHandler::handleMessage(int type, const QByteArray& payload) {
    switch (type) {
    case 3: _handleFileDownload(payload); return;
    case 2: _handleLogFilesInfo(payload); return;
    case 1: _handleTelemetry(payload); return;
    case 5: _handleSettings(payload); return;
    case 218: send({218, QStringLiteral("File Skipped"), {}}); return;
    default: send({type, QStringLiteral("Unknown Message"), {}}); return;
    }
}

void PodProtocolHandler::_handleTelemetry(const QByteArray& payload) {
    try {
        const auto telemetry = LiveTelemetry::fromBytes(payload);
        if (!telemetry) {
            PodLogger::warn("protocol", "Truncated telemetry packet", QStringLiteral("%1 bytes, need 72").arg(payload.size()));
            return;
        }
        send({1, QStringLiteral("Live Update"), *telemetry});
    } catch (const std::exception& e) {
        PodLogger::error("protocol", "Telemetry parse error", exceptionText(e));
    }
}

void PodProtocolHandler::_handleSettings(const QByteArray& payload) {
    if (payload.size() < 4) return;
    // Goes through uint8_t so that bytes above 127 stay positive. The payload 00 07 E8 03 gives 7
    // and 232 + 256 * 3 = 1000; byte 0 is not used.
    const auto b = [&](int i) { return int(uint8_t(payload[i])); };
    send({5, QStringLiteral("Settings Retrieved"), PodSettingsData{b(1), b(2) + 256 * b(3)}});
}

void PodProtocolHandler::_handleLogFilesInfo(const QByteArray& payload) {
    try {
        const qsizetype length = payload.size();
        if (length < 2) {
            PodLogger::warn("protocol", "File list response too short", QStringLiteral("%1 bytes received").arg(length));
            return;
        }
        const int count = uint8_t(payload[1]);
        PodLogger::info("protocol", "File list received",
                        QStringLiteral("payloadLength=%1, fileCount=%2, dataSize=%3 bytes").arg(uint8_t(payload[0])).arg(count).arg(length));
        PodFileListData data;
        for (int i = 0; i < count; ++i) {
            // The end of entry i: two leading bytes plus 36 for each entry up to and including
            // this one, so 38 for the first and 74 for the second. The check must come before the
            // slice, which may not reach past the payload. When the data runs out, the entries
            // read so far are kept and still sent.
            const qsizetype need = 36 * qsizetype(i) + 38;
            if (length < need) {
                PodLogger::warn("protocol", "File list truncated",
                                QStringLiteral("file %1: need offset %2 but only %3 bytes").arg(i).arg(need).arg(length));
                break;
            }
            const auto entry = pod_protocol::readFileListEntry(QByteArrayView(payload).sliced(36 * i + 2, 36));
            if (!entry) break;
            const QString text = pod_protocol::fileDisplayText(*entry);
            PodLogger::debug("protocol", QStringLiteral("File[%1]").arg(i), QStringLiteral("%1 (%2 bytes raw)").arg(text).arg(entry->size));
            data.files << text;
            // Keyed by the bare name, while the files list holds the display text with the size in
            // brackets.
            data.fileSizes[entry->name] = entry->size;
            data.storageUsedBytes += entry->size;
        }
        PodLogger::info("protocol", "Storage used",
                        QStringLiteral("%1 MB across %2 files").arg(toStringAsFixed(double(data.storageUsedBytes) / 1048576.0, 1)).arg(count));
        if (count == 0) PodLogger::warn("protocol", "Pod reports 0 files", QStringLiteral("payload byte[0]=%1").arg(count));
        // The number in the text is the count the pod declared; after a truncated list, data holds
        // fewer entries.
        send({2, QStringLiteral("Found %1 Files").arg(count), std::move(data)});
    } catch (const std::exception& e) {
        PodLogger::error("protocol", "Error decoding file list", exceptionText(e));
    }
}

void PodProtocolHandler::_handleFileDownload(const QByteArray& payload) {
    // Returns without waiting for the parse. The task gets its own copy of the callback and a
    // share of the alive flag, so it never touches the handler itself.
    spawn(decoderFileDownload(payload, alive_, onMessage), "PodProtocolHandler");
}

} // namespace kv
