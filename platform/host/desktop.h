#pragma once

#include <QPoint>
#include <QSize>

namespace kv {

// The primary screen's area not covered by panels, in physical pixels.
QSize workAreaSize();
// The scale of the screen nearest to a point (1.0 = 96 dots per inch); 1.0 without screens.
double dpiScaleNear(QPoint point);

} // namespace kv
