/*
 * Draws the design system's shadows, boxes, rounded paths, rules and focus rings with a caller's
 * QPainter. Functions that change the pen, brush or render hints save and restore the painter
 * around the change. The second half keeps a card's shadow on its parent: an event filter watches
 * both widgets, asks the parent to repaint when the card changes, and draws during the parent's
 * paint event.
 */
#include "app/design_system/kv_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace kv::KvPaint {

void shadows(QPainter& p, const QRectF& rect, double radius, const QList<KvShadow>& list) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const KvShadow& s : list) {
        const QRectF base = rect.translated(s.offset).adjusted(-s.spread, -s.spread, s.spread, s.spread);
        const double sigma = s.blurRadius / 2.0;
        // At least one step keeps the division below valid: a blur of 0 gives one rectangle with
        // the full alpha.
        const int steps = std::max(1, int(std::ceil(sigma)));
        // Rings from the widest (faint) to the rectangle itself; alpha adds up towards the middle.
        const double alpha = s.color.alphaF() / steps;
        for (int i = steps; i >= 1; --i) {
            // With a blur of 8, sigma is 4 and there are 4 steps, so grow runs 2, 1, 0, -1, each
            // ring with a quarter of the alpha.
            const double grow = sigma * (double(i) / steps) - sigma / 2;
            QColor c = s.color;
            c.setAlphaF(float(alpha));
            p.setBrush(c);
            const QRectF r = base.adjusted(-grow, -grow, grow, grow);
            p.drawRoundedRect(r, std::max(0.0, radius + grow), std::max(0.0, radius + grow));
        }
    }
    p.restore();
}

void box(QPainter& p, const QRectF& rect, double radius, const QColor& fill, const QColor& border, double bw) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (border.alpha() == 0 || bw <= 0) {
        p.setBrush(fill);
        p.drawRoundedRect(rect, radius, radius);
        p.restore();
        return;
    }
    const QRectF inner = rect.adjusted(bw, bw, -bw, -bw);
    // The inner radius shrinks with the border so both corners share a centre: radius 8 and width
    // 1 give 7.
    const double ir = std::max(0.0, radius - bw);
    // An opaque fill can simply cover the middle of a full border box. A translucent one would let
    // the border colour show through, so there the border is cut out as a ring.
    if (fill.alpha() == 255) {
        p.setBrush(border);
        p.drawRoundedRect(rect, radius, radius);
        p.setBrush(fill);
        p.drawRoundedRect(inner, ir, ir);
    } else {
        QPainterPath outer, hole;
        outer.addRoundedRect(rect, radius, radius);
        hole.addRoundedRect(inner, ir, ir);
        if (fill.alpha() > 0) {
            p.setBrush(fill);
            p.drawPath(hole);
        }
        p.setBrush(border);
        p.drawPath(outer.subtracted(hole));
    }
    p.restore();
}

// Goes clockwise from the left edge. Qt measures angles counter-clockwise, hence the sweeps of
// -90, and each arc needs a square of twice its radius. A radius of 0 leaves a square corner.
QPainterPath roundedPath(const QRectF& r, double tr, double br) {
    QPainterPath path;
    path.moveTo(r.left(), r.top() + tr);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tr, 2 * tr), 180, -90);
    path.lineTo(r.right() - tr, r.top());
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + br, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * br, 2 * br, 2 * br), 270, -90);
    path.closeSubpath();
    return path;
}

void hline(QPainter& p, double x1, double x2, double y, const QColor& color, double thickness) {
    p.fillRect(QRectF(x1, y, x2 - x1, thickness), color);
}

void focusRing(QPainter& p, const QRectF& rect, double radius, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(withOpacity(color, 0.55), 2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The 2-wide pen is centred 2 outside rect, so the ring covers 1 to 3 pixels beyond it and the
    // painter needs that much room.
    p.drawRoundedRect(rect.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
    p.restore();
}

} // namespace kv::KvPaint

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kv::KvPaint {

namespace {
// A child of the card, so it is deleted with it.
class ShadowCaster : public QObject {
public:
    ShadowCaster(QWidget* w, double radius) : QObject(w), widget_(w), radius_(radius) {
        w->installEventFilter(this);
        attach();
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == widget_) {
            if (e->type() == QEvent::ParentChange) attach();
            if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::Hide)
                if (parent_) parent_->update();
        } else if (watched == parent_ && e->type() == QEvent::Paint && widget_->isVisible()) {
            // The filter runs before the parent's own paintEvent, so whatever the parent paints
            // there lies over the shadow.
            QPainter p(parent_);
            shadows(p, widget_->geometry(), radius_, KvShape::cardShadow(KvTokens::of(widget_)));
        }
        // Events are only observed; returning true would stop the parent from painting itself.
        return false;
    }

private:
    void attach() {
        // Without this a former parent would go on drawing the shadow after the card has moved
        // elsewhere.
        if (parent_) parent_->removeEventFilter(this);
        parent_ = widget_->parentWidget();
        if (parent_) parent_->installEventFilter(this);
    }
    QWidget* widget_;
    QPointer<QWidget> parent_;
    double radius_;
};
} // namespace

void castCardShadow(QWidget* widget, double radius) { new ShadowCaster(widget, radius); }

} // namespace kv::KvPaint
