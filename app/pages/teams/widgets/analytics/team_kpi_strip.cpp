/*
 * Shows a team overview as a grid of tiles, each with a label, a value and an optional line below.
 * The overview is kept from construction, while the texts are rebuilt from it whenever the
 * distance or speed unit changes. Painting then uses those finished texts and the boxes computed
 * for the current width. The height depends on the width, because a narrower strip holds fewer
 * tiles per row and needs more rows.
 */
#include "app/pages/teams/widgets/analytics/team_kpi_strip.h"

#include "app/pages/teams/widgets/analytics/team_analytics_texts.h"
#include "app/providers/display_preferences.h"
#include "app/utils/metric_display.h"
#include "app/design_system/kv_text.h"
#include "app/theme/kv/kv_theme.h"

#include <QPainter>
#include <cmath>

namespace kv {

namespace {
// Both the tile boxes and heightForWidth() use the gap and the tile height, so the reported height
// matches what is painted.
constexpr double kKpiGap = 10;
constexpr double kKpiTileHeight = 86;
} // namespace

TeamKpiStrip::TeamKpiStrip(ProviderContainer& container, TeamOverview overview, QWidget* parent)
    : KvWidget(parent), container_(container), overview_(std::move(overview)) {
    setObjectName(QStringLiteral("TeamKpiStrip"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // One callback serves both units, since refresh() reads the two of them again.
    auto again = [this](const auto&) { refresh(); };
    watches_.push_back(container_.listen(distanceUnitProvider, again));
    watches_.push_back(container_.listen(speedUnitProvider, again));
    refresh();
}

TeamKpiStrip::~TeamKpiStrip() {
    // The callbacks capture this, so the subscriptions are closed before the strip goes away.
    for (auto& w : watches_) w.close();
}

int TeamKpiStrip::tilesPerRow(double width) { return width >= 900 ? 4 : width >= 560 ? 3 : 2; }

std::vector<TeamKpiStrip::Spec> TeamKpiStrip::specs(const TeamOverview& o, DistanceUnit d, SpeedUnit s) {
    const QString total = QStringLiteral("Total: ");
    // The order here is the order on screen, filled row by row.
    return {
        {QStringLiteral("SESSIONS"), QString::number(o.sessionCount), QString::number(o.playerCount) + QStringLiteral(" players"), KvColor::accent},
        {QStringLiteral("AVG DISTANCE"), teamDistanceText(d, o.avgDistance), total + teamDistanceText(d, o.totalDistance), KvColor::blue},
        {teamAvgLoadName(), teamLoadText(o.avgLoad), QStringLiteral("per player / session"), KvColor::amber},
        {QStringLiteral("PEAK SPEED"), teamSpeedText(s, o.peakSpeed), std::nullopt, KvColor::red},
        {QStringLiteral("AVG HMLD"), teamDistanceText(d, o.avgHmld), total + teamDistanceText(d, o.totalHmld), KvColor::violet},
        {QStringLiteral("AVG HIE"), formatMetricDouble(o.avgHie), total + formatMetricCount(o.totalHie), KvColor::teal},
        {QStringLiteral("AVG SPRINTS"), formatMetricDouble(o.avgSprints), total + formatMetricCount(o.totalSprints), KvColor::green},
        {QStringLiteral("AVG ACCEL"), formatMetricDouble(o.avgAccelerations), QStringLiteral("Decel: ") + formatMetricDouble(o.avgDecelerations),
         KvColor::blue},
    };
}

void TeamKpiStrip::refresh() {
    specs_ = specs(overview_, container_.read(distanceUnitProvider), container_.read(speedUnitProvider));
    // A repaint is enough: a unit change alters texts but not the number of tiles, so the height
    // stays the same.
    update();
}

std::vector<QRectF> TeamKpiStrip::tileRects() const {
    const int per = tilesPerRow(width());
    // Takes the gaps between tiles off first and splits the rest: width 940 with four per row
    // gives (940 - 30) / 4 = 227.5.
    const double w = (width() - (per - 1) * kKpiGap) / per;
    std::vector<QRectF> out;
    // The remainder picks the column and the quotient the row: with four per row, index 5 is
    // column 1 of row 1, whose top is 86 + 10 = 96.
    for (int i = 0; i < int(specs_.size()); ++i)
        out.emplace_back((i % per) * (w + kKpiGap), (i / per) * (kKpiTileHeight + kKpiGap), w, kKpiTileHeight);
    return out;
}

int TeamKpiStrip::heightForWidth(int width) const {
    // Integer division rounded up: eight tiles at three per row give (8 + 2) / 3 = 3 rows, so the
    // height is 3 * 86 + 2 * 10 = 278.
    const int rows = (int(specs_.size()) + tilesPerRow(width) - 1) / tilesPerRow(width);
    return int(std::ceil(rows * kKpiTileHeight + (rows - 1) * kKpiGap));
}

void TeamKpiStrip::paintBody(QPainter& p, const KvTokens& t) {
    const double scale = textScale();
    const std::vector<QRectF> rects = tileRects();
    for (std::size_t i = 0; i < specs_.size(); ++i) {
        const Spec& s = specs_[i];
        const QRectF box = rects[i];
        p.setPen(QPen(t.line, 1));
        p.setBrush(t.surface);
        // The half pixel inset keeps the one pixel outline, which is centred on its path, inside
        // the tile's box.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        // Leaves 86 - 20 = 66 pixels of height, and the third line ends exactly there at 50 + 16.
        // Moving a line down or enlarging it needs a taller tile.
        const QRectF inner = box.adjusted(12, 10, -12, -10);
        p.fillRect(QRectF(inner.left(), inner.top() + 4, 8, 8), t.color(s.accent));
        auto draw = [&](const QRectF& r, TextStyle style, const QColor& c, const QString& text) {
            style.color = t.readable(c, t.surface);
            KvText::draw(p, r, style, text, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .ellipsis = true, .textScale = scale});
        };
        draw(QRectF(inner.left() + 14, inner.top(), inner.width() - 14, 16),
             KvTheme::sansStyle({.fontSize = 11, .fontWeight = 700, .letterSpacing = 0.6}), t.inkMuted, s.label);
        draw(QRectF(inner.left(), inner.top() + 20, inner.width(), 28),
             KvTheme::sansStyle({.fontSize = 22, .fontWeight = 700, .fontFeatures = QList<FontFeature>{FontFeature::tabularFigures()}}), t.ink,
             s.value);
        if (s.sub) draw(QRectF(inner.left(), inner.top() + 50, inner.width(), 16), KvTheme::sansStyle({.fontSize = 11}), t.inkMuted, *s.sub);
    }
}

} // namespace kv
