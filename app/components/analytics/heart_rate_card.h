#pragma once

#include "app/design_system/kv_widget.h"
#include "app/models/session_data_model.h"

#include <vector>

namespace kv {

// One heart-rate zone of a row: its label as stored, its seconds and the largest of the row.
struct HeartRateZone {
    QString label;
    double seconds = 0;
    double reference = 0;
    // seconds / reference clamped to 0..1; 0 without a positive reference.
    double fill() const;
    bool operator==(const HeartRateZone&) const = default;
};
std::vector<HeartRateZone> heartRateZones(const std::optional<Json>& zoneTimes);
// Whole minutes ":" two-digit seconds of the rounded seconds (125.4 reads 2:05).
QString zoneTimeText(double seconds);
// A whole number without decimals, anything else with one; "—" when absent.
QString trimmedFigure(std::optional<double> value);

// Maximum heart rate, heart-rate load, red-zone minutes and the time in each zone; empty (zero
// size) for a row without heart-rate data.
class HeartRateCard : public KvWidget {
    Q_OBJECT
public:
    explicit HeartRateCard(SessionDataModel row, QWidget* parent = nullptr);
    static bool hasData(const SessionDataModel& row);

protected:
    void paintEvent(QPaintEvent*) override;
};

// One speed band of the zone map.
struct SpeedZoneBand {
    QString key, label;
    std::optional<double> distance, time;
    bool operator==(const SpeedZoneBand&) const = default;
};
std::vector<SpeedZoneBand> speedZoneBands(const std::optional<Json>& zoneMap);
// The zone colour from the first digits of the key: none accent, 5+ red, 4 amber, else green.
KvColor speedZoneColor(const QString& key);
// "1234 m · 96 s", each part only when present.
QString speedZoneValueText(const SpeedZoneBand& band);

// Distance and time in each speed zone as bars, with the work ratio; empty without bands.
class SpeedZoneHistogram : public KvWidget {
    Q_OBJECT
public:
    SpeedZoneHistogram(std::optional<Json> zoneMap, std::optional<double> workRatio, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kv
