/*
 * Paints one fixed-height block per position: name and load figure on top, a bar below them, then
 * session count and distance. The bars share one scale, the highest average load in the list,
 * which paintBody works out once per paint. Positions are drawn in the order they were passed in,
 * as nothing here sorts. Since texts are built while painting, a new distance unit needs only a
 * repaint.
 */
#include "app/pages/teams/widgets/analytics/team_positional_breakdown.h"

#include "app/pages/teams/widgets/analytics/team_analytics_texts.h"
#include "app/providers/display_preferences.h"
#include "app/utils/metric_display.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
// Covers the text at 0 to 18, the bar at 22 to 30 and the second line at 34 to 50, plus an 8 pixel
// gap. sizeHint and paintBody both step by it.
constexpr int kPositionRowHeight = 58;
}

TeamPositionalBreakdown::TeamPositionalBreakdown(ProviderContainer& container, std::vector<TeamPositionAggregate> positions, QWidget* parent)
    : KvWidget(parent), container_(container), positions_(std::move(positions)) {
    setObjectName(QStringLiteral("TeamPositionalBreakdown"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    watches_.push_back(container_.listen(distanceUnitProvider, [this](const auto&) { update(); }));
}

TeamPositionalBreakdown::~TeamPositionalBreakdown() {
    for (auto& w : watches_) w.close();
}

// Starting from 0 means an empty list, or one without a measured load, gives 0, which filledWeight
// reads as no scale.
double TeamPositionalBreakdown::referenceLoad(const std::vector<TeamPositionAggregate>& positions) {
    double best = 0;
    for (const auto& p : positions) best = std::max(best, p.avgLoad.value_or(0));
    return best;
}

int TeamPositionalBreakdown::filledWeight(std::optional<double> avgLoad, double reference) {
    // Written as a negation so that a NaN reference also gives an empty bar.
    if (!(reference > 0) || !avgLoad) return 0;
    // A load of 30 against a reference of 40 gives 750. A negative load is clamped to 0.
    return int(std::clamp<long long>(std::llround(*avgLoad / reference * 1000), 0, 1000));
}

QString TeamPositionalBreakdown::loadText(const TeamPositionAggregate& position) {
    return teamAvgLoadName() + QLatin1Char(' ') + teamLoadText(position.avgLoad);
}

// An empty list still takes one row's height, and three positions take 174.
QSize TeamPositionalBreakdown::sizeHint() const { return QSize(400, std::max<int>(1, int(positions_.size())) * kPositionRowHeight); }

void TeamPositionalBreakdown::paintBody(QPainter& p, const KvTokens& t) {
    const double scale = textScale();
    const double w = width();
    const DistanceUnit unit = container_.read(distanceUnitProvider);
    const double reference = referenceLoad(positions_);
    auto draw = [&](const QRectF& r, TextStyle style, const QColor& c, const QString& text, Qt::Alignment a) {
        style.color = t.readable(c, t.background);
        KvText::draw(p, r, style, text, {.alignment = a | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
    };
    const TextStyle strong = KvTheme::sansStyle({.fontSize = 12, .fontWeight = 700});
    for (std::size_t i = 0; i < positions_.size(); ++i) {
        const TeamPositionAggregate& pos = positions_[i];
        const double y = double(i) * kPositionRowHeight;
        const QString load = loadText(pos);
        // The load's width is reserved first, so on a narrow widget it is the position's name that
        // gets cut short.
        const double loadW = KvText::measure(strong, load, KvText::kUnbounded, {.textScale = scale}).width() + 2;
        draw(QRectF(0, y, std::max(0.0, w - loadW - 8), 18), strong, t.ink, pos.position.toUpper(), Qt::AlignLeft);
        draw(QRectF(w - loadW, y, loadW, 18), strong, t.inkMuted, load, Qt::AlignRight);
        const int filled = filledWeight(pos.avgLoad, reference);
        const QRectF bar(0, y + 22, w, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(t.raised);
        p.drawRoundedRect(bar, 3, 3);
        if (filled > 0) {
            p.setBrush(t.violet);
            p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * filled / 1000.0, bar.height()), 3, 3);
        }
        draw(QRectF(0, y + 34, w, 16), KvTheme::sansStyle({.fontSize = 11}), t.inkMuted,
             QString::number(pos.rowCount) + QStringLiteral(" sessions · avg dist ") + teamDistanceText(unit, pos.avgDistance),
             Qt::AlignLeft);
    }
}

} // namespace kv
