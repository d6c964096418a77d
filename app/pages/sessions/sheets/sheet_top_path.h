#pragma once

#include <QPainterPath>
#include <QRectF>

namespace kv {

// The outline of a bottom sheet: r with its top corners rounded by radius (quadratic curves).
QPainterPath sheetTopPath(const QRectF& r, double radius);

} // namespace kv
