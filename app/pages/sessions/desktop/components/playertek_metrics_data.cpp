/*
 * Turns session rows into what the metrics table displays. buildSegmentOptions finds the drills
 * worth offering, segmentRows narrows the rows to the chosen one, and those rows feed both
 * computeHighlightValue and PlayertekMetricsTexts. Numbers are read through extractMetricValue,
 * where a missing one stays an empty optional until it becomes a dash. PlayertekMetricsTexts works
 * out its texts and sort values once, in flat row-by-row arrays; sortedRowOrder then yields
 * positions into them, so sorting moves no text.
 */
#include "app/pages/sessions/desktop/components/playertek_metrics_data.h"

#include "app/models/session_model.h"
#include "app/providers/display_preferences.h"
#include "platform/base/json.h"
#include "platform/base/number_format.h"

#include <algorithm>
#include <numeric>

namespace kv {

namespace {

// A row without the full_or_drill field counts as no drill row.
bool metricsIsDrillRow(const SessionDataModel& r) { return r.full_or_drill && *r.full_or_drill == QStringLiteral("DRILL"); }

// The catalogue column of the key when it holds a distance or a speed in its stored unit (so that
// it follows the display units, whatever unit the shown column reads in), else the column itself.
const MetricColumnDef& metricsUnitColumn(const MetricColumnDef& c) {
    const MetricColumnPtr stored = metricColumnForKey(c.key);
    return stored && stored->dimension != MetricDimension::plain ? *stored : c;
}

} // namespace

std::vector<SegmentOption> buildSegmentOptions(const SessionModel& session, const std::vector<SessionDataModel>& allRows) {
    std::vector<SegmentOption> out{{kFullSegment, QStringLiteral("Full Session")}};
    std::vector<QString> ids;
    for (const SessionDataModel& r : allRows) {
        if (!metricsIsDrillRow(r) || !r.drill_id) continue;
        // The linear search keeps first-met order, which a set would lose; the chips and the
        // "Segment N" numbers follow it.
        if (std::find(ids.begin(), ids.end(), *r.drill_id) == ids.end()) ids.push_back(*r.drill_id);
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        std::optional<QString> name;
        for (const auto& d : session.session_drills.value_or(std::vector<SessionDrillModel>{}))
            if (d.id == ids[i]) name = d.name;
        // A match period of the same id wins over a drill.
        for (const auto& p : session.session_match_periods.value_or(std::vector<SessionMatchPeriodModel>{}))
            if (p.id == ids[i]) name = p.periodName;
        // The number is the position among all drill ids, named or not: if the first of two has a
        // name and the second has none, the second reads "Segment 2".
        out.push_back({ids[i], name.value_or(QStringLiteral("Segment ") + QString::number(i + 1))});
    }
    return out;
}

std::vector<SessionDataModel> segmentRows(const QString& segment, const std::vector<SessionDataModel>& fullRows,
                                          const std::vector<SessionDataModel>& allRows) {
    if (segment == kFullSegment) return fullRows;
    std::vector<SessionDataModel> out;
    // An id that no drill row carries gives an empty result, not the full session.
    for (const SessionDataModel& r : allRows)
        if (metricsIsDrillRow(r) && r.drill_id == segment) out.push_back(r);
    return out;
}

std::optional<double> extractMetricValue(const MetricColumnDef& column, const SessionDataModel& row) {
    // A reader has the last word: when it returns nothing, the row's map is not tried.
    if (column.readValue) return column.readValue(row);
    const Json map = row.toMap();
    const auto it = map.find(column.key.toStdString());
    // A key that is absent or holds something other than a number gives no value, so it shows as a
    // dash and stays out of averages instead of counting as 0.
    if (it == map.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

QString formatMetricCell(const MetricColumnDef& column, const SessionDataModel& row) {
    const std::optional<double> v = extractMetricValue(column, row);
    if (!v) return QStringLiteral("—");
    return column.formatValue ? column.formatValue(*v) : toStringAsFixed(*v, 1);
}

QString computeHighlightValue(const HighlightMetricDef& highlight, const std::vector<SessionDataModel>& rows,
                              const std::map<QString, QString>& playerNames, const MetricColumns& columns, MetricUnits units) {
    MetricColumnDef own{highlight.key, highlight.label, QString(), nullptr, nullptr};
    const MetricColumnDef* column = &own;
    // The first column with the key wins, so the order of the passed columns matters.
    for (const MetricColumnPtr& c : columns)
        if (c && c->key == highlight.key) {
            column = c.get();
            break;
        }
    column = &metricsUnitColumn(*column);
    double sum = 0, best = 0;
    int count = 0;
    QString leader;
    for (const SessionDataModel& r : rows) {
        const std::optional<double> v = extractMetricValue(*column, r);
        if (!v) continue;
        // The first value is taken whatever its sign, so -3 and -1 give a best of -1, not the
        // initial 0. The strict comparison leaves a tie with the earlier row.
        if (count == 0 || *v > best) {
            best = *v;
            const auto name = playerNames.find(r.player_id.value_or(QString()));
            leader = name != playerNames.end() ? name->second : QStringLiteral("Unknown");
        }
        sum += *v;
        // Counts rows with a value, not all rows: 10, missing and 20 average to 15. It also keeps
        // the division below from meeting zero.
        ++count;
    }
    if (!count) return QStringLiteral("—");
    if (highlight.aggregation == MetricAggregation::leader) return leader;
    const double figure = highlight.aggregation == MetricAggregation::max   ? best
                          : highlight.aggregation == MetricAggregation::avg ? sum / count
                                                                            : sum;
    if (column->dimension != MetricDimension::plain) return metricText(*column, figure, units, wholeMetres(*column));
    QString text;
    if (highlight.aggregation != MetricAggregation::sum) text = toStringAsFixed(figure, 1);
    else text = sum >= 1000 ? toStringAsFixed(sum / 1000, 1) + QLatin1Char('k') : toStringAsFixed(sum, 0);
    return column->unit.isEmpty() ? text : text + QLatin1Char(' ') + column->unit;
}

std::vector<int> sortedRowOrder(const std::vector<std::optional<double>>& values, bool ascending) {
    std::vector<int> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    // Descending compares with > instead of reversing an ascending result, which would also
    // reverse ties. Two missing values compare as equal both ways, as a strict weak ordering
    // requires. For 5, missing, 7 the order is 1, 0, 2 ascending and 2, 0, 1 descending.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const std::optional<double>&x = values[size_t(a)], &y = values[size_t(b)];
        if (!x || !y) return ascending ? (!x && y) : (x && !y);
        return ascending ? *x < *y : *x > *y;
    });
    return order;
}

QString metricsPlayerName(const std::optional<QString>& playerId, const std::map<QString, QString>& playerNames) {
    const QString id = playerId.value_or(QString());
    const auto it = playerNames.find(id);
    // With no id at all the result is "Player " with nothing after it, unless the names hold an
    // entry for the empty id.
    return it != playerNames.end() ? it->second : QStringLiteral("Player ") + id.left(6);
}

PlayertekMetricsTexts::PlayertekMetricsTexts(const MetricColumns& columns, const std::vector<SessionDataModel>& rows,
                                             const std::map<QString, QString>& playerNames, DistanceUnit distanceUnit,
                                             SpeedUnit speedUnit) {
    const QString speedText = formatSpeedWithUnit(speedUnit, 2.0);
    for (const MetricColumnPtr& c : columns) {
        QString head = c->label;
        head.replace(QStringLiteral("2m/s"), speedText);
        const QString unit = metricUnit(metricsUnitColumn(*c), {distanceUnit, speedUnit});
        heads_.push_back(head);
        units_.push_back(unit.isEmpty() ? QString() : QLatin1Char('(') + unit + QLatin1Char(')'));
        plain_.push_back(c->label);
        unitLabels_.push_back(unit);
        keys_.push_back(c->key);
    }
    // Both flat arrays get exactly n entries per row, and the accessors index them as row * n +
    // column. With 3 columns, row 2, column 1 is entry 7.
    const size_t n = columns.size();
    names_.reserve(rows.size());
    cells_.reserve(rows.size() * n);
    values_.reserve(rows.size() * n);
    for (const SessionDataModel& r : rows) {
        names_.push_back(metricsPlayerName(r.player_id, playerNames));
        ids_.push_back(r.player_id);
        for (const MetricColumnPtr& c : columns) {
            // Sorting uses the shown column's own number, even where the text below is made from
            // the catalogue column.
            values_.push_back(extractMetricValue(*c, r));
            if (const MetricColumnDef& stored = metricsUnitColumn(*c); stored.dimension != MetricDimension::plain) {
                // The display units, with the catalogue's decimals for them (whole metres).
                const std::optional<double> v = extractMetricValue(stored, r);
                cells_.push_back(v ? metricFigure(stored, *v, {distanceUnit, speedUnit}, wholeMetres(stored)) : QStringLiteral("—"));
            } else {
                const std::optional<double>& v = values_.back();
                cells_.push_back(!v ? QStringLiteral("—") : c->formatValue ? c->formatValue(*v) : toStringAsFixed(*v, 1));
            }
        }
    }
}

// Entry r belongs to row r, so the positions sortedRowOrder returns for this list are row numbers
// of these texts.
std::vector<std::optional<double>> PlayertekMetricsTexts::columnValues(int column) const {
    std::vector<std::optional<double>> out;
    out.reserve(names_.size());
    for (int r = 0; r < rowCount(); ++r) out.push_back(value(r, column));
    return out;
}

} // namespace kv
