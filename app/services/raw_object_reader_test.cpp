/*
 * Holds the fast reading of a raw GPS object against the slower reading through a JSON tree, whose
 * verdict counts as right. A text goes through both, each result is caught as an object or an
 * error text, and the two outcomes are compared down to the bits of the reals and the wording of
 * the messages. The texts come from the writer itself, from a table of hand-made shapes, and from
 * cutting and altering these. The gzip tests send such texts through the streaming reader too, and
 * check that written points survive storing to the precision kept.
 */
#include "app/services/raw_object_reader.h"
#include "app/services/gzip_test_support.h"

#include "app/services/gps_cache_service.h"
#include "app/services/segment_processing_service.h"
#include "platform/base/json.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace kv {
namespace {

// What a reading gave: the object, or the error's text.
struct RawReadOutcome {
    std::optional<RawGpsObject> object;
    std::string error;
};

// The reading before the fast reader: the JSON tree, then its samples.
RawReadOutcome rawTreeRead(std::string_view text) {
    RawReadOutcome out;
    try {
        // Parsing and the object check both stand inside the try, so a syntax error keeps the
        // parser's own message and a list such as [1, 2] gives the fixed text thrown below. The
        // fast reading must repeat either one word for word.
        const Json o = Json::parse(text.begin(), text.end());
        if (!o.is_object()) throw std::runtime_error("the raw GPS object is not a JSON object");
        out.object = rawGpsObjectFromTree(o);
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

// Goes through readRawGpsObject, which falls back to the tree when the scanner refuses a text.
// Equal outcomes therefore show only that the caller sees no difference; whether the scanner
// itself took the text is checked apart, with scanRawGpsObject.
RawReadOutcome rawFastRead(std::string_view text) {
    RawReadOutcome out;
    try {
        out.object = readRawGpsObject(text);
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    return out;
}

// Compares reals as bits because == would call 0.0 and -0.0 equal and a NaN unequal to itself. An
// absent value gets a NaN pattern, which no finite real has, so absent against 0.0 counts as a
// difference.
uint64_t rawBits(std::optional<double> v) { return v ? std::bit_cast<uint64_t>(*v) : 0x7ff4dead0000beefULL; }

// Every field of the two points, reals to the bit.
void expectSamePoint(const GPSDataPoint& a, const GPSDataPoint& b, const std::string& where) {
    EXPECT_EQ(a.timestampUs(), b.timestampUs()) << where;
    EXPECT_EQ(a.timestamp().isUtc(), b.timestamp().isUtc()) << where;
    EXPECT_EQ(a.heartRate(), b.heartRate()) << where;
    const auto reals = [](const GPSDataPoint& p) {
        return std::vector<uint64_t>{rawBits(p.latitude()),       rawBits(p.longitude()),   rawBits(p.velocity()),
                                     rawBits(p.acceleration()),   rawBits(p.deceleration()), rawBits(p.distance()),
                                     rawBits(p.metabolicPower()), rawBits(p.gpsQuality()),  rawBits(p.accelX()),
                                     rawBits(p.accelY()),         rawBits(p.accelZ()),      rawBits(p.gyroX()),
                                     rawBits(p.gyroY()),          rawBits(p.gyroZ())};
    };
    EXPECT_EQ(reals(a), reals(b)) << where;
}

void expectSameObject(const RawGpsObject& a, const RawGpsObject& b, const std::string& where) {
    EXPECT_EQ(a.empty, b.empty) << where;
    EXPECT_EQ(a.pointCount, b.pointCount) << where;
    EXPECT_EQ(a.listError, b.listError) << where;
    EXPECT_EQ(a.skipped, b.skipped) << where;
    // Stops here when the counts differ, since the loop indexes both vectors by the first one's
    // size. An ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_EQ(a.points.size(), b.points.size()) << where;
    for (size_t i = 0; i < a.points.size(); ++i) expectSamePoint(a.points[i], b.points[i], where + " #" + std::to_string(i));
}

void expectSameOutcome(const RawReadOutcome& fast, const RawReadOutcome& tree, const std::string& where) {
    // An object on one side and an error on the other ends the comparison before the dereferences
    // below.
    ASSERT_EQ(fast.object.has_value(), tree.object.has_value()) << where << ": " << fast.error << " / " << tree.error;
    if (tree.object) expectSameObject(*fast.object, *tree.object, where);
    else EXPECT_EQ(fast.error, tree.error) << where;
}

// Sixty points that walk five times through twelve awkward reals, among them the smallest
// subnormal, the largest magnitude, a negative zero and numbers with more digits than the store
// keeps. The sign pattern repeats every 3 points and the reals every 12, so each real keeps one
// sign; longitude and accelY carry the opposite one.
std::vector<GPSDataPoint> rawWrittenPoints() {
    std::vector<GPSDataPoint> pts;
    const double reals[] = {5e-324, -2.2250738585072014e-308, 1e300, -1.7976931348623157e308, 0.1, 1.0 / 3, -0.0,
                            123456789012345680.0, 7.0, 51.50734512345678, 3e-7, -12.5};
    // The steps of 100.007 ms carry the times over an hour's end: point 10 is at 00:59:59.900070
    // and point 11 at 01:00:00.000077, so a cached minute has to change. In European zones the
    // clocks go forward at that very hour, which the local times then cross too.
    const DateTime t0 = DateTime::utc(2024, 3, 31, 0, 59, 58, 900);
    for (int i = 0; i < 60; ++i) {
        const double x = reals[i % std::size(reals)] * (i % 3 == 0 ? 1 : -1);
        DateTime t = t0.add(Duration::fromMicroseconds(int64_t(i) * 100'007));
        if (i % 4 == 1) t = t.toLocal(); // written without a zone
        pts.emplace_back(GPSDataPoint::Fields{.timestamp = t, .latitude = x, .longitude = -x, .velocity = x,
                                              .acceleration = x / 7, .deceleration = x * 0.75, .distance = x,
                                              .heartRate = 60 + i, .metabolicPower = x, .gpsQuality = x,
                                              .accelX = x, .accelY = -x, .accelZ = x});
    }
    return pts;
}

// Objects of the shapes stored today and before, and ones that are damaged.
const char* const kRawShapes[] = {
    // Old writers: pretty-printed, other key orders, integers, missing and null fields.
    "{\n  \"points\": [\n    {\"velocity\": 3, \"timestamp\": \"2024-06-01T10:00:00.000\", \"heart_rate\": 70},\n"
    "    {\"timestamp\": \"2024-06-01T10:00:00.1Z\", \"latitude\": null, \"distance\": 1E2, \"gps_quality\": -0}\n  ],\n"
    "  \"point_count\": 2\n}\n",
    R"({"version":"1.0","point_count":"two","points":[{"timestamp":"2024-06-01T10:00:00+02:00","velocity":-0.0},)"
    R"({"timestamp":"2024-06-01 10:00:01","accelX":1e-5,"accelY":18446744073709551615,"accelZ":-9223372036854775808},)"
    R"({"timestamp":"2024-06-01T10:00:01.1234565Z","heart_rate":18446744073709551615},)"
    R"({"timestamp":"2024-06-01T10:00:01.9999999Z","heart_rate":-9223372036854775809},)"
    R"({"timestamp":"2024-06-01T24:00:00Z"},{"timestamp":"2024-02-31T10:00:00"}]})",
    // Samples the tree leaves out, each for its own reason, and what is not a sample at all.
    R"({"point_count":7.5,"points":[7,null,[1],"x",{},{"timestamp":null},{"timestamp":5},{"timestamp":"noon"},)"
    R"({"timestamp":"2024-06-01T10:00:60Z"},{"timestamp":"2024-06-01T10:00:00Z","velocity":"fast"},)"
    R"({"timestamp":"2024-06-01T10:00:00Z","heart_rate":72.5},{"timestamp":"2024-06-01T10:00:00Z","heart_rate":true},)"
    R"({"timestamp":"2024-06-01T10:00:00Z","accelZ":{"x":[1,{"y":[]}]}},{"timestamp":"2024-06-01T10:00:00Z","other":[1,2,{"a":"b"}]}]})",
    // Escapes, duplicate keys (the last counts), a second list, unknown keys of every kind.
    "{\"points\":[{\"timestamp\":\"x\"}],\"extra\":{\"a\":[true,false,null,\"\\u00e9\\ud83d\\ude00\"]},"
    "\"points\":[{\"time\\u0073tamp\":\"2024-06-01T10:00:00\\u002e5Z\",\"velocity\":1,\"velocity\":2.5,\"timestamp\":\"2024-06-01T10:00:00.250Z\"},"
    "{\"timestamp\":\"2024-06-01T10:00:00Z\",\"caf\xc3\xa9\":\"\xe2\x82\xac\xf0\x9f\x98\x80\\\"\\\\\\/\\b\\f\\n\\r\\t\"}],\"point_count\":[1,{\"a\":null}]}",
    "\xEF\xBB\xBF{\"points\":[{\"timestamp\":\"2024-06-01T10:00:00Z\"}]}",
    R"({"points":"many","point_count":0})",
    R"({"point_count":0})",
    "{}",
    " { } ",
    R"({"points":[]})",
    // Not objects, and text that is not JSON.
    "[1, 2]",
    "\"points\"",
    "",
    "   ",
    R"({"points":[{"timestamp":"2024-06-01T10:00:00Z"}]} x)",
    R"({"points":[{"timestamp":"2024-06-01T10:00:00Z"},]})",
    R"({"points":[{"timestamp":"2024-06-01T10:00:00Z",}]})",
    R"({"points":[{"timestamp":"2024-06-01T10:00:00Z" "velocity":1}]})",
    R"({"points":[{"timestamp":"2024-06-01T10:00:00Z","velocity":01}]})",
    R"({"points":[{"timestamp":"2024-06-01T10:00:00Z","velocity":1.}]})",
    R"({"points":[{"timestamp":"2024-06-01T10:00:00Z","velocity":+1}]})",
    R"({"points":[{"timestamp":"2024-06-01T10:00:00Z","velocity":1e999}]})",
    R"({"points":[{"timestamp":"2024-06-01T10:00:00Z","velocity":1e-999}]})",
    R"({"points":[{"timestamp":"2024-06-01T10:00:00Z","velocity":NaN}]})",
    R"({"points":[{"timestamp":"2024-06-01T10:00:00Z","velocity":tru}]})",
    "{\"points\":[{\"timestamp\":\"2024-06-01T10:00:00Z\",\"n\":\"\xe9\"}]}",         // Latin-1, not UTF-8
    "{\"points\":[{\"timestamp\":\"2024-06-01T10:00:00Z\",\"n\":\"\xed\xa0\x80\"}]}", // a surrogate in UTF-8
    "{\"points\":[{\"timestamp\":\"2024-06-01T10:00:00Z\",\"n\":\"\\udc00\"}]}",      // a lone low surrogate
    "{\"points\":[{\"timestamp\":\"2024-06-01T10:00:00Z\",\"n\":\"a\tb\"}]}",          // a raw control character
    "{\"points\":[{\"timestamp\":\"2024-06-01T10:00:00Z\",\"n\":\"\\x\"}]}",
    "{\"points\":[]}\0trailing",
    R"({"points":[{"timestamp":"2024-06-01T10:00:00Z"})",
};

TEST(RawObjectReader, EveryShapeReadsAsTheTreeReadsIt) {
    const QByteArray written = GpsCacheService::gunzip(
        SegmentProcessingService::rawGpsObject(rawWrittenPoints(), "p", "s", DateTime::utc(2024, 5, 4)), 1 << 30);
    std::vector<std::string> texts = {written.toStdString()};
    for (const char* s : kRawShapes) texts.emplace_back(s);
    // The table's entry with a NUL ends at that NUL when built from a char pointer, leaving a
    // plain object. The length is given here to keep the whole text: 13 characters of object, the
    // NUL and 8 of "trailing" make 22.
    texts.emplace_back(std::string("{\"points\":[]}\0trailing", 22));
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        const std::string where = "case " + std::to_string(i);
        const RawReadOutcome tree = rawTreeRead(text);
        expectSameOutcome(rawFastRead(text), tree, where);
        // Well-formed objects are read by the fast reader itself, not handed to the tree (but for
        // a real below the smallest and text after a NUL, which the parser takes as the end).
        const auto scanned = scanRawGpsObject(text);
        // 1e-999 is too small for a double, and from_chars reports that as out of range, so the
        // scanner leaves it to the tree. 1e999 needs no exception here, since the tree refuses it
        // as well.
        const bool treeOnly = text.find("1e-999") != std::string::npos || text.find('\0') != std::string::npos;
        // Checks both directions: a well-formed object the scanner passes on would still read
        // correctly, only slowly, and a malformed text it accepts would hide an error of the
        // parser.
        EXPECT_EQ(scanned.has_value(), tree.object && !treeOnly) << where;
        if (scanned && tree.object) expectSameObject(*scanned, *tree.object, where);
    }
    // The written object: every point back, bit for bit.
    const RawGpsObject back = readRawGpsObject(written.toStdString());
    EXPECT_EQ(back.pointCount, "60");
    EXPECT_TRUE(back.skipped.empty());
    const auto pts = rawWrittenPoints();
    ASSERT_EQ(back.points.size(), pts.size());
    // Times written without a zone come back as that wall-clock time in UTC, as the tree reads
    // them; each real comes back within half a unit of its stored last decimal (positions 7,
    // the rest 10), or to the bit where it is too large for them.
    for (size_t i = 0; i < pts.size(); ++i) {
        // Local times are written as wall-clock text without a zone, so after reading their
        // instant can differ from the source by the zone's offset. Those points are left out of
        // this comparison.
        if (!pts[i].timestamp().isUtc()) continue;
        const GPSDataPoint& a = back.points[i];
        const GPSDataPoint& b = pts[i];
        EXPECT_EQ(a.timestampUs(), b.timestampUs()) << i;
        EXPECT_EQ(a.heartRate(), b.heartRate()) << i;
        const std::pair<std::optional<double>, std::optional<double>> reals[] = {
            {a.latitude(), b.latitude()},     {a.longitude(), b.longitude()},           {a.velocity(), b.velocity()},
            {a.acceleration(), b.acceleration()}, {a.deceleration(), b.deceleration()}, {a.distance(), b.distance()},
            {a.metabolicPower(), b.metabolicPower()}, {a.gpsQuality(), b.gpsQuality()}, {a.accelX(), b.accelX()},
            {a.accelY(), b.accelY()},         {a.accelZ(), b.accelZ()}};
        const int decimals[] = {7, 7, 10, 10, 10, 10, 10, 10, 10, 10, 10};
        for (size_t f = 0; f < std::size(reals); ++f) {
            // An absent value counts as 0 on both sides. The accelerometer needs this: axes too
            // small for 10 decimals can be stored as zeros, and a sample whose three stored axes
            // are +0 comes back with none.
            const double read = reals[f].first.value_or(0), was = std::isfinite(reals[f].second.value_or(0)) ? reals[f].second.value_or(0) : 0;
            // 4503599627370496 is 2^52, from which a double has no fraction bits left, so a value
            // that large in units of its last decimal must come back exactly. Latitude
            // 51.50734512345678 times 10^7 is about 5.2e8, far below, and may be off by 5e-8. Near
            // the top of the range the product overflows to infinity, which also picks the exact
            // branch.
            if (std::fabs(was) * std::pow(10.0, decimals[f]) >= 4503599627370496.0) EXPECT_EQ(read, was) << i << " field " << f;
            else EXPECT_LE(std::fabs(read - was), 0.5000001 * std::pow(10.0, -decimals[f])) << i << " field " << f;
        }
    }
}

// Every cut and many one-byte changes of an object: the same verdict, points and messages as
// the tree.
TEST(RawObjectReader, CutAndDamagedTextReadsAsTheTreeReadsIt) {
    const std::string text = kRawShapes[3];
    // The upper bound is included, so the cuts run from the empty text to the undamaged one.
    for (size_t n = 0; n <= text.size(); ++n)
        expectSameOutcome(rawFastRead(text.substr(0, n)), rawTreeRead(text.substr(0, n)), "cut " + std::to_string(n));
    // Structural characters can turn one valid structure into another. The rest break tokens or
    // the encoding: \x01 is a control character, \xc3 opens a two-byte sequence and \xff occurs in
    // no UTF-8 text.
    const char swaps[] = {'}', ']', ',', ':', '"', '\\', 'x', '0', '-', 'e', '.', ' ', '\x01', '\xc3', '\xff', '{', '['};
    for (size_t i = 0; i < text.size(); ++i)
        for (char c : swaps) {
            std::string damaged = text;
            damaged[i] = c;
            expectSameOutcome(rawFastRead(damaged), rawTreeRead(damaged),
                              "byte " + std::to_string(i) + " as " + std::to_string(int(c)));
            // Leaves at the first difference, a failed cut above included. The loops make 17
            // changes to each byte, so one mistake in a reader could otherwise print thousands of
            // failures.
            if (HasFailure()) return;
        }
}

// The gzip bytes: the same text as zlib's inflate gives, and zlib's errors and messages.
TEST(RawObjectReader, CompressedObjectsInflateAsZlibDoesWithinTheCap) {
    const QByteArray text = GpsCacheService::gunzip(
        SegmentProcessingService::rawGpsObject(rawWrittenPoints(), "p", "s", DateTime::utc(2024, 5, 4)), 1 << 30);
    // The reference path: inflate the whole stream with gunzip under the cap, then read the text
    // as a tree. Errors of either step end in the same string, so a case may fail in the gzip
    // layer or in the JSON and is compared the same way.
    const auto old = [](const QByteArray& gz, int64_t cap) {
        RawReadOutcome out;
        try {
            const QByteArray t = GpsCacheService::gunzip(gz, cap);
            return rawTreeRead(std::string_view(t.constData(), size_t(t.size())));
        } catch (const std::exception& e) {
            out.error = e.what();
        }
        return out;
    };
    const auto fresh = [](const QByteArray& gz, int64_t cap) {
        RawReadOutcome out;
        try {
            out.object = decodeRawGpsObject(gz, cap);
        } catch (const std::exception& e) {
            out.error = e.what();
        }
        return out;
    };
    const QByteArray packed = test::gzipText(text);
    QByteArray badCrc = packed;
    // A gzip stream ends in eight bytes, four of CRC-32 and four of length, low byte first. The
    // sixth byte from the end lies in the CRC, so one flipped bit there leaves the data and the
    // length intact.
    badCrc[badCrc.size() - 6] = char(badCrc[badCrc.size() - 6] ^ 1);
    QByteArray badLength = packed;
    // The last byte is the top one of the length, so this flip puts the stored length 16777216 off
    // the real one.
    badLength[badLength.size() - 1] = char(badLength[badLength.size() - 1] ^ 1);
    QByteArray badHeader = packed;
    badHeader[3] = char(0x20); // a reserved flag
    gz_header named{};
    named.name = reinterpret_cast<Bytef*>(const_cast<char*>("gps.json"));
    named.comment = reinterpret_cast<Bytef*>(const_cast<char*>("recording"));
    named.hcrc = 1;
    gz_header extra{};
    std::string field = "KVab";
    extra.extra = reinterpret_cast<Bytef*>(field.data());
    extra.extra_len = uInt(field.size());
    QByteArray badBlock = packed;
    // The fixed gzip header is 10 bytes when no optional field follows, so byte 10 opens the first
    // block. Its lowest bit marks the last block and the next two give the type; 0x06 sets both
    // type bits and leaves the lowest as it was.
    badBlock[10] = char(badBlock[10] | 0x06); // block type 3
    // Each case has its own cap, so the limit is tested on both sides, at text.size() and one byte
    // below. No expected result is listed: for a second member or trailing bytes too, the
    // reference path says what must come out.
    const struct {
        const char* name;
        QByteArray bytes;
        int64_t cap;
    } cases[] = {
        {"written", packed, 1 << 30},
        {"exactly at the cap", packed, text.size()},
        {"a byte past the cap", packed, text.size() - 1},
        {"far past the cap", test::gzipText(QByteArray(8 << 20, ' ') + text), 1 << 20},
        {"cut short", packed.left(packed.size() / 2), 1 << 30},
        {"trailer cut", packed.left(packed.size() - 3), 1 << 30},
        {"damaged check", badCrc, 1 << 30},
        {"damaged length", badLength, 1 << 30},
        {"unknown flag", badHeader, 1 << 30},
        {"damaged block", badBlock, 1 << 30},
        {"name, comment and header check", test::gzipText(text, &named), 1 << 30},
        {"extra field", test::gzipText(text, &extra), 1 << 30},
        {"two members", packed + test::gzipText("{}"), 1 << 30},
        {"trailing bytes", packed + "garbage", 1 << 30},
        {"plain text", text, 1 << 30},
        {"nothing", QByteArray(), 1 << 30},
        {"a damaged object inside", test::gzipText(text.left(text.size() - 2)), 1 << 30},
    };
    for (const auto& c : cases) expectSameOutcome(fresh(c.bytes, c.cap), old(c.bytes, c.cap), c.name);
    // Here the message is fixed rather than taken from gunzip, so a change made to both paths at
    // once is still noticed. 1 << 20 is the 1048576 in the text, and the 8 MiB of spaces run past
    // it.
    try {
        decodeRawGpsObject(test::gzipText(QByteArray(8 << 20, ' ')), 1 << 20);
        ADD_FAILURE() << "inflated past the cap";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "gunzip: the object inflates to more than 1048576 bytes");
    }
    EXPECT_EQ(decodeRawGpsObject(packed, text.size()).points.size(), 60u);
}

// Objects of many windows of text (the stream is read as it inflates): cut anywhere, long
// units, damage far into the text.
TEST(RawObjectReader, LongObjectsReadAsTheyInflateAsTheTreeReadsThem) {
    std::vector<GPSDataPoint> pts;
    const auto few = rawWrittenPoints();
    // 150 copies of the 60 points make 9000 samples. The times jump back at each copy, from
    // 01:00:04 to 00:59:58, so cached times cannot count on a rising order.
    for (int k = 0; k < 150; ++k) pts.insert(pts.end(), few.begin(), few.end());
    const QByteArray written = GpsCacheService::gunzip(SegmentProcessingService::rawGpsObject(pts, "p", "s", DateTime::utc(2024, 5, 4)), 1 << 30);
    Json tree = Json::parse(written.toStdString());
    // The string is one unit for the streaming reader, which has to start it over with more text
    // each time the window ends inside it.
    tree["notes"] = std::string(700 * 1024, 'n'); // a member longer than the window
    tree["points"][5000]["extra"] = Json::array({std::string(300 * 1024, 'e'), 1.5});
    const std::string pretty = tree.dump(1);
    std::string damaged = pretty;
    // Wherever the # lands, inside a string or between tokens, the tree's verdict is the one
    // expected, even though the streaming reader has gone through much of the text by then.
    damaged[damaged.size() * 3 / 4] = '#';
    // With the list first, the count is not known yet when the vector is sized, so the reader has
    // to estimate from the length of the text.
    const std::string moved = "{\"points\":" + tree["points"].dump() + ",\"point_count\":" + std::to_string(pts.size()) + "}";
    for (const std::string& text : {written.toStdString(), pretty, damaged, moved}) {
        const QByteArray packed = test::gzipText(QByteArray::fromStdString(text));
        RawReadOutcome fast;
        try {
            fast.object = decodeRawGpsObject(packed, 1 << 30);
        } catch (const std::exception& e) {
            fast.error = e.what();
        }
        expectSameOutcome(fast, rawTreeRead(text), "long text of " + std::to_string(text.size()));
        // Comparing with the same text read from memory tells a fault of the windowing from one of
        // the scanner itself.
        expectSameOutcome(fast, rawFastRead(text), "long text of " + std::to_string(text.size()));
    }
    EXPECT_EQ(decodeRawGpsObject(test::gzipText(written), 1 << 30).points.size(), pts.size());
}


// Every compression level gives the same text, in a stream zlib and the decoder take: a
// recording over many blocks with absent fields and a day's turn, and recordings too short to
// repeat anything (no point, one, two alike, one of the widest numbers).
TEST(RawObjectReader, EveryLevelWritesTheSameText) {
    std::vector<GPSDataPoint> pts;
    const DateTime t0 = DateTime::utc(2024, 3, 31, 23, 58, 0);
    for (int i = 0; i < 30000; ++i) {
        // Each 97th point is scaled by 1e300, so its square in metabolicPower overflows to
        // infinity unless the sine is 0, as at point 0. The writer thus meets huge and non-finite
        // reals among ordinary ones.
        const double x = std::sin(i * 0.01) * (i % 97 == 0 ? 1e300 : 7.5);
        GPSDataPoint::Fields f{.timestamp = t0.add(Duration::fromMicroseconds(int64_t(i) * 100'003)),
                               .latitude = 51.5 + i * 1e-7, .longitude = -0.12 - i * 3e-8, .velocity = std::abs(x),
                               .acceleration = x / 3, .deceleration = 0, .distance = std::abs(x) / 10,
                               .heartRate = 60 + i % 120, .metabolicPower = x * x, .gpsQuality = double(i % 5),
                               .accelX = x, .accelY = -x, .accelZ = 1 / (1 + x * x)};
        // The divisors 13 and 17 share no factor, so all four combinations of present and absent
        // latitude and power occur.
        if (i % 13 == 0) f.latitude = std::nullopt;
        if (i % 17 == 0) f.metabolicPower = std::nullopt;
        if (i % 1000 == 7) f.timestamp = f.timestamp.toLocal();
        pts.emplace_back(f);
    }
    auto point = [](int i, double v) {
        return GPSDataPoint(GPSDataPoint::Fields{.timestamp = DateTime::utc(2024, 1, 1).add(Duration::fromSeconds(i)), .latitude = v,
                                                 .longitude = -v, .velocity = v, .acceleration = -v, .deceleration = v, .distance = v,
                                                 .heartRate = 0, .metabolicPower = v, .gpsQuality = v, .accelX = v, .accelY = v, .accelZ = v});
    };
    const std::vector<std::vector<GPSDataPoint>> cases = {
        pts, {}, {point(0, 1.5)}, {point(0, 2.25), point(1, 2.25)}, {point(0, -1.2345678901234567e-300), point(1, 1.7976931348623157e308)}};
    for (size_t c = 0; c < cases.size(); ++c) {
        const QByteArray stored = SegmentProcessingService::rawGpsObject(cases[c], "p", "s", DateTime::utc(2024, 5, 4));
        const QByteArray text = GpsCacheService::gunzip(stored, 1 << 30);
        for (int level : {0, 2, 3})
            EXPECT_EQ(GpsCacheService::gunzip(SegmentProcessingService::rawGpsObject(cases[c], "p", "s", DateTime::utc(2024, 5, 4), level), 1 << 30),
                      text) << "case " << c << " level " << level;
        const RawGpsObject decoded = decodeRawGpsObject(stored, 1 << 30);
        ASSERT_EQ(decoded.points.size(), cases[c].size()) << "case " << c;
        const RawGpsObject read = readRawGpsObject(std::string_view(text.constData(), size_t(text.size())));
        // Compares each 997th point to keep the run short: 31 of the 30000, and just the first of
        // a short list. Both sides read the same text, one from the gzip stream and one from
        // memory.
        for (size_t i = 0; i < decoded.points.size(); i += 997) expectSamePoint(decoded.points[i], read.points[i], "point " + std::to_string(i));
    }
}

// An object stored before the numbers had fixed decimals (shortest round-trip text of every
// double, gzip by another compressor) still reads, to the last bit.
TEST(RawObjectReader, ObjectsOfFullPrecisionStillRead) {
    std::vector<GPSDataPoint> pts;
    Json points = Json::array();
    for (int i = 0; i < 500; ++i) {
        // At point 0 the sine is 0, which makes accelX 0.0 and accelY -0.0. accelZ stays between
        // about 0.8 and 1.2, so the rule that drops three zero axes touches no point here and the
        // comparison can ask for equal bits.
        const double x = std::sin(i * 0.37) * 3.3;
        const GPSDataPoint p(GPSDataPoint::Fields{.timestamp = DateTime::utc(2024, 5, 4, 15).add(Duration::fromMicroseconds(int64_t(i) * 100'001)),
                                                  .latitude = 51.50734512345678 + i * 1.3e-8, .longitude = -0.1278 - i * 7e-9,
                                                  .velocity = std::abs(x), .acceleration = x / 3, .deceleration = x / 7, .distance = 1.0 / 3,
                                                  .heartRate = 120 + i % 40, .metabolicPower = x * x / 3, .gpsQuality = 85.7 + x,
                                                  .accelX = x / 11, .accelY = -x / 13, .accelZ = 1 + x / 17});
        pts.push_back(p);
        points.push_back({{"timestamp", p.timestamp().toIso8601String().toStdString()}, {"latitude", *p.latitude()},
                          {"longitude", *p.longitude()}, {"velocity", p.velocity()}, {"acceleration", p.acceleration()},
                          {"deceleration", p.deceleration()}, {"distance", p.distance()}, {"heart_rate", *p.heartRate()},
                          {"metabolic_power", *p.metabolicPower()}, {"gps_quality", *p.gpsQuality()}, {"accelX", *p.accelX()},
                          {"accelY", *p.accelY()}, {"accelZ", *p.accelZ()}});
    }
    const Json object = {{"version", "1.0"}, {"session_id", "s"}, {"player_id", "p"}, {"point_count", pts.size()},
                         {"created_at", "2024-05-04T17:00:00.000"}, {"points", points}};
    const RawGpsObject read = decodeRawGpsObject(test::gzipText(QByteArray::fromStdString(object.dump())), 1 << 30);
    ASSERT_EQ(read.points.size(), pts.size());
    // No tolerance here, unlike for the store's fixed decimals: the shortest text that names a
    // double must lead back to that very double.
    for (size_t i = 0; i < pts.size(); ++i) expectSamePoint(read.points[i], pts[i], "point " + std::to_string(i));
}

} // namespace
} // namespace kv
