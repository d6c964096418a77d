#pragma once

// What the comparison exports write: the team and player tables of two to four sessions, the
// texts of their cells, and the PDF, CSV and workbook made from them.

#include "app/config/metric_catalog.h"
#include "app/models/session_comparison.h"
#include "app/models/session_metrics_aggregate.h"
#include "platform/base/date_time.h"
#include "platform/pdf/pdf_document.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kv {

struct MetricColumnDef;
struct ReportAssets;

// One comparison metric across the sessions (chronological) and the change of the last one; the
// label carries the unit, the values are in the display units.
struct SessionComparisonTeamExportRow {
    QString label = {};
    std::vector<double> values = {};
    int decimals = 1;
    std::optional<double> delta = std::nullopt; // percent

    // Each value with `decimals` fraction digits (the screen's rounding), no grouping, no unit.
    std::vector<QString> formattedValues() const;
    // One fraction digit and "%", or "-".
    QString formattedDelta() const;
};

struct SessionComparisonExportCell {
    std::optional<double> value = std::nullopt;
    bool isDnp = false;
    bool isDelta = false;
    std::optional<QString> text = std::nullopt;
    int precision = 1;

    // "DNP"; a change as "12.3%" or "-"; else the value with `precision` digits, the text or "".
    QString csvValue() const;
};

struct SessionComparisonPlayerExportRow {
    QString playerName;
    std::vector<SessionComparisonExportCell> cells; // per key: one per session, then the change
};

struct SessionComparisonExportTables {
    std::vector<QString> teamHeaders; // "Metric", the session labels, "Delta (%)"
    std::vector<SessionComparisonTeamExportRow> teamRows;
    std::vector<QString> playerHeaders; // "Player", per key "L (S)" per session and "L Δ (%)"
    std::vector<SessionComparisonPlayerExportRow> playerRows;
    QStringList playerMetricKeys; // the player comparison's keys, as the screen offers them
    std::vector<QString> playerTitles; // per key: "Label (unit)"
    std::vector<QString> sessionLabels;
};

struct SessionComparisonPdfPlayerMetricTable {
    QString title;
    std::vector<QString> headers;
    std::vector<std::vector<QString>> rows;
};

// The tables of aggregates already in chronological order; the visible players as
// visiblePlayerComparisons keeps them; every figure as the comparison page shows it in the units.
SessionComparisonExportTables buildSessionComparisonExportTables(const std::vector<SessionMetricsAggregate>& aggregates, bool positionsScope,
                                                                 const std::optional<std::vector<QString>>& visiblePlayerIds,
                                                                 MetricUnits units = {});
// The session's name, else "Session <i + 1> (<id>)".
std::vector<QString> comparisonExportSessionLabels(const std::vector<SessionMetricsAggregate>& aggregates);
// Per key: the player's value in each session (DNP without one), then the change.
std::vector<SessionComparisonExportCell> _widePlayerCells(const PlayerComparison& comparison, const QStringList& metricKeys,
                                                          MetricUnits units = {});
// 0 when the column's formatter writes 1.0 as "1"; 1 otherwise and without a column.
int _precisionForColumn(const MetricColumnDef* column);
// One table per player metric key: the player, the key's session cells and its change.
std::vector<SessionComparisonPdfPlayerMetricTable> sessionComparisonPdfPlayerMetricTables(const SessionComparisonExportTables& tables);
// The team table, an empty row, "Player Comparison", the player table.
std::vector<std::vector<QString>> sessionComparisonCsvRows(const SessionComparisonExportTables& tables);

// The PDF report (A4 landscape, the header band and footer with the page number on every page)
// at the time `now`; a heading never ends a page.
pdf::Document::Rendered buildSessionComparisonReport(const SessionComparisonExportTables& tables, int sessionsCompared,
                                                     const pdf::Fonts& fonts, const DateTime& now);
// The workbook ("Team Comparison", "Player Comparison") at the path, replacing it whole.
void writeSessionComparisonWorkbook(const QString& path, const SessionComparisonExportTables& tables);

} // namespace kv
