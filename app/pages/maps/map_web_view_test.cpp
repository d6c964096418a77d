#include "app/pages/maps/map_web_surface.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "platform/testing/test_output.h"

using namespace kv;

namespace {

// Runs the map program in a real window under Xvfb; the reason when it cannot.
// With `then`, the window changes to that theme once the map is drawn.
QString mapSmokeRun(const QString& kind, const QString& theme, const QString& out, const QString& then = {}) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty()) return QStringLiteral("skip: xvfb-run is not installed, no display for the web view");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--ignore-gpu-blocklist"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1400x900x24"),
                        QStringLiteral(KV_MAP_SMOKE), kind, out, theme};
    if (!then.isEmpty()) args << then;
    p.start(xvfb, args);
    if (!p.waitForFinished(140000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("timed out");
    }
    const QString log = QString::fromLocal8Bit(p.readAll());
    if (log.contains(QStringLiteral("Xvfb failed to start"))) return QStringLiteral("skip: Xvfb could not be started");
    if (p.exitCode() != 0) return QStringLiteral("exit %1: ").arg(p.exitCode()) + log.right(2000);
    return {};
}

// How many pixels lie near the colour.
int mapSmokePixelsNear(const QImage& image, QColor c) {
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) < 24 && std::abs(p.green() - c.green()) < 24 && std::abs(p.blue() - c.blue()) < 24) ++n;
        }
    return n;
}

} // namespace

// One real web view: a two-hour track and a heat map drawn by the page's script library.
TEST(MapWebView, TwoHourTrackAndHeatmapInARealWindow) {
    if (!QFile::exists(QStringLiteral(":/kvmap/maplibre/maplibre-gl-csp.js")))
        GTEST_SKIP() << "the map library was not fetched by scripts/setup (offline?)";
    const QString track = QDir(kv::test::outputDir()).filePath(QStringLiteral("web_track_map_2h_dark.png"));
    const QString heat = QDir(kv::test::outputDir()).filePath(QStringLiteral("web_position_heatmap_2h_light.png"));
    QString why = mapSmokeRun(QStringLiteral("track"), QStringLiteral("dark"), track);
    if (why.startsWith(QStringLiteral("skip: "))) GTEST_SKIP() << why.mid(6).toStdString();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QImage t(track);
    ASSERT_FALSE(t.isNull());
    EXPECT_GT(mapSmokePixelsNear(t, QColor(0xFF, 0x40, 0x81)), 200); // sprint lines
    EXPECT_GT(mapSmokePixelsNear(t, QColor(0x00, 0xBC, 0xD4)), 200); // HSR lines
    // The loaded track takes the light theme: the light background under the same lines.
    const QString restyled = QDir(kv::test::outputDir()).filePath(QStringLiteral("web_track_map_2h_dark_then_light.png"));
    why = mapSmokeRun(QStringLiteral("track"), QStringLiteral("dark"), restyled, QStringLiteral("light"));
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QImage r(restyled);
    ASSERT_FALSE(r.isNull());
    EXPECT_LT(mapSmokePixelsNear(t, QColor(0xE9, 0xEC, 0xEF)), 20000);
    EXPECT_GT(mapSmokePixelsNear(r, QColor(0xE9, 0xEC, 0xEF)), 100000);
    EXPECT_GT(mapSmokePixelsNear(r, QColor(0xFF, 0x40, 0x81)), 200);
    EXPECT_GT(mapSmokePixelsNear(r, QColor(0x00, 0xBC, 0xD4)), 200);
    why = mapSmokeRun(QStringLiteral("heatmap"), QStringLiteral("light"), heat);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QImage h(heat);
    ASSERT_FALSE(h.isNull());
    EXPECT_GT(mapSmokePixelsNear(h, QColor(0xA0, 0x1A, 0x18)), 200); // the dense middle, red on the background
}
