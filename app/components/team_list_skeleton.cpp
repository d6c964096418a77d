/*
 * Paints the loading state of the teams list as a scrollable column of fixed-height cards. One
 * looping animation in TeamListSkeleton holds the shimmer position; each tick repaints the cards,
 * and a card reads the position back from its owner while painting. Cards hold no shimmer state
 * themselves, which keeps them in step.
 */
#include "app/components/team_list_skeleton.h"

#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/theme/kv/kv_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace kv {

namespace {

// One placeholder card: a 60 px block, three lines and two small squares, shimmering.
class TeamSkeletonCard : public KvWidget {
public:
    TeamSkeletonCard(const TeamListSkeleton* owner, QWidget* parent) : KvWidget(parent), owner_(owner) {
        setFixedHeight(120);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KvThemeData& theme = KvTheme::of(this);
        KvPaint::box(p, rect(), theme.card.radius, theme.card.color, theme.card.border);
        const auto [base, highlight] = TeamListSkeleton::shadesFor(tokens());
        const auto stops = TeamListSkeleton::stopsFor(owner_->shimmerValue());
        // The gradient spans the block's own width, so the band crosses a 36 px square and a long
        // line in the same time.
        auto block = [&](const QRectF& r) {
            QLinearGradient g(r.topLeft(), r.topRight());
            g.setColorAt(stops[0], base);
            g.setColorAt(stops[1], highlight);
            g.setColorAt(stops[2], base);
            QPainterPath path;
            path.addRoundedRect(r, 6, 6);
            p.fillPath(path, g);
        };
        const QRectF inner = QRectF(rect()).adjusted(16, 16, -16, -16);
        block(QRectF(inner.left(), inner.center().y() - 30, 60, 60));
        const double right = inner.right() - 36;
        const double textLeft = inner.left() + 60 + 16;
        // Clamped because a narrow card would make it negative. For a card 400 px wide it is 348 -
        // 16 - 92 = 240.
        const double textWidth = std::max(0.0, right - 16 - textLeft);
        // Centres the stack of lines and gaps, 72 px in all: the card's centre is at 60, so the
        // lines start at 24, 56 and 82.
        const double top = inner.center().y() - (20 + 12 + 14 + 12 + 14) / 2.0;
        block(QRectF(textLeft, top, textWidth, 20));
        block(QRectF(textLeft, top + 32, std::min(120.0, textWidth), 14));
        block(QRectF(textLeft, top + 58, std::min(80.0, textWidth), 14));
        block(QRectF(right, inner.center().y() - 40, 36, 36));
        block(QRectF(right, inner.center().y() + 4, 36, 36));
    }

private:
    const TeamListSkeleton* owner_;
};

} // namespace

TeamListSkeleton::TeamListSkeleton(int itemCount, QWidget* parent) : KvWidget(parent), shimmer_(new QVariantAnimation(this)) {
    setAccessibleName(QStringLiteral("Loading teams"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    for (int i = 0; i < std::max(itemCount, 0); ++i) {
        auto* card = new TeamSkeletonCard(this, content);
        column->addWidget(card);
        cards_.push_back(card);
    }
    // The resizable content fills a taller viewport; the stretch takes the spare height and keeps
    // the cards at the top.
    column->addStretch(1);
    auto* scroll = new KvScrollArea(content, Qt::Vertical, this);
    scroll->setWidgetResizable(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    shimmer_->setStartValue(0.0);
    shimmer_->setEndValue(1.0);
    shimmer_->setDuration(1500);
    shimmer_->setLoopCount(-1);
    connect(shimmer_, &QVariantAnimation::valueChanged, this, [this] {
        for (auto* c : cards_) c->update();
    });
    // Started last, when the cards exist and the handler is connected.
    shimmer_->start();
}

double TeamListSkeleton::shimmerValue() const { return shimmer_->currentValue().toDouble(); }

// For t = 0.5 the stops are 0.2, 0.5 and 0.8. Clamping keeps them in a gradient's 0 to 1 range
// near the ends: t = 0.1 gives 0, 0.1 and 0.4.
std::array<double, 3> TeamListSkeleton::stopsFor(double t) {
    return {std::clamp(t - 0.3, 0.0, 1.0), std::clamp(t, 0.0, 1.0), std::clamp(t + 0.3, 0.0, 1.0)};
}

// The highlight is the lighter shade in both themes: more white on dark, less black on light.
std::pair<QColor, QColor> TeamListSkeleton::shadesFor(const KvTokens& t) {
    if (t.isDark()) return {withOpacity(Qt::white, 0.08), withOpacity(Qt::white, 0.15)};
    return {withOpacity(Qt::black, 0.08), withOpacity(Qt::black, 0.04)};
}

} // namespace kv
