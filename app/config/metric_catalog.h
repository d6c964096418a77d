#pragma once

#include "app/config/keyed_list.h"
#include "app/models/display_units.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

struct SessionDataModel;

// What a metric's stored value measures: distances are held in metres and speeds in m/s, and
// both follow the display units; every other figure shows as stored.
enum class MetricDimension { plain, distance, speed };

// One metric column: a row key with its label, unit, reader and formatter. Shared, never changed.
struct MetricColumnDef {
    QString key;
    QString label;
    QString unit; // the stored unit; may be empty
    std::function<std::optional<double>(const SessionDataModel&)> readValue; // may be empty
    std::function<QString(double)> formatValue;                             // may be empty
    MetricDimension dimension = MetricDimension::plain;
};

using MetricColumnPtr = std::shared_ptr<const MetricColumnDef>;
using MetricColumns = std::vector<MetricColumnPtr>;

// Fixed-point texts of the catalogue, exact halves away from zero.
QString _formatInt(double value);
QString _format1dp(double value);
QString _format2dp(double value);

// The 46 catalogue columns, in catalogue order.
const MetricColumns& allMetricColumns();
// The 11-column vendor-export view (total distance in kilometres).
const MetricColumns& playertekColumns();
// Key to catalogue column, iterated in catalogue order. Never a vendor-view column.
const KeyedList<MetricColumnPtr>& metricColumnsByKey();
// The catalogue column of a key, or nullptr.
MetricColumnPtr metricColumnForKey(const QString& key);
// The keys of the columns, in their order.
QStringList metricColumnKeys(const MetricColumns& columns);

// The value of a column for one row in the display units.
std::optional<double> resolveColumnValue(const MetricColumnDef& column, const SessionDataModel& row,
                                         DistanceUnit distanceUnit, SpeedUnit speedUnit);
// The display text of a value already converted by resolveColumnValue.
QString resolveColumnFormat(const MetricColumnDef& column, DistanceUnit distanceUnit, double value);

// The display units a metric text is written in.
struct MetricUnits {
    DistanceUnit distance = DistanceUnit::meters;
    SpeedUnit speed = SpeedUnit::ms;
};

// The catalogue column of a key; a key outside the catalogue gives a bare column of that key
// (no unit, one decimal).
const MetricColumnDef& metricDef(const QString& key);
// The metric's unit in the display units ("" for a count or a score without one).
QString metricUnit(const MetricColumnDef& metric, MetricUnits units);
// A stored value (metres, m/s, …) converted to the display units.
double metricDisplayValue(const MetricColumnDef& metric, double stored, MetricUnits units);
// The stored value converted and rounded, without its unit: kilometres with 2 decimals, km/h with
// 1, the stored unit with the column's own decimals (or `storedDecimals`, when given).
QString metricFigure(const MetricColumnDef& metric, double stored, MetricUnits units, std::optional<int> storedDecimals = std::nullopt);
// The number of fraction digits metricFigure writes for the metric in the display units.
int metricDecimals(const MetricColumnDef& metric, MetricUnits units, std::optional<int> storedDecimals = std::nullopt);
// metricFigure followed by a space and the unit, when there is one.
QString metricText(const MetricColumnDef& metric, double stored, MetricUnits units, std::optional<int> storedDecimals = std::nullopt);

// The name of the distance from the HSR threshold up to the sprint threshold: "HSR" alone names
// the HSR distance, which includes the sprint distance.
QString hsrBandLabel();
// The name a speed band is shown under: the HSR band as hsrBandLabel, any other by its own name.
QString speedBandLabel(const QString& band);

// 0 for a distance, so metres read whole (kilometres keep their 2 decimals); none otherwise.
std::optional<int> wholeMetres(const MetricColumnDef& metric);

} // namespace kv
