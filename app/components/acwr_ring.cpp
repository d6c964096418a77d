/*
 * Paints a workload ratio as a ring with the value, and optionally its risk label, in the middle.
 * The ratio is the one input: arc length, colour, texts and accessible name are all derived from
 * it on demand. An animation started by the first show event drives progress_ from 0 to 1, and
 * paintBody multiplies the sweep by it. A new ratio set later is drawn at the current progress,
 * without a restart.
 */
#include "app/components/acwr_ring.h"

#include "app/design_system/chart_paint.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/number_format.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>

namespace kv {

ACWRRing::ACWRRing(double acwr, RingSize size, bool showLabel, QWidget* parent)
    : KvWidget(parent), acwr_(acwr), size_(size), showLabel_(showLabel), animation_(new QVariantAnimation(this)) {
    setFixedSize(side(), side());
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(1000);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
    refresh();
}

int ACWRRing::side() const { return size_ == RingSize::small ? 40 : size_ == RingSize::large ? 96 : 120; }
double ACWRRing::stroke() const { return size_ == RingSize::small ? 4 : 8; }

void ACWRRing::setAcwr(double acwr) {
    acwr_ = acwr;
    refresh();
    update();
}

// Rebuilds the accessible name from the current ratio. It is stored text, unlike the painted
// values, so it must be called after each change of acwr_.
void ACWRRing::refresh() {
    QString name = QStringLiteral("ACWR value: ") + valueText();
    if (showLabel_) name += QStringLiteral(", Risk level: ") + label();
    setAccessibleName(name);
}

double ACWRRing::sweep() const {
    // NaN is caught first because std::clamp would hand it through and spoil the angle. A ratio of
    // 1.5 gives 1.5 / 3 * 1.5π = 0.75π, or 135 degrees; 3 and above stop at 270 degrees.
    const double r = std::isnan(acwr_) ? 0.0 : std::clamp(acwr_, 0.0, 3.0);
    return r / 3.0 * 1.5 * std::numbers::pi;
}

QColor ACWRRing::color() const { return KvRisk::colorFor(this, acwr_); }
QString ACWRRing::label() const { return KvRisk::labelFor(acwr_); }
QString ACWRRing::valueText() const { return toStringAsFixed(acwr_, 2); }

QString ACWRRing::explanation() {
    return QStringLiteral("ACWR compares the last 7 days of load with the last 28 days.\n"
                          "\u2022 Below 0.8: under-loaded, detraining risk\n"
                          "\u2022 0.8\u20131.3: optimal training zone\n"
                          "\u2022 1.3\u20131.5: elevated, monitor closely\n"
                          "\u2022 Above 1.5: high injury risk");
}

void ACWRRing::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    // Showing the widget again after it was hidden must not replay the growth.
    if (!started_) {
        started_ = true;
        animation_->start();
    }
}

bool ACWRRing::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // Above the ring, left-aligned with it, for 5 s.
        const QPoint at = mapToGlobal(QPoint(0, 0));
        // The text has five lines, so the tooltip is raised by five line heights plus a gap of 8.
        // A change in the number of lines needs the same change here.
        QToolTip::showText(at - QPoint(0, 8 + fontMetrics().height() * 5), explanation(), this, rect(), 5000);
        return true;
    }
    return KvWidget::event(e);
}

void ACWRRing::paintBody(QPainter& p, const KvTokens& t) {
    const double s = stroke();
    // The pen is centred on the circle, so the radius gives up half a stroke on each side to keep
    // the ring inside the widget: (96 - 8) / 2 = 44 for the large size.
    const double r = (side() - s) / 2;
    const QRectF circle(width() / 2.0 - r, height() / 2.0 - r, 2 * r, 2 * r);
    p.setPen(QPen(t.lineStrong, s, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(circle);
    const double degrees = sweep() * progress_ * 180.0 / std::numbers::pi;
    if (degrees > 0) {
        p.setPen(QPen(color(), s, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 90 * 16 puts the start at the top, and the negative span runs clockwise.
        p.drawArc(circle, 90 * 16, -int(std::lround(degrees * 16)));
    }
    // The text block, shrunk to fit a square of (side - 2 stroke) * 0.8.
    const double boxSide = (side() - 2 * s) * 0.8;
    // For the large ring the square is (96 - 16) * 0.8 = 64 wide, centred in the widget.
    const QRectF box(width() / 2.0 - boxSide / 2, height() / 2.0 - boxSide / 2, boxSide, boxSide);
    const TextStyle& valueBase = size_ == RingSize::small ? AppTypography::small(this)
                                 : size_ == RingSize::large ? AppTypography::heading1(this)
                                                            : AppTypography::display(this);
    const TextStyle& labelBase = size_ == RingSize::small ? AppTypography::extraSmall(this) : AppTypography::body(this);
    const TextStyle valueStyle = valueBase.copyWith({.color = t.ink});
    const TextStyle labelStyle = labelBase.copyWith({.color = t.inkMuted});
    const QSizeF vs = KvText::measure(valueStyle, valueText());
    QSizeF ls;
    if (showLabel_) ls = KvText::measure(labelStyle, label());
    const double w = std::max(vs.width(), ls.width());
    const double h = vs.height() + (showLabel_ ? 4 + ls.height() : 0);
    // One factor for both lines keeps their proportions. It is capped at 1, so text is shrunk but
    // never enlarged, and the checks avoid dividing by an empty measurement.
    const double k = std::min({1.0, w > 0 ? box.width() / w : 1.0, h > 0 ? box.height() / h : 1.0});
    const double scale = textScale();
    const double top = box.center().y() - h * k / 2;
    KvText::draw(p, QRectF(box.left(), top, box.width(), vs.height() * k), valueStyle, valueText(),
                 {.alignment = Qt::AlignCenter, .textScale = scale * k});
    if (showLabel_) {
        KvText::draw(p, QRectF(box.left(), top + (vs.height() + 4) * k, box.width(), ls.height() * k), labelStyle, label(),
                     {.alignment = Qt::AlignCenter, .textScale = scale * k});
    }
}

} // namespace kv
