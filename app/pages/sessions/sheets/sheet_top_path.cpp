/*
 * Traces the outline from the bottom left, using the square corners as curve control points;
 * radius is not clamped to the size of r.
 */
#include "app/pages/sessions/sheets/sheet_top_path.h"

namespace kv {

QPainterPath sheetTopPath(const QRectF& r, double radius) {
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

} // namespace kv
