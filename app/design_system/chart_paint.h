#pragma once

#include "app/theme/kv/text_style.h"

#include <QMarginsF>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace kv::ChartPaint {

// Draws text centred in box in its style, shrunk to fit (never enlarged).
void fitText(QPainter& painter, const QRectF& box, const TextStyle& style, const QString& text, double textScale = 1.0);
// The scale (at most 1) that fits text of the style into box.
double fitScale(const QRectF& box, const TextStyle& style, const QString& text, double textScale = 1.0);

// The index of the bar under pos, each bar's rect grown by margin on every side (the nearest
// centre wins where grown rects overlap); -1 when none.
int barAt(const std::vector<QRectF>& bars, const QPointF& pos, double margin);

// Where a tooltip of content size sits: centred above anchor (a bar) gap pixels off its top,
// padded, and moved inside bounds. Returns the outer box.
QRectF tooltipBox(const QRectF& anchor, const QSizeF& content, const QMarginsF& padding, double gap, const QRectF& bounds);

} // namespace kv::ChartPaint

namespace kv {
struct KvTokens;
}
namespace kv::ChartPaint {
// A chart tone as text that reads on both the page background and a card surface.
QColor readableTone(const KvTokens& tokens, const QColor& tone);
} // namespace kv::ChartPaint
