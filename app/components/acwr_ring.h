#pragma once

#include "app/components/ring_size.h"
#include "app/design_system/kv_widget.h"

class QVariantAnimation;

namespace kv {

// The acute:chronic workload ratio as a ring: a track, an arc in the risk colour sweeping
// clamp(ratio, 0, 3) / 3 of three quarters of the circle (grown over 1 s when first shown), the
// ratio and, optionally, the risk label in the middle.
class ACWRRing : public KvWidget {
    Q_OBJECT
public:
    ACWRRing(double acwr, RingSize size = RingSize::large, bool showLabel = true, QWidget* parent = nullptr);

    void setAcwr(double acwr);
    double acwr() const { return acwr_; }
    // The arc's sweep in radians at full progress.
    double sweep() const;
    double progress() const { return progress_; }
    QColor color() const;
    QString label() const;
    QString valueText() const;
    static QString explanation();

    QSize sizeHint() const override { return {side(), side()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

private:
    int side() const;
    double stroke() const;
    void refresh();

    double acwr_;
    RingSize size_;
    bool showLabel_;
    double progress_ = 0;
    bool started_ = false;
    QVariantAnimation* animation_;
};

} // namespace kv
