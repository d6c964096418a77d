#pragma once

#include "app/theme/kv/kv_tokens.h"

#include <QColor>
#include <QList>
#include <QRectF>

class QPainter;
class QPainterPath;

namespace kv::KvPaint {

// Soft shadows of a rounded rectangle (layered approximation of a Gaussian blur).
void shadows(QPainter& painter, const QRectF& rect, double radius, const QList<KvShadow>& shadows);
// A rounded box filled with fill and a border of the given width drawn inside its edge.
void box(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border = Qt::transparent,
         double borderWidth = 1);
// Rounded rectangle path with separate top and bottom radii.
QPainterPath roundedPath(const QRectF& rect, double topRadius, double bottomRadius);
// A horizontal rule one pixel high at y.
void hline(QPainter& painter, double x1, double x2, double y, const QColor& color, double thickness = 1);
// A focus ring around rect (keyboard focus).
void focusRing(QPainter& painter, const QRectF& rect, double radius, const QColor& color);

} // namespace kv::KvPaint

class QWidget;
namespace kv::KvPaint {
// Paints the card shadows of widget on its parent, behind it (follows moves, resizes and
// visibility).
void castCardShadow(QWidget* widget, double radius);
} // namespace kv::KvPaint
