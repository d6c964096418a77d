/*
 * Reduces a series to its finite range, then describes it for screen readers and paints it as a
 * line over a filled area. setValues is the one way in for data, from the constructor too: it
 * recomputes the range and count, refreshes the accessible name and asks for a repaint. The
 * description, pointFor and the drawing read that cached state, so it must be recomputed whenever
 * values_ changes.
 */
#include "app/components/sparkline.h"

#include "app/design_system/chart_decimation.h"
#include "platform/base/number_format.h"

#include <QPainter>
#include <cmath>

namespace kv {

Sparkline::Sparkline(std::vector<double> values, const QColor& lineColor, const QColor& fillColor, QWidget* parent)
    : KvWidget(parent), line_(lineColor), fill_(fillColor) {
    setFixedHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setValues(std::move(values));
}

void Sparkline::setValues(std::vector<double> values) {
    values_ = std::move(values);
    refresh();
    update();
}

void Sparkline::refresh() {
    finite_ = 0;
    min_ = max_ = 0;
    for (double v : values_) {
        if (!std::isfinite(v)) continue;
        // The first finite sample seeds both ends; without that test the starting 0 would stay the
        // minimum of 5, 7, 9.
        if (finite_ == 0 || v < min_) min_ = v;
        if (finite_ == 0 || v > max_) max_ = v;
        ++finite_;
    }
    setAccessibleName(description());
}

QString Sparkline::description() const {
    if (finite_ < 2) return {};
    double first = 0, last = 0;
    for (double v : values_) {
        if (std::isfinite(v)) { first = v; break; }
    }
    for (auto it = values_.rbegin(); it != values_.rend(); ++it) {
        if (std::isfinite(*it)) { last = *it; break; }
    }
    // Just the two ends decide the trend: 1, 9, 2 counts as increasing.
    const double diff = last - first;
    const QString trend = diff > 0 ? QStringLiteral("increasing") : diff < 0 ? QStringLiteral("decreasing") : QStringLiteral("stable");
    return QStringLiteral("Trend chart showing %1 trend. Values range from %2 to %3. %4 data points.")
        .arg(trend, toStringAsFixed(min_, 1), toStringAsFixed(max_, 1))
        .arg(finite_);
}

QPointF Sparkline::pointFor(size_t index, const QSizeF& size) const {
    const size_t n = values_.size();
    const double range = max_ - min_;
    const double x = n > 1 ? double(index) / double(n - 1) * size.width() : 0;
    // Screen y grows downwards, so the minimum lands at the bottom: with a range of 0 to 10 and a
    // height of 48, 2.5 gives 36.
    const double y = range > 0 ? size.height() - (values_[index] - min_) / range * size.height() : size.height() / 2;
    return {x, y};
}

void Sparkline::paintChart(QPainter& painter, const QSizeF& size) {
    if (finite_ < 2 || size.isEmpty()) return;
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(line_, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (max_ - min_ == 0) {
        pen.setColor(withOpacity(line_, 0.3 * line_.alphaF()));
        painter.setPen(pen);
        painter.drawLine(QPointF(0, size.height() / 2), QPointF(size.width(), size.height() / 2));
        return;
    }
    ChartDecimation::minMaxColumns(values_.data(), values_.size(), int(std::ceil(size.width())), picks_);
    polygon_.clear();
    polygon_.reserve(qsizetype(picks_.size()) + 2);
    // The outline starts and ends on the bottom edge, below the first and last picks, which closes
    // the fill.
    polygon_.append(QPointF(pointFor(picks_.front(), size).x(), size.height()));
    for (uint32_t i : picks_) polygon_.append(pointFor(i, size));
    polygon_.append(QPointF(polygon_.back().x(), size.height()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawPolygon(polygon_);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Skipping both bottom corners keeps the stroke on the samples alone.
    painter.drawPolyline(polygon_.constData() + 1, polygon_.size() - 2);
}

void Sparkline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintChart(p, size());
}

} // namespace kv
