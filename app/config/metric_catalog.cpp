/*
 * Defines the metric columns and turns stored session values into display numbers and texts. Two
 * column lists are built once on first use, and the key lookup covers the catalogue list alone.
 * Display then takes one of two routes: resolveColumnValue followed by resolveColumnFormat, which
 * convert by column key, or metricFigure and its companions, which convert by the column's
 * dimension. The routes round differently, so a value converted by one should not be formatted by
 * the other. An absent value travels as nullopt through the readers, never as zero.
 */
#include "app/config/metric_catalog.h"

#include "app/models/session_data_model.h"
#include "platform/base/number_format.h"

namespace kv {

QString _formatInt(double value) { return toStringAsFixed(value, 0); }
QString _format1dp(double value) { return toStringAsFixed(value, 1); }
QString _format2dp(double value) { return toStringAsFixed(value, 2); }

namespace {

using Reader = std::function<std::optional<double>(const SessionDataModel&)>;
using Formatter = QString (*)(double);

Reader real(std::optional<double> SessionDataModel::*field) {
    return [field](const SessionDataModel& r) { return r.*field; };
}

// Widens a count to double so it fits the common reader type; a missing count stays missing
// instead of becoming 0.
Reader whole(std::optional<int64_t> SessionDataModel::*field) {
    return [field](const SessionDataModel& r) -> std::optional<double> {
        const auto& v = r.*field;
        return v ? std::optional<double>(double(*v)) : std::nullopt;
    };
}

// A number stored under the key of the row's detailed metrics; anything else is no value.
Reader detail(const char* key) {
    // The lambda keeps the bare pointer, not a copy of the text, and lives as long as the column,
    // so key must be a string literal or last equally long.
    return [key](const SessionDataModel& r) -> std::optional<double> {
        if (!r.detailed_metrics || !r.detailed_metrics->is_object()) return std::nullopt;
        auto it = r.detailed_metrics->find(key);
        if (it == r.detailed_metrics->end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
    };
}

// Derives the dimension from the exact unit text, so the unit decides whether a column follows the
// display units. "m" and "m/s" do; "m/min", "m/s²" and "kg·m/s" stay plain. So does the "km" of
// the vendor view, whose reader has already divided by 1000 and must not be scaled again.
MetricColumnPtr column(const char* key, const char* label, const char* unit, Reader read, Formatter format) {
    const QString u = QString::fromUtf8(unit);
    MetricDimension dimension = MetricDimension::plain;
    if (u == QLatin1String("m")) dimension = MetricDimension::distance;
    else if (u == QLatin1String("m/s")) dimension = MetricDimension::speed;
    return std::make_shared<const MetricColumnDef>(
        MetricColumnDef{QString::fromUtf8(key), QString::fromUtf8(label), u, std::move(read), format, dimension});
}

MetricColumns buildCatalogue() {
    using R = SessionDataModel;
    return {
        column("total_distance_m", "Total Distance", "m", real(&R::total_distance_m), _format1dp),
        column("distance_per_min", "Distance Per Min", "m/min", real(&R::distance_per_min), _format1dp),
        column("hmld_distance_m", "HMLD", "m", real(&R::hmld_distance_m), _format1dp),
        column("hmld_percentage", "HMLD %", "%", real(&R::hmld_percentage), _format1dp),
        column("hmld_per_min", "HMLD Per Min", "m/min", real(&R::hmld_per_min), _format2dp),
        column("activity_distance_2ms", "Activity Distance (>2m/s)", "m", real(&R::activity_distance_2ms), _format1dp),
        column("activity_percentage", "Activity %", "%", real(&R::activity_percentage), _format1dp),
        column("hsr_distance_m", "HSR Distance", "m", real(&R::hsr_distance_m), _format1dp),
        column("hsr_efforts", "HSR Efforts", "", whole(&R::hsr_efforts), _formatInt),
        column("sprint_distance_m", "Sprint Distance", "m", real(&R::sprint_distance_m), _format1dp),
        column("sprint_efforts", "Sprint Efforts", "", whole(&R::sprint_efforts), _formatInt),
        column("explosive_distance_m", "Explosive Distance", "m", real(&R::explosive_distance_m), _format1dp),
        column("max_speed_ms", "Max Speed", "m/s", real(&R::max_speed_ms), _format1dp),
        column("personal_max_percentage", "Personal Max %", "%",
               [](const R& r) -> std::optional<double> {
                   // Zero or less counts as no personal maximum, so the column has no value rather
                   // than 0 %.
                   if (!r.personal_max_percentage || *r.personal_max_percentage <= 0) return std::nullopt;
                   return r.personal_max_percentage;
               },
               _format1dp),
        column("above_90_percent_max", "Time Above 90% Max", "s",
               [](const R& r) -> std::optional<double> {
                   // The seconds are relative to the personal maximum; without a positive
                   // percentage they are withheld even when the row has them.
                   if (!r.personal_max_percentage || *r.personal_max_percentage <= 0) return std::nullopt;
                   if (!r.seconds_above_90_percent_max) return std::nullopt;
                   return double(*r.seconds_above_90_percent_max);
               },
               _formatInt),
        column("accelerations_3ms", "Accelerations (>3m/s²)", "", whole(&R::accelerations_3ms), _formatInt),
        column("accelerations_per_min", "Accelerations Per Min", "/min", real(&R::accelerations_per_min), _format2dp),
        column("max_acceleration", "Max Acceleration", "m/s²", real(&R::max_acceleration), _format1dp),
        column("decelerations_3ms", "Decelerations (>3m/s²)", "", whole(&R::decelerations_3ms), _formatInt),
        column("hie_count", "High Intensity Events", "", whole(&R::hie_count), _formatInt),
        column("hie_per_min", "HIE Per Min", "/min", real(&R::hie_per_min), _format2dp),
        column("load_score", "Load Score", "AU", real(&R::load_score), _format1dp),
        column("fatigue_index", "Fatigue Index", "", real(&R::fatigue_index), _format1dp),
        column("recovery_score", "Recovery Score", "", real(&R::recovery_score), _format1dp),
        column("power_play_count", "Power Plays", "", whole(&R::power_play_count), _formatInt),
        column("impact_count", "Impacts", "", whole(&R::impact_count), _formatInt),
        column("distance_to_max_speed_m", "Distance to Max Speed", "m", real(&R::distance_to_max_speed_m), _format1dp),
        column("momentum_peak", "Momentum Potential", "kg·m/s", real(&R::momentum_peak), _format1dp),
        column("energy_kcal", "Energy", "kcal", real(&R::energy_kcal), _formatInt),
        column("player_load", "Player Load", "AU", real(&R::player_load), _format1dp),
        column("acceleration_index", "Acceleration Index", "/10m", real(&R::acceleration_index), _format2dp),
        column("jump_count", "Jumps", "", whole(&R::jump_count), _formatInt),
        column("jump_load", "Jump Load", "", real(&R::jump_load), _format1dp),
        column("rhie_bout_count", "RHIE Bouts", "", whole(&R::rhie_bout_count), _formatInt),
        column("movement_area_m2", "Movement Area", "m²", real(&R::movement_area_m2), _formatInt),
        column("cod_count", "Direction Changes", "", whole(&R::cod_count), _formatInt),
        column("cod_severity_avg", "Avg CoD Severity", "°", real(&R::cod_severity_avg), _format1dp),
        column("lateral_movement_distance_m", "Lateral Movement", "m", real(&R::lateral_movement_distance_m), _format1dp),
        column("collision_load", "Collision Load", "", real(&R::collision_load), _format1dp),
        column("peak_distance_1min_m", "Peak Distance (1 min)", "m", real(&R::peak_distance_1min_m), _format1dp),
        column("peak_distance_3min_m", "Peak Distance (3 min)", "m", real(&R::peak_distance_3min_m), _format1dp),
        column("peak_distance_5min_m", "Peak Distance (5 min)", "m", real(&R::peak_distance_5min_m), _format1dp),
        column("time_on_pitch_seconds", "Time on Pitch", "min",
               [](const R& r) -> std::optional<double> {
                   if (!r.time_on_pitch_seconds) return std::nullopt;
                   // Stored in seconds, shown in minutes: 5400 becomes 90.0. Dividing by 60.0
                   // keeps the fraction.
                   return double(*r.time_on_pitch_seconds) / 60.0;
               },
               _format1dp),
        column("bowling_delivery_count", "Deliveries", "", whole(&R::bowling_delivery_count), _formatInt),
        column("metabolic_power_avg", "Metabolic Power Avg", "W/kg", detail("metabolic_power_avg"), _format1dp),
        column("work_ratio", "Work Ratio", "", detail("work_ratio"), _format2dp),
    };
}

MetricColumns buildPlayertek() {
    using R = SessionDataModel;
    return {
        column("total_distance_m", "Distance", "km",
               [](const R& r) -> std::optional<double> {
                   if (!r.total_distance_m) return std::nullopt;
                   // This reader yields kilometres where the catalogue column of the same key
                   // yields metres: 5234 m reads as 5.234 and formats as "5.23".
                   return *r.total_distance_m / 1000.0;
               },
               _format2dp),
        column("sprint_distance_m", "Sprint Distance", "m", real(&R::sprint_distance_m), _format1dp),
        column("power_play_count", "Power Plays", "", whole(&R::power_play_count), _formatInt),
        column("energy_kcal", "Energy", "kcal", real(&R::energy_kcal), _formatInt),
        column("impact_count", "Impacts", "", whole(&R::impact_count), _formatInt),
        column("max_speed_ms", "Top Speed", "m/s", real(&R::max_speed_ms), _format1dp),
        column("distance_per_min", "Distance Per Min", "m/min", real(&R::distance_per_min), _format1dp),
        column("metabolic_power_avg", "Power Score", "W/kg", detail("metabolic_power_avg"), _format1dp),
        column("work_ratio", "Work Ratio", "", detail("work_ratio"), _format2dp),
        column("player_load", "Player Load", "AU", real(&R::player_load), _format1dp),
        column("momentum_peak", "Momentum Potential", "kg·m/s", real(&R::momentum_peak), _format1dp),
    };
}

} // namespace

const MetricColumns& allMetricColumns() {
    // A function-local static is initialised once, even with several threads calling, and the
    // returned reference stays valid until program exit.
    static const MetricColumns columns = buildCatalogue();
    return columns;
}

const MetricColumns& playertekColumns() {
    static const MetricColumns columns = buildPlayertek();
    return columns;
}

const KeyedList<MetricColumnPtr>& metricColumnsByKey() {
    static const KeyedList<MetricColumnPtr> byKey = [] {
        KeyedList<MetricColumnPtr> map;
        // Filled from the catalogue only. The vendor view reuses keys such as total_distance_m
        // with another unit and label, and insert would replace the catalogue column under the
        // same key.
        for (const auto& c : allMetricColumns()) map.insert(c->key, c);
        return map;
    }();
    return byKey;
}

MetricColumnPtr metricColumnForKey(const QString& key) {
    const auto* c = metricColumnsByKey().find(key);
    return c ? *c : nullptr;
}

QStringList metricColumnKeys(const MetricColumns& columns) {
    QStringList keys;
    keys.reserve(qsizetype(columns.size()));
    for (const auto& c : columns) keys << c->key;
    return keys;
}

// Two keys bypass the column's reader and are scaled from the row's stored field. The key decides,
// so the vendor view's total distance also starts from metres here, not from its reader's
// kilometres. Any other column returns its reader's value as it is, whatever the units passed in;
// a column without a reader has no value.
std::optional<double> resolveColumnValue(const MetricColumnDef& column, const SessionDataModel& row,
                                         DistanceUnit distanceUnit, SpeedUnit speedUnit) {
    if (column.key == QLatin1String("total_distance_m")) {
        if (!row.total_distance_m) return std::nullopt;
        return *row.total_distance_m * factor(distanceUnit);
    }
    if (column.key == QLatin1String("max_speed_ms")) {
        if (!row.max_speed_ms) return std::nullopt;
        return *row.max_speed_ms * factor(speedUnit);
    }
    if (!column.readValue) return std::nullopt;
    return column.readValue(row);
}

// Expects the converted value and repeats the key checks of resolveColumnValue, so the two must
// change together. A total distance of 5234.6 m gives "5235" here, while metricFigure without
// storedDecimals gives "5234.6".
QString resolveColumnFormat(const MetricColumnDef& column, DistanceUnit distanceUnit, double value) {
    if (column.key == QLatin1String("total_distance_m"))
        return toStringAsFixed(value, distanceUnit == DistanceUnit::kilometers ? 2 : 0);
    if (column.key == QLatin1String("max_speed_ms")) return toStringAsFixed(value, 1);
    if (column.formatValue) return column.formatValue(value);
    return toStringAsFixed(value, 1);
}

const MetricColumnDef& metricDef(const QString& key) {
    // The static map also holds the column, so the reference outlives this local pointer.
    if (const MetricColumnPtr c = metricColumnForKey(key)) return *c;
    // One slot per thread, overwritten by the next unknown key on that thread. A reference to a
    // bare column is good only until then; copy the column to keep it or to compare two unknown
    // keys.
    static thread_local MetricColumnDef bare;
    bare = MetricColumnDef{key, key, QString(), nullptr, nullptr};
    return bare;
}

QString metricUnit(const MetricColumnDef& metric, MetricUnits units) {
    switch (metric.dimension) {
    case MetricDimension::distance: return label(units.distance);
    case MetricDimension::speed: return label(units.speed);
    case MetricDimension::plain: break;
    }
    return metric.unit;
}

// Converts by dimension, so every column stored in "m" or "m/s" follows the units, not just the
// two keys that resolveColumnValue singles out.
double metricDisplayValue(const MetricColumnDef& metric, double stored, MetricUnits units) {
    switch (metric.dimension) {
    case MetricDimension::distance: return stored * factor(units.distance);
    case MetricDimension::speed: return stored * factor(units.speed);
    case MetricDimension::plain: break;
    }
    return stored;
}

// The order of the checks is the precedence. Km/h and kilometres have fixed decimals and ignore
// storedDecimals; after them storedDecimals wins, then one decimal for a speed, then the column's
// own formatter, then one decimal. For a total distance of 5234.6 m: "5.23" in kilometres, "5235"
// in metres with storedDecimals 0, and "5234.6" in metres without it.
QString metricFigure(const MetricColumnDef& metric, double stored, MetricUnits units, std::optional<int> storedDecimals) {
    const double value = metricDisplayValue(metric, stored, units);
    if (metric.dimension == MetricDimension::speed && units.speed == SpeedUnit::kmh) return toStringAsFixed(value, 1);
    if (metric.dimension == MetricDimension::distance && units.distance == DistanceUnit::kilometers)
        return toStringAsFixed(value, 2);
    if (storedDecimals) return toStringAsFixed(value, *storedDecimals);
    if (metric.dimension == MetricDimension::speed) return toStringAsFixed(value, 1);
    if (metric.formatValue) return metric.formatValue(value);
    return toStringAsFixed(value, 1);
}

// Mirrors the branches of metricFigure in the same order; a change to one needs the same change in
// the other, or the digit count no longer matches the text.
int metricDecimals(const MetricColumnDef& metric, MetricUnits units, std::optional<int> storedDecimals) {
    if (metric.dimension == MetricDimension::speed && units.speed == SpeedUnit::kmh) return 1;
    if (metric.dimension == MetricDimension::distance && units.distance == DistanceUnit::kilometers) return 2;
    if (storedDecimals) return *storedDecimals;
    if (metric.dimension == MetricDimension::speed || !metric.formatValue) return 1;
    // Formats a sample and counts what follows the point: "1.00" has 4 characters with the point
    // at 1, so 4 - 1 - 1 = 2; "1" has no point and gives 0. This relies on a formatter that writes
    // the same number of decimals for every value.
    const QString one = metric.formatValue(1.0);
    const qsizetype point = one.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(one.size() - point - 1);
}

QString metricText(const MetricColumnDef& metric, double stored, MetricUnits units, std::optional<int> storedDecimals) {
    const QString unit = metricUnit(metric, units);
    const QString figure = metricFigure(metric, stored, units, storedDecimals);
    // Without a unit the figure stands alone, with no trailing space.
    return unit.isEmpty() ? figure : figure + QLatin1Char(' ') + unit;
}

QString hsrBandLabel() { return QStringLiteral("HSR (excl. sprint)"); }

// Matches the exact text "HSR", case included; any other name passes through unchanged.
QString speedBandLabel(const QString& band) { return band == QLatin1String("HSR") ? hsrBandLabel() : band; }

// Meant for the storedDecimals argument of metricFigure, metricDecimals and metricText; nullopt
// leaves the column's usual decimals in force.
std::optional<int> wholeMetres(const MetricColumnDef& metric) {
    return metric.dimension == MetricDimension::distance ? std::optional<int>(0) : std::nullopt;
}

} // namespace kv
