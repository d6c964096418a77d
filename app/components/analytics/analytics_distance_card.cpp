/*
 * Turns one session row into the distance card's summary and detail. Plain functions first derive
 * the zone shares and the tile texts, which lets them be checked without a window; small widgets
 * then draw them. rebuild() reads the current distance unit, creates both halves anew and hands
 * them to setContents(). It runs once from the constructor and again when the unit changes. The
 * zone shares don't depend on the unit, so a change alters only the distance texts.
 */
#include "app/components/analytics/analytics_distance_card.h"
#include "app/config/metric_catalog.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/components/analytics/metric_row.h"
#include "app/components/analytics/visible_metrics_scope.h"
#include "app/components/kv_chip_row.h"
#include "app/components/kv_label.h"
#include "app/design_system/kv_paint.h"
#include "app/providers/display_preferences.h"
#include "platform/base/number_format.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv {

// Only an absent value gives the dash. A recorded distance of 0 is a real result and is formatted
// with its unit.
QString analyticsDistanceText(DistanceUnit unit, std::optional<double> metres) {
    return metres ? formatDistanceWithUnit(unit, *metres) : QStringLiteral("\u2014");
}

// The result has three parts in the order in which bar and legend show them, whatever is missing.
// HSR distance includes the sprint distance, and the total includes both, so the inner figure is
// subtracted at each step: T 1000, H 300, S 100 gives 100, 200 and 700 m.
std::vector<DistanceZonePart> distanceZoneParts(const SessionDataModel& row) {
    const double t = row.total_distance_m.value_or(0), h = row.hsr_distance_m.value_or(0), s = row.sprint_distance_m.value_or(0);
    // Rows can contradict themselves, for example with more sprint than HSR distance. The floor at
    // 0 turns such a difference into an empty part instead of a negative width.
    std::vector<DistanceZonePart> parts = {{QStringLiteral("Sprint"), s, KvColor::red},
                                           {hsrBandLabel(), std::max(0.0, h - s), KvColor::amber},
                                           {QStringLiteral("Other"), std::max(0.0, t - h), KvColor::accent}};
    // Leaves weights and percents at their default 0 and avoids dividing by zero below. An absent
    // total was read as 0, so it ends here too.
    if (t == 0) return parts;
    for (DistanceZonePart& p : parts) {
        const double share = p.metres / t;
        // Not limited and rounded part by part, so the legend can show 110 % when HSR exceeds the
        // total, and the three numbers need not add up to 100.
        p.percent = int(std::round(share * 100));
        // The lower limit keeps a tiny part visible: 0.2 % rounds to 0 but gets weight 1. The
        // upper limit holds 110 % at 100. A share of exactly 0 stays 0, which the bar reads as no
        // segment.
        p.weight = share > 0 ? std::clamp(int(std::round(share * 100)), 1, 100) : 0;
    }
    return parts;
}

std::vector<DistanceTile> distanceTiles(const SessionDataModel& r, DistanceUnit unit) {
    // The suffix is added only to a real value, so a missing one reads "N/A" and not "N/A%".
    const auto fixed = [](std::optional<double> v, const QString& suffix) {
        return v ? toStringAsFixed(*v, 1) + suffix : QStringLiteral("N/A");
    };
    const auto count = [](std::optional<int64_t> v) { return v ? QString::number(*v) : QStringLiteral("N/A"); };
    const QString perMin = QStringLiteral(" m/min"), pct = QStringLiteral("%");
    // The position in this list decides the grid cell, so inserting a tile shifts the ones after
    // it. The last string is the metric key, which names the tile's widget and drives its
    // information button and its visibility.
    return {
        {QStringLiteral("Total Distance"), analyticsDistanceText(unit, r.total_distance_m), QStringLiteral("total_distance_m")},
        {metricDef(QStringLiteral("distance_per_min")).label, fixed(r.distance_per_min, perMin), QStringLiteral("distance_per_min")},
        {QStringLiteral("HMLD"), analyticsDistanceText(unit, r.hmld_distance_m), QStringLiteral("hmld_distance_m")},
        {QStringLiteral("HMLD %"), fixed(r.hmld_percentage, pct), QStringLiteral("hmld_percentage")},
        {QStringLiteral("HMLD/Min"), fixed(r.hmld_per_min, perMin), QStringLiteral("hmld_per_min")},
        {QStringLiteral("Activity Distance"), analyticsDistanceText(unit, r.activity_distance_2ms), QStringLiteral("activity_distance_2ms")},
        {QStringLiteral("Activity %"), fixed(r.activity_percentage, pct), QStringLiteral("activity_percentage")},
        {QStringLiteral("HSR Distance"), analyticsDistanceText(unit, r.hsr_distance_m), QStringLiteral("hsr_distance_m")},
        {QStringLiteral("HSR Efforts"), count(r.hsr_efforts), QStringLiteral("hsr_efforts")},
        {QStringLiteral("Sprint Distance"), analyticsDistanceText(unit, r.sprint_distance_m), QStringLiteral("sprint_distance_m")},
        {QStringLiteral("Sprint Efforts"), count(r.sprint_efforts), QStringLiteral("sprint_efforts")},
        {QStringLiteral("Explosive Distance"), analyticsDistanceText(unit, r.explosive_distance_m), QStringLiteral("explosive_distance_m")},
    };
}

namespace {

// The bar of the three parts, or "NO DISTANCE DATA" when there is no total.
class DistanceZoneBar : public KvWidget {
public:
    // Emptiness is passed in separately because the parts list has three entries even when there
    // is no total.
    DistanceZoneBar(std::vector<DistanceZonePart> parts, bool empty, QWidget* parent)
        : KvWidget(parent), parts_(std::move(parts)), empty_(empty) {
        setObjectName(QStringLiteral("zoneBar"));
        setAccessibleName(empty ? QStringLiteral("NO DISTANCE DATA") : QStringLiteral("Distance zones"));
        // The empty bar is taller because it has to hold a line of text; the coloured one carries
        // none.
        setFixedHeight(empty ? 18 : 8);
    }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override {
        const QRectF r(rect());
        QPainterPath clip;
        clip.addRoundedRect(r, 4, 4);
        // Set before anything is filled, so the segments can be plain rectangles and still end in
        // the bar's rounded corners.
        p.setClipPath(clip);
        if (empty_) {
            p.fillRect(r, t.lineStrong);
            TextStyle st = AnalyticsText::overline(9);
            st.color = t.readable(t.ink, t.lineStrong);
            KvText::draw(p, r, st, QStringLiteral("NO DISTANCE DATA"), {.alignment = Qt::AlignCenter});
            return;
        }
        // Weights can add up to something other than 100, such as 1 + 30 + 70 = 101. Dividing by
        // their sum makes the segments fill the width exactly, with no gap or overflow.
        int total = 0;
        for (const auto& part : parts_) total += part.weight;
        double x = 0;
        for (const auto& part : parts_) {
            // Also guards the division: once a part has a positive weight, the total is positive
            // too.
            if (part.weight <= 0) continue;
            const double w = r.width() * part.weight / total;
            p.fillRect(QRectF(x, 0, w, r.height()), t.color(part.color));
            x += w;
        }
    }

private:
    std::vector<DistanceZonePart> parts_;
    bool empty_;
};

// A legend item: a square in the part's colour, the label upper-cased and the share.
QWidget* zoneLegendItem(const DistanceZonePart& part, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new ColorSquare(part.color, 10, w));
    auto* l = new KvLabel(part.label.toUpper() + QLatin1Char(' ') + QString::number(part.percent) + QLatin1Char('%'),
                          AnalyticsText::overline(10), KvColor::inkMuted, w);
    // Named after the label in its original case, so the name doesn't depend on the upper-casing
    // done for display.
    l->setObjectName(QStringLiteral("legend:") + part.label);
    l->setReadableOn(KvColor::surface);
    row->addWidget(l);
    return w;
}

// A tile of the detail grid: label, value (dimmed when "N/A") and the information icon. Its
// place stays when its key is hidden.
QWidget* distanceTile(const DistanceTile& tile, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("tile:") + tile.key);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    auto* l = new KvLabel(tile.label, AnalyticsText::barlow(13, 500), KvColor::inkSubtle, w);
    l->setReadableOn(KvColor::surface);
    l->setEllipsis(true);
    // The ignored width hint lets a long label shrink and end in an ellipsis, so that the value
    // and the icon beside it keep their room in a narrow column.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(l, 1);
    // Matches the text made by distanceTiles(), so the two must change together. A missing
    // distance shows a dash and keeps the normal ink.
    const bool na = tile.value == QLatin1String("N/A");
    auto* v = new KvLabel(tile.value, AnalyticsText::barlow(13, 700), na ? KvColor::inkSubtle : KvColor::ink, w);
    v->setObjectName(QStringLiteral("tileValue"));
    v->setReadableOn(KvColor::surface);
    row->addWidget(v);
    row->addWidget(metricInfoButton(tile.key, 14, w));
    // Keeping the place stops the grid from closing up when a key is hidden, so the other tiles
    // stay where the reader expects them.
    new VisibleMetricKey(w, tile.key, /*keepPlace*/ true);
    return w;
}

} // namespace

// The base class starts with no summary or detail; rebuild() supplies both before the constructor
// ends.
AnalyticsDistanceCard::AnalyticsDistanceCard(ProviderContainer& container, SessionDataModel row, bool, QWidget* parent)
    : AnalyticsMetricCard(container, {QStringLiteral("Distance"), KvIcon::material(AnalyticsGlyphs::ruler), KvColor::blue}, nullptr,
                          nullptr, parent),
      row_(std::move(row)) {
    setObjectName(QStringLiteral("distanceCard"));
    // The callback captures this card, and the subscription is held as a member beside the row it
    // redraws. The first contents don't rely on it: rebuild() is called directly afterwards.
    unit_ = container.listen(distanceUnitProvider, [this](const DistanceUnit&) { rebuild(); });
    rebuild();
}

void AnalyticsDistanceCard::rebuild() {
    // Read from the container and not taken from the callback, so the first build and later ones
    // follow the same path.
    const DistanceUnit unit = container().read(distanceUnitProvider);
    auto* summary = new QWidget;
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const struct {
        const char* label;
        std::optional<double> metres;
        KvColor color;
        const char* key;
    } chips[] = {{"Total", row_.total_distance_m, KvColor::blue, "total_distance_m"},
                 {"HMLD", row_.hmld_distance_m, KvColor::green, "hmld_distance_m"},
                 {"HSR", row_.hsr_distance_m, KvColor::amber, "hsr_distance_m"},
                 {"Sprint", row_.sprint_distance_m, KvColor::red, "sprint_distance_m"}};
    QList<QWidget*> chipWidgets;
    for (const auto& c : chips)
        chipWidgets.push_back(new MetricValueChip(QLatin1String(c.label), analyticsDistanceText(unit, c.metres),
                                                  {.color = c.color, .metricKey = QLatin1String(c.key)}));
    column->addWidget(new MetricChipRow(chipWidgets, 8));
    const std::vector<DistanceZonePart> parts = distanceZoneParts(row_);
    // The same test for an empty total as in distanceZoneParts(). If the two differed, the bar
    // could be drawn in its coloured form with no segment in it.
    column->addWidget(new DistanceZoneBar(parts, row_.total_distance_m.value_or(0) == 0, summary));
    auto* legend = new QWidget(summary);
    auto* legendRow = new QHBoxLayout(legend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(12);
    // A stretch before each item and one after the last spreads the legend evenly, with equal
    // space at both ends.
    for (const DistanceZonePart& part : parts) {
        legendRow->addStretch(1);
        legendRow->addWidget(zoneLegendItem(part, legend));
    }
    legendRow->addStretch(1);
    column->addWidget(legend);

    auto* detail = new QWidget;
    auto* detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    detailColumn->addWidget(analyticsSectionLabel(QStringLiteral("All Distance Metrics"), detail));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const std::vector<DistanceTile> tiles = distanceTiles(row_, unit);
    // Fills the grid row by row, two tiles to a row: index 7, the HSR distance, lands in row 3,
    // column 1.
    for (size_t i = 0; i < tiles.size(); ++i) grid->addWidget(distanceTile(tiles[i], detail), int(i / 2), int(i % 2));
    detailColumn->addLayout(grid);
    setContents(summary, detail);
}

} // namespace kv
