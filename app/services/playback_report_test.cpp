#include "app/services/playback_report.h"

#include "app/services/client_source.h"
#include "app/services/export_service.h"
#include "app/services/service_test_support.h"
#include "app/services/session_data_service.h"
#include "app/services/session_pdf_export.h"
#include "platform/base/number_format.h"
#include "platform/pdf/pdf_read_back.h"
#include "platform/system/documents_folder.h"
#include "platform/testing/test_output.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace kv {
namespace {

bool playbackPdfReady() {
    const QString fonts = ReportAssets::fontFolder() + QStringLiteral("/fonts/");
    return QFile::exists(fonts + QStringLiteral("Barlow_400Regular.ttf")) && QFile::exists(fonts + QStringLiteral("Barlow_700Bold.ttf")) &&
           pdf::popplerAvailable() && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

LiveMetrics playbackMetrics(double total, double hmld, double hsr, double sprint, int seconds) {
    LiveMetrics m;
    m.totalDistance = total;
    m.hmldDistance = hmld;
    m.hsrDistance = hsr;
    m.sprintDistance = sprint;
    m.currentSpeed = 3.25;
    m.maxSpeed = 8.5;
    m.sprintEfforts = 4;
    m.hieCount = 9;
    m.elapsedTime = Duration::fromSeconds(seconds);
    return m;
}

QString playbackPdf(const QTemporaryDir& dir, const LiveMetrics& m, const std::optional<QString>& name) {
    const pdf::Document::Rendered r = buildPlaybackReport(m, name, ReportAssets::load(), DateTime::local(2026, 3, 1, 9, 30));
    EXPECT_GE(r.pages, 1);
    return pdf::pdfSave(dir.filePath(QStringLiteral("playback.pdf")), r.bytes);
}

TEST(PlaybackReport, IntensityDurationAndZones) {
    struct Case {
        int seconds;
        double hmld;
        const char* band;
        const char* label;
    };
    // 150 m of HMLD in 600 s is exactly 15 m/min.
    for (const Case& c : {Case{0, 150, "RED", "Low Intensity"}, Case{600, 100, "RED", "Low Intensity"}, Case{600, 101, "AMBER", "Moderate Intensity"},
                          Case{600, 150, "AMBER", "Moderate Intensity"}, Case{600, 151, "GREEN", "High Intensity"}}) {
        const LiveMetrics m = playbackMetrics(1000, c.hmld, 50, 10, c.seconds);
        EXPECT_EQ(playbackIntensityBand(m), c.band) << c.seconds << " s, " << c.hmld << " m";
        EXPECT_EQ(playbackIntensityLabel(m), c.label) << c.seconds << " s, " << c.hmld << " m";
    }
    EXPECT_EQ(playbackDurationText(playbackMetrics(0, 0, 0, 0, 125)), "2m 5s");

    // Inconsistent figures give zones of 0, never below; no distance gives shares of 0.
    const auto zones = playbackZones(playbackMetrics(1000, 300, 400, 50, 60));
    EXPECT_EQ(zones[0].name, "Below HMLD");
    EXPECT_EQ(zones[1].name, "HMLD below HSR");
    EXPECT_EQ(zones[2].name, "HSR (2.5-4.4 m/s)");
    EXPECT_EQ(zones[3].name, "Sprint (>4.4 m/s)");
    EXPECT_DOUBLE_EQ(zones[0].distance, 700);
    EXPECT_DOUBLE_EQ(zones[1].distance, 0);
    EXPECT_DOUBLE_EQ(zones[1].share, 0);
    EXPECT_DOUBLE_EQ(zones[2].share, 0.35);
    for (const PlaybackZone& z : playbackZones(playbackMetrics(0, 0, 0, 0, 60))) EXPECT_EQ(z.share, 0);
}

TEST(PlaybackReport, PdfReadsBackAndAFullZoneSpansItsTrack) {
    if (!playbackPdfReady()) GTEST_SKIP() << "Barlow (asset folder) or poppler-utils missing: scripts/setup fetches and installs them";
    QTemporaryDir dir;
    // All of the distance a sprint: that bar fills its track; 15 m/min exactly.
    const QString path = playbackPdf(dir, playbackMetrics(150, 150, 150, 150, 600), QStringLiteral("Tuesday Replay"));
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(pdf::popplerRun("pdfinfo", {path}));
    ASSERT_TRUE(size.hasMatch());
    EXPECT_NEAR(size.captured(1).toDouble(), 595, 1);
    EXPECT_NEAR(size.captured(2).toDouble(), 842, 1);
    const QString text = pdf::pdfPageTexts(path).join(QLatin1Char('\f'));
    for (const char* want : {"GPS PLAYBACK REPORT", "Tuesday Replay", "Duration: 10m 0s", "0.15 km", "30.6 km/h", "Moderate Intensity",
                             "15.0 m/min HMLD", "DISTANCE BY SPEED ZONE", "150m (100.0%)", "0m (0.0%)", "DETAILED METRICS",
                             "3.25 m/s (11.7 km/h)", "15.00 m/min", "Mar 1, 2026 • 9:30 AM"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(want))) << want << "\n" << text.toStdString();

    // Raster at 72 dpi (a pixel a point): the longest run of the sprint colour is the track,
    // the page less the margins, the name box, the gap and the figures.
    QProcess p;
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
            run = (qAbs(c.red() - 0xEF) < 8 && qAbs(c.green() - 0x44) < 8 && qAbs(c.blue() - 0x44) < 8) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    EXPECT_NEAR(longest, 595.28 - 80 - 120 - 12 - 80, 3);

    // No name: the title alone; no time: "Low Intensity".
    const QString unnamed = pdf::pdfPageTexts(playbackPdf(dir, playbackMetrics(0, 0, 0, 0, 0), std::nullopt)).join(QLatin1Char('\f'));
    EXPECT_TRUE(unnamed.contains(QStringLiteral("Low Intensity")));
    EXPECT_TRUE(unnamed.contains(QStringLiteral("0.0 m/min HMLD")));
    EXPECT_FALSE(unnamed.contains(QStringLiteral("Tuesday")));
}

const char* const kPlaybackCsvReadBack = R"(
import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    print(json.dumps(list(csv.reader(f))))
)";

class PlaybackCsvTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(documents.isValid());
        DocumentsFolder::setInstance(&folder);
    }
    void TearDown() override { DocumentsFolder::setInstance(nullptr); }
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

TEST_F(PlaybackCsvTest, SectionsInOrderReadByPython) {
    GPSDataPoint::Fields a;
    a.timestamp = DateTime::utc(2026, 3, 1, 9, 0, 0);
    a.latitude = 51.5;
    a.longitude = -0.12345678;
    a.velocity = 3.456;
    a.distance = 0.5;
    GPSDataPoint::Fields b = a;
    b.timestamp = DateTime::utc(2026, 3, 1, 9, 0, 1);
    b.latitude = std::nullopt;
    b.velocity = 0.125;  // an exact tie: away from zero
    b.distance = 2.675;  // just below the tie in binary
    b.acceleration = -0.001;
    const std::vector<GPSDataPoint> points{GPSDataPoint(a), GPSDataPoint(b)};
    const LiveMetrics m = playbackMetrics(1000, 300, 400, 50, 125);

    const QString path = test::runTask(service.exportPlaybackMetricsCSV(points, true, m, QStringLiteral("Replay, Tuesday")));
    EXPECT_TRUE(path.startsWith(documents.path() + QStringLiteral("/Korvane Exports/Playback Metrics_"))) << path.toStdString();
    const Json rows = readBack(path);
    ASSERT_TRUE(rows.is_array()) << rows.dump();
    std::vector<std::string> firsts;
    for (const Json& r : rows) firsts.push_back(r.empty() ? std::string() : r[0].get<std::string>());
    const std::vector<std::string> order{"GPS Playback Export", "Generated", "Session", "Duration", "", "SUMMARY METRICS", "Metric"};
    ASSERT_GE(firsts.size(), order.size() + 13);
    EXPECT_EQ(std::vector<std::string>(firsts.begin(), firsts.begin() + 7), order);
    EXPECT_EQ(rows[2], Json::parse(R"(["Session", "Replay, Tuesday"])"));
    EXPECT_EQ(rows[3], Json::parse(R"(["Duration", "2m 5s"])"));
    EXPECT_EQ(rows[7], Json::parse(R"(["Total Distance", "1000", "m"])"));
    EXPECT_EQ(rows[19], Json::parse(R"(["Intensity", "GREEN", ""])"));
    EXPECT_EQ(rows[20], Json::array());
    EXPECT_EQ(rows[21][0], "DISTANCE BY ZONE");
    EXPECT_EQ(rows[24], Json::parse(R"(["HMLD below HSR", "0", "0.0%"])")); // HSR above HMLD: 0, not below
    EXPECT_EQ(rows[27], Json::array());
    EXPECT_EQ(rows[28][0], "RAW GPS DATA POINTS");
    EXPECT_EQ(rows[29][4], "Acceleration (m/s²)");
    EXPECT_EQ(rows[30], Json::parse(R"(["2026-03-01T09:00:00.000Z", "51.500000", "-0.123457", "3.46", "0.00", "0.00", "0.50"])"));
    EXPECT_EQ(rows[31][1], "");
    EXPECT_EQ(rows[31][2], "-0.123457");
    EXPECT_EQ(rows[31][3], toStringAsFixed(0.125, 2).toStdString());
    EXPECT_EQ(rows[31][4], toStringAsFixed(-0.001, 2).toStdString());
    EXPECT_EQ(rows[31][6], "2.67");
    EXPECT_EQ(rows.size(), 32u);

    // No name, raw data wanted but no points, no distance: no Session line, no zones, no raw section.
    const QString bare = test::runTask(service.exportPlaybackMetricsCSV(std::vector<GPSDataPoint>{}, true, playbackMetrics(0, 0, 0, 0, 0), std::nullopt));
    EXPECT_EQ(bare, path); // the second export of the day replaces the first
    const Json again = readBack(bare);
    ASSERT_TRUE(again.is_array());
    EXPECT_EQ(again[2][0], "Duration");
    EXPECT_EQ(again.back(), Json::parse(R"j(["Zone", "Distance (m)", "Percentage"])j"));
    QFile raw(bare);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().endsWith("Percentage\r\n")); // the empty line after the zones ends the file
}

} // namespace
} // namespace kv
