/*
 * Draws an endlessly turning arc. A looping animation supplies a phase from 0 to 1, each new value
 * asks for a repaint, and paintSpinner turns the phase into an arc. The animation runs only
 * between the show and hide events, so a hidden spinner causes no repaints.
 */
#include "app/design_system/kv_spinner.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace kv {

KvSpinner::KvSpinner(double size, double strokeWidth, QWidget* parent)
    : KvWidget(parent), size_(size), stroke_(strokeWidth), animation_(new QVariantAnimation(this)) {
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(1333);
    animation_->setLoopCount(-1);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

void KvSpinner::setColor(std::optional<QColor> color) {
    color_ = color;
    update();
}

void KvSpinner::setStrokeWidth(double width) {
    // The fixed size can stay, since the stroke is drawn inside the square.
    stroke_ = width;
    update();
}

QSize KvSpinner::sizeHint() const { return QSize(int(std::ceil(size_)), int(std::ceil(size_))); }

void KvSpinner::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    animation_->start();
}

void KvSpinner::hideEvent(QHideEvent* e) {
    KvWidget::hideEvent(e);
    animation_->stop();
}

void KvSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double side = std::min(width(), height());
    const QRectF r((width() - side) / 2, (height() - side) / 2, side, side);
    paintSpinner(p, r, stroke_, color_.value_or(tokens().accent), animation_->currentValue().toDouble());
}

void paintSpinner(QPainter& p, const QRectF& rect, double stroke, const QColor& color, double phase) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    // The pen straddles its path, so half a stroke of inset keeps the line within rect.
    const QRectF r = rect.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // The arc's length swings between 20° and 270° while the whole turns.
    const double swing = 0.5 - 0.5 * std::cos(phase * 2 * M_PI);
    const double span = 40 + 230 * swing;
    // The span is 40° at phase 0 and 270° at 0.5. At phase 1 the start has gone through -720°, two
    // whole turns, so the loop restarts without a jump.
    const double start = -phase * 720 - swing * 120;
    // drawArc counts in sixteenths of a degree, and negative values run clockwise.
    p.drawArc(r, int(start * 16), int(-span * 16));
    p.restore();
}

} // namespace kv
