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

// One metric column: a row key with its label, unit, reader and formatter. Shared, never changed.
struct MetricColumnDef {
    QString key;
    QString label;
    QString unit; // may be empty
    std::function<std::optional<double>(const SessionDataModel&)> readValue; // may be empty
    std::function<QString(double)> formatValue;                             // may be empty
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

} // namespace kv
