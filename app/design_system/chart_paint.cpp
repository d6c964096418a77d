/*
 * Sizing, hit testing, placement and colour helpers shared by charts; they keep no state, and
 * fitText builds on fitScale.
 */
#include "app/design_system/chart_paint.h"

#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_tokens.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kv::ChartPaint {

// Measures the text on one unbounded run at textScale. Text of 200 × 20 in a 100 × 30 box gives
// min(1, 0.5, 1.5) = 0.5; text without extent keeps scale 1.
double fitScale(const QRectF& box, const TextStyle& style, const QString& text, double textScale) {
    const QSizeF s = KvText::measure(style, text, KvText::kUnbounded, {.textScale = textScale});
    if (s.width() <= 0 || s.height() <= 0) return 1.0;
    return std::min({1.0, box.width() / s.width(), box.height() / s.height()});
}

void fitText(QPainter& painter, const QRectF& box, const TextStyle& style, const QString& text, double textScale) {
    // The floor keeps the scale positive when the box has no width or height.
    const double k = std::max(0.01, fitScale(box, style, text, textScale));
    KvText::draw(painter, box, style, text, {.alignment = Qt::AlignCenter, .textScale = textScale * k});
}

int barAt(const std::vector<QRectF>& bars, const QPointF& pos, double margin) {
    int best = -1;
    double bestDistance = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
        if (!bars[i].adjusted(-margin, -margin, margin, margin).contains(pos)) continue;
        const double d = std::abs(bars[i].center().x() - pos.x());
        if (best < 0 || d < bestDistance) {
            best = int(i);
            bestDistance = d;
        }
    }
    return best;
}

QRectF tooltipBox(const QRectF& anchor, const QSizeF& content, const QMarginsF& padding, double gap, const QRectF& bounds) {
    const QSizeF outer(content.width() + padding.left() + padding.right(), content.height() + padding.top() + padding.bottom());
    QRectF box(QPointF(anchor.center().x() - outer.width() / 2, anchor.top() - gap - outer.height()), outer);
    // Right is corrected before left, so a box wider than the bounds keeps its left edge inside
    // and overflows on the right.
    if (box.right() > bounds.right()) box.moveRight(bounds.right());
    if (box.left() < bounds.left()) box.moveLeft(bounds.left());
    if (box.top() < bounds.top()) box.moveTop(bounds.top());
    return box;
}

QColor readableTone(const KvTokens& tokens, const QColor& tone) {
    // The second call starts from the first one's result, so the background has the last word.
    return tokens.readable(tokens.readable(tone, tokens.surface), tokens.background);
}

} // namespace kv::ChartPaint
