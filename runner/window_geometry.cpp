/*
 * Stateless arithmetic that centres a window and converts its geometry between logical pixels and
 * physical ones, which are logical times scale.
 */
#include "runner/window_geometry.h"

#include <cmath>

namespace kv {

QPoint centeredOrigin(QSize workArea, QSize size) {
    return {(workArea.width() - size.width()) / 2, (workArea.height() - size.height()) / 2};
}

QRect scaledGeometry(QPoint origin, QSize size, double scale) {
    return {int(origin.x() * scale), int(origin.y() * scale), int(size.width() * scale), int(size.height() * scale)};
}

QSize minimumLogicalSize(double scale) {
    if (scale <= 0) scale = 1.0;
    // Rounds up so the physical minimum still holds: at 1.25, 1024 gives 820. Subtracting 1e-9
    // keeps floating-point noise from adding a pixel.
    return {int(std::ceil(minimumPhysicalSize.width() / scale - 1e-9)),
            int(std::ceil(minimumPhysicalSize.height() / scale - 1e-9))};
}

QRect toLogical(QRect physical, double scale) {
    if (scale <= 0) scale = 1.0;
    // Rounding undoes scaledGeometry's truncation: at 1.5, 101 becomes 151, then 100.67, then 101.
    return {int(std::lround(physical.x() / scale)), int(std::lround(physical.y() / scale)),
            int(std::lround(physical.width() / scale)), int(std::lround(physical.height() / scale))};
}

} // namespace kv
