// Opens a track map or a heat map of a synthetic two-hour recording in a real window, waits until
// the page reports that its map has loaded, and saves the window as a PNG.
//   kv_map_smoke track|heatmap <out.png> [dark|light [dark|light]]
// With a second theme, the window takes it once the map has been drawn, and is saved once the
// map is drawn again.
// Exit codes: 0 saved, 2 bad arguments, 3 the map did not become ready in time.
#include "app/pages/maps/web_gps_track_map.h"
#include "app/pages/maps/web_position_heatmap.h"
#include "app/models/gps_data_point.h"
#include "app/theme/kv/kv_fonts.h"
#include "app/theme/kv/theme_manager.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// 72,000 samples at 10 Hz (two hours) at changing speeds, with hard braking now and then and
// short gaps without positions.
kv::GpsPointList smokeTwoHourTrack() {
    auto points = std::make_shared<std::vector<kv::GPSDataPoint>>();
    points->reserve(72000);
    const int64_t t0 = 1765000000LL * 1000000;
    // A wandering path kept inside a 100 × 64 m pitch around a fixed centre.
    double x = 0, y = 0, heading = 0.3;
    for (int i = 0; i < 72000; ++i) {
        const double phase = i / 300.0;
        const double v = std::max(0.0, 2.2 + 2.4 * std::sin(phase) + 1.1 * std::sin(phase * 2.3 + 1.0));
        heading += 0.02 * std::sin(i / 97.0) + 0.015 * std::cos(i / 389.0);
        if (std::abs(x) > 50 || std::abs(y) > 32) heading += 0.25;
        x += std::cos(heading) * v / 10.0;
        y += std::sin(heading) * v / 10.0;
        kv::GPSDataPoint::Fields f;
        f.timestamp = kv::DateTime::fromMicrosecondsSinceEpoch(t0 + int64_t(i) * 100000, true);
        if (i % 9000 > 30) {
            f.latitude = -33.9249 + y / 111320.0;
            f.longitude = 18.4241 + x / (111320.0 * std::cos(-33.9249 * 3.14159265358979 / 180.0));
        }
        f.velocity = v;
        f.deceleration = (i % 1500 < 4) ? 4.5 : (i % 700 < 3 ? 3.0 : 0.5);
        points->push_back(kv::GPSDataPoint(f));
    }
    return points;
}

} // namespace

int main(int argc, char** argv) {
    // As in korvane_app: no GL set up before the application object; the map module (WebEngine),
    // loaded after it, shares the web views' GL contexts itself.
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: kv_map_smoke track|heatmap <out.png> [dark|light [dark|light]]\n");
        return 2;
    }
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const bool dark = argc < 4 || QString::fromLocal8Bit(argv[3]) != QLatin1String("light");
    std::optional<bool> thenDark;
    if (argc >= 5) thenDark = QString::fromLocal8Bit(argv[4]) != QLatin1String("light");
    kv::KvFonts::ensureLoaded();

    QWidget window;
    auto* theme = new kv::ThemeManager(&window, dark ? kv::ThemeMode::dark : kv::ThemeMode::light);
    window.resize(1400, 900);
    auto* box = new QVBoxLayout(&window);
    box->setContentsMargins(24, 24, 24, 24);
    const kv::GpsPointList points = smokeTwoHourTrack();
    kv::WebMapFrame* map = nullptr;
    if (kind == QLatin1String("heatmap"))
        map = new kv::WebPositionHeatmap({.points = points, .height = 852, .interactive = true}, {}, &window);
    else
        map = new kv::WebGPSTrackMap({.points = points, .currentIndex = 36000, .showCurrentPosition = true}, {}, &window);
    box->addWidget(map);
    window.show();

    int code = 3;
    // Once the map is ready, ask the page every few seconds whether its tiles have loaded and its
    // data layer shows (the track's lines are queried; a heat map is not queryable, so its source
    // having loaded stands for it), then save when two grabs in a row agree. A slow software
    // renderer on a busy machine may rest for many seconds between the tiles and the lines.
    const QString probe = QStringLiteral(
        "(function () { var m = window.__kvMap; if (!m) return;"
        "  var ids = m.getStyle().layers.map(function (l) { return l.id; })"
        "    .filter(function (id) { return id.indexOf('track-line-') === 0; });"
        "  var shown = ids.length ? m.queryRenderedFeatures({ layers: ids }).length > 0"
        "                         : m.isSourceLoaded('heatmap-source');"
        "  console.log('kv-smoke ' + (m.loaded() && m.areTilesLoaded() && shown ? 'drawn' : 'waiting')); })()");
    bool drawn = false;
    QImage last;
    int unchanged = 0;
    QElapsedTimer sinceReady;
    QTimer poll;
    poll.setInterval(3000);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        const QImage now = window.grab().toImage();
        unchanged = drawn && now == last ? unchanged + 1 : 0;
        if (unchanged >= 2 && thenDark) {
            std::fprintf(stderr, "%.1f s: drawn, now the other theme\n", sinceReady.elapsed() / 1000.0);
            theme->setMode(*thenDark ? kv::ThemeMode::dark : kv::ThemeMode::light);
            thenDark.reset();
            drawn = false;
            unchanged = 0;
        }
        if (unchanged >= 2 || sinceReady.elapsed() > 110000) {
            code = now.save(out) ? 0 : 2;
            // The web views draw through one shared GL context, which the map module set up.
            if (!QOpenGLContext::globalShareContext() || !QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
                std::fprintf(stderr, "the map module did not share the GL contexts\n");
                code = 4;
            }
            app.quit();
        }
        last = now;
        if (!drawn && map->surface()) map->surface()->runScript(probe, {});
    });
    QObject::connect(map, &kv::WebMapFrame::mapReadyChanged, &app, [&](bool ready) {
        if (!ready || poll.isActive()) return;
        QObject::connect(map->surface(), &kv::MapWebSurface::consoleMessage, &app, [&](const QString& line) {
            if (!line.startsWith(QLatin1String("kv-smoke "))) return;
            std::fprintf(stderr, "%.1f s: %s\n", sinceReady.elapsed() / 1000.0, qPrintable(line));
            if (line == QLatin1String("kv-smoke drawn")) drawn = true;
        });
        sinceReady.start();
        map->surface()->runScript(probe, {});
        poll.start();
    });
    QTimer::singleShot(135000, &app, [&] { app.quit(); });
    app.exec();
    return code;
}
