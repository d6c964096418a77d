#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kv {

// The main window's requested size in logical pixels.
inline constexpr QSize mainWindowSize{1400, 900};
// The smallest the window may be made, in physical pixels at any scale.
inline constexpr QSize minimumPhysicalSize{1024, 768};

// Origin that centres the size in the work area: half the free width and height, each divided
// with truncation toward zero; the work area's own left and top are not added.
QPoint centeredOrigin(QSize workArea, QSize size = mainWindowSize);
// Origin and size multiplied by the scale, each product truncated toward zero.
QRect scaledGeometry(QPoint origin, QSize size, double scale);
// Logical size that is at least the physical minimum at the scale.
QSize minimumLogicalSize(double scale);
// Physical geometry back in the logical pixels the toolkit positions windows in.
QRect toLogical(QRect physical, double scale);

} // namespace kv
