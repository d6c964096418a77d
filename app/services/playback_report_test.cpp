/*
 * Checks the playback report's figures, its PDF and its CSV by building them from known metrics or
 * points and reading the result back. Hand-made metrics come from one helper, while a synthetic 90
 * s recording is played through the simulation and compared with the session row computed from the
 * same samples. PDFs are read back as text, page size and pixels through the poppler tools, and a
 * full CSV export is parsed by Python so that the quoting is judged by another reader. The PDF
 * test skips itself when fonts or tools are absent, and the export fixture redirects the documents
 * folder to a temporary one while it runs.
 */
#include "app/services/playback_report.h"

#include "app/services/client_source.h"
#include "app/services/export_service.h"
#include "app/services/gps_data_processing/metrics_calculator.h"
#include "app/services/kv_raw_data_parser.h"
#include "app/services/service_test_support.h"
#include "app/services/session_data_service.h"
#include "app/services/session_pdf_export.h"
#include "platform/base/number_format.h"
#include "platform/pdf/pdf_read_back.h"
#include "platform/system/documents_folder.h"
#include "platform/testing/scoped_time_zone.h"
#include "platform/testing/test_output.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace kv {
namespace {

// Looks for both Barlow weights and for pdftoppm as well as the general poppler check, since the
// PDF test also rasterises a page and would otherwise fail instead of skipping.
bool playbackPdfReady() {
    const QString fonts = ReportAssets::fontFolder() + QStringLiteral("/fonts/");
    return QFile::exists(fonts + QStringLiteral("Barlow_400Regular.ttf")) && QFile::exists(fonts + QStringLiteral("Barlow_700Bold.ttf")) &&
           pdf::popplerAvailable() && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// Nested distances as the session row gives them (the activity distance the HSR one unless given).
LiveMetrics playbackMetrics(double total, double hmld, double hsr, double sprint, int seconds, std::optional<double> activity = std::nullopt) {
    LiveMetrics m;
    m.totalDistance = total;
    // Without a separate activity distance the zone between activity and HSR comes out as 0, which
    // the CSV test relies on for its Active row.
    m.activityDistance = activity.value_or(hsr);
    m.hmldDistance = hmld;
    m.hsrDistance = hsr;
    m.sprintDistance = sprint;
    // Rate and band come from the calculator rather than from literals, so they stay consistent
    // with the distances given. 300 m in 125 s gives 144 m/min.
    m.hmldPerMinute = MetricsCalculator::calculateHMLDPerMin(Duration::fromSeconds(seconds), hmld);
    // Dividing by 60.0 keeps the part minutes: 125 s is 2.083 minutes, not 2.
    m.sessionIntensity = MetricsCalculator::classifySessionIntensityOrNull(m.hmldPerMinute, seconds / 60.0, total);
    // 3.25 is an exact tie at one decimal, so the tests can tell a rounded 3.3 from the raw value.
    m.currentSpeed = 3.25;
    m.maxSpeed = 8.5;
    m.sprintEfforts = 4;
    m.hieCount = 9;
    m.elapsedTime = Duration::fromSeconds(seconds);
    return m;
}

// Each call writes the same playback.pdf in the given folder, so a test must finish with one
// report before it builds the next. The report time is fixed at 9:30 on 1 March 2026, local time,
// which is what the page footer is matched against.
QString playbackPdf(const QTemporaryDir& dir, const LiveMetrics& m, const PlaybackSubject& subject, MetricUnits units = {}) {
    const pdf::Document::Rendered r = buildPlaybackReport(m, subject, ReportAssets::load(), DateTime::local(2026, 3, 1, 9, 30), units);
    EXPECT_GE(r.pages, 1);
    return pdf::pdfSave(dir.filePath(QStringLiteral("playback.pdf")), r.bytes);
}

// Checks the band edges, the duration text and the zone arithmetic on metrics alone, with no file
// written.
TEST(PlaybackReport, IntensityDurationAndZones) {
    // The row's bands: below 10 m/min GREEN, below 15 AMBER, else RED (red the hardest); none under a minute.
    struct Case {
        int seconds;
        double hmld;
        const char* band;
        const char* label;
    };
    // 600 s is 10 minutes, so 99 m is 9.9 m/min and still green, 100 m is exactly 10 and already
    // amber, 149 m is 14.9, and 150 m is exactly 15 and red. The case of 0 s has distance but no
    // time, and must give an empty band instead of a division by zero.
    for (const Case& c : {Case{0, 150, "", "Not Rated"}, Case{600, 99, "GREEN", "Low Intensity"}, Case{600, 100, "AMBER", "Moderate Intensity"},
                          Case{600, 149, "AMBER", "Moderate Intensity"}, Case{600, 150, "RED", "High Intensity"}}) {
        const LiveMetrics m = playbackMetrics(1000, c.hmld, 50, 10, c.seconds);
        EXPECT_EQ(playbackIntensityBand(m), c.band) << c.seconds << " s, " << c.hmld << " m";
        EXPECT_EQ(playbackIntensityLabel(m), c.label) << c.seconds << " s, " << c.hmld << " m";
    }
    EXPECT_EQ(playbackDurationText(playbackMetrics(0, 0, 0, 0, 125)), "2m 5s");

    // The speed zones nest, so they add up to the total; no distance gives shares of 0.
    const auto zones = playbackZones(playbackMetrics(1000, 300, 400, 50, 60, 600));
    EXPECT_EQ(zones[0].name, "Walking (<1.5 m/s)");
    EXPECT_EQ(zones[1].name, "Active (1.5-2.5 m/s)");
    EXPECT_EQ(zones[2].name, "HSR (excl. sprint) (2.5-4.4 m/s)");
    EXPECT_EQ(zones[3].name, "Sprint (>4.4 m/s)");
    // Each zone is the difference of two neighbouring nested distances: 1000 - 600 walking, 600 -
    // 400 active, 400 - 50 HSR without sprint, and 50 sprint.
    const double expected[] = {400, 200, 350, 50};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(zones[size_t(i)].distance, expected[i]) << i;
        EXPECT_DOUBLE_EQ(zones[size_t(i)].share, expected[i] / 1000) << i;
    }
    // With a total of 0 the share must come out as 0, not as the NaN that 0 / 0 would give.
    for (const PlaybackZone& z : playbackZones(playbackMetrics(0, 0, 0, 0, 60))) EXPECT_EQ(z.share, 0);
}

// A 90 s recording at 10 Hz that walks, jogs, runs hard, sprints once and brakes.
std::vector<GPSDataPoint> playbackSession() {
    std::vector<GPSDataPoint> points;
    for (int i = 0; i < 900; ++i) {
        const double t = i / 10.0;
        // The sprint is the 7 s from 55 s to 62 s at 6.0 m/s, or 42 m. The 15 s before it at 3.5
        // m/s add 52.5 m of HSR, which is why the full session has more HSR than sprint distance.
        const double v = t < 20 ? 1.0 : t < 40 ? 2.0 : t < 55 ? 3.5 : t < 62 ? 6.0 : t < 64 ? 2.0 : 1.2;
        // Power jumps from about 10 to above 33 together with the speed, so the hard running
        // stands apart from the walking and jogging in the metabolic figures too.
        const double power = v > 3 ? 30 + v : 8 + v;
        points.push_back(GPSDataPoint({.timestamp = DateTime::utc(2025, 12, 10, 18).add(Duration::fromMilliseconds(100 * i)),
                                       .latitude = 51.5 + i * 1e-6,
                                       .longitude = -0.12,
                                       .velocity = v,
                                       .acceleration = t >= 55 && t < 56 ? 3.5 : 0.0,
                                       .deceleration = t >= 62 && t < 63 ? 3.5 : 0.0,
                                       .distance = v * 0.1,
                                       .metabolicPower = power}));
    }
    return points;
}

// Plays the recording tick by tick and, at three points, compares the live figures with the
// session row built from the same first samples. A difference means the playback screen and the
// stored session would disagree.
TEST(PlaybackReport, FiguresAreTheSessionRowOfThePlayedSamples) {
    const std::vector<GPSDataPoint> points = playbackSession();
    BLESimulationService sim;
    // The tick is called directly instead of waiting for a timer, so the test runs without real
    // time passing and knows exactly how many samples were played.
    sim.loadPoints(points);
    int played = 0;
    // The stops fall in the jog (30 s), at the last sprint sample (62 s) and at the end. The
    // simulation is not restarted between them: it plays 300, then 320, then 280 more samples.
    for (const int upTo : {300, 620, 900}) {
        while (played < upTo) {
            sim._onTick();
            ++played;
        }
        const LiveMetrics& m = sim.metrics();
        // The span covers just the samples played so far, so the row is recomputed from scratch
        // while the simulation has accumulated its figures step by step.
        const SessionDataModel row = KVRawDataParser::sessionRowFromPoints(std::span(points.data(), size_t(upTo)), QString(), QString());
        EXPECT_DOUBLE_EQ(m.totalDistance, *row.total_distance_m) << upTo;
        EXPECT_DOUBLE_EQ(m.hsrDistance, *row.hsr_distance_m) << upTo;
        EXPECT_DOUBLE_EQ(m.sprintDistance, *row.sprint_distance_m) << upTo;
        EXPECT_DOUBLE_EQ(m.hmldDistance, *row.hmld_distance_m) << upTo;
        EXPECT_DOUBLE_EQ(m.hmldPerMin(), *row.hmld_per_min) << upTo;
        EXPECT_EQ(m.sprintEfforts, *row.sprint_efforts) << upTo;
        EXPECT_EQ(m.hieCount, *row.hie_count) << upTo;
        EXPECT_EQ(m.intensity(), row.session_intensity) << upTo;
        // The four zones must sum to the total. The tolerance allows for the rounding left by
        // subtracting and adding doubles again.
        double zones = 0;
        for (const PlaybackZone& z : playbackZones(m)) zones += z.distance;
        EXPECT_NEAR(zones, *row.total_distance_m, 1e-9) << upTo;

        // The CSV says what the row says.
        const QString csv = QString::fromUtf8(buildPlaybackCsv(&points, false, m, {QStringLiteral("Tuesday"), QStringLiteral("Ann")}));
        // Finds a CSV line by its first field. The comma added to the name stops a longer name
        // with the same beginning from matching, and a missing line gives an empty string, which
        // fails the comparison.
        const auto line = [&csv](const QString& name) {
            for (const QString& l : csv.split(QStringLiteral("\r\n")))
                if (l.startsWith(name + QLatin1Char(','))) return l;
            return QString();
        };
        EXPECT_EQ(line(QStringLiteral("Intensity")), QStringLiteral("Intensity,") + playbackIntensityLabel(m) + QLatin1Char(','));
        EXPECT_EQ(line(QStringLiteral("HSR Distance")), QStringLiteral("HSR Distance,") + toStringAsFixed(*row.hsr_distance_m, 0) + QStringLiteral(",m"));
        EXPECT_EQ(line(QStringLiteral("Sprint Efforts")), QStringLiteral("Sprint Efforts,%1,count").arg(*row.sprint_efforts));
        EXPECT_TRUE(line(QStringLiteral("Recorded")).startsWith(QStringLiteral("Recorded,2025-12-10"))) << line(QStringLiteral("Recorded")).toStdString();
    }
    // The whole session: one sprint, HSR through the sprint, and a band.
    EXPECT_EQ(sim.metrics().sprintEfforts, 1);
    EXPECT_GT(sim.metrics().hsrDistance, sim.metrics().sprintDistance);
    EXPECT_TRUE(sim.metrics().intensity().has_value());
}

// Builds one report per unit system, then examines a named one for page size, text and bar width,
// and last an empty one.
TEST(PlaybackReport, PdfReadsBackAndAFullZoneSpansItsTrack) {
    if (!playbackPdfReady()) GTEST_SKIP() << "Barlow (asset folder) or poppler-utils missing: scripts/setup fetches and installs them";
    // All of the written PDFs go here and are removed with it; the raster goes to the test output
    // folder instead.
    QTemporaryDir dir;
    // All of the distance a sprint: that bar fills its track; 6 m/min (a green band).
    const LiveMetrics sprinted = playbackMetrics(150, 60, 150, 150, 600);
    // The figures in the display units, as the screen writes them; every page numbered.
    struct Units {
        MetricUnits units;
        // The trailing underscore is needed because "not" is an operator keyword in C++.
        std::vector<const char*> want, not_;
    };
    // In metres 3.25 m/s must read 3.3. In kilometres 150 m is 0.15 km, 8.5 m/s times 3.6 is 30.6
    // km/h and 3.25 m/s is 11.7 km/h. The unwanted texts catch figures left in the other unit or
    // printed with too many decimals.
    for (const Units& u : {Units{{DistanceUnit::meters, SpeedUnit::ms}, {"150 m", "8.5 m/s", "3.3 m/s", "6.0 m/min"}, {" km", "km/h", "3.25", "6.00"}},
                           Units{{DistanceUnit::kilometers, SpeedUnit::kmh}, {"0.15 km", "30.6 km/h", "11.7 km/h"}, {"150 m", "8.5 m/s"}}}) {
        const QString text = pdf::pdfPageTexts(playbackPdf(dir, sprinted, {}, u.units)).join(QLatin1Char('\f'));
        for (const char* want : u.want) EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();
        for (const char* no : u.not_) EXPECT_FALSE(text.contains(QString::fromUtf8(no))) << no << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Mar 1, 2026 • 9:30 AM\\s+Page 1 of \\d")))) << text.toStdString();
    }
    const QString path = playbackPdf(dir, sprinted, {QStringLiteral("Tuesday Replay"), QStringLiteral("Ann Lee")},
                                     {DistanceUnit::kilometers, SpeedUnit::kmh});
    // pdfinfo gives the size in points; A4 is 595.28 x 841.89, hence the tolerance of 1.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(pdf::popplerRun("pdfinfo", {path}));
    ASSERT_TRUE(size.hasMatch());
    EXPECT_NEAR(size.captured(1).toDouble(), 595, 1);
    EXPECT_NEAR(size.captured(2).toDouble(), 842, 1);
    const QStringList pages = pdf::pdfPageTexts(path);
    // A page the detail table runs onto carries its title above the header row.
    int detailPages = 0;
    for (const QString& page : pages)
        if (page.contains(QRegularExpression(QStringLiteral("Metric\\s+Value")))) {
            ++detailPages;
            EXPECT_TRUE(page.contains(QStringLiteral("DETAILED METRICS"))) << page.toStdString();
        }
    EXPECT_GE(detailPages, 1);
    const QString text = pages.join(QLatin1Char('\f'));
    // The sprint zone holds the full 0.15 km, so it reads 100.0% and the others 0.0%. The sprint
    // label is checked in two pieces, which leaves its converted speed limit open.
    for (const char* want : {"GPS PLAYBACK REPORT", "Session: Tuesday Replay", "Player: Ann Lee", "Duration: 10m 0s", "0.15 km", "30.6 km/h",
                             "Low Intensity", "HMLD/MIN", "6.0 m/min", "6.0 m/min HMLD", "DISTANCE BY SPEED ZONE", "0.15 km (100.0%)", "0.00 km (0.0%)", "Sprint (>", " km/h)", "DETAILED METRICS",
                             "Mar 1, 2026 • 9:30 AM"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();

    // Raster at 72 dpi (a pixel a point): the longest run of the sprint colour is the track,
    // the page less the margins, the name box, the gap and the figures.
    QProcess p;
    // With -singlefile pdftoppm writes one page and adds no page number to the name, so the image
    // is found at exactly the given prefix plus .png.
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                                                           QStringLiteral("-singlefile"), path, test::outputDir() + QStringLiteral("/playback_report")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QImage page(test::outputDir() + QStringLiteral("/playback_report.png"));
    ASSERT_FALSE(page.isNull());
    int longest = 0;
    for (int y = 0; y < page.height(); ++y) {
        int run = 0;
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // A run ends at the first pixel that is not the sprint colour. The margin of less than
            // 8 per channel tolerates small colour differences from rasterising.
            run = (qAbs(c.red() - 0xEF) < 8 && qAbs(c.green() - 0x44) < 8 && qAbs(c.blue() - 0x44) < 8) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    // The expected track is 303.28 points, and so about 303 pixels at this resolution. Changing
    // the report's margins or column widths means changing this sum.
    EXPECT_NEAR(longest, 595.28 - 80 - 120 - 12 - 80, 3);

    // No name: the title alone; no time: no band.
    const QString unnamed = pdf::pdfPageTexts(playbackPdf(dir, playbackMetrics(0, 0, 0, 0, 0), {})).join(QLatin1Char('\f'));
    EXPECT_TRUE(unnamed.contains(QStringLiteral("Not Rated")));
    EXPECT_FALSE(unnamed.contains(QStringLiteral("Player:")));
    EXPECT_TRUE(unnamed.contains(QStringLiteral("0.0 m/min HMLD")));
    EXPECT_FALSE(unnamed.contains(QStringLiteral("Tuesday")));
}

const char* const kPlaybackCsvReadBack = R"(
import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    print(json.dumps(list(csv.reader(f))))
)";

// Gives each test its own documents folder and an export service. Members are built in the order
// declared, so the temporary folder must stay ahead of the fixed folder that takes its path.
class PlaybackCsvTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(documents.isValid());
        DocumentsFolder::setInstance(&folder);
    }
    // Takes the pointer back before the fixture and its folder member are destroyed; otherwise the
    // global would point at a dead object.
    void TearDown() override { DocumentsFolder::setInstance(nullptr); }
    // Runs the script on the file and parses what it prints. Parsing is told not to throw: bad
    // output gives a discarded value, which is not an array, so callers assert is_array() before
    // indexing.
    Json readBack(const QString& path) {
        QProcess p;
        p.start(QStandardPaths::findExecutable(QStringLiteral("python3")), {QStringLiteral("-c"), QString::fromUtf8(kPlaybackCsvReadBack), path});
        p.waitForFinished(30000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return Json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
    }
    QTemporaryDir documents;
    FixedDocumentsFolder folder{documents.path()};
    ExportService service{std::make_shared<SessionDataService>(ClientSource(&svc::signedInClient))};
};

// The point lines are the old writer's bytes: each time's ISO text and each number's
// toStringAsFixed, over local and UTC times, microseconds, a zone offset with seconds in it,
// missing positions, exact ties and values too wide for the fast formatter.
TEST(PlaybackCsv, PointLinesAreTheTextOfEachPoint) {
    // Pins the zone so that local times give the same text on each machine.
    const test::ScopedTimeZone zone("Europe/Amsterdam");
    const double values[] = {0.125, 2.675, -0.001, -0.0, 1e-7, 3.456, 1e22, -7.5e15, 51.5000005, 1234.565};
    std::vector<GPSDataPoint> points;
    // The starts are chosen to cross a boundary within 40 steps. The first passes 01:00 UTC, when
    // summer time begins, at step 29; the second passes noon at step 15; the third lies just
    // before the 1970 epoch and passes it at step 1.
    const DateTime starts[] = {DateTime::utc(2026, 3, 29, 0, 59, 58), DateTime::local(1900, 6, 1, 11, 59, 59),
                               DateTime::utc(1969, 12, 31, 23, 59, 59, 999, 7)};
    for (const DateTime& start : starts)
        for (int i = 0; i < 40; ++i) {
            GPSDataPoint::Fields f;
            // The extra microsecond per step keeps the digits below the millisecond changing.
            f.timestamp = start.add(Duration::fromMicroseconds(int64_t(i) * 70'001));
            // The periods 9, 7 and 5 share no factor, so the variations combine differently along
            // the run. Point 31 hits all three: local time, no latitude and no longitude.
            if (i % 9 == 4) f.timestamp = f.timestamp.toLocal();
            if (i % 7 != 3) f.latitude = values[size_t(i) % std::size(values)] + 50;
            if (i % 5 != 1) f.longitude = -values[size_t(i + 3) % std::size(values)];
            // Each column starts at a different offset into the values, so a swapped pair of
            // columns would show up.
            f.velocity = values[size_t(i + 1) % std::size(values)];
            f.acceleration = values[size_t(i + 2) % std::size(values)];
            f.deceleration = values[size_t(i + 5) % std::size(values)];
            f.distance = values[size_t(i + 7) % std::size(values)];
            points.emplace_back(f);
        }
    const QByteArray csv = buildPlaybackCsv(&points, true, playbackMetrics(1000, 300, 400, 50, 125), {});
    // The expected text is built the plain way, one formatter call per number. Each line starts
    // with its line break, which also pins that nothing follows the last point.
    QByteArray expected;
    for (const GPSDataPoint& p : points) {
        // A missing position becomes an empty field, so the commas around it stay.
        const auto fixed = [](std::optional<double> v, int d) { return v ? toStringAsFixed(*v, d) : QString(); };
        expected += "\r\n" + QStringList{p.timestamp().toIso8601String(), fixed(p.latitude(), 6), fixed(p.longitude(), 6),
                                          fixed(p.velocity(), 2), fixed(p.acceleration(), 2), fixed(p.deceleration(), 2),
                                          fixed(p.distance(), 2)}.join(QLatin1Char(',')).toLatin1();
    }
    ASSERT_TRUE(csv.endsWith(expected)) << csv.right(expected.size() + 200).toStdString();
    // What stands right before the first point must be the last column title, so no other line can
    // slip in between.
    EXPECT_TRUE(csv.chopped(expected.size()).endsWith("Distance (m)"));
}

// Exports a small recording through the service, checks every section by row index, then exports
// an empty one over it.
TEST_F(PlaybackCsvTest, SectionsInOrderReadByPython) {
    GPSDataPoint::Fields a;
    a.timestamp = DateTime::utc(2026, 3, 1, 9, 0, 0);
    a.latitude = 51.5;
    a.longitude = -0.12345678;
    a.velocity = 3.456;
    a.distance = 0.5;
    GPSDataPoint::Fields b = a;
    b.timestamp = DateTime::utc(2026, 3, 1, 9, 0, 1);
    // A missing latitude must leave an empty second field in the last row without shifting the
    // longitude.
    b.latitude = std::nullopt;
    b.velocity = 0.125;  // an exact tie: away from zero
    b.distance = 2.675;  // just below the tie in binary
    b.acceleration = -0.001;
    const std::vector<GPSDataPoint> points{GPSDataPoint(a), GPSDataPoint(b)};
    const LiveMetrics m = playbackMetrics(1000, 300, 400, 50, 125);

    // The comma in the session name forces the field to be quoted; Python must read it back as one
    // field.
    const QString path =
        test::runTask(service.exportPlaybackMetricsCSV(points, true, m, {QStringLiteral("Replay, Tuesday"), QStringLiteral("Ann")}));
    // Named by the recording's day.
    EXPECT_EQ(path, documents.path() + QStringLiteral("/Korvane Exports/Playback Metrics_2026-03-01.csv"));
    const Json rows = readBack(path);
    ASSERT_TRUE(rows.is_array()) << rows.dump();
    std::vector<std::string> firsts;
    // Python returns a blank line as an empty list, so it is turned into an empty string here to
    // take its place in the order.
    for (const Json& r : rows) firsts.push_back(r.empty() ? std::string() : r[0].get<std::string>());
    const std::vector<std::string> order{"GPS Playback Export", "Recorded", "Session", "Player", "Duration", "", "SUMMARY METRICS", "Metric"};
    // Eight opening lines and the fifteen metric lines at rows 8 to 22. Adding or removing a
    // metric shifts the row numbers checked below.
    ASSERT_GE(firsts.size(), order.size() + 15);
    EXPECT_EQ(std::vector<std::string>(firsts.begin(), firsts.begin() + 8), order);
    EXPECT_EQ(rows[1][1].get<std::string>().substr(0, 10), "2026-03-01");
    EXPECT_EQ(rows[2], Json::parse(R"(["Session", "Replay, Tuesday"])"));
    EXPECT_EQ(rows[3], Json::parse(R"(["Player", "Ann"])"));
    EXPECT_EQ(rows[4], Json::parse(R"(["Duration", "2m 5s"])"));
    EXPECT_EQ(rows[8], Json::parse(R"(["Total Distance", "1000", "m"])"));
    // The catalogue's rounding, as on the screen; the intensity's label.
    EXPECT_EQ(rows[14], Json::parse(R"(["Current Speed", "3.3", "m/s"])"));
    EXPECT_EQ(rows[16], Json::parse(R"(["Max Speed", "8.5", "m/s"])"));
    // 300 m over 125 s is 300 * 60 / 125 = 144.0, far above the red limit of 15.
    EXPECT_EQ(rows[21], Json::parse(R"(["HMLD per Minute", "144.0", "m/min"])"));
    EXPECT_EQ(rows[22], Json::parse(R"(["Intensity", "High Intensity", ""])"));
    EXPECT_EQ(rows[23], Json::array());
    EXPECT_EQ(rows[24][0], "DISTANCE BY ZONE");
    // The activity distance defaults to the HSR one, so this zone is 400 - 400 = 0. The raw string
    // needs its own delimiter because the text itself contains a parenthesis followed by a quote.
    EXPECT_EQ(rows[27], Json::parse(R"j(["Active (1.5-2.5 m/s)", "0", "0.0%"])j"));
    EXPECT_EQ(rows[30], Json::array());
    EXPECT_EQ(rows[31][0], "RAW GPS DATA POINTS");
    EXPECT_EQ(rows[32][4], "Acceleration (m/s²)");
    EXPECT_EQ(rows[33], Json::parse(R"(["2026-03-01T09:00:00.000Z", "51.500000", "-0.123457", "3.46", "0.00", "0.00", "0.50"])"));
    EXPECT_EQ(rows[34][1], "");
    EXPECT_EQ(rows[34][2], "-0.123457");
    EXPECT_EQ(rows[34][3], toStringAsFixed(0.125, 2).toStdString());
    EXPECT_EQ(rows[34][4], toStringAsFixed(-0.001, 2).toStdString());
    // 2.675 is stored as slightly less than that, so two decimals give 2.67 and not 2.68.
    EXPECT_EQ(rows[34][6], "2.67");
    EXPECT_EQ(rows.size(), 35u);

    // No name, raw data wanted but no points, no distance: no Session line, no zones, no raw section.
    LiveMetrics empty = playbackMetrics(0, 0, 0, 0, 0);
    // With no points to take the day from, the recording time set here gives the same date and
    // thus the same file name.
    empty.recordedAt = DateTime::utc(2026, 3, 1, 9);
    const QString bare = test::runTask(service.exportPlaybackMetricsCSV(std::vector<GPSDataPoint>{}, true, empty, {}));
    EXPECT_EQ(bare, path); // a second export of the recording replaces the first
    const Json again = readBack(bare);
    ASSERT_TRUE(again.is_array());
    EXPECT_EQ(again[2][0], "Duration");
    EXPECT_EQ(again.back(), Json::parse(R"j(["Zone", "Distance (m)", "Percentage"])j"));
    // The bytes are read directly because the csv reader gives the same rows with or without a
    // final line break.
    QFile raw(bare);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().endsWith("Percentage\r\n")); // the empty line after the zones ends the file
}

} // namespace
} // namespace kv
