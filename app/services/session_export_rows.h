#pragma once

// What the exports of one session share: the lookups over the session record, the date label,
// which rows become lines, the column headings and the cell values.

#include "app/config/metric_catalog.h"
#include "app/models/display_units.h"
#include "app/models/session_data_model.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

class CsvWriter;

class SessionModel;

// Player id → display name (not "Unknown Player", not empty) over the session's players.
QHash<QString, QString> resolvePlayerNames(const SessionModel& session);
// Player id → the player record's position, when not empty.
QHash<QString, QString> resolvePlayerPositions(const SessionModel& session);
// Split id → name: match periods, then drills, then titled segments; a later id replaces.
QHash<QString, QString> buildSplitNameLookup(const SessionModel& session);
// Player id → the player record's weight in kg, when it has one.
QHash<QString, double> resolvePlayerWeights(const SessionModel& session);

// The lookups of one session export.
struct SessionExportLookups {
    QHash<QString, QString> names;
    QHash<QString, QString> positions;
    QHash<QString, QString> splitNames;
    QHash<QString, double> weights;
    static SessionExportLookups of(const SessionModel& session);
};

// The session's date as it stands (yyyy-MM-dd), else the earliest creation time of the rows;
// empty without either.
QString resolveSessionDateLabel(const SessionModel& session, const std::vector<SessionDataModel>& rows);
// The session's name for titles and cells, "Session" when it has none.
QString sessionExportTitle(const SessionModel& session);

// The key a row groups under: its player id, "unknown" without one.
QString exportPlayerKey(const SessionDataModel& row);

// The lines of a report or CSV, in order: rows by player name (code unit by code unit), full
// rows first; a "FULL" row becomes the combination of its player's "DRILL" rows when there are
// any; every other row stays only when splits are wanted. The lines point into the given rows
// (which must outlive them) and into the combinations held here.
struct SessionExportLines {
    std::vector<SessionDataModel> combined;
    std::vector<const SessionDataModel*> lines;
};
SessionExportLines chooseSessionExportRows(const std::vector<SessionDataModel>& rows, const QHash<QString, QString>& names,
                                           bool includeSegments);

// Every figure of a session export is written through the metric catalogue: the column's label,
// the catalogue's unit and rounding for the key in the chosen units (a column outside the
// catalogue keeps its own).
// "Label (unit)"; the label alone without a unit.
QString exportColumnHeading(const MetricColumnDef& column, DistanceUnit distanceUnit, SpeedUnit speedUnit);
// The column's value for the row in the chosen units, unrounded; a missing momentum peak is the
// player's weight times the row's top speed in m/s when both are above 0.
std::optional<double> exportCellValue(const MetricColumnDef& column, const SessionDataModel& row, DistanceUnit distanceUnit,
                                      SpeedUnit speedUnit, const QHash<QString, double>& weights);
// The value as the screen writes it (the catalogue's rounding, no unit); none without a value.
std::optional<QString> exportCellText(const MetricColumnDef& column, const SessionDataModel& row, DistanceUnit distanceUnit,
                                      SpeedUnit speedUnit, const QHash<QString, double>& weights);
// A column's cells written as bytes: the catalogue's metric and the figure's decimals resolved
// once for the column, the figure written by the fixed-decimal formatter.
class ExportCellWriter {
public:
    ExportCellWriter(const MetricColumnDef& column, DistanceUnit distanceUnit, SpeedUnit speedUnit);
    // Appends the cell of the row as a field of `w` (exportCellText's text, empty without a value).
    void field(CsvWriter& w, const SessionDataModel& row, const QHash<QString, double>& weights) const;

private:
    const MetricColumnDef* metric_;
    MetricUnits units_;
    int decimals_; // -1: the column's own formatter writes the figure
};
// The fraction digits of the column's texts in the chosen units.
int exportCellDecimals(const MetricColumnDef& column, DistanceUnit distanceUnit, SpeedUnit speedUnit);
// A number format of that many fraction digits ("0", "0.0", "0.00", …).
QString exportNumberFormat(int decimals);
// The records as CSV text, every record ended by CR LF.
QByteArray exportCsvText(const std::vector<std::vector<QString>>& records);

} // namespace kv
