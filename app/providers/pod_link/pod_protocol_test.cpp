/*
 * Pins the pod's wire format byte by byte: outgoing commands, the splitting and framing of
 * messages, and the fields inside telemetry and file list payloads. Numbers wider than a byte
 * travel low byte first. Readers answer input that is too short or out of range with an empty
 * optional, so the tests probe both sides of each limit. The file list test also closes the
 * circle, turning a listed entry back into the download request for it.
 */
#include "app/providers/pod_link/pod_protocol.h"

#include <gtest/gtest.h>

namespace kv::pod_protocol {
namespace {

// Adjacent literals join before decoding, so a frame can be written with its fields apart.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

TEST(PodProtocolTest, CommandsOnTheAir) {
    EXPECT_EQ(commandOnAir(settingsRequest()), hex("AE0900"));
    EXPECT_EQ(commandOnAir(cancelDownload()), hex("AE08"));
    const QByteArray request = commandOnAir(downloadRequest(QStringLiteral("LOG_0001.BIN (12.5 KB)")));
    // AE, the command byte 06, the field length 0x20 (32) and the 32 name bytes make 35.
    ASSERT_EQ(request.size(), 35);
    EXPECT_EQ(request.first(3), hex("AE0620"));
}

TEST(PodProtocolTest, DownloadNameField) {
    const QString name40 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
    const QString name32 = name40.left(32);
    struct Case {
        QString input;
        QByteArray name; // expected bytes before the zero padding
    } cases[] = {
        {QStringLiteral("LOG_0001.BIN (12.5 KB)"), "LOG_0001.BIN"},
        {QStringLiteral("LOG_0001.BIN"), "LOG_0001.BIN"},
        {QStringLiteral("LOG 0001.BIN   "), "LOG 0001.BIN"},   // trailing spaces go, inner ones stay
        {QStringLiteral("A(1)(2)"), "A"},                      // cut at the first "("
        {QStringLiteral("     "), ""},
        {QStringLiteral("(12.5 KB)"), ""},
        {QString(), ""},
        {name32, name32.toLatin1()},                           // fills the field, no terminating zero
        {name40, name32.toLatin1()},                           // cut to 32 bytes
        {name40 + QStringLiteral(" (1.0 KB)"), name32.toLatin1()},
    };
    // The field has a fixed size whatever the input: an empty name gives 32 zeros, and a name of
    // 32 bytes or more leaves no room for a zero, so a reader can't rely on a terminator.
    for (const auto& c : cases) {
        const QByteArray field = downloadNameField(c.input);
        ASSERT_EQ(field.size(), kDownloadNameFieldSize) << c.input.toStdString();
        EXPECT_EQ(field, c.name + QByteArray(32 - c.name.size(), '\0')) << c.input.toStdString();
    }
    // The request itself carries no AE; commandOnAir puts that in front.
    EXPECT_EQ(downloadRequest(QStringLiteral("X")), hex("0620") + "X" + QByteArray(31, '\0'));
}

TEST(PodProtocolTest, SplitMessageAndSettings) {
    // A leading AE is dropped when more bytes follow, so the type here is 05 and the payload 00 07
    // 64 00.
    auto m = splitMessage(hex("AE0500076400"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, uint8_t(PodMessageType::settings));
    EXPECT_EQ(readSettings(m->payload), (PodSettingsPayload{7, 100}));

    // Without the AE the first byte is the type. Splitting accepts the two payload bytes; it is
    // readSettings that refuses them as too short.
    m = splitMessage(hex("050007"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, 0x05);
    EXPECT_EQ(m->payload.size(), 2);
    EXPECT_FALSE(readSettings(m->payload));

    // With nothing after it, AE is itself the type and not a prefix.
    m = splitMessage(hex("AE"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, 0xAE);
    EXPECT_TRUE(m->payload.isEmpty());

    m = splitMessage(hex("DA"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, uint8_t(PodMessageType::fileSkipped));
    EXPECT_TRUE(m->payload.isEmpty());

    EXPECT_FALSE(splitMessage(QByteArray()));
}

TEST(PodProtocolTest, FramesOfAMessage) {
    // A first frame has a 9-byte head: the type, four zero bytes here, and the frame count in four
    // bytes. With the 4-byte payload that makes 13 bytes, which fits one 20-byte frame.
    const auto single = buildMessageFrames(0x05, hex("00076400"), 20);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], hex("05" "00000000" "01000000" "00076400"));

    // A lone 6-byte frame is shorter than a first frame.
    EXPECT_FALSE(readFirstFrame(hex("AE0500076400")));
    // The count must lie between 1 and 500,000. 21 A1 07 00 is 0x0007A121, which is 500,001, one
    // past the limit.
    EXPECT_FALSE(readFirstFrame(hex("05" "00000000" "00000000")));          // count 0
    EXPECT_FALSE(readFirstFrame(hex("05" "00000000" "21A10700")));          // 500,001
    EXPECT_TRUE(readFirstFrame(hex("05" "00000000" "20A10700")));           // 500,000
    // A later frame has a 4-byte head and must carry at least one payload byte, so four bytes are
    // refused and five accepted.
    EXPECT_FALSE(readLaterFramePayload(hex("00000000")));
    EXPECT_TRUE(readLaterFramePayload(hex("0000000000")));

    QByteArray payload;
    for (int i = 0; i < 100; ++i) payload.append(char(i));
    // At 20 bytes a frame, the first has room for 11 payload bytes and each later one for 16, so
    // 100 bytes need at least seven frames.
    const auto frames = buildMessageFrames(0x03, payload, 20);
    const auto first = readFirstFrame(frames[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->type, 0x03);
    EXPECT_EQ(first->frameCount, frames.size());
    QByteArray joined = first->payload;
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_LE(frames[i].size(), 20);
        joined.append(*readLaterFramePayload(frames[i]));
    }
    // Each byte equals its index, so a lost, repeated or swapped piece would show here.
    EXPECT_EQ(joined, payload);
}

TEST(PodProtocolTest, TelemetryTimeFields) {
    QByteArray p(72, '\0');
    p[44] = 1;
    p[45] = char(0xE8); // 2024
    p[46] = 0x07;
    p[47] = 5;
    p[48] = 18;
    p[49] = 14;
    p[50] = 30;
    p[51] = 59;
    p[52] = char(0xE7); // 999
    p[53] = 0x03;
    EXPECT_EQ(readTelemetryTime(p), (TelemetryTime{true, 2024, 5, 18, 14, 30, 59, 999}));
    // Only the flag changes: a value of 2 makes the time invalid, yet the payload is still read.
    p[44] = 2;
    EXPECT_FALSE(readTelemetryTime(p)->timeValid);
    // Extra bytes after the 72 are accepted; one byte fewer is not.
    EXPECT_TRUE(readTelemetryTime(p + QByteArray(8, '\x7F')));
    EXPECT_FALSE(readTelemetryTime(p.first(71)));
}

TEST(PodProtocolTest, FileListEntries) {
    QByteArray e = QByteArray("LOG_0001.BIN") + QByteArray(20, '\0') + hex("00320000"); // 12,800 bytes
    auto entry = readFileListEntry(e);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, QStringLiteral("LOG_0001.BIN"));
    EXPECT_EQ(entry->size, 12800u);
    // 12,800 / 1024 = 12.5, shown with one decimal.
    EXPECT_EQ(fileDisplayText(*entry), QStringLiteral("LOG_0001.BIN (12.5 KB)"));
    // The display text must lead back to the same name field, because the size in brackets is cut
    // off again.
    EXPECT_EQ(downloadNameField(fileDisplayText(*entry)), QByteArray("LOG_0001.BIN") + QByteArray(20, '\0'));

    // A name that fills all 32 bytes has no terminating zero, so reading must stop at the field's
    // end and not run on into the size.
    const QByteArray full(32, 'N');
    entry = readFileListEntry(full + hex("01000000"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name.size(), 32);
    EXPECT_FALSE(readFileListEntry(full));

    // A byte above 127 shows as the replacement character; a download sends the pod's own bytes.
    const QByteArray raw = QByteArray("R\xE9SUM\xC3\xA9.BIN");
    entry = readFileListEntry(raw + QByteArray(32 - raw.size(), '\0') + hex("00040000"));
    ASSERT_TRUE(entry);
    // Each byte is judged alone: C3 A9 gives two replacement characters, although together they
    // would be one letter in UTF-8.
    EXPECT_EQ(entry->name, QStringLiteral("R\uFFFDSUM\uFFFD\uFFFD.BIN"));
    EXPECT_EQ(entry->rawName, raw);
    EXPECT_EQ(fileDisplayText(*entry), QStringLiteral("R\uFFFDSUM\uFFFD\uFFFD.BIN (1.0 KB)"));
    // The replaced characters can't be turned back into bytes, so a request built from the entry
    // uses rawName, not the display text.
    EXPECT_EQ(commandOnAir(downloadRequest(*entry)), hex("AE0620") + raw + QByteArray(32 - raw.size(), '\0'));
    entry = readFileListEntry(full + hex("01000000"));
    EXPECT_EQ(downloadNameField(*entry), full);

    // One byte plus 36 for each entry: 1 + 3 * 36 = 109, and 1 + 255 * 36 = 9181.
    EXPECT_EQ(fileListJoinedSize(3), 109);
    EXPECT_EQ(fileListJoinedSize(255), 9181);
}

} // namespace
} // namespace kv::pod_protocol
