#pragma once

#include "app/components/analytics/analytics_metric_card.h"
#include "app/models/session_data_model.h"

namespace kv {

struct MetricColumnDef;

// The card's own readiness from fatigue and recovery: "Ready", "Moderate", "Fatigued" or "Unknown".
QString loadReadinessStatus(std::optional<double> fatigue, std::optional<double> recovery);
// The colour of a readiness status (any letter case); inkSubtle for anything unknown.
KvColor loadReadinessColor(const QString& status);
// Gauge colours: load and fatigue rise to red, recovery falls to red. Absent counts as 0.
KvColor loadGaugeColor(std::optional<double> load);
KvColor fatigueGaugeColor(std::optional<double> fatigue);
KvColor recoveryGaugeColor(std::optional<double> recovery);
// "—" without a GPS quality, "Good" above 80, else "Poor".
QString gpsQualityStatus(std::optional<double> percentage);

// One impact severity line: the band label and its count.
struct ImpactBand {
    QString label;
    int64_t count = 0;
    bool operator==(const ImpactBand&) const = default;
};
// The bands of an impact zone map in fixed order; entries without a numeric count left out.
std::vector<ImpactBand> impactSeverityBands(const std::optional<Json>& distribution);

// Load score, fatigue and recovery gauges with the readiness badge; in the detail the load,
// contact, readiness and data-quality rows.
class AnalyticsLoadCard : public AnalyticsMetricCard {
    Q_OBJECT
public:
    AnalyticsLoadCard(ProviderContainer& container, SessionDataModel row, QWidget* parent = nullptr);
    const SessionDataModel& row() const { return row_; }

private:
    SessionDataModel row_;
};

// A ring filled to value / 100 with the value in the middle and the label below.
class LoadMiniGauge : public KvWidget {
    Q_OBJECT
public:
    // With a catalogue metric the centre reads its figure at the catalogue's rounding, its unit
    // beneath; without one, whole numbers.
    LoadMiniGauge(QString label, std::optional<double> value, KvColor color, const MetricColumnDef* metric = nullptr,
                  QWidget* parent = nullptr);
    double fraction() const;
    QString centreText() const;
    QString unitText() const;
    KvColor color() const { return color_; }
    QSize sizeHint() const override { return {72, 92}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    QString label_;
    std::optional<double> value_;
    KvColor color_;
    const MetricColumnDef* metric_;
};

} // namespace kv
