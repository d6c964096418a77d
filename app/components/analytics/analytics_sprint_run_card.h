#pragma once

#include "app/components/analytics/analytics_metric_card.h"
#include "app/models/display_units.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_data_model.h"

#include <utility>
#include <vector>

namespace kv {

// The common scale of the activity comparison: the largest player count and team value, 1 when
// that is 0.
double sprintRunScale(const SessionDataModel& row, const SessionDataModel& teamAverage);
// A post-contact distance of the detailed metrics ("avg_post_contact_meters" or
// "total_post_contact_meters", in metres) in the distance unit with its unit: metres with one
// decimal, kilometres with the catalogue's two; "—" without impacts or a number.
QString postContactText(const SessionDataModel& row, const char* entry, DistanceUnit distanceUnit);
// The term and definition lines, with the thresholds that computed the row in the speed unit.
std::vector<std::pair<QString, QString>> sprintRunDefinitions(const MetricThresholds& thresholds, SpeedUnit speedUnit);

// One player's running efforts: sprints, HSR efforts, power plays and impacts as counter
// badges; in the detail the efforts on one scale, the distance after impacts and the
// definitions of each count.
class AnalyticsSprintRunCard : public AnalyticsMetricCard {
    Q_OBJECT
public:
    AnalyticsSprintRunCard(ProviderContainer& container, SessionDataModel row, SessionDataModel teamAverageRow, bool compact = false,
                           QWidget* parent = nullptr);
};

// One line of the activity comparison: the label, the value and a fill of value / scale.
class SprintRunBar : public KvWidget {
    Q_OBJECT
public:
    SprintRunBar(const QString& label, double value, double scale, KvColor color, QWidget* parent = nullptr);
    double fill() const { return fill_; }
    QString valueText() const;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    QString label_;
    double value_, fill_;
    KvColor color_;
};

} // namespace kv
