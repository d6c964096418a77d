#include "app/pages/sessions/desktop/components/playertek_metrics_data.h"

#include "app/models/session_model.h"
#include "app/providers/display_preferences.h"
#include "platform/base/json.h"
#include "platform/base/number_format.h"

#include <algorithm>
#include <numeric>

namespace kv {

namespace {

const QString kTotalDistance = QStringLiteral("total_distance_m");
const QString kMaxSpeed = QStringLiteral("max_speed_ms");

bool metricsIsDrillRow(const SessionDataModel& r) { return r.full_or_drill && *r.full_or_drill == QStringLiteral("DRILL"); }

QString metricsUnitLabel(const MetricColumnDef& c, DistanceUnit d, SpeedUnit s) {
    if (c.key == kTotalDistance) return label(d);
    if (c.key == kMaxSpeed) return label(s);
    return c.unit;
}

} // namespace

std::vector<SegmentOption> buildSegmentOptions(const SessionModel& session, const std::vector<SessionDataModel>& allRows) {
    std::vector<SegmentOption> out{{kFullSegment, QStringLiteral("Full Session")}};
    std::vector<QString> ids;
    for (const SessionDataModel& r : allRows) {
        if (!metricsIsDrillRow(r) || !r.drill_id) continue;
        if (std::find(ids.begin(), ids.end(), *r.drill_id) == ids.end()) ids.push_back(*r.drill_id);
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        std::optional<QString> name;
        for (const auto& d : session.session_drills.value_or(std::vector<SessionDrillModel>{}))
            if (d.id == ids[i]) name = d.name;
        // A match period of the same id wins over a drill.
        for (const auto& p : session.session_match_periods.value_or(std::vector<SessionMatchPeriodModel>{}))
            if (p.id == ids[i]) name = p.periodName;
        out.push_back({ids[i], name.value_or(QStringLiteral("Segment ") + QString::number(i + 1))});
    }
    return out;
}

std::vector<SessionDataModel> segmentRows(const QString& segment, const std::vector<SessionDataModel>& fullRows,
                                          const std::vector<SessionDataModel>& allRows) {
    if (segment == kFullSegment) return fullRows;
    std::vector<SessionDataModel> out;
    for (const SessionDataModel& r : allRows)
        if (metricsIsDrillRow(r) && r.drill_id == segment) out.push_back(r);
    return out;
}

std::optional<double> extractMetricValue(const MetricColumnDef& column, const SessionDataModel& row) {
    if (column.readValue) return column.readValue(row);
    const Json map = row.toMap();
    const auto it = map.find(column.key.toStdString());
    if (it == map.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

QString formatMetricCell(const MetricColumnDef& column, const SessionDataModel& row) {
    const std::optional<double> v = extractMetricValue(column, row);
    if (!v) return QStringLiteral("—");
    return column.formatValue ? column.formatValue(*v) : toStringAsFixed(*v, 1);
}

QString computeHighlightValue(const HighlightMetricDef& highlight, const std::vector<SessionDataModel>& rows,
                              const std::map<QString, QString>& playerNames, const MetricColumns& columns) {
    MetricColumnDef own{highlight.key, highlight.label, QString(), nullptr, nullptr};
    const MetricColumnDef* column = &own;
    for (const MetricColumnPtr& c : columns)
        if (c && c->key == highlight.key) {
            column = c.get();
            break;
        }
    double sum = 0, best = 0;
    int count = 0;
    QString leader;
    for (const SessionDataModel& r : rows) {
        const std::optional<double> v = extractMetricValue(*column, r);
        if (!v) continue;
        if (count == 0 || *v > best) {
            best = *v;
            const auto name = playerNames.find(r.player_id.value_or(QString()));
            leader = name != playerNames.end() ? name->second : QStringLiteral("Unknown");
        }
        sum += *v;
        ++count;
    }
    if (!count) return QStringLiteral("—");
    switch (highlight.aggregation) {
    case MetricAggregation::leader: return leader;
    case MetricAggregation::max: return toStringAsFixed(best, 1);
    case MetricAggregation::avg: return toStringAsFixed(sum / count, 1);
    case MetricAggregation::sum: return sum >= 1000 ? toStringAsFixed(sum / 1000, 1) + QLatin1Char('k') : toStringAsFixed(sum, 0);
    }
    return QStringLiteral("—");
}

std::vector<int> sortedRowOrder(const std::vector<std::optional<double>>& values, bool ascending) {
    std::vector<int> order(values.size());
    std::iota(order.begin(), order.end(), 0);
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
    return it != playerNames.end() ? it->second : QStringLiteral("Player ") + id.left(6);
}

PlayertekMetricsTexts::PlayertekMetricsTexts(const MetricColumns& columns, const std::vector<SessionDataModel>& rows,
                                             const std::map<QString, QString>& playerNames, DistanceUnit distanceUnit,
                                             SpeedUnit speedUnit) {
    const QString speedText = formatSpeedWithUnit(speedUnit, 2.0);
    for (const MetricColumnPtr& c : columns) {
        QString head = c->label;
        head.replace(QStringLiteral("2m/s"), speedText);
        const QString unit = metricsUnitLabel(*c, distanceUnit, speedUnit);
        heads_.push_back(head);
        units_.push_back(unit.isEmpty() ? QString() : QLatin1Char('(') + unit + QLatin1Char(')'));
        plain_.push_back(c->label);
        unitLabels_.push_back(unit);
        keys_.push_back(c->key);
    }
    const size_t n = columns.size();
    names_.reserve(rows.size());
    cells_.reserve(rows.size() * n);
    values_.reserve(rows.size() * n);
    for (const SessionDataModel& r : rows) {
        names_.push_back(metricsPlayerName(r.player_id, playerNames));
        ids_.push_back(r.player_id);
        for (const MetricColumnPtr& c : columns) {
            values_.push_back(extractMetricValue(*c, r));
            if (c->key == kTotalDistance || c->key == kMaxSpeed) {
                // The user's units, with the catalogue's decimals for them.
                const std::optional<double> v = resolveColumnValue(*c, r, distanceUnit, speedUnit);
                cells_.push_back(v ? resolveColumnFormat(*c, distanceUnit, *v) : QStringLiteral("—"));
            } else {
                const std::optional<double>& v = values_.back();
                cells_.push_back(!v ? QStringLiteral("—") : c->formatValue ? c->formatValue(*v) : toStringAsFixed(*v, 1));
            }
        }
    }
}

std::vector<std::optional<double>> PlayertekMetricsTexts::columnValues(int column) const {
    std::vector<std::optional<double>> out;
    out.reserve(names_.size());
    for (int r = 0; r < rowCount(); ++r) out.push_back(value(r, column));
    return out;
}

} // namespace kv
