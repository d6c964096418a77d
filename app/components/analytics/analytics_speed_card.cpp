/*
 * Shows a session's top speed against the player's personal best. SpeedFigures::of first reduces
 * the row and the best to a percentage, a reached flag, optional seconds and an artefact flag; the
 * badge, the texts and the performance band are all derived from those figures, so they agree with
 * each other. The card listens to the speed unit and the player's bests, and each change runs
 * rebuild, which creates the summary and the detail again and passes both to setContents.
 */
#include "app/components/analytics/analytics_speed_card.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/components/analytics/metric_row.h"
#include "app/components/kv_label.h"
#include "app/components/radial_gauge.h"
#include "app/design_system/kv_paint.h"
#include "app/providers/display_preferences.h"
#include "app/providers/player_performance/player_performance_provider.h"
#include "app/models/load_management/personal_best_guard.h"
#include "platform/base/number_format.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

// A known personal best takes precedence over what the row has stored. With a best of 8 m/s, a top
// speed of 6 gives 75 % and is not reached, while 7.6 gives 95 % and is. Missing or non-positive
// speeds leave the percentage empty rather than zero.
SpeedFigures SpeedFigures::of(const SessionDataModel& row, std::optional<double> personalBestMs) {
    SpeedFigures f;
    if (personalBestMs && *personalBestMs > 0) {
        if (row.max_speed_ms && *row.max_speed_ms > 0) f.percentage = *row.max_speed_ms / *personalBestMs * 100.0;
        // Compared before any rounding for display, and false when there is no percentage. The
        // row's own 90 % figure is not consulted in this branch.
        f.reached = f.percentage && *f.percentage >= 90.0;
    } else {
        if (row.personal_max_percentage && *row.personal_max_percentage > 0) f.percentage = row.personal_max_percentage;
        // Without a best the flag comes from the row alone, so it can be true while the percentage
        // is empty. Users of the figures therefore test the percentage first.
        f.reached = row.above_90_percent_max.value_or(0) >= 1;
    }
    f.seconds = row.seconds_above_90_percent_max;
    f.flagged = PersonalBestGuard::isFlagged(row);
    return f;
}

SpeedStatusBadge speedStatusBadge(const SpeedFigures& f) {
    // Comes first because the reached flag means little to the reader without a percentage.
    if (!f.percentage) return {QStringLiteral("NO PERSONAL BEST YET"), KvColor::inkSubtle, AnalyticsGlyphs::info};
    const KvColor color = f.reached ? KvColor::green : KvColor::amber;
    const char32_t glyph = f.reached ? AnalyticsGlyphs::checkCircle : AnalyticsGlyphs::minusCircle;
    // Present seconds win over the plain wording, even when they are 0: that reads "0S > 90% PB".
    // Colour and glyph still follow the reached flag, not the seconds.
    if (f.seconds) return {QString::number(*f.seconds) + QStringLiteral("S > 90% PB"), color, glyph};
    return {f.reached ? QStringLiteral("REACHED 90% PB") : QStringLiteral("BELOW 90% PB"), color, glyph};
}

QString speedNinetyLabel(const SpeedFigures& f) {
    // Must branch on seconds just as speedNinetyValue does, so that a duration stands beside
    // "Above" and Yes or No beside "Reached".
    return f.seconds ? QStringLiteral("Above 90% of PB") : QStringLiteral("Reached 90% of PB");
}

QString speedNinetyValue(const SpeedFigures& f) {
    if (!f.percentage) return QStringLiteral("\u2014");
    if (f.seconds) return QString::number(*f.seconds) + QLatin1Char('s');
    return f.reached ? QStringLiteral("Yes") : QStringLiteral("No");
}

// A new best such as 104 % stays at the right end of the bar, at 1.0.
double speedBandMarkerFraction(double percentage) { return std::clamp(percentage / 100.0, 0.0, 1.0); }

namespace {
constexpr double kBandSide = 14; // room at each end for the marker's label
// Runs parallel to kBandColors, and the loop in paintBody counts to four; a new band needs a
// change in all three places.
const char* const kBandLabels[] = {"LOW", "MODERATE", "GOOD", "EXCELLENT"};
const KvColor kBandColors[] = {KvColor::red, KvColor::amber, KvColor::amber, KvColor::green};
} // namespace

SpeedPerformanceBand::SpeedPerformanceBand(double percentage, QWidget* parent) : KvWidget(parent), percentage_(percentage) {
    setObjectName(QStringLiteral("performanceBand"));
    // Puts the percentage into words for assistive technology, as the band itself is only painted.
    setAccessibleName(QStringLiteral("Speed performance band: ") + markerText());
    setFixedHeight(70);
    setMinimumWidth(240);
}

// Not clamped, unlike the marker's position: 104 % is written as "104%" at the end of the bar.
QString SpeedPerformanceBand::markerText() const { return toStringAsFixed(percentage_, 0) + QLatin1Char('%'); }

// At the minimum width of 240 the bar is 240 - 28 = 212 wide. The lower limit of 0 avoids a
// negative width when the widget is narrower than both margins.
QRectF SpeedPerformanceBand::barRect() const { return {kBandSide, 0, std::max(0.0, width() - 2 * kBandSide), 8}; }

// At width 240 and 75 % this is 14 + 212 x 0.75 = 173.
double SpeedPerformanceBand::markerX() const {
    const QRectF bar = barRect();
    return bar.left() + bar.width() * speedBandMarkerFraction(percentage_);
}

// Paints from top to bottom within the fixed height of 70: the bar at 0 to 8, the arrow at 9 to
// 23, the percentage at 23 to 39 and the legend at 54 to 70. Changing one of these heights means
// checking the others.
void SpeedPerformanceBand::paintBody(QPainter& p, const KvTokens& t) {
    const QRectF bar = barRect();
    QLinearGradient g(bar.topLeft(), bar.topRight());
    g.setColorAt(0, t.red);
    g.setColorAt(0.5, t.amber);
    g.setColorAt(0.75, t.amber);
    // Full green begins at 0.9, in line with the 90 % limit in SpeedFigures::of.
    g.setColorAt(0.9, t.green);
    g.setColorAt(1, t.green);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(bar, 4, 4);

    const double x = markerX();
    paintKvIcon(p, QRectF(x - 8, bar.bottom() + 1, 16, 14), KvIcon::material(AnalyticsGlyphs::arrowUp), 14, t.ink);
    TextStyle ms = AnalyticsText::barlow(11, 700);
    ms.color = t.ink;
    const QString label = markerText();
    const double w = KvText::measure(ms, label).width() + 2;
    // Centres the text under the arrow but keeps it inside the widget at both ends. std::clamp
    // needs its upper limit to be no less than the lower, so the widget has to be at least as wide
    // as the text.
    const double left = std::clamp(x - w / 2, 0.0, width() - w);
    KvText::draw(p, QRectF(left, bar.bottom() + 15, w, 16), ms, label, {.alignment = Qt::AlignCenter});

    TextStyle ls = AnalyticsText::overline(9);
    ls.color = t.readable(t.inkMuted, t.surface);
    const double y = height() - 16;
    for (int i = 0; i < 4; ++i) {
        const QString text = QLatin1String(kBandLabels[i]);
        const double tw = KvText::measure(ls, text).width() + 1;
        // The square, the gap and the text. The first two make up the offset of 12 at which the
        // text is drawn below.
        const double item = 8 + 4 + tw;
        // Spreads the centres evenly at 0, 1/3, 2/3 and 1 of the bar, not at the gradient's stops.
        // The clamp then moves the outer items inwards so that they are not cut off.
        const double cx = bar.left() + bar.width() * i / 3.0;
        const double start = std::clamp(cx - item / 2, 0.0, width() - item);
        KvPaint::box(p, QRectF(start, y + 4, 8, 8), 2, t.color(kBandColors[i]));
        KvText::draw(p, QRectF(start + 12, y, tw, 16), ls, text, {.alignment = Qt::AlignLeft | Qt::AlignVCenter});
    }
}

namespace {

QWidget* statusBadge(const SpeedStatusBadge& b, QWidget* parent) {
    auto* box = new TintedBox(analyticsColor(b.color), KvColor::surface, parent);
    box->setObjectName(QStringLiteral("speedBadge"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 5, 10, 5);
    row->setSpacing(6);
    // Base and tint repeat those of the box, so the icon's contrast is worked out for the fill it
    // really lies on.
    auto* icon = new AnalyticsIcon(KvIcon::material(b.glyph), 14, analyticsColor(b.color), KvColor::surface, 0.08, box);
    row->addWidget(icon);
    auto* l = new KvLabel(b.text, AnalyticsText::overline(10), b.color, box);
    l->setObjectName(QStringLiteral("speedBadgeText"));
    // Replaces the colour given to the constructor with one adjusted to the tinted fill, and keeps
    // it so when the theme changes.
    box->readable(l, analyticsColor(b.color));
    row->addWidget(l);
    // Holds the badge at the size its contents ask for instead of letting the layout stretch it.
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

} // namespace

// Both content arguments of the base are null because rebuild supplies the contents at the end of
// the constructor. From here on row_ is the one to read, as the parameter has been moved from.
AnalyticsSpeedCard::AnalyticsSpeedCard(ProviderContainer& container, SessionDataModel row, bool, QWidget* parent)
    : AnalyticsMetricCard(container, {QStringLiteral("Speed"), KvIcon::material(AnalyticsGlyphs::speedometer), KvColor::green}, nullptr,
                          nullptr, parent),
      row_(std::move(row)) {
    setObjectName(QStringLiteral("speedCard"));
    unit_ = container.listen(speedUnitProvider, [this](const SpeedUnit&) { rebuild(); });
    // A row without a player has no bests to follow and stays on the percentage stored in the row.
    if (row_.player_id) bests_ = container.listen(playerPersonalBestsProvider(*row_.player_id), [this](const auto&) { rebuild(); });
    rebuild();
}

void AnalyticsSpeedCard::rebuild() {
    const SpeedUnit unit = container().read(speedUnitProvider);
    // Read afresh on each rebuild, so the callbacks can ignore the values passed to them.
    const SpeedFigures f = SpeedFigures::of(row_, row_.player_id ? personalBestTopSpeed(container(), *row_.player_id) : std::nullopt);
    // Formatted once and used in both summary and detail, so the two cannot differ. A missing
    // speed shows a dash, not zero.
    const QString speed = row_.max_speed_ms ? formatSpeedWithUnit(unit, *row_.max_speed_ms) : QStringLiteral("\u2014");

    auto* summary = new QWidget;
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setSpacing(20);
    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    // The gauge needs a number; without one a dash takes its place, so that "no best yet" is not
    // mistaken for 0 %.
    if (f.percentage) {
        auto* gauge = new RadialGauge(*f.percentage, RadialGaugeSize::small, summary);
        gauge->setObjectName(QStringLiteral("pbGauge"));
        left->addWidget(gauge, 0, Qt::AlignHCenter);
    } else {
        auto* none = new KvLabel(QStringLiteral("\u2014"), AnalyticsText::barlow(34, 800), KvColor::inkSubtle, summary);
        none->setObjectName(QStringLiteral("pbNone"));
        none->setReadableOn(KvColor::surface);
        none->setAlignment(Qt::AlignCenter);
        left->addWidget(none, 0, Qt::AlignHCenter);
    }
    // Captions here are created as in-row ones, since the layout's own spacing of 6 already
    // separates them from their neighbours.
    left->addWidget(analyticsSectionLabel(QStringLiteral("% of PB"), summary, true), 0, Qt::AlignHCenter);
    top->addLayout(left);
    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    right->addWidget(analyticsSectionLabel(QStringLiteral("Max Speed"), summary, true));
    auto* value = new KvLabel(speed, AnalyticsText::barlow(30, 800), KvColor::green, summary);
    value->setObjectName(QStringLiteral("maxSpeed"));
    value->setReadableOn(KvColor::surface);
    right->addWidget(value);
    right->addWidget(statusBadge(speedStatusBadge(f), summary), 0, Qt::AlignLeft);
    right->addStretch(1);
    top->addLayout(right, 1);
    column->addLayout(top);
    // A flagged speed is still shown, but with the notice beside it, here and again in the detail.
    if (f.flagged) column->addWidget(new NoticeStrip(QLatin1String(kSpeedArtefactNotice), summary));

    auto* detail = new QWidget;
    auto* rows = new QVBoxLayout(detail);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(analyticsSectionLabel(QStringLiteral("Speed Metrics"), detail));
    if (f.flagged) {
        rows->addWidget(new NoticeStrip(QLatin1String(kSpeedArtefactNotice), detail));
        rows->addSpacing(8);
    }
    rows->addWidget(new MetricRow(QStringLiteral("Max Speed"), speed, QStringLiteral("max_speed_ms"), detail));
    // Shown with one decimal, finer than the whole number on the band's marker.
    rows->addWidget(new MetricRow(QStringLiteral("% of Personal Max"),
                                  f.percentage ? toStringAsFixed(*f.percentage, 1) + QLatin1Char('%') : QStringLiteral("\u2014"),
                                  QStringLiteral("personal_max_percentage"), detail));
    // The label changes with the data but the metric key stays the same.
    rows->addWidget(new MetricRow(speedNinetyLabel(f), speedNinetyValue(f), QStringLiteral("above_90_percent_max"), detail));
    // The band is left out without a percentage, since its marker would have no position.
    if (f.percentage) {
        rows->addSpacing(16);
        rows->addWidget(analyticsSectionLabel(QStringLiteral("Speed Performance Band"), detail));
        rows->addWidget(new SpeedPerformanceBand(*f.percentage, detail));
    }
    setContents(summary, detail);
}

} // namespace kv
