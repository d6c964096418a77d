#pragma once
// What the team metrics table shows, as plain data: its segments, cell values and texts, the
// highlight figures and the sorted order of its rows.

#include "app/config/metric_catalog.h"
#include "app/config/sport_metric_config.h"
#include "app/models/display_units.h"
#include "app/models/session_data_model.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace kv {

class SessionModel;

// "full" or a drill id, with its chip label.
struct SegmentOption {
    QString id;
    QString label;
    bool operator==(const SegmentOption&) const = default;
};

inline const QString kFullSegment = QStringLiteral("full");

// The table's own choices: the sorted metric (its position among the shown metrics), the
// direction and the segment.
struct PlayertekMetricsViewState {
    int sortColumn = 0;
    bool ascending = false;
    QString segment = kFullSegment;
};

// "Full Session", then one option per drill id of the drill rows in first-met order, named
// after the session's drill or match period of that id, else "Segment N".
std::vector<SegmentOption> buildSegmentOptions(const SessionModel& session, const std::vector<SessionDataModel>& allRows);
// The rows of a segment: the full-session rows, or the drill rows of that drill.
std::vector<SessionDataModel> segmentRows(const QString& segment, const std::vector<SessionDataModel>& fullRows,
                                          const std::vector<SessionDataModel>& allRows);
// The column's reader, else the row's stored number under the column's key, else none.
std::optional<double> extractMetricValue(const MetricColumnDef& column, const SessionDataModel& row);
// "—" without a value; else the column's formatter, else one fraction digit.
QString formatMetricCell(const MetricColumnDef& column, const SessionDataModel& row);
// A highlight card's figure over the rows: distances and speeds in the display units with their
// unit, other figures in the stored unit.
QString computeHighlightValue(const HighlightMetricDef& highlight, const std::vector<SessionDataModel>& rows,
                              const std::map<QString, QString>& playerNames, const MetricColumns& columns, MetricUnits units = {});
// Row positions ordered by their values: a missing value is the smallest (first ascending, last
// descending); equal values keep their order.
std::vector<int> sortedRowOrder(const std::vector<std::optional<double>>& values, bool ascending);

// The table's texts of a set of rows, worked out once: cells, sort values and headers.
class PlayertekMetricsTexts {
public:
    PlayertekMetricsTexts() = default;
    PlayertekMetricsTexts(const MetricColumns& columns, const std::vector<SessionDataModel>& rows,
                          const std::map<QString, QString>& playerNames, DistanceUnit distanceUnit, SpeedUnit speedUnit);

    int rowCount() const { return int(names_.size()); }
    int columnCount() const { return int(heads_.size()); }
    // The player's name, or "Player " and the start of the id.
    const QString& name(int row) const { return names_[size_t(row)]; }
    const QString& cell(int row, int column) const { return cells_[size_t(row) * heads_.size() + size_t(column)]; }
    const std::optional<double>& value(int row, int column) const { return values_[size_t(row) * heads_.size() + size_t(column)]; }
    // The column label ("2m/s" in the user's speed unit) and the unit line ("(km)"), maybe empty.
    const QString& head(int column) const { return heads_[size_t(column)]; }
    const QString& unit(int column) const { return units_[size_t(column)]; }
    // The column's plain label and the unit label without brackets, for the player cards.
    const QString& plainLabel(int column) const { return plain_[size_t(column)]; }
    const QString& unitLabel(int column) const { return unitLabels_[size_t(column)]; }
    const QString& key(int column) const { return keys_[size_t(column)]; }
    const std::optional<QString>& playerId(int row) const { return ids_[size_t(row)]; }
    // The sort values of one column, in row order.
    std::vector<std::optional<double>> columnValues(int column) const;

private:
    std::vector<QString> names_, heads_, units_, plain_, unitLabels_, keys_;
    std::vector<std::optional<QString>> ids_;
    std::vector<QString> cells_;
    std::vector<std::optional<double>> values_;
};

// The short name of a player id: from the names, else "Player " and its first six characters.
QString metricsPlayerName(const std::optional<QString>& playerId, const std::map<QString, QString>& playerNames);

} // namespace kv
