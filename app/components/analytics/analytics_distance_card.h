#pragma once

#include "app/components/analytics/analytics_metric_card.h"
#include "app/models/display_units.h"
#include "app/models/session_data_model.h"

#include <vector>

namespace kv {

// One part of the zone bar: its layout weight (0: no segment) and its share of the total in
// whole percent.
struct DistanceZonePart {
    QString label;
    double metres = 0;
    KvColor color = KvColor::accent;
    int weight = 0;
    int percent = 0;
    bool operator==(const DistanceZonePart&) const = default;
};
// "Sprint", "HSR (excl. sprint)" and "Other" of the row's total distance.
std::vector<DistanceZonePart> distanceZoneParts(const SessionDataModel& row);

// One tile of the detail grid.
struct DistanceTile {
    QString label;
    QString value;
    QString key;
    bool operator==(const DistanceTile&) const = default;
};
std::vector<DistanceTile> distanceTiles(const SessionDataModel& row, DistanceUnit unit);
// "—" for no distance, else the distance in the unit with its label.
QString analyticsDistanceText(DistanceUnit unit, std::optional<double> metres);

// How far one player went: total, HMLD, HSR and sprint chips, the zone bar and its legend; in
// the detail every distance metric. Follows the coach's distance unit.
class AnalyticsDistanceCard : public AnalyticsMetricCard {
    Q_OBJECT
public:
    AnalyticsDistanceCard(ProviderContainer& container, SessionDataModel row, bool compact = false, QWidget* parent = nullptr);

private:
    void rebuild();
    SessionDataModel row_;
    ProviderSubscription unit_;
};

} // namespace kv
