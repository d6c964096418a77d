/*
 * Feeds generated binary logs to the parser and compares the records with the samples they were
 * written from. Intact logs check exact field values and times; damaged, truncated and headless
 * ones check how the record size is guessed and how the walk finds its way back. The parser also
 * reports through a shared message log, so tests read the newest entry with a given message to
 * check skip counts and detected sizes. Sizes of 47, 61 and 64 bytes mostly run through the same
 * loops.
 */
#include "app/services/pod_formats/logs_binary_parser.h"

#include "app/services/pod_formats/testing/binary_log_fixture.h"
#include "platform/testing/scoped_time_zone.h"
#include "app/services/pod_formats/pod_logger.h"

#include <cmath>
#include <gtest/gtest.h>

namespace kv {
namespace {

using test::BinaryLogSample;
using test::writeBinaryLog;

// Gives each test an empty message log and a fixed local time zone. Entries are static state in
// the logger, so without the clearing a test could find messages left by an earlier one.
class BinaryParserTest : public ::testing::Test {
protected:
    void SetUp() override { PodLogger::clear(); }
    void TearDown() override { PodLogger::clear(); }

    static std::optional<PodLogEntry> lastLog(const QString& message) {
        const auto& e = PodLogger::entries();
        // Searches from the back, so that a loop over several record sizes sees the entry of its
        // current round.
        for (auto it = e.rbegin(); it != e.rend(); ++it) {
            if (it->message == message) return *it;
        }
        return std::nullopt;
    }

    // The record the parser must give for a sample.
    static SensorLog expected(const BinaryLogSample& s, int size) {
        SensorLog l;
        l.packetId = s.packetId;
        // The parser yields local times, so the expectation is built as local time too, in the
        // zone set by the fixture.
        l.timestamp = DateTime::local(s.year, s.month, s.day, s.hour, s.minute, s.second, s.millisecond);
        l.latitude = s.latitude;
        l.longitude = s.longitude;
        // The 47-byte layout stores speed as whole tenths: 123.4f becomes 1234 and reads back as
        // the double 123.4. The larger layouts hold a float, which is only widened.
        l.speed = size == 47 ? double(std::lround(double(s.speed) * 10.0)) / 10.0 : double(s.speed);
        l.accelX = s.accelX;
        l.accelY = s.accelY;
        l.accelZ = s.accelZ;
        l.gyroX = s.gyroX;
        l.gyroY = s.gyroY;
        l.gyroZ = s.gyroZ;
        // The 47-byte layout has no filtered accelerations, and the parser fills them with the raw
        // ones.
        l.filteredAccelX = size == 47 ? s.accelX : s.filteredAccelX;
        l.filteredAccelY = size == 47 ? s.accelY : s.filteredAccelY;
        l.filteredAccelZ = size == 47 ? s.accelZ : s.filteredAccelZ;
        return l;
    }

    // Berlin observes daylight saving, which the test of the spring change relies on.
    test::ScopedTimeZone tz{"Europe/Berlin"};
};

TEST_F(BinaryParserTest, EachRecordSizeGivesExactFields) {
    const auto samples = test::makeTrack(300);
    for (int size : {47, 61, 64}) {
        SCOPED_TRACE(size);
        const QByteArray data = writeBinaryLog(samples, size);
        EXPECT_EQ(BinaryParser::_detectPacketSize(data), size);
        const auto logs = BinaryParser::parseBytes(data);
        ASSERT_EQ(logs.size(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i) ASSERT_EQ(logs[i], expected(samples[i], size)) << i;
        // The log isn't cleared between sizes, so this also covers the earlier rounds with the
        // same message.
        EXPECT_FALSE(lastLog(size == 47 ? "Parse anomalies (v01)" : "Parse anomalies"));
        const auto detected = lastLog("Detected packet size");
        ASSERT_TRUE(detected);
        EXPECT_EQ(*detected->detail, QStringLiteral("%1B, totalPayload=%2B, estRecords=300").arg(size).arg(300 * size));
        const auto result = lastLog("Parse result");
        ASSERT_TRUE(result);
        // Records are 100 ms apart, so the last of 300 lies 299 × 0.1 = 29.9 s after the first.
        EXPECT_EQ(*result->detail, QStringLiteral("300 records, first=2024-05-18T14:00:00.000, last=2024-05-18T14:00:29.900"));
    }
}

TEST_F(BinaryParserTest, SpecificRecordValues) {
    BinaryLogSample s;
    s.packetId = 4000000123u;
    // Hour 24 passes the head check, which looks only at year, month and day, and must then carry
    // into the next day.
    s.year = 2024, s.month = 4, s.day = 30, s.hour = 24, s.minute = 0, s.second = 5, s.millisecond = 250;
    s.latitude = 51.5f, s.longitude = -0.25f, s.speed = 123.4f;
    s.accelX = 1.5f, s.accelY = -2.25f, s.accelZ = 9.75f, s.gyroX = 0.5f, s.gyroY = -0.125f, s.gyroZ = 3.0f;
    s.filteredAccelX = 1.25f, s.filteredAccelY = -2.0f, s.filteredAccelZ = 9.5f;

    const auto v01 = BinaryParser::parseBytes(writeBinaryLog({s}, 47));
    ASSERT_EQ(v01.size(), 1u);
    // This identifier exceeds 2147483647, so reading it as a signed 32-bit number would turn it
    // negative.
    EXPECT_EQ(v01[0].packetId, 4000000123LL);
    EXPECT_EQ(v01[0].speed, 123.4); // speed field 1234 in tenths
    EXPECT_EQ(v01[0].filteredAccelY, -2.25);
    // Hour 24 of 30 April is 1 May, 00:00.
    EXPECT_EQ(v01[0].timestamp, DateTime::local(2024, 5, 1, 0, 0, 5, 250));
    EXPECT_EQ(v01[0].timestamp.toIso8601String(), QStringLiteral("2024-05-01T00:00:05.250"));

    s.day = 31, s.hour = 10; // 31 April is 1 May
    const auto r64 = BinaryParser::parseBytes(writeBinaryLog({s}, 64));
    ASSERT_EQ(r64.size(), 1u);
    EXPECT_EQ(r64[0].timestamp.toIso8601String(), QStringLiteral("2024-05-01T10:00:05.250"));
    // The float nearest to 123.4 differs from the double 123.4, hence the cast instead of a plain
    // literal.
    EXPECT_EQ(r64[0].speed, double(123.4f));
    EXPECT_EQ(r64[0].filteredAccelZ, 9.5);
    EXPECT_EQ(r64[0].gyroY, -0.125);
}

TEST_F(BinaryParserTest, TimesAcrossADaylightSavingChangeMatchTheCalendar) {
    // The wall clock of the pod runs on through 02:00–03:00 of the spring change.
    const auto samples = test::makeTrack(72000, DateTime::utc(2024, 3, 31, 1, 30, 0));
    // 72000 records at 100 ms cover two hours, 01:30 to 03:30, so the log spans the whole skipped
    // hour.
    const auto logs = BinaryParser::parseBytes(writeBinaryLog(samples, 64));
    ASSERT_EQ(logs.size(), samples.size());
    for (size_t i = 0; i < samples.size(); i += 7) {
        const auto& s = samples[i];
        // The parser resolves the zone once per wall-clock minute and adds the rest; here each
        // checked record is resolved on its own, so a stale minute base would show.
        ASSERT_EQ(logs[i].timestamp, DateTime::local(s.year, s.month, s.day, s.hour, s.minute, s.second, s.millisecond))
            << i;
    }
}

TEST_F(BinaryParserTest, SizeDetectionEdges) {
    const auto samples = test::makeTrack(10);
    EXPECT_EQ(BinaryParser::_detectPacketSize(writeBinaryLog(samples, 47)), 47);  // 470 bytes
    EXPECT_EQ(BinaryParser::_detectPacketSize(writeBinaryLog(samples, 64)), 64);  // 640 bytes
    const QByteArray one61 = writeBinaryLog({samples[0]}, 61);
    EXPECT_EQ(BinaryParser::_detectPacketSize(one61), 61); // one head: 61 divides 61, not 64
    EXPECT_EQ(BinaryParser::parseBytes(one61).size(), 1u);
    // Zero is divisible by all three sizes, so neither the 47 nor the 61 rule applies and the
    // default of 64 remains.
    EXPECT_EQ(BinaryParser::_detectPacketSize(QByteArray()), 64);
    // 3904 is 61 × 64; a length that fits both sizes counts as 64.
    EXPECT_EQ(BinaryParser::_detectPacketSize(test::noValidHeadData(3904)), 64);
    // 329 bytes divide by 47 but leave 24 over 61 and 9 over 64, so the length alone decides.
    EXPECT_EQ(BinaryParser::_detectPacketSize(test::noValidHeadData(47 * 7)), 47);

    // Two heads 122 bytes apart: 61.
    QByteArray three = writeBinaryLog({samples[0], samples[1], samples[2]}, 61);
    // Bytes 4 and 5 of a record hold its year, so zeroing them removes the middle head. The
    // remaining gap of 122 is no record size itself but a multiple of 61.
    three[61 + 4] = 0;
    three[61 + 5] = 0;
    EXPECT_EQ(BinaryParser::_detectPacketSize(three), 61);
}

TEST_F(BinaryParserTest, SizeDetectionSurvivesDamagedHeads) {
    const auto samples = test::makeTrack(40);
    for (int size : {47, 61, 64}) {
        SCOPED_TRACE(size);
        QByteArray data = writeBinaryLog(samples, size);
        // Records 2 and 4 become the first two intact heads. Their gap is twice the record size,
        // 94, 122 or 128, and only the right size divides it.
        for (int k : {0, 1, 3}) data[k * size + 6] = 13; // month 13: no head
        EXPECT_EQ(BinaryParser::_detectPacketSize(data), size);
        const auto logs = BinaryParser::parseBytes(data);
        ASSERT_EQ(logs.size(), samples.size() - 3);
        EXPECT_EQ(logs[0], expected(samples[2], size));
        EXPECT_EQ(logs[1], expected(samples[4], size));
        ASSERT_TRUE(lastLog(size == 47 ? "Parse anomalies (v01)" : "Parse anomalies"));
    }
}

TEST_F(BinaryParserTest, YearsOutsideTheRangeAreSkipped) {
    auto samples = test::makeTrack(3);
    // 2021 and 2031 are 0x07E5 and 0x07EF, so both still have the high byte the search looks for,
    // and the range check itself must reject them.
    samples[1].year = 2021;
    samples[2].year = 2031;
    const QByteArray data = writeBinaryLog(samples, 64);
    EXPECT_FALSE(BinaryParser::_isValidHeader(data, 64));
    EXPECT_FALSE(BinaryParser::_isValidHeader(data, 128));
    EXPECT_TRUE(BinaryParser::_isValidHeader(data, 0));
    EXPECT_FALSE(BinaryParser::_isValidHeader(data, data.size() - 7)); // needs 8 bytes
    // One head gives no gap to measure, so the size comes from the length: 192 is a multiple of 64
    // but not of 47 or 61.
    const auto logs = BinaryParser::parseBytes(data);
    ASSERT_EQ(logs.size(), 1u);
    const auto anomalies = lastLog("Parse anomalies");
    ASSERT_TRUE(anomalies);
    // Walk from 64 while pos + 61 <= 192: positions 64…131.
    EXPECT_EQ(*anomalies->detail, QStringLiteral("syncSkips=68, parseErrors=0, goodRecords=1"));
    EXPECT_EQ(anomalies->level, LogLevel::warn);
}

TEST_F(BinaryParserTest, NoValidHeadGivesNothing) {
    const auto logs = BinaryParser::parseBytes(test::noValidHeadData(3904));
    EXPECT_TRUE(logs.empty());
    EXPECT_FALSE(lastLog("Parse result"));
    const auto anomalies = lastLog("Parse anomalies");
    ASSERT_TRUE(anomalies);
    // The last possible start is 3904 - 61 = 3843, and positions 0 to 3843 make 3844 skips.
    EXPECT_EQ(*anomalies->detail, QStringLiteral("syncSkips=3844, parseErrors=0, goodRecords=0"));
    EXPECT_TRUE(BinaryParser::parseBytes(QByteArray()).empty());
}

TEST_F(BinaryParserTest, ResynchronisesAfterCorruption) {
    const auto samples = test::makeTrack(2000);
    for (int size : {47, 61, 64}) {
        SCOPED_TRACE(size);
        const QByteArray clean = writeBinaryLog(samples, size);
        // The fixed seed makes the damage the same on each run.
        const QByteArray damaged = writeBinaryLog(samples, size, {.corruptFraction = 0.01, .seed = 42});
        const auto logs = BinaryParser::parseBytes(damaged);
        // Every untouched record is found, in order, with its exact values.
        size_t next = 0, intact = 0;
        for (size_t k = 0; k < samples.size(); ++k) {
            const qsizetype at = qsizetype(k) * size;
            // Comparing raw bytes picks out the records the damage missed; only those must come
            // back exactly.
            if (damaged.mid(at, size) != clean.mid(at, size)) continue;
            ++intact;
            const SensorLog want = expected(samples[k], size);
            while (next < logs.size() && !(logs[next] == want)) ++next;
            // The cursor only moves forward, so a record found out of order counts as lost. Extra
            // records read from damaged stretches are stepped over.
            ASSERT_LT(next, logs.size()) << "record " << k << " lost";
        }
        // Guards against a run in which nearly everything was damaged and the loop above checked
        // next to nothing.
        EXPECT_GT(intact, samples.size() / 3);
        EXPECT_LE(logs.size(), samples.size() + 5);
    }
}

TEST_F(BinaryParserTest, TruncatedLastRecord) {
    const auto samples = test::makeTrack(20);
    // The 64-byte walk needs only 61 bytes of the last record.
    EXPECT_EQ(BinaryParser::parseBytes(writeBinaryLog(samples, 64, {.truncateLastRecord = 3})).size(), 20u);
    // Four missing bytes leave 60, one short of the end of the filtered accelerations at byte 61.
    EXPECT_EQ(BinaryParser::parseBytes(writeBinaryLog(samples, 64, {.truncateLastRecord = 4})).size(), 19u);
    EXPECT_EQ(BinaryParser::parseBytes(writeBinaryLog(samples, 61, {.truncateLastRecord = 1})).size(), 19u);
    EXPECT_EQ(BinaryParser::parseBytes(writeBinaryLog(samples, 47, {.truncateLastRecord = 1})).size(), 19u);
    // The 17 bytes left still contain a complete valid head, but a record needs all 47 and must
    // not be read in part.
    const auto logs = BinaryParser::parseBytes(writeBinaryLog(samples, 47, {.truncateLastRecord = 30}));
    ASSERT_EQ(logs.size(), 19u);
    EXPECT_EQ(logs.back(), expected(samples[18], 47));
}

} // namespace
} // namespace kv
