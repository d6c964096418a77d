/*
 * Checks how lines of raw pod text become GPS points, a session row and columns of figures. Text
 * goes through parseText, which smooths the speeds and counts the invalid lines, then through
 * repairedPoints, which rejects spikes and settles the unit; parseFile and processFile run that
 * path from disk, and parseTextColumns fills columns without building points. KVRawParserState
 * carries the date and the recent speeds from one line to the next, so lines must be fed to it in
 * order. Several tests compare two routes for exact equality, and log checks go through a message
 * handler that the whole process shares.
 */
#include "app/services/kv_raw_data_parser.h"
#include "app/services/pod_like_raw_log_test_support.h"

#include "app/services/gps_data_processing/metrics_calculator.h"
#include "platform/base/clock.h"
#include "platform/testing/run_task.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

namespace kv {
namespace {

// Only the date of this start matters to the lines: most samples below are at 06:00, earlier than
// 09:00, and still land on 18 May.
const DateTime kStart = DateTime::utc(2024, 5, 18, 9, 0);

// Returns the points as parseText leaves them: speeds are smoothed, but spikes and the unit are
// not settled, since repairedPoints is not called.
std::vector<GPSDataPoint> parse(const std::string& text, DateTime start = kStart) {
    return KVRawDataParser::parseText(text, start).points;
}

// Feeds one line at a time to a fresh parser and checks whether it gives a sample, at what time,
// and with or without a gyroscope. Seven fields are the least for a sample and ten are needed for
// the gyroscope, so eight fields give a sample without one, and fields past the tenth are ignored.
TEST(KVRawDataParserTest, LineFormat) {
    struct Case {
        const char* line;
        bool sample;
        int64_t ms;    // time of day in ms
        // The fraction of a second is read by place and cut at milliseconds: ".1" is 100 ms, ".12"
        // is 120 and ".123456" is 123.
        bool gyro;
    } cases[] = {
        {"$06:53:10.100,0.436,0.925,0.003,-26.092,27.776,0.09*", true, ((6 * 60 + 53) * 60 + 10) * 1000 + 100, false},
        {"06:53:10.1,0.4,0.9,0.0,-26.0,27.7,1.5", true, ((6 * 60 + 53) * 60 + 10) * 1000 + 100, false},
        {"06:53:10,0.4,0.9,0.0,-26.0,27.7,1.5", true, ((6 * 60 + 53) * 60 + 10) * 1000, false},
        {"06:53:10.12,0.4,0.9,0.0,-26.0,27.7,1.5", true, ((6 * 60 + 53) * 60 + 10) * 1000 + 120, false},
        {"06:53:10.123456,0.4,0.9,0.0,-26.0,27.7,1.5", true, ((6 * 60 + 53) * 60 + 10) * 1000 + 123, false},
        {"06:53:10.1,0.4,0.9,0.0,-26.0,27.7,1.5,0.1", true, ((6 * 60 + 53) * 60 + 10) * 1000 + 100, false},  // 8 fields
        {"06:53:10.1,0.4,0.9,0.0,-26.0,27.7,1.5,0.1,0.2,0.3*", true, ((6 * 60 + 53) * 60 + 10) * 1000 + 100, true},
        {"06:53:10.1,0.4,0.9,0.0,-26.0,27.7,1.5,0.1,0.2,0.3,9,9", true, ((6 * 60 + 53) * 60 + 10) * 1000 + 100, true},
        {"06:59:70,0.4,0.9,0.0,-26.0,27.7,1.5", true, (7 * 3600 + 10) * 1000, false}, // carries over
        {"06:53,0.4,0.9,0.0,-26.0,27.7,1.5", false, 0, false},          // two time parts
        {"06:53:10.1,0.4,0.9,0.0,-26.0,27.7", false, 0, false},         // six fields
        {"06:53:10.1,0.4,x,0.0,-26.0,27.7,1.5", false, 0, false},       // bad number
        {"06:53:10.1,0.4,,0.0,-26.0,27.7,1.5", false, 0, false},        // empty field
        {"06:53:10.1,0.4,0.9,0.0,-26.0,27.7,1.5,0.1,0.2,zz", false, 0, false}, // bad gyroscope
        {"06:5a:10.1,0.4,0.9,0.0,-26.0,27.7,1.5", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A new state for each case, so that no date or smoothing from an earlier line affects
        // this one.
        KVRawParserState state(kStart);
        std::string error;
        const auto p = state.parseLine(c.line, &error);
        // The assertion stops on a mismatch, which keeps the dereferences of p below valid.
        ASSERT_EQ(bool(p), c.sample) << error;
        if (!p) {
            // Fewer than seven fields: nothing to report; a field that fails: why.
            const std::string_view line(c.line);
            // Six commas make seven fields. "06:53" followed by six values has six commas, so it
            // must give a reason; the line that ends at 27.7 has five, so its error stays empty.
            EXPECT_EQ(error.empty(), std::count(line.begin(), line.end(), ',') < 6) << error;
            continue;
        }
        EXPECT_TRUE(p->timestamp().isUtc());
        // The expected time is midnight UTC of the start date plus the time of day. For 06:59:70
        // that is 25,210 s, or 07:00:10.
        EXPECT_EQ(p->timestampUs(), DateTime::utc(2024, 5, 18).microsecondsSinceEpoch() + c.ms * 1000);
        EXPECT_EQ(bool(p->gyroX()), c.gyro);
        EXPECT_NEAR(*p->accelX(), std::string(c.line).starts_with("$") ? 0.436 : 0.4, 1e-12);
    }
    KVRawParserState state(kStart);
    std::string error;
    EXPECT_FALSE(state.parseLine("06:53,0.4,0.9,0.0,-26.0,27.7,1.5", &error));
    EXPECT_EQ(error, "Invalid timestamp format: 06:53");
}

// Runs the same content with each of the three line endings. Three samples must come out, so the
// byte order mark, header, comments and blank lines give neither a sample nor an invalid line.
TEST(KVRawDataParserTest, HeadersCommentsBlankLinesAndLineEndings) {
    const std::string body = "06:00:00.0,0,0,1,51.5,-0.1,1\n06:00:00.1,0,0,1,51.5,-0.1,1\n";
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        // The comment marker counts only at the very start of a line. The indented "#" line has
        // seven fields, so it is read as data, fails on its time and becomes the one invalid line.
        std::string text = std::string("\xEF\xBB\xBF") + "TIMESTAMP,ax,ay,az,lat,lon,vel" + eol + "# comment" + eol +
                           "// another" + eol + "   " + eol + eol + "06:00:00.0,0,0,1,51.5,-0.1,1" + eol +
                           "06:00:00.1,0,0,1,51.5,-0.1,1" + eol + "  # not a comment,0,0,1,51.5,-0.1,1" + eol +
                           "06:00:00.2,0,0,1,51.5,-0.1,1";
        const auto r = KVRawDataParser::parseText(text, kStart);
        // For "\n" and "\r" eol[1] is the terminating zero, so the message tells the three endings
        // apart.
        EXPECT_EQ(r.points.size(), 3u) << int(eol[0]) << int(eol[1]);
        EXPECT_EQ(r.invalidLines, 1);
    }
    EXPECT_TRUE(KVRawDataParser::_isHeaderLine("Time,Latitude,Longitude"));
    EXPECT_TRUE(KVRawDataParser::_isHeaderLine("time,AX,AY,AZ"));
    EXPECT_FALSE(KVRawDataParser::_isHeaderLine(" #x"));
    // The letter in an exponent must not make a data line look like a header, or the sample would
    // be dropped without a count.
    EXPECT_FALSE(KVRawDataParser::_isHeaderLine("06:00:00.0,1e-3,0,1,51.5,-0.1,1"));
}

// Fields are taken by position, so a missing value must fail the whole line; closing the gap would
// put a longitude where the speed belongs.
TEST(KVRawDataParserTest, MalformedLinesNeverShiftColumns) {
    // A line cut short gives nothing; a line with an empty field is invalid; the next lines read
    // normally.
    const auto r = KVRawDataParser::parseText("06:00:00.0,0.1,0.2,0.3,51.5,-0.1,2\n"
                                              "06:00:00.1,0.1,0.2\n"
                                              "06:00:00.2,0.1,,0.2,0.3,51.5,-0.1\n"
                                              "06:00:00.3,0.1,0.2,0.3,51.5,-0.1,4\n",
                                              kStart);
    ASSERT_EQ(r.points.size(), 2u);
    // Just the line with the empty field counts. The one cut after three fields is dropped without
    // being counted.
    EXPECT_EQ(r.invalidLines, 1);
    EXPECT_DOUBLE_EQ(*r.points[1].latitude(), 51.5);
    EXPECT_DOUBLE_EQ(r.points[1].velocity(), 3.0); // mean of 2 and 4: the failed lines left no trace
}

// Speed is the mean of the current and up to four earlier samples, and distance and acceleration
// are worked out from that mean, not from the raw speed.
TEST(KVRawDataParserTest, SmoothingAndAcceleration) {
    std::string text;
    for (int i = 1; i <= 6; ++i) text += "06:00:00." + std::to_string(i) + ",0,0,1,51.5,-0.1," + std::to_string(i) + "\n";
    const auto points = parse(text);
    // The window grows until it holds five speeds: the second value is (1 + 2) / 2 = 1.5, the
    // fifth is 15 / 5 = 3, and the sixth drops the 1 and gives 20 / 5 = 4.
    const double expected[] = {1, 1.5, 2, 2.5, 3, 4};
    ASSERT_EQ(points.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(points[i].velocity(), expected[i]);
        // The first sample has no predecessor to measure a time step from, yet it is credited with
        // 0.1 s like the others.
        EXPECT_DOUBLE_EQ(points[i].distance(), 0.1 * expected[i]);
    }
    EXPECT_EQ(points[0].acceleration(), 0.0);
    EXPECT_NEAR(points[5].acceleration(), 10.0, 1e-9); // (4 - 3) / 0.1
    EXPECT_TRUE(points[5].metabolicPower());
}

// Calls the repair step directly on speeds that count as already smoothed, so the numbers here are
// not averaged again.
TEST(KVRawDataParserTest, SpeedRepair) {
    auto withSpeeds = [](std::initializer_list<double> speeds) {
        std::vector<GPSDataPoint> points;
        // Time starts at zero and is advanced before each use, which puts the samples 0.1 s apart,
        // the first at 0.1 s.
        int64_t t = 0;
        for (const double v : speeds)
            points.push_back(GPSDataPoint({.timestamp = DateTime::fromMicrosecondsSinceEpoch(t += 100000, true), .velocity = v}));
        return KVRawDataParser::_postProcessVelocity(points);
    };
    // 9.5 is a jump of 6.4 from 3.1 and is replaced by 3.1. The next speed is compared with that
    // held value, not with 9.5, so 9.6 is rejected too, although it is just 0.1 above its
    // neighbour.
    const auto spikes = withSpeeds({3.0, 3.1, 9.5, 9.6, 3.2});
    const double held[] = {3.0, 3.1, 3.1, 3.1, 3.2};
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(spikes[i].velocity(), held[i]);
    // Acceleration is computed again from the repaired speeds: (3.2 - 3.1) / 0.1 = 1. From the raw
    // 9.6 it would be -64.
    EXPECT_NEAR(spikes[4].acceleration(), 1.0, 1e-9);
    EXPECT_TRUE(withSpeeds({}).empty());
}

// Collects the debug lines written while it lives.
class KVRawLogCapture {
public:
    // Clears the shared list before the handler goes in, so that lines left by an earlier capture
    // are not counted. While the object lives the previous handler is not called, so messages are
    // collected instead of printed.
    KVRawLogCapture() {
        lines().clear();
        previous_ = qInstallMessageHandler(&KVRawLogCapture::collect);
    }
    // Puts the earlier handler back. Captures must end in reverse order of their start, which
    // block scope gives, or a stale handler would be restored.
    ~KVRawLogCapture() { qInstallMessageHandler(previous_); }
    // The list is static because Qt takes a plain function pointer as handler, with no object to
    // go with it. Every capture therefore shares one list, and a second one would empty what the
    // first has gathered.
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    // Returns the collected lines with this prefix in the order they were written, so tests can
    // ignore unrelated messages.
    QStringList starting(const QString& start) const {
        QStringList out;
        for (const QString& l : lines())
            if (l.startsWith(start)) out << l;
        return out;
    }

private:
    // Takes messages of every type, not only debug ones, and drops the type.
    static void collect(QtMsgType, const QMessageLogContext&, const QString& msg) { lines() << msg; }
    QtMessageHandler previous_;
};

// The unit is decided on the speeds that survive spike rejection, held for a second: a bad line
// cannot turn a file in m/s into km/h.
TEST(KVRawDataParserTest, OneBadLineCannotRescaleARecording) {
    // Thirty seconds of pod lines with the given raw speed per line, read as parseFile reads them.
    auto read = [](const std::function<double(int)>& speed) {
        // Lines are 0.1 s apart from 06:00:10.0 to 06:00:39.9. Starting at second 10 keeps two
        // digits without padding.
        std::string t;
        for (int i = 0; i < 300; ++i)
            t += "$06:00:" + std::to_string(10 + i / 10) + "." + std::to_string(i % 10) + "00,0.1,0.2,1.0,51.5,-0.1," +
                 std::to_string(speed(i)) + "*\n";
        return KVRawDataParser::repairedPoints(KVRawDataParser::parseText(t, kStart));
    };
    struct Case {
        const char* name;
        std::function<double(int)> speed;
        double want; // the speed of sample 200, away from any spike and ramp
        bool kmh;
    } cases[] = {
        {"m/s, one line at 80", [](int i) { return i == 150 ? 80.0 : 3.0; }, 3.0, false},
        {"m/s, one line at 400", [](int i) { return i == 150 ? 400.0 : 3.0; }, 3.0, false},
        // At 11 m/s a line at 36 lifts the smoothed speed to 16 by a step of 5: not a spike.
        {"m/s sprint, one line at 36", [](int i) { return i == 150 ? 36.0 : 11.0; }, 11.0, false},
        {"m/s, two lines five apart", [](int i) { return i == 150 || i == 155 ? 80.0 : 3.0; }, 3.0, false},
        {"m/s, the last line at 80", [](int i) { return i == 299 ? 80.0 : 3.0; }, 3.0, false},
        {"m/s at 15 throughout", [](int) { return 15.0; }, 15.0, false},
        {"km/h, a run at 20", [](int i) { return i < 100 ? 10.0 : 20.0; }, 20.0 / 3.6, true},
        {"km/h, one line at 200", [](int i) { return i == 150 ? 200.0 : 20.0; }, 20.0 / 3.6, true},
        {"km/h at 15.01 throughout", [](int) { return 15.01; }, 15.01 / 3.6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture per case, so the count below covers this reading alone.
        KVRawLogCapture log;
        const auto points = read(c.speed);
        ASSERT_EQ(points.size(), 300u);
        EXPECT_NEAR(points[200].velocity(), c.want, 1e-9);
        // Distance must follow the repaired speed: at 20 km/h it is 0.1 * 5.556 m, not 0.1 * 20.
        EXPECT_NEAR(points[200].distance(), 0.1 * c.want, 1e-9);
        EXPECT_EQ(log.starting(QStringLiteral("Auto-detected km/h velocity")).size(), c.kmh ? 1 : 0);
    }

    // The boundary on speeds already smoothed: ten in a row above 15 are km/h, nine are not; a
    // file shorter than a second is km/h when every speed is above 15.
    auto withSpeeds = [](std::vector<double> speeds) {
        // Skips the text and its smoothing, so that a run of exactly nine or ten samples reaches
        // the unit decision unblurred.
        std::vector<GPSDataPoint> points;
        int64_t t = 0;
        for (const double v : speeds)
            points.push_back(GPSDataPoint({.timestamp = DateTime::fromMicrosecondsSinceEpoch(t += 100000, true), .velocity = v}));
        return KVRawDataParser::_postProcessVelocity(points);
    };
    // One sample at 12, then n at the high speed, then five at 12. The steps of about 3 or 4 are
    // too small to be spikes, so just the length and height of the run decide, and sample 1 is the
    // first of the run.
    auto run = [](size_t n, double high) {
        std::vector<double> v(1, 12.0);
        v.insert(v.end(), n, high);
        v.insert(v.end(), 5, 12.0);
        return v;
    };
    struct Boundary {
        const char* name;
        std::vector<double> speeds;
        double want; // sample 1
    } boundaries[] = {
        {"ten at 15.0", run(10, 15.0), 15.0},
        {"ten at 15.01", run(10, 15.01), 15.01 / 3.6},
        {"nine at 16", run(9, 16.0), 16.0},
        {"ten at 16", run(10, 16.0), 16.0 / 3.6},
        {"short, all above 15", {15.5, 15.01, 16.0}, 15.01 / 3.6},
        {"short, one at 14", {15.5, 15.01, 14.0}, 15.01},
        {"short, two above 15", {20.0, 15.01}, 15.01 / 3.6},
    };
    for (const auto& b : boundaries) {
        SCOPED_TRACE(b.name);
        // In km/h the whole recording is divided by 3.6, so one sample of the run is enough to
        // tell the unit: 16 stays 16 or becomes 4.44.
        EXPECT_NEAR(withSpeeds(b.speeds)[1].velocity(), b.want, 1e-12);
    }

    // Both decisions say so in the log.
    {
        // The maximum in the message is taken before spikes are rejected, which is why it says
        // 80.00 while the unit stays m/s.
        KVRawLogCapture log;
        (void)withSpeeds({3.0, 3.0, 80.0, 3.0});
        EXPECT_EQ(log.starting(QStringLiteral("Velocity kept in m/s")),
                  QStringList{QStringLiteral("Velocity kept in m/s (max=80.00): no speed above 15 is held for a second "
                                             "once spikes are rejected")});
        EXPECT_TRUE(log.starting(QStringLiteral("Auto-detected km/h")).isEmpty());
        EXPECT_EQ(log.starting(QStringLiteral("GPS spike rejected at index 2: ")).size(), 1);
    }
    {
        // Three samples last less than a second, so the rule for short files applies: each one is
        // above 15, hence km/h.
        KVRawLogCapture log;
        (void)withSpeeds({20.0, 21.0, 22.0});
        EXPECT_EQ(log.starting(QStringLiteral("Auto-detected km/h")),
                  QStringList{QStringLiteral("Auto-detected km/h velocity (max=22.00), converting to m/s")});
        EXPECT_TRUE(log.starting(QStringLiteral("Velocity kept in m/s")).isEmpty());
    }
}

// Every line that fails is logged with the text parseLine read (no "$", no "*") and why; lines
// of fewer than seven fields, blank lines and header or comment lines are silent.
TEST(KVRawDataParserTest, FailedLinesAreLoggedWithTheirLineAndReason) {
    // In the expected texts one "$" and one "*" are gone along with the outer blanks. A doubled
    // mark keeps its second copy, which then makes the timestamp fail.
    struct Case {
        const char* line;
        const char* log; // nullptr: silent
    } cases[] = {
        {"$06:53,0.4,0.9,0.0,-26.0,27.7,1.5*", "Error parsing line: 06:53,0.4,0.9,0.0,-26.0,27.7,1.5 - Invalid timestamp format: 06:53"},
        {"06:53:10.1,0.4,x,0.0,-26.0,27.7,1.5", "Error parsing line: 06:53:10.1,0.4,x,0.0,-26.0,27.7,1.5 - Invalid number: x"},
        {"  $06:53:10.1,0.4,0.9,0.0,-26.0,27.7,zz*\t", "Error parsing line: 06:53:10.1,0.4,0.9,0.0,-26.0,27.7,zz - Invalid number: zz"},
        {"$06:53:10.1,0.4,0.9,0.0,-26.0,27.7,1.5,0.1,0.2,g*", "Error parsing line: 06:53:10.1,0.4,0.9,0.0,-26.0,27.7,1.5,0.1,0.2,g - Invalid number: g"},
        {"$$06:53:10.1,0.4,0.9,0.0,-26.0,27.7,1.5**", "Error parsing line: $06:53:10.1,0.4,0.9,0.0,-26.0,27.7,1.5* - Invalid timestamp format: $06:53:10.1"},
        {"  # not,0,0,1,51.5,-0.1,1", "Error parsing line: # not,0,0,1,51.5,-0.1,1 - Invalid timestamp format: # not"},
        {"$06:53:10.1,0.4,0.9,0.0,-26.0,27.7*", nullptr},   // six fields
        {"06:53:10.1,0.4", nullptr},                         // two fields
        {"  # two words", nullptr},                          // one field
        {"# comment,a,b,c,d,e,f", nullptr},
        {"// comment,a,b,c,d,e,f", nullptr},
        {"TIMESTAMP,ax,ay,az,lat,lon,vel", nullptr},
        {"time,Latitude,x,y,z,w,v", nullptr},
        {"   ", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        KVRawLogCapture log;
        // The good line after the tested one shows that a failure or a skipped line does not stop
        // the reading, and makes the point count 1 in each case.
        const auto r = KVRawDataParser::parseText(std::string(c.line) + "\n06:00:00.0,0,0,1,51.5,-0.1,1\n", kStart);
        EXPECT_EQ(r.points.size(), 1u);
        const QStringList failed = log.starting(QStringLiteral("Error parsing line"));
        // Comparing whole lists also catches a line logged twice or a silent line that was logged.
        EXPECT_EQ(failed, c.log ? QStringList{QString::fromUtf8(c.log)} : QStringList{});
        EXPECT_EQ(r.invalidLines, c.log ? 1 : 0);
    }

    // Every failed line of a file, not only the first five; the summary counts them.
    QTemporaryDir dir;
    // The directory and its files are removed when dir goes out of scope, so it must outlive the
    // readings.
    const QString path = dir.filePath(QStringLiteral("bad.csv"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The inner block closes the file, and so flushes it, before parseFile opens it.
        for (int i = 0; i < 8; ++i) f.write(QStringLiteral("$06:00:0%1.0,0,x,1,51.5,-0.1,1*\n").arg(i).toUtf8());
        // One valid line and one short line: the short one must appear neither in the log nor in
        // the summary's count of 8.
        f.write("06:00:09.0,0,0,1,51.5,-0.1,1\n06:00:09.1,0,0\n");
    }
    KVRawLogCapture log;
    EXPECT_EQ(test::runTask(KVRawDataParser::parseFile(path, kStart)).size(), 1u);
    const QStringList failed = log.starting(QStringLiteral("Error parsing line"));
    ASSERT_EQ(failed.size(), 8);
    EXPECT_EQ(failed[7], QStringLiteral("Error parsing line: 06:00:07.0,0,x,1,51.5,-0.1,1 - Invalid number: x"));
    EXPECT_EQ(log.starting(QStringLiteral("Parsed ")), QStringList{QStringLiteral("Parsed 1 valid data points (8 invalid)")});
}

// A line holds only a time of day, so the parser keeps the date. A large step back, such as
// 23:59:59.9 to 00:00:00.0, means the next day; a small one does not.
TEST(KVRawDataParserTest, RecordingsCrossingMidnightGoOnToTheNextDay) {
    const auto points = parse("23:59:59.8,0,0,1,51.5,-0.1,1\n23:59:59.9,0,0,1,51.5,-0.1,1\n"
                              "00:00:00.0,0,0,1,51.5,-0.1,1\n00:00:00.1,0,0,1,51.5,-0.1,1\n");
    ASSERT_EQ(points.size(), 4u);
    // Across midnight the step must still be 0.1 s. Without the change of date it would be almost
    // a day backwards.
    for (size_t i = 1; i < points.size(); ++i) EXPECT_EQ(points[i].timestampUs() - points[i - 1].timestampUs(), 100000);
    EXPECT_EQ(points[2].timestamp(), DateTime::utc(2024, 5, 19));
    // A small step back (a repeated or late sample) stays on its date.
    const auto back = parse("10:00:01.0,0,0,1,51.5,-0.1,1\n10:00:00.5,0,0,1,51.5,-0.1,1\n");
    EXPECT_EQ(back[1].timestamp(), DateTime::utc(2024, 5, 18, 10, 0, 0, 500));
}

// Repeated jumps push the date towards the end of what 64-bit microseconds can hold. Lines past
// kMaxTimeUs must fail before the sum overflows, since signed overflow is undefined in C++.
TEST(KVRawDataParserTest, TimesPastTheRangeAreRefusedInsteadOfWrapping) {
    // Each pair of lines carries the recording about 114 years on (a million hours, then back
    // to midnight, which is days later); 2,600 pairs would pass the end of a 64-bit time.
    std::string crafted;
    // 1,000,000 hours are about 114 years, so 2,600 pairs ask for about 296,000 years, while 64
    // bits of microseconds reach about 292,000.
    for (int i = 0; i < 2600; ++i) crafted += "1000000:0:0,0,0,0,0,0,0\n0:0:0,0,0,0,0,0,0\n";
    const auto r = KVRawDataParser::parseText(crafted, kStart);
    ASSERT_GT(r.points.size(), 2000u);
    EXPECT_GT(r.invalidLines, 1000); // the forward lines past the range
    for (size_t i = 1; i < r.points.size(); ++i) {
        // Times may repeat but not fall: a wrapped value would show up as a huge step back.
        ASSERT_GE(r.points[i].timestampUs(), r.points[i - 1].timestampUs()) << i;
        ASSERT_LE(r.points[i].timestampUs(), KVRawParserState::kMaxTimeUs) << i;
    }
    // Line by line the same: past the range a line gives nothing and says why.
    KVRawParserState state(kStart);
    // The same state takes all the pairs first, because the refusal depends on the date they have
    // built up. A fresh state would accept this very line.
    std::string error;
    for (int i = 0; i < 2600; ++i)
        for (const char* line : {"1000000:0:0,0,0,0,0,0,0", "0:0:0,0,0,0,0,0,0"}) (void)state.parseLine(line);
    EXPECT_FALSE(state.parseLine("1000000:0:0,0,0,0,0,0,0", &error));
    EXPECT_EQ(error, "Timestamp out of range: 1000000:0:0");

    // A start time near either end of the range: every line is refused with the reason.
    for (const int64_t startUs : {std::numeric_limits<int64_t>::max() - 1000, std::numeric_limits<int64_t>::min() + 1000,
                                  KVRawParserState::kMaxTimeUs - 1000}) {
        SCOPED_TRACE(startUs);
        const DateTime start = DateTime::fromMicrosecondsSinceEpoch(startUs, true);
        // One line has seven fields and the other ten, so the refusal is checked with and without
        // a gyroscope.
        const auto far = KVRawDataParser::parseText("23:59:59.9,0,0,1,51.5,-0.1,1\n23:59:59.9,0,0,1,51.5,-0.1,1,0,0,0\n", start);
        EXPECT_TRUE(far.points.empty());
        EXPECT_EQ(far.invalidLines, 2);
        KVRawParserState edge(start);
        // The low-level call throws, whereas parseLine reports the same failure through its error
        // text.
        EXPECT_THROW(edge._parseTimestamp("23:59:59.9"), FormatException);
    }
}

TEST(KVRawDataParserTest, DateComesFromTheStartTimeInItsOwnZone) {
    // A start time in UTC gives its UTC date, whatever the local zone.
    const auto local = parse("06:00:00.0,0,0,1,51.5,-0.1,1\n", DateTime::utc(2024, 5, 17, 23, 30));
    // The sample is earlier than the 23:30 start by more than 17 hours and still stays on the
    // 17th: the start sets the date and is not treated as a previous sample to roll over from.
    EXPECT_EQ(local[0].timestamp(), DateTime::utc(2024, 5, 17, 6));
}

// Follows one file from disk through the summary to the session row, then checks the two failures:
// a file that is missing and one that holds no samples.
TEST(KVRawDataParserTest, FilesSummariesAndTheSessionRow) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pod.csv"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 600 lines at ten a second cover 10:00:00.0 to 10:00:59.9, the first half at 3 m/s and
        // the second at 6.
        for (int i = 0; i < 600; ++i) {
            const double v = i < 300 ? 3.0 : 6.0;
            f.write(QStringLiteral("$10:%1:%2.%3,0.1,0.2,1.0,51.5,-0.1,%4*\n")
                        .arg(i / 600, 2, 10, QLatin1Char('0'))
                        .arg(i / 10 % 60, 2, 10, QLatin1Char('0'))
                        .arg(i % 10)
                        .arg(v)
                        .toUtf8());
        }
    }
    const auto points = test::runTask(KVRawDataParser::parseFile(path, DateTime::utc(2024, 5, 18)));
    ASSERT_EQ(points.size(), 600u);
    // Duration runs from the first sample to the last: 599 steps of 0.1 s make 59.9 s, and the
    // summary cuts that to 59 whole seconds.
    EXPECT_EQ(KVRawDataParser::getSessionDuration(points), Duration::fromMilliseconds(59900));
    const Json stats = KVRawDataParser::getSummaryStats(points);
    EXPECT_EQ(stats["count"], 600);
    EXPECT_EQ(stats["duration_seconds"], 59);
    // 300 * 0.3 + 300 * 0.6 = 270 m, less the smoothing ramp. After the change the means are 3.6,
    // 4.2, 4.8 and 5.4, which together fall 6 short of four 6s and cost 0.6 m.
    EXPECT_NEAR(stats["total_distance_m"].get<double>(), 269.4, 1e-6);
    EXPECT_EQ(KVRawDataParser::getSummaryStats({})["total_distance_m"], 0.0);
    const auto one = KVRawDataParser::getSummaryStats(std::span(points).first(1));
    // A single sample has no duration to divide by; its average speed comes out as its distance,
    // 0.3, not as its speed of 3.
    EXPECT_EQ(one["avg_speed_ms"].get<double>(), points[0].distance());

    const SessionDataModel row = test::runTask(KVRawDataParser::processFile(path, QStringLiteral("s1"), QStringLiteral("p1")));
    EXPECT_EQ(row.session_id, QStringLiteral("s1"));
    EXPECT_EQ(row.player_id, QStringLiteral("p1"));
    EXPECT_FALSE(row.data_source);
    // processFile gets no start time here, so its date may differ from that of points. Distance
    // depends only on the steps between samples, so the two still agree.
    EXPECT_NEAR(*row.total_distance_m, stats["total_distance_m"].get<double>(), 1e-6);
    const Json& d = *row.detailed_metrics;
    EXPECT_EQ(d["provider"], "korvane");
    EXPECT_EQ(d["data_format"], "kv_raw");
    EXPECT_EQ(d["total_data_points"], 600);
    EXPECT_EQ(d["duration_seconds"], 59);
    EXPECT_TRUE(QString::fromStdString(d["start_time"].get<std::string>()).endsWith(QLatin1Char('Z')));

    EXPECT_THROW(test::runTask(KVRawDataParser::parseFile(dir.filePath(QStringLiteral("none.csv")))), FormatException);
    const QString empty = dir.filePath(QStringLiteral("empty.csv"));
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.write("timestamp,ax\n");
    // Closed before reading, so the header line is really on disk.
    e.close();
    try {
        // A file with just a header opens without trouble but gives no samples. That is an error
        // for a session row, as there is nothing to compute from.
        test::runTask(KVRawDataParser::processFile(empty, QStringLiteral("s"), QStringLiteral("p")));
        ADD_FAILURE() << "no error";
    } catch (const FormatException& ex) {
        EXPECT_STREQ(ex.what(), "No valid data points found in file");
    }
}

// Files read together on workers give each file's own row, in the order of the paths; the
// first failure in that order is what comes out, once all are read.
TEST(KVRawDataParserTest, SeveralFilesAtOnce) {
    QTemporaryDir dir;
    QStringList paths, players;
    for (int k = 0; k < 11; ++k) { // more files than workers: a worker reads several
        paths << dir.filePath(QStringLiteral("pod%1.csv").arg(k));
        QFile f(paths.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each file has its own length, 100 to 600 lines, and its own speeds, so a row put in the
        // wrong place would differ from the expected one.
        for (int i = 0; i < 100 + 50 * k; ++i)
            f.write(QStringLiteral("$10:%1:%2.%3,0.1,0.2,1.0,51.5,-0.1,%4*\n")
                        .arg(i / 600, 2, 10, QLatin1Char('0'))
                        .arg(i / 10 % 60, 2, 10, QLatin1Char('0'))
                        .arg(i % 10)
                        .arg(1.0 + 0.3 * k + (i % 7) * 0.1)
                        .toUtf8());
        // Ten players for eleven files: the last path has no player and must be handled as an
        // empty name.
        if (k < 10) players << QStringLiteral("p%1").arg(k);
    }
    // Drops the time of processing, which differs between two runs; the other fields must match
    // exactly.
    auto withoutTime = [](const SessionDataModel& r) {
        Json m = r.toMap();
        m.erase("processed_at");
        return m;
    };
    const auto rows = test::runTask(KVRawDataParser::processFiles(paths, QStringLiteral("s"), players));
    ASSERT_EQ(rows.size(), size_t(paths.size()));
    for (qsizetype k = 0; k < paths.size(); ++k) {
        SCOPED_TRACE(k);
        const QString player = k < players.size() ? players[k] : QString();
        EXPECT_EQ(withoutTime(rows[size_t(k)]),
                  withoutTime(test::runTask(KVRawDataParser::processFile(paths[k], QStringLiteral("s"), player))));
    }
    EXPECT_TRUE(test::runTask(KVRawDataParser::processFiles({}, QStringLiteral("s"), {})).empty());

    const QString empty = dir.filePath(QStringLiteral("empty.csv"));
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.write("timestamp,ax\n");
    e.close();
    QStringList spoiled = paths;
    // The second index counts the path already inserted. The list ends up with the missing file at
    // 3 and the empty one at 6, so two different errors compete.
    spoiled.insert(3, dir.filePath(QStringLiteral("none.csv")));
    spoiled.insert(6, empty);
    try {
        test::runTask(KVRawDataParser::processFiles(spoiled, QStringLiteral("s"), players));
        ADD_FAILURE() << "no error";
    } catch (const FormatException& ex) {
        // The missing file's error must come out even if a worker reaches the empty file first.
        // Its text names the path, which shows which of the two it was.
        EXPECT_EQ(QString::fromUtf8(ex.what()), QStringLiteral("File not found: ") + spoiled[3]);
    }
}

} // namespace
} // namespace kv

namespace kv {
namespace {

// Every sample value reads as the full decimal reader reads it, whatever its form.
TEST(KVRawDataParserTest, NumbersReadExactly) {
    // Awkward forms: signs, a bare point, exponents, blanks, more digits than 64 bits hold, and
    // 9007199254740993, which is 2^53 + 1 and has no exact double, so rounding must match.
    std::vector<std::string> texts = {"0.436", "-26.0921234", "27.7760001", "+5", "5.", ".5", "-0", "0.1", "1e-3",
                                      "123456789012345678901.5", "9007199254740993", "0.30000000000000004",
                                      "-0.0000000000000000000000001", " 2.5 ", "+-5", "1.7976931348623157e308"};
    char buf[64];
    for (int i = 0; i < 20000; ++i) {
        // A fixed formula rather than a random one, so a failure can be repeated. It mixes both
        // signs with 0 to 11 places of scale, and the next line prints 0 to 15 decimals.
        const double v = (i % 2 ? -1 : 1) * (i * 7919 % 100003) / std::pow(10.0, i % 12);
        std::snprintf(buf, sizeof buf, "%.*f", i % 16, v);
        texts.emplace_back(buf);
    }
    // The same values read in one long text (the in-place reader of parseText) and line by line.
    std::string text;
    // The value goes into the first acceleration field because that one is not smoothed, so it can
    // be compared as read.
    for (const std::string& t : texts) text += "$06:00:00.000," + t + ",0,1,51.5,-0.1,1*\n";
    const auto r = KVRawDataParser::parseText(text, kStart);
    ASSERT_EQ(r.points.size(), texts.size());
    size_t at = 0;
    for (const std::string& t : texts) {
        KVRawParserState state(kStart);
        std::string error;
        const auto p = state.parseLine("06:00:00.0," + t + ",0,1,51.5,-0.1,1", &error);
        ASSERT_TRUE(p) << t << ": " << error;
        std::string_view s(t);
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        // Takes off a single plus, as the parser does: "+5" is 5 and "+-5" is -5. strtod would
        // refuse "+-5" and give 0.
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        const double want = std::strtod(std::string(s).c_str(), nullptr);
        // Compares the line read alone and the same line within the long text. The index moves on
        // once per value, which keeps both in step.
        for (const double got : {*p->accelX(), *r.points[at++].accelX()}) {
            ASSERT_EQ(got, want) << t;
            // -0.0 equals 0.0 under ==, so a lost minus sign needs its own check.
            ASSERT_EQ(std::signbit(got), std::signbit(want)) << t;
        }
    }
}

// parseText reads the usual lines in place; every line must read as parseLine reads it alone.
TEST(KVRawDataParserTest, TextReadsLikeLineByLine) {
    // Odd times, some readable and some not: single digits, extra zeros, a long fraction, a
    // letter, a minus sign and a missing part. Both readers must agree on which of them fail.
    const char* times[] = {"06:00:00.000", "6:0:0", "06:00:01", "06:00:01.5", "06:00:01.12345", "06:00:02.",
                           "06:00:02.1.5", " 06:00:03.000", "0000006:00:00.000", "06:00:03.0000000000000000000001",
                           "06:0a:03.000", "-6:00:00.000", "06:00"};
    // The first four are plain values and are chosen most often; the rest push a reader off its
    // usual path or fail outright.
    const char* values[] = {"0.436", "-26.0920000", "27.7760000", "2.50", "+5", "-0", ".5", "5.", "1e-3", " 2.5",
                            "123456789.12345678", "1234567890123456.5", "0.000000000123456789", "9007199254740993",
                            "", "x", "1.2.3", "-", "+-1", "12*"};
    const size_t nValues = std::size(values);
    // A fixed seed gives the same 4,000 lines on each run, so an index in a failure message can be
    // looked up again.
    uint64_t seed = 7;
    auto next = [&seed](uint64_t n) {
        // Unsigned overflow wraps by definition. The upper bits are used because the low bits of
        // such a generator repeat after short cycles.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return size_t((seed >> 33) % n);
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 4000; ++i) {
        std::string line = next(3) ? "$" : "";
        // Mostly plain lines, some with an odd time or value.
        char time[40];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", 6 + i / 3600, i / 60 % 60, i % 60, int(next(1000)));
        line += next(8) ? time : times[next(std::size(times))];
        // Counts the fields after the time, so 6 and 9 give lines of seven and ten fields, the
        // usual shapes, and 7 and 10 add one more.
        const size_t fields = std::array<size_t, 6>{6, 6, 9, 9, 7, 10}[next(6)];
        for (size_t f = 0; f < fields; ++f) {
            line += ',';
            line += next(6) ? values[next(4)] : values[next(nValues)];
        }
        if (next(2)) line += '*';
        if (next(40) == 0) line = next(2) ? "# comment" : "";
        lines.push_back(line);
    }
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        std::string text;
        for (const auto& line : lines) text += line + eol;
        const auto r = KVRawDataParser::parseText(text, kStart);
        // One state for all the lines, unlike the number test: date and smoothing depend on the
        // lines before, so the two readings match only if both carry the same history.
        KVRawParserState state(kStart);
        std::vector<GPSDataPoint> alone;
        for (const auto& line : lines)
            if (auto p = state.parseLine(line)) alone.push_back(*p);
        // Makes sure enough lines were readable; two nearly empty results would agree and prove
        // little.
        ASSERT_GT(alone.size(), 2000u);
        ASSERT_EQ(r.points.size(), alone.size()) << int(eol[0]);
        for (size_t i = 0; i < alone.size(); ++i) ASSERT_EQ(r.points[i], alone[i]) << i;
    }
}

// parseFile skips the speed repair only where it would change nothing.
TEST(KVRawDataParserTest, RepairIsSkippedOnlyWhenItChangesNothing) {
    auto text = [](auto speed) {
        std::string t;
        for (int i = 0; i < 300; ++i)
            t += "$06:00:" + std::to_string(10 + i / 10) + "." + std::to_string(i % 10) + "00,0.1,0.2,1.0,51.5,-0.1," +
                 std::to_string(speed(i)) + "*\n";
        return t;
    };
    const std::string cases[] = {
        text([](int i) { return 3.0 + (i % 7) * 0.1; }),           // m/s, smooth
        text([](int i) { return i == 150 ? 60.0 : 3.0; }),          // one spike
        text([](int i) { return 12.0 + (i % 13) * 0.5; }),          // km/h
        text([](int i) { return i < 100 ? 1.0 : 14.9; }),           // below both limits once smoothed
    };
    // Smoothed, the texts peak at 3.5, 14.4, 17 and 14.9. The second stays below 15 but jumps by
    // 11.4, so it needs the repair as a spike; the third needs it for passing 15. The last climbs
    // in steps of 2.78 and needs nothing.
    const bool needs[] = {false, true, true, false};
    for (size_t c = 0; c < std::size(cases); ++c) {
        auto r = KVRawDataParser::parseText(cases[c], kStart);
        EXPECT_EQ(r.speedsNeedRepair, needs[c]) << c;
        // The full repair always runs here, whatever the flag says, and it has to run before r is
        // moved into repairedPoints.
        const auto full = KVRawDataParser::_postProcessVelocity(r.points);
        const auto points = KVRawDataParser::repairedPoints(std::move(r));
        ASSERT_EQ(points.size(), full.size());
        for (size_t i = 0; i < full.size(); ++i) ASSERT_EQ(points[i], full[i]) << c << " " << i;
    }
}

// The row takes the figures the session metrics carry; each must equal its own function's result.
TEST(KVRawDataParserTest, SessionRowFiguresEqualTheirFunctions) {
    // Runs with and without accelerometer values, because impacts and player load take another
    // path when those are missing.
    for (const bool accel : {true, false}) {
        std::string t;
        for (int i = 0; i < 3000; ++i) {
            char line[160];
            // The speed swings between about 0.1 and 4.9, with 1.5 added on every 97th line, so
            // the figures have varied movement to work on.
            const double v = 2.5 + 2.4 * std::sin(i * 0.013) + (i % 97 == 0 ? 1.5 : 0.0);
            // The vertical value is 7 on every 211th line, 15 times in the 3,000, which gives the
            // impact count something to find.
            std::snprintf(line, sizeof line, "$07:%02d:%02d.%d00,%.3f,%.3f,%.3f,%.7f,%.7f,%.2f*\n", i / 600, i / 10 % 60,
                          i % 10, 0.3 * std::sin(i * 0.7), 0.2 * std::cos(i * 0.3), 1.0 + (i % 211 == 0 ? 6.0 : 0.1 * std::sin(i)),
                          51.5 + i * 1e-6, -0.1 + std::sin(i * 0.01) * 1e-4, v);
            t += line;
        }
        auto points = KVRawDataParser::repairedPoints(KVRawDataParser::parseText(t, kStart));
        if (!accel)
            for (auto& p : points) {
                // The accelerometer fields are cleared through the point's map form, and the point
                // is then built again from it with the rest kept.
                auto m = p.toMap();
                m["accelX"] = nullptr, m["accelY"] = nullptr, m["accelZ"] = nullptr;
                p = GPSDataPoint::fromMap(m);
            }
        // Confirms that the clearing worked; otherwise the second round would just repeat the
        // first.
        ASSERT_FALSE(points[0].accelX().has_value() && !accel);
        const SessionDataModel row = KVRawDataParser::sessionRowFromPoints(points, QStringLiteral("s"), QStringLiteral("p"));
        SCOPED_TRACE(accel);
        EXPECT_EQ(row.gps_quality_percentage, MetricsCalculator::calculateGPSQuality(points));
        EXPECT_EQ(row.data_gaps_count, MetricsCalculator::countDataGaps(points));
        const std::optional<int> gImpacts = MetricsCalculator::countImpactsGForce(points);
        // The count from g-forces comes first, and countImpacts stands in when it has no result.
        // The row must make the same choice.
        EXPECT_EQ(row.impact_count, gImpacts ? *gImpacts : MetricsCalculator::countImpacts(points));
        EXPECT_EQ(row.energy_kcal, MetricsCalculator::calculateEnergy(points));
        EXPECT_EQ(row.player_load, MetricsCalculator::calculatePlayerLoad(points));
        EXPECT_EQ(row.player_load.has_value(), accel);
        const std::optional<double> power = MetricsCalculator::calculatePowerScore(points);
        ASSERT_TRUE(power);
        EXPECT_EQ((*row.detailed_metrics)["power_score_wkg"].get<double>(), *power);
        if (accel) {
            EXPECT_GT(*row.impact_count, 0);
        }
    }
}

using test::podLikeRawLog;

// The columns read straight from the text hold what the points read from it hold, speeds
// repaired alike (and logged alike), and every core figure from them is the points' to the bit.
TEST(KVRawDataParserTest, ColumnsReadEqualThePointsAndTheirFigures) {
    const auto plain = [](int, double v) { return v; };
    // Adds 40 to one sample in 997 and sets one in 1,499 to zero, so the repair meets jumps up and
    // drops to a standstill.
    const auto spiky = [](int i, double v) { return i % 997 == 500 ? v + 40 : (i % 1499 == 0 ? 0.0 : v); };
    const auto kmh = [](int i, double v) { return i % 1201 == 7 ? 150.0 : v * 3.6 + 4; };
    // Mixes line endings, a header, a comment, blanks before values, a bad number, an empty line,
    // lines with and without "$", and a last line with no ending.
    std::string mixed = "# pod log\r\ntimestamp,ax,ay,az,lat,lon,vel\r\n" + podLikeRawLog(3000, 5, spiky);
    mixed += "$07:00:00.000, 0.1,0.2,0.3,51.5,-0.1, 2.5\r\n$07:00:00.100,0.1,0.2,0.3,51.5,-0.1,x\r\n";
    mixed += "07:00:00.200,0.1,0.2,0.3,51.5,-0.1,9.5\n\n$07:00:00.300,0.1,0.2,0.3,51.5,-0.1,3.1,0,0,0*";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"pod file", podLikeRawLog(72000, 0, plain)},
        {"pod file with spikes", podLikeRawLog(72000, 97, spiky)},
        {"pod file in km/h", podLikeRawLog(36000, 11, kmh)},
        {"headers, blanks, bad and odd lines", mixed},
        {"short file in km/h", podLikeRawLog(6, 3, [](int, double v) { return 20 + v; })},
        {"empty", ""},
    };
    const auto t = MetricThresholds::defaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KVRawLogCapture log;
        auto read = KVRawDataParser::parseText(c.text, kStart);
        // Read out before the move below hands the result over.
        const int invalid = read.invalidLines;
        const auto points = KVRawDataParser::repairedPoints(std::move(read));
        const QStringList pointsLog = KVRawLogCapture::lines();
        // The points' messages were copied above. Emptying the list leaves just those of the
        // column reading, which must log the same lines in the same order.
        KVRawLogCapture::lines().clear();
        SessionColumns columns;
        // Three old values must be replaced and not added to; otherwise the sizes would differ,
        // most plainly for the empty text.
        columns.velocity.assign(3, 1.0); // memory from an earlier file
        EXPECT_EQ(KVRawDataParser::parseTextColumns(c.text, kStart, columns), invalid);
        EXPECT_EQ(KVRawLogCapture::lines(), pointsLog);
        const SessionColumns fromPoints = SessionColumns::from(points);
        ASSERT_EQ(columns.size(), points.size());
        EXPECT_TRUE(columns == fromPoints);
        // Repeats part of the comparison value by value, so that a difference is reported with its
        // sample.
        for (size_t i = 0; i < points.size(); ++i) {
            ASSERT_EQ(columns.velocity[i], fromPoints.velocity[i]) << i;
            ASSERT_EQ(columns.acceleration[i], fromPoints.acceleration[i]) << i;
            ASSERT_EQ(columns.metabolicPower[i], fromPoints.metabolicPower[i]) << i;
        }
        // The figures are compared without a tolerance, so both overloads must do their arithmetic
        // in the same order; a sum taken in another order can differ in its last bits.
        EXPECT_EQ(MetricsCalculator::calculateCoreFigures(columns, t, 78.0),
                  MetricsCalculator::calculateCoreFigures(GPSPoints(points), t, 78.0));
    }
}

} // namespace
} // namespace kv
