/*
 * Paints a percentage as a ring with the number in its middle. setValue() stores the raw value,
 * and the arc, colour, text and accessible name are all derived from fraction(), so they agree on
 * one share clamped to 0..1.
 */
#include "app/components/radial_gauge.h"

#include "app/design_system/chart_paint.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <cmath>

namespace kv {

RadialGauge::RadialGauge(double value, RadialGaugeSize size, QWidget* parent) : KvWidget(parent), value_(value), size_(size) {
    setFixedSize(side(), side());
    // Called here as well so that the accessible name is set from the start.
    setValue(value);
}

void RadialGauge::setValue(double value) {
    value_ = value;
    setAccessibleName(description());
    update();
}

double RadialGauge::fraction() const {
    // NaN would pass through std::clamp unchanged and has no meaningful rounding, so it counts as
    // 0.
    if (std::isnan(value_)) return 0;
    return std::clamp(value_ / 100.0, 0.0, 1.0);
}

QColor RadialGauge::valueColor() const {
    const double f = fraction();
    const KvTokens& t = tokens();
    return f >= 0.75 ? t.green : f >= 0.25 ? t.amber : t.red;
}

QString RadialGauge::centreText() const { return QString::number(std::lround(fraction() * 100)) + QLatin1Char('%'); }

QString RadialGauge::description() const {
    // Four wordings stand against three colours: 0.5 splits the amber band into moderate and
    // elevated.
    const double f = fraction();
    const QString status = f >= 0.75  ? QStringLiteral(", ready status")
                           : f >= 0.5 ? QStringLiteral(", moderate status")
                           : f >= 0.25 ? QStringLiteral(", elevated risk")
                                       : QStringLiteral(", high risk");
    return QString::number(std::lround(f * 100)) + QStringLiteral(" percent") + status;
}

void RadialGauge::paintBody(QPainter& p, const KvTokens& t) {
    const double s = stroke();
    // The pen is centred on its path, so the radius gives up half a stroke: 80 px with a stroke of
    // 8 gives r = 36 and an outer edge at 40.
    const double r = (width() - s) / 2;
    const QRectF circle(width() / 2.0 - r, height() / 2.0 - r, 2 * r, 2 * r);
    p.setPen(QPen(t.lineStrong, s, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(circle);
    const double f = fraction();
    if (f > 0) {
        p.setPen(QPen(valueColor(), s, Qt::SolidLine, Qt::RoundCap));
        // Qt angles are counter-clockwise in 1/16 degree: start at 90 (the top), sweep negative.
        p.drawArc(circle, 90 * 16, -int(std::lround(f * 360 * 16)));
    }
    const TextStyle style = KvTheme::of(this).textTheme.headlineSmall.copyWith({.fontWeight = 700, .color = t.ink});
    // Keeps the text 4 px clear of the ring: 12 px on each side leave 56 of 80.
    const double pad = s + 4;
    ChartPaint::fitText(p, QRectF(rect()).adjusted(pad, pad, -pad, -pad), style, centreText(), textScale());
}

} // namespace kv
