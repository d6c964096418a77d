#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <vector>

class QVariantAnimation;

namespace kv {

// The values of a chart on their way, over 150 ms, from those shown before a change to the new
// ones; frame() runs on every step.
class ChartValueMorph {
public:
    ChartValueMorph(QObject* owner, std::function<void()> frame);
    // Where the values start; an index past the end starts at 0.
    void setFrom(std::vector<double> from) { from_ = std::move(from); }
    // The starts of count new values: shown(i) for the first shownCount, 0 for the others.
    static std::vector<double> startsFor(size_t count, size_t shownCount, const std::function<double(size_t)>& shown);
    // What the value at index shows now.
    double shown(size_t index, double value) const;
    // Runs from the starts again.
    void restart();

private:
    std::vector<double> from_;
    double step_ = 1;
    QVariantAnimation* animation_;
};

} // namespace kv
