#pragma once

#include "app/design_system/kv_widget.h"

#include <array>
#include <utility>
#include <vector>

class QVariantAnimation;

namespace kv {

// Placeholder of the teams list while it loads: itemCount grey card outlines with one shimmer
// band sweeping left to right every 1.5 s, all cards in step (only the cards repaint).
class TeamListSkeleton : public KvWidget {
    Q_OBJECT
public:
    explicit TeamListSkeleton(int itemCount = 4, QWidget* parent = nullptr);

    int itemCount() const { return int(cards_.size()); }
    const std::vector<QWidget*>& cards() const { return cards_; }
    QVariantAnimation* shimmer() const { return shimmer_; }
    double shimmerValue() const;
    // The three gradient stops of a block at shimmer value t.
    static std::array<double, 3> stopsFor(double t);
    // Base and highlight of the blocks.
    static std::pair<QColor, QColor> shadesFor(const KvTokens& tokens);

private:
    QVariantAnimation* shimmer_;
    std::vector<QWidget*> cards_;
};

} // namespace kv
