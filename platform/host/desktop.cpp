/*
 * Measures screens through Qt: the free area of the primary one, and the scale of the one closest
 * to a point.
 */
#include "platform/host/desktop.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <cmath>
#include <limits>

namespace kv {

QSize workAreaSize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    QSize logical = screen->availableGeometry().size();
    double dpr = screen->devicePixelRatio();
    // Qt reports logical pixels: 1920 x 1040 at scale 1.25 gives 2400 x 1300.
    return {int(std::lround(logical.width() * dpr)), int(std::lround(logical.height() * dpr))};
}

double dpiScaleNear(QPoint point) {
    QScreen* nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (QScreen* s : QGuiApplication::screens()) {
        QRect g = s->geometry();
        // Zero inside the screen's span. For x from 0 to 1919, a point at 1930 is 11 away.
        double dx = std::max({0, g.left() - point.x(), point.x() - g.right()});
        double dy = std::max({0, g.top() - point.y(), point.y() - g.bottom()});
        double d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            nearest = s;
        }
    }
    return nearest ? nearest->devicePixelRatio() : 1.0;
}

} // namespace kv
