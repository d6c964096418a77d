/*
 * Feeds hand-built payloads to the decoder and checks the messages handed on, the log lines
 * written and the decoded values. Short message types are answered inside handleMessage, so their
 * results are checked straight after the call. A downloaded file is parsed on a worker, so those
 * checks wait for the message first. The log is shared by all handlers, which is why it is cleared
 * before each case.
 */
#include "app/providers/pod_link/pod_protocol_decoder.h"

#include "platform/testing/run_task.h"
#include "app/services/pod_formats/testing/binary_log_fixture.h"
#include "app/services/pod_formats/pod_logger.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// The handler's callback writes into messages through this, so messages is declared first: it
// exists before the handler and is destroyed after it.
struct DecoderRun {
    std::vector<PodMessage> messages;
    PodProtocolHandler handler{[this](PodMessage m) { messages.push_back(std::move(m)); }};
};

// An empty detail matches any entry with that level and message; an entry without a detail counts
// as having an empty one.
bool decoderLogged(LogLevel level, const QString& message, const QString& detail = {}) {
    for (const auto& e : PodLogger::entries())
        if (e.level == level && e.message == message && (detail.isEmpty() || e.detail.value_or(QString()) == detail)) return true;
    return false;
}

// Builds one 36-byte entry: the name cut or zero-padded to 32 bytes, then the size with its low
// byte first. A size of 2048 becomes 00 08 00 00. Cutting first keeps the padding count from going
// negative.
QByteArray fileListEntry(const QByteArray& name, uint32_t size) {
    QByteArray e = name.left(32);
    e.append(32 - e.size(), '\0');
    for (int shift = 0; shift < 32; shift += 8) e.append(char(size >> shift));
    return e;
}

TEST(PodProtocolHandler, EveryMessageTypeIncludingShortAndMalformedOnes) {
    struct Case {
        const char* what;
        int type;
        QByteArray payload;
        int messages;           // messages handed on
        QString text;           // of the first
        LogLevel level;         // a log line expected (when `log` is set)
        QString log, detail;
    };
    // The shortest telemetry payload the decoder accepts. Byte 44 set to 1 marks the time as
    // valid, and the year is stored low byte first: E8 07 is 0x07E8, 2024.
    const QByteArray telemetry72 = [] {
        QByteArray p(72, '\0');
        p[44] = 1;
        p[45] = char(0xE8);
        p[46] = 0x07; // 2024
        p[47] = 5;
        p[48] = 18;
        return p;
    }();
    // In the truncated list the second byte announces two files but one 36-byte entry follows. The
    // second entry would end at 2 + 2 * 36 = 74, while 2 + 36 = 38 bytes are there; the message
    // still goes out with the announced count.
    const std::vector<Case> cases = {
        {"settings", 5, QByteArray::fromHex("00076400"), 1, "Settings Retrieved", LogLevel::info, "", ""},
        {"short settings", 5, QByteArray::fromHex("0007"), 0, "", LogLevel::info, "", ""},
        {"telemetry", 1, telemetry72, 1, "Live Update", LogLevel::info, "", ""},
        {"short telemetry", 1, QByteArray(71, '\0'), 0, "", LogLevel::warn, "Truncated telemetry packet", "71 bytes, need 72"},
        {"file list too short", 2, QByteArray(), 0, "", LogLevel::warn, "File list response too short", "0 bytes received"},
        {"empty file list", 2, QByteArray::fromHex("0500"), 1, "Found 0 Files", LogLevel::warn, "Pod reports 0 files", ""},
        {"truncated file list", 2, QByteArray::fromHex("2602") + fileListEntry("A.BIN", 2048), 1, "Found 2 Files", LogLevel::warn,
         "File list truncated", "file 1: need offset 74 but only 38 bytes"},
        {"skip notice", 218, QByteArray(), 1, "File Skipped", LogLevel::info, "", ""},
        {"unknown", 0xAE, QByteArray(), 1, "Unknown Message", LogLevel::info, "", ""},
    };
    for (const auto& c : cases) {
        // Without this, a warning left by an earlier case could satisfy the log check of a later
        // one.
        PodLogger::clear();
        DecoderRun run;
        run.handler.handleMessage(c.type, c.payload);
        // Stops the test here on a wrong count, since the checks below index the first message.
        ASSERT_EQ(int(run.messages.size()), c.messages) << c.what;
        if (c.messages) {
            EXPECT_EQ(run.messages[0].type, c.type) << c.what;
            EXPECT_EQ(run.messages[0].message, c.text) << c.what;
        }
        if (!c.log.isEmpty()) {
            EXPECT_TRUE(decoderLogged(c.level, c.log, c.detail)) << c.what;
        }
    }
    // Decoded contents.
    DecoderRun run;
    // 07 is the player number, and 64 00 read low byte first is 0x0064, an interval of 100.
    run.handler.handleMessage(5, QByteArray::fromHex("00076400"));
    EXPECT_EQ(std::get<PodSettingsData>(run.messages[0].data), (PodSettingsData{7, 100}));
    run.handler.handleMessage(1, telemetry72);
    // The reference points into messages, so t must be checked before the next handleMessage,
    // whose push_back may move the elements.
    const auto& t = std::get<LiveTelemetry>(run.messages[1].data);
    EXPECT_TRUE(t.timeValid);
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 5);
    run.handler.handleMessage(2, QByteArray::fromHex("2602") + fileListEntry("A.BIN", 2048));
    const auto& list = std::get<PodFileListData>(run.messages[2].data);
    EXPECT_EQ(list.files, QStringList{"A.BIN (2.0 KB)"}); // the entries decoded before the truncation
    // Only the decoded entry counts towards the storage used, although two files were announced.
    EXPECT_EQ(list.storageUsedBytes, 2048);
    // Sizes are keyed by the bare name, not by the display text held in files.
    EXPECT_EQ(list.fileSizes.at("A.BIN"), 2048);
}

TEST(PodProtocolHandler, DownloadedFilesAreParsedOffTheUiThreadAndLossIsReported) {
    auto samples = test::makeTrack(90);
    const QByteArray ninety = test::writeBinaryLog(samples, 47);
    struct Case {
        const char* what;
        QByteArray file;
        size_t records;
        bool lossWarning;
    };
    // The last two cases expect no loss warning because no record size divides their length, which
    // leaves no expected count to compare with: 300 bytes, like 1,000, is not a multiple of 47, 61
    // or 64.
    const std::vector<Case> cases = {
        // 4,700 bytes divide into 100 records of 47 B; 90 parse: 10.0 % loss.
        {"loss", ninety + test::noValidHeadData(470), 90, true},
        {"whole", test::writeBinaryLog(test::makeTrack(100), 47), 100, false},
        // 1,000 bytes divide by none of 47, 61 and 64.
        {"no record size", test::writeBinaryLog(test::makeTrack(15), 64) + QByteArray(40, '\0'), 15, false},
        {"no records", test::noValidHeadData(300), 0, false},
    };
    for (const auto& c : cases) {
        PodLogger::clear();
        DecoderRun run;
        run.handler.handleMessage(3, c.file);
        // The message arrives only after the worker is done, so the first message must not be read
        // before this wait succeeds.
        ASSERT_TRUE(test::waitUntil([&] { return !run.messages.empty(); })) << c.what;
        const auto& data = std::get<PodFileDownloadData>(run.messages[0].data);
        EXPECT_EQ(run.messages[0].message, "Download Complete") << c.what;
        EXPECT_EQ(data.logs.size(), c.records) << c.what;
        // The kept bytes are the whole file, including any tail that yielded no records.
        EXPECT_EQ(data.bytes, c.file) << c.what;
        // Compares both ways, so a warning in a case without loss fails too.
        EXPECT_EQ(decoderLogged(LogLevel::warn, "Possible data loss during transfer"), c.lossWarning) << c.what;
        if (c.lossWarning) {
            EXPECT_TRUE(decoderLogged(LogLevel::warn, "Possible data loss during transfer",
                                      "expected ~100 records (47B each), got 90 (10.0% loss)"));
        }
        if (c.records == 0) {
            EXPECT_TRUE(decoderLogged(LogLevel::warn, "Parse yielded 0 records from non-empty payload"));
        }
    }
    // The parse runs on a worker; a handler that is gone sends nothing for a parse still running.
    const QByteArray large = test::writeBinaryLog(test::makeTrack(60000), 64);
    // Declared outside the block so that it outlives the handler and the callback's reference
    // stays valid during the wait below.
    std::vector<PodMessage> late;
    {
        PodProtocolHandler handler([&late](PodMessage m) { late.push_back(std::move(m)); });
        handler.handleMessage(3, large);
        // Nothing may be delivered from inside the call itself, so the handler is destroyed with
        // its message still pending.
        EXPECT_TRUE(late.empty());
    }
    // The condition never holds, so this waits out its full limit and gives a late message the
    // chance to show up.
    test::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(late.empty());
}

} // namespace
} // namespace kv
