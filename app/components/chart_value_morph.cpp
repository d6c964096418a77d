/*
 * Moves chart values linearly from stored starts to their new values, using one fraction, step_,
 * that a 150 ms animation drives from 0 to 1. Set the starts first, then call restart(), then read
 * shown() on each frame.
 */
#include "app/components/chart_value_morph.h"

#include <QEasingCurve>
#include <QVariantAnimation>

namespace kv {

ChartValueMorph::ChartValueMorph(QObject* owner, std::function<void()> frame) : animation_(new QVariantAnimation(owner)) {
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(150);
    animation_->setEasingCurve(QEasingCurve::Linear);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, owner, [this, frame = std::move(frame)](const QVariant& v) {
        step_ = v.toDouble();
        frame();
    });
}

std::vector<double> ChartValueMorph::startsFor(size_t count, size_t shownCount, const std::function<double(size_t)>& shown) {
    std::vector<double> from(count, 0.0);
    for (size_t i = 0; i < from.size() && i < shownCount; ++i) from[i] = shown(i);
    return from;
}

double ChartValueMorph::shown(size_t index, double value) const {
    const double from = index < from_.size() ? from_[index] : 0.0;
    return from + (value - from) * step_;
}

void ChartValueMorph::restart() {
    step_ = 0;
    // start() does nothing on a running animation, so it must be stopped first to run again from
    // 0.
    animation_->stop();
    animation_->start();
}

} // namespace kv
