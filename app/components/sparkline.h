#pragma once

#include "app/design_system/kv_widget.h"

#include <QPolygonF>
#include <vector>

namespace kv {

// A filled trend line of values in time order, 48 px high and as wide as its parent. Fewer than
// two finite values give an empty box without a description; NaN samples are skipped. Long
// series are reduced to the lowest and highest sample per pixel column before drawing.
class Sparkline : public KvWidget {
    Q_OBJECT
public:
    Sparkline(std::vector<double> values, const QColor& lineColor, const QColor& fillColor, QWidget* parent = nullptr);

    void setValues(std::vector<double> values);
    const std::vector<double>& values() const { return values_; }
    // The screen-reader description; empty when the box is empty.
    QString description() const;
    // Where the sample at index lands in a drawing of size (values between min and max).
    QPointF pointFor(size_t index, const QSizeF& size) const;
    // Draws the chart into size (the paint event's drawing, also used by the benchmark).
    void paintChart(QPainter& painter, const QSizeF& size);

    QSize sizeHint() const override { return {120, 48}; }
    QSize minimumSizeHint() const override { return {0, 48}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();

    std::vector<double> values_;
    QColor line_, fill_;
    double min_ = 0, max_ = 0;
    size_t finite_ = 0;
    std::vector<uint32_t> picks_;
    QPolygonF polygon_;
};

} // namespace kv
