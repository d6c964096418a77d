#pragma once

#include "app/pages/maps/map_web_surface.h"
#include "app/models/gps_data_point.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QWidget>
#include <cmath>
#include <optional>
#include <vector>

namespace kv::test {

// A sample at t0 + seconds; no position when lat or lon is none.
inline GPSDataPoint mapSample(double seconds, std::optional<double> lat, std::optional<double> lon, double velocity = 1.5,
                              double deceleration = 0) {
    GPSDataPoint::Fields f;
    f.timestamp = DateTime::fromMicrosecondsSinceEpoch(1765000000000000LL + int64_t(seconds * 1e6), true);
    f.latitude = lat;
    f.longitude = lon;
    f.velocity = velocity;
    f.deceleration = deceleration;
    return GPSDataPoint(f);
}

// n samples one second apart on a small loop.
inline std::vector<GPSDataPoint> mapLoop(int n, double velocity = 2.5) {
    std::vector<GPSDataPoint> out;
    for (int i = 0; i < n; ++i)
        out.push_back(mapSample(i, -33.9249 + 0.0004 * std::sin(i / 5.0), 18.4241 + 0.0006 * std::cos(i / 5.0),
                                velocity + (i % 7) * 0.4, (i % 11 == 0) ? 4.2 : (i % 5 == 0 ? 3.0 : 0.2)));
    return out;
}

// Lets the pages being built on the worker threads arrive.
inline void settleMapPages() {
    for (int i = 0; i < 2; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

// A web surface that records what the component asks of it; its view is a plain map-coloured box.
class FakeMapSurface : public MapWebSurface {
public:
    explicit FakeMapSurface(QWidget* parent) : view_(new MapBox(parent)) {}
    ~FakeMapSurface() override { delete view_; }
    QWidget* view() override { return view_; }
    void loadPage(const MapPage& page) override { loads.push_back(page); }
    void runScript(const QString& script, std::function<void(std::optional<QString>)> done) override {
        scripts << script;
        if (failScripts) {
            if (done) done(QStringLiteral("script refused"));
        } else if (done) {
            done(std::nullopt);
        }
    }
    // The page calls "onMapReady".
    void ready() { emit mapReady(); }
    void console(const QString& m) { emit consoleMessage(m); }
    void fail(const QString& d, const QString& u) { emit loadFailed(d, u); }

    std::vector<MapPage> loads;
    QStringList scripts;
    bool failScripts = false;

private:
    class MapBox : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.fillRect(rect(), QColor(0x2f, 0x3a, 0x33));
        }
    };
    QWidget* view_;
};

// A factory handing out fake surfaces; a surface the component has since dropped reads as null.
struct FakeSurfaces {
    std::vector<QPointer<FakeMapSurface>> made;
    MapWebSurfaceFactory factory() {
        return [this](QWidget* parent) {
            auto s = std::make_unique<FakeMapSurface>(parent);
            made.push_back(s.get());
            return std::unique_ptr<MapWebSurface>(std::move(s));
        };
    }
    FakeMapSurface* last() const { return made.empty() ? nullptr : made.back().data(); }
};

} // namespace kv::test
