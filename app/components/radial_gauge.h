#pragma once

#include "app/components/radial_gauge_size.h"
#include "app/design_system/kv_widget.h"

namespace kv {

// A percentage ring: a track circle and an arc from the top, clockwise, coloured by the share
// (green from 75 %, amber from 25 %, else red), with the percentage in the middle.
class RadialGauge : public KvWidget {
    Q_OBJECT
public:
    explicit RadialGauge(double value, RadialGaugeSize size = RadialGaugeSize::small, QWidget* parent = nullptr);

    void setValue(double value);
    // value / 100 clamped to 0..1.
    double fraction() const;
    QColor valueColor() const;
    // "75%"
    QString centreText() const;
    QString description() const;

    QSize sizeHint() const override { return {side(), side()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    int side() const { return 80; }
    double stroke() const { return 8; }

    double value_;
    RadialGaugeSize size_;
};

} // namespace kv
