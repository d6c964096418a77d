/*
 * Builds the intensity card: a summary with the event count, a coloured rating badge and, when
 * both counts exist, a two-bar chart, plus a detail column of labelled rows. The constructor moves
 * the session row into the card, builds both widgets from it once and hands them to setContents.
 * The rating text goes through a single mapping to a colour and a glyph, so the two agree in the
 * badge. After construction only the chart is refreshed here: a theme change recomputes its bars
 * from the stored row and the current tokens.
 */
#include "app/components/analytics/analytics_intensity_card.h"

#include "app/components/analytics/analytics_parts.h"
#include "app/components/analytics/metric_row.h"
#include "app/components/bar_chart_compact.h"
#include "app/components/kv_label.h"
#include "app/utils/metric_display.h"
#include "platform/base/number_format.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kv {

// Upper-casing first makes "High" and "HIGH" equal, and two vocabularies share each result: RED or
// HIGH, GREEN or LOW, AMBER or MEDIUM. Absent or unrecognised text reaches the last return and
// gets the neutral colour with the help glyph.
IntensityRating intensityRating(const std::optional<QString>& text) {
    const QString t = text.value_or(QString()).toUpper();
    if (t == QLatin1String("RED") || t == QLatin1String("HIGH")) return {KvColor::red, AnalyticsGlyphs::fireDepartment};
    if (t == QLatin1String("GREEN") || t == QLatin1String("LOW")) return {KvColor::green, AnalyticsGlyphs::leaf};
    if (t == QLatin1String("AMBER") || t == QLatin1String("MEDIUM")) return {KvColor::amber, AnalyticsGlyphs::flame};
    return {KvColor::inkSubtle, AnalyticsGlyphs::help};
}

namespace {

// Both counts must be present, because each optional is dereferenced without a check. The
// constructor tests them before calling, and themeChanged relies on chart_ existing only when that
// test passed. The bar colours come from the tokens passed in, so the result belongs to the theme
// of that moment.
std::vector<BarChartDataPoint> accelDecelBars(const SessionDataModel& row, const KvTokens& t) {
    return {{QStringLiteral("Accel"), double(*row.accelerations_3ms), t.green},
            {QStringLiteral("Decel"), double(*row.decelerations_3ms), t.amber}};
}

// The colour comes from the rating but the wording from the session text itself: "low" shows as
// LOW in green, while an unknown word is still shown, in the neutral colour. Absent text reads
// N/A.
QWidget* intensityBadge(const std::optional<QString>& intensity, QWidget* parent) {
    const IntensityRating r = intensityRating(intensity);
    auto* box = new TintedBox(analyticsColor(r.color), KvColor::surface, parent);
    box->setObjectName(QStringLiteral("intensityBadge"));
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(4);
    column->addWidget(new AnalyticsIcon(KvIcon::material(r.glyph), 20, analyticsColor(r.color), KvColor::surface, 0.08, box), 0, Qt::AlignHCenter);
    auto* text = new KvLabel(intensity.value_or(QStringLiteral("N/A")).toUpper(), AnalyticsText::barlow(16, 800), r.color, box);
    text->setObjectName(QStringLiteral("intensityText"));
    box->readable(text, analyticsColor(r.color));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    auto* caption = new KvLabel(QStringLiteral("INTENSITY"), AnalyticsText::overline(9), r.color, box);
    box->readable(caption, analyticsColor(r.color), 0.7);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption, 0, Qt::AlignHCenter);
    return box;
}

} // namespace

AnalyticsIntensityCard::AnalyticsIntensityCard(ProviderContainer& container, SessionDataModel row, bool, QWidget* parent)
    : AnalyticsMetricCard(container, {QStringLiteral("Intensity"), KvIcon::material(AnalyticsGlyphs::flame), KvColor::red}, nullptr,
                          nullptr, parent),
      row_(std::move(row)) {
    setObjectName(QStringLiteral("intensityCard"));
    // Reads go through row_, since the parameter was already moved from in the initialiser list.
    const SessionDataModel& r = row_;
    auto* summary = new QWidget;
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(analyticsSectionLabel(QStringLiteral("HIE Count"), summary, true));
    auto* count = new KvLabel(formatMetricInt(r.hie_count), AnalyticsText::barlow(34, 800), KvColor::red, summary);
    count->setObjectName(QStringLiteral("hieCount"));
    count->setReadableOn(KvColor::surface);
    left->addWidget(count);
    left->addWidget(analyticsSectionLabel(QStringLiteral("High Intensity Events"), summary, true));
    top->addLayout(left, 1);
    top->addWidget(intensityBadge(r.session_intensity, summary), 0, Qt::AlignTop);
    column->addLayout(top);
    // Presence is tested, not size: a count of 0 still gives a chart, while one absent count
    // leaves chart_ null.
    if (r.accelerations_3ms && r.decelerations_3ms) {
        column->addWidget(analyticsSectionLabel(QStringLiteral("Accel / Decel \u00B7 Counts"), summary, true));
        chart_ = new BarChartCompact(accelDecelBars(r, tokens()), {.height = 60, .barWidth = 40, .decimals = 0}, summary);
        chart_->setObjectName(QStringLiteral("accelDecelChart"));
        column->addWidget(chart_);
    }

    auto* detail = new QWidget;
    auto* rows = new QVBoxLayout(detail);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QString na = QStringLiteral("N/A");
    // The helpers keep a missing number apart from zero: a count of 0 prints as 0, an empty
    // optional as N/A.
    const auto count0 = [&](std::optional<int64_t> v) { return v ? QString::number(*v) : na; };
    const auto fixed2 = [&](std::optional<double> v) { return v ? toStringAsFixed(*v, 2) : na; };
    const auto text = [&](const std::optional<QString>& v) { return v ? *v : na; };
    const auto addRow = [&](const QString& label, const QString& value, std::optional<QString> key) {
        rows->addWidget(new MetricRow(label, value, std::move(key), detail));
    };
    rows->addWidget(analyticsSectionLabel(QStringLiteral("High Intensity Events"), detail));
    addRow(QStringLiteral("HIE Count"), count0(r.hie_count), QStringLiteral("hie_count"));
    addRow(QStringLiteral("HIE per Minute"), fixed2(r.hie_per_min), QStringLiteral("hie_per_min"));
    rows->addSpacing(16);
    rows->addWidget(analyticsSectionLabel(QStringLiteral("Acceleration Metrics"), detail));
    addRow(QStringLiteral("Accelerations (>3m/s\u00B2)"), count0(r.accelerations_3ms), QStringLiteral("accelerations_3ms"));
    addRow(QStringLiteral("Accelerations/Min"), fixed2(r.accelerations_per_min), QStringLiteral("accelerations_per_min"));
    addRow(QStringLiteral("Max Acceleration"), fixed2(r.max_acceleration) + QStringLiteral(" m/s\u00B2"), QStringLiteral("max_acceleration"));
    addRow(QStringLiteral("Decelerations (>3m/s\u00B2)"), count0(r.decelerations_3ms), QStringLiteral("decelerations_3ms"));
    rows->addSpacing(16);
    rows->addWidget(analyticsSectionLabel(QStringLiteral("Session Info"), detail));
    addRow(QStringLiteral("Session Type"), text(r.session_type), QStringLiteral("session_type"));
    addRow(QStringLiteral("Session Intensity"), text(r.session_intensity), QStringLiteral("session_intensity"));
    addRow(QStringLiteral("Full/Drill"), text(r.full_or_drill), QStringLiteral("full_or_drill"));
    // Absent and false both read No here, and the row is given no metric key.
    addRow(QStringLiteral("Ball in Play"), r.ball_in_play.value_or(false) ? QStringLiteral("Yes") : QStringLiteral("No"), std::nullopt);
    setContents(summary, detail);
}

void AnalyticsIntensityCard::themeChanged() {
    if (!chart_) return;
    const auto bars = accelDecelBars(row_, tokens());
    // The counts in row_ do not change here, so a difference can only come from the bar colours.
    // Comparing first spares the chart a data update when the theme left those two colours alone.
    if (bars != chart_->data()) chart_->setData(bars);
}

} // namespace kv
