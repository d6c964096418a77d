/*
 * Turns the aggregates of the compared sessions into one set of tables, then writes that set as
 * CSV rows, a PDF report or a workbook. buildSessionComparisonExportTables does the arithmetic: it
 * rounds the figures, takes the changes from the unrounded values and lays out headers and cells
 * in the same order. The writers take their figures from those tables alone, so the outputs agree.
 * They find a player cell by its position, not by a key or label: a metric takes one cell per
 * session, then one for the change. Headers, cells and the split per metric must therefore change
 * together.
 */
#include "app/services/session_comparison_export.h"

#include "app/config/metric_catalog.h"
#include "app/services/metric_profile_service.h"
#include "app/services/session_export_rows.h"
#include "app/services/session_pdf_export.h"
#include "app/utils/session_comparison_helpers.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"
#include "platform/documents/workbook_file.h"

#include <cmath>

namespace kv {

namespace {

QString comparisonExportColumnLabel(const QString& key) {
    // A key that is missing from the catalog is shown as it stands, so its column still has a
    // heading.
    const MetricColumnPtr column = metricColumnForKey(key);
    return column ? column->label : key;
}

// "Label (unit)", the label alone without a unit.
QString comparisonExportHeading(const QString& label, const QString& key, MetricUnits units) {
    const QString unit = comparisonMetricUnit(key, units);
    return unit.isEmpty() ? label : label + QStringLiteral(" (") + unit + QLatin1Char(')');
}

// The stored value in the display units, rounded as the screen writes it.
double comparisonExportRounded(const QString& key, double stored, MetricUnits units, int decimals) {
    // The figure is read back from its text, so a number cell in the workbook holds the digits
    // that the text outputs show. Rounding happens here; later formatting only sets how many
    // digits are written.
    return comparisonMetricFigure(key, stored, units, decimals).toDouble();
}

// A fall too small to show reads "0.0%", as on the screen.
QString comparisonExportPercent(double delta) {
    // A flat change of -0.04 would otherwise read "-0.0%", so its sign is dropped before
    // formatting. A real fall of -3.26 keeps the sign and reads "-3.3%".
    return toStringAsFixed(isFlatComparisonDelta(delta) ? std::abs(delta) : delta, 1) + QLatin1Char('%');
}
// A change rounded as its text writes it.
double comparisonExportPercentValue(double delta) { return comparisonExportPercent(delta).chopped(1).toDouble(); }

} // namespace

std::vector<QString> SessionComparisonTeamExportRow::formattedValues() const {
    std::vector<QString> out;
    out.reserve(values.size());
    // The builder has already rounded the values, so this only fixes the number of digits: 5.2
    // with `decimals` 2 gives "5.20".
    for (double v : values) out.push_back(toStringAsFixed(v, decimals));
    return out;
}

QString SessionComparisonTeamExportRow::formattedDelta() const { return delta ? comparisonExportPercent(*delta) : QStringLiteral("-"); }

// The order of the tests matters. A DNP cell also carries text and a change may have no value, so
// both flags are looked at before the value. A plain cell with neither value nor text gives an
// empty string, which keeps its column in place.
QString SessionComparisonExportCell::csvValue() const {
    if (isDnp) return QStringLiteral("DNP");
    if (isDelta) return value ? comparisonExportPercent(*value) : QStringLiteral("-");
    if (value) return toStringAsFixed(*value, precision);
    return text.value_or(QString());
}

int _precisionForColumn(const MetricColumnDef* column) { return column ? comparisonDecimalsForColumn(*column) : 1; }

std::vector<QString> comparisonExportSessionLabels(const std::vector<SessionMetricsAggregate>& aggregates) {
    std::vector<QString> out;
    out.reserve(aggregates.size());
    for (size_t i = 0; i < aggregates.size(); ++i) {
        const auto& a = aggregates[i];
        // The number is the session's place in the list, counted from one: an unnamed second
        // session with the id abc reads "Session 2 (abc)". The id is filled in last, so a percent
        // sign in it is not taken for a placeholder. An empty name counts as none.
        if (a.sessionName && !a.sessionName->isEmpty()) out.push_back(*a.sessionName);
        else out.push_back(QStringLiteral("Session %1 (%2)").arg(i + 1).arg(a.sessionId));
    }
    return out;
}

// Returns one flat run of cells, metric after metric. With three sessions and two metrics there
// are eight cells: 0 to 2 hold the first metric, 3 its change, 4 to 6 the second metric and 7 its
// change. The player headers and the PDF split rely on this layout.
std::vector<SessionComparisonExportCell> _widePlayerCells(const PlayerComparison& comparison, const QStringList& metricKeys, MetricUnits units) {
    std::vector<SessionComparisonExportCell> cells;
    for (const QString& key : metricKeys) {
        const OptionalValues values = comparison.valuesFor(key);
        // `stored` is the digit count handed to the rounding, `precision` the one the finished
        // cell is written with in the display units. The team rows do the same with the decimals
        // of their metric.
        const int stored = comparisonKeyDecimals(key);
        const int precision = comparisonMetricDecimals(key, units, stored);
        for (const auto& v : values) {
            // A session without a value still gets a cell; skipping it would shift the later cells
            // under the wrong headers.
            if (v) cells.push_back({.value = comparisonExportRounded(key, *v, units, stored), .precision = precision});
            else cells.push_back({.isDnp = true, .text = QStringLiteral("DNP"), .precision = 1});
        }
        // Taken from the values as stored, not from the rounded cells, so neither the units nor
        // the rounding alter the percentage.
        const std::optional<double> delta = deltaVsImmediatelyOlderNullable(values);
        SessionComparisonExportCell change{.value = delta, .isDelta = true, .precision = 1};
        // The workbook writes this text for a missing change; csvValue produces its own dash from
        // the flag.
        if (!delta) change.text = QStringLiteral("-");
        cells.push_back(std::move(change));
    }
    return cells;
}

// Works in a fixed order because later parts use earlier ones: the session labels go into both
// header rows, and the player metric keys decide the headers, cells and titles. Nothing here sorts
// the aggregates, so the change is that of whichever session the caller put last.
SessionComparisonExportTables buildSessionComparisonExportTables(const std::vector<SessionMetricsAggregate>& aggregates, bool positionsScope,
                                                                 const std::optional<std::vector<QString>>& visiblePlayerIds, MetricUnits units) {
    SessionComparisonExportTables t;
    const std::vector<MetricProfile> profiles = comparisonProfilesForAggregates(aggregates);
    t.sessionLabels = comparisonExportSessionLabels(aggregates);

    for (const ComparisonMetricDef& m : filterComparisonMetrics(false, profiles, {})) {
        SessionComparisonTeamExportRow row{.label = comparisonExportHeading(m.label, m.key, units),
                                           .decimals = comparisonMetricDecimals(m.key, units, m.decimals)};
        std::vector<double> stored;
        for (const auto& a : aggregates) {
            // The raw value is kept beside the rounded one for the change below. At one digit
            // 10.04 and 10.06 become 10.0 and 10.1, and a change taken from those would come out
            // five times too large.
            stored.push_back(m.value(a));
            row.values.push_back(comparisonExportRounded(m.key, stored.back(), units, m.decimals));
        }
        row.delta = deltaVsImmediatelyOlder(stored);
        t.teamRows.push_back(std::move(row));
    }

    // The summary is computed over the whole catalog, while the tables list only the keys offered
    // for the profiles of these sessions.
    const SessionComparisonSummary summary = SessionComparisonSummary::fromAggregates(aggregates, comparisonMetricsOf(allMetricColumns()));
    t.playerMetricKeys = playerComparisonMetricKeys(profiles);

    t.playerHeaders.push_back(QStringLiteral("Player"));
    for (const QString& key : t.playerMetricKeys) {
        const QString label = comparisonExportHeading(comparisonExportColumnLabel(key), key, units);
        // Follows the layout of _widePlayerCells: the sessions in order, then the change. Cell c
        // of a player belongs to header c + 1, as the first header is the player's name.
        for (const QString& s : t.sessionLabels) t.playerHeaders.push_back(label + QStringLiteral(" (") + s + QLatin1Char(')'));
        t.playerHeaders.push_back(label + QStringLiteral(" Δ (%)"));
    }
    for (const PlayerComparison& p : visiblePlayerComparisons(summary.playerComparisons, visiblePlayerIds, positionsScope))
        t.playerRows.push_back({p.playerName, _widePlayerCells(p, t.playerMetricKeys, units)});
    t.playerTitles.reserve(size_t(t.playerMetricKeys.size()));
    for (const QString& key : t.playerMetricKeys) t.playerTitles.push_back(comparisonExportHeading(comparisonExportColumnLabel(key), key, units));

    t.teamHeaders.push_back(QStringLiteral("Metric"));
    t.teamHeaders.insert(t.teamHeaders.end(), t.sessionLabels.begin(), t.sessionLabels.end());
    t.teamHeaders.push_back(QStringLiteral("Delta (%)"));
    return t;
}

std::vector<SessionComparisonPdfPlayerMetricTable> sessionComparisonPdfPlayerMetricTables(const SessionComparisonExportTables& tables) {
    const size_t n = tables.sessionLabels.size();
    std::vector<SessionComparisonPdfPlayerMetricTable> out;
    for (qsizetype k = 0; k < tables.playerMetricKeys.size(); ++k) {
        SessionComparisonPdfPlayerMetricTable table;
        // Tables filled without titles still get one, though this fallback has no unit.
        table.title = size_t(k) < tables.playerTitles.size() ? tables.playerTitles[size_t(k)] : comparisonExportColumnLabel(tables.playerMetricKeys[k]);
        table.headers.push_back(QStringLiteral("Player"));
        table.headers.insert(table.headers.end(), tables.sessionLabels.begin(), tables.sessionLabels.end());
        table.headers.push_back(QStringLiteral("Delta (%)"));
        for (const auto& p : tables.playerRows) {
            std::vector<QString> line{p.playerName};
            // Each metric takes n + 1 cells. With three sessions, the metric at index 2 starts at
            // cell 8, has its values in 8 to 10 and its change in 11.
            const size_t from = size_t(k) * (n + 1);
            // The second bound stops at the end of a player with too few cells, which gives a
            // short line instead of a read past the vector.
            for (size_t i = from; i < from + n + 1 && i < p.cells.size(); ++i) line.push_back(p.cells[i].csvValue());
            table.rows.push_back(std::move(line));
        }
        out.push_back(std::move(table));
    }
    return out;
}

std::vector<std::vector<QString>> sessionComparisonCsvRows(const SessionComparisonExportTables& tables) {
    std::vector<std::vector<QString>> out;
    // The four extra rows are the two header rows, the empty row and the "Player Comparison"
    // title.
    out.reserve(tables.teamRows.size() + tables.playerRows.size() + 4);
    out.push_back(tables.teamHeaders);
    for (const auto& r : tables.teamRows) {
        std::vector<QString> line{r.label};
        for (QString& v : r.formattedValues()) line.push_back(std::move(v));
        line.push_back(r.formattedDelta());
        out.push_back(std::move(line));
    }
    out.push_back({});
    out.push_back({QStringLiteral("Player Comparison")});
    out.push_back(tables.playerHeaders);
    for (const auto& p : tables.playerRows) {
        std::vector<QString> line{p.playerName};
        for (const auto& c : p.cells) line.push_back(c.csvValue());
        out.push_back(std::move(line));
    }
    return out;
}

namespace {

pdf::Node comparisonPdfHeading(const QString& text) { return pdf::keepWithNext(pdf::text(text, reportStyle(14, reportColor::band, true))); }

// The table under its title; the title stands again above the rows continued on a later page.
pdf::Node comparisonPdfTable(const QString& title, std::vector<QString> headers, std::vector<std::vector<QString>> rows) {
    pdf::TableContent content;
    content.continued = pdf::column({pdf::text(title, reportStyle(14, reportColor::band, true)), pdf::gap(12)});
    content.flex.assign(headers.size(), 1);
    // The check is needed because indexing an empty vector is undefined.
    if (!content.flex.empty()) content.flex[0] = 1.6; // the names and labels
    content.header = std::move(headers);
    content.rows = std::move(rows);
    pdf::TableStyle style;
    style.header = reportStyle(10, reportColor::white, true);
    style.headerFill = reportColor::band;
    style.headerPadding = QMarginsF(5, 5, 5, 5);
    style.body = reportStyle(9, reportColor::band);
    style.bodyPadding = QMarginsF(5, 5, 5, 5);
    return pdf::table(std::move(content), style);
}

} // namespace

pdf::Document::Rendered buildSessionComparisonReport(const SessionComparisonExportTables& tables, int sessionsCompared,
                                                     const pdf::Fonts& fonts, const DateTime& now) {
    const QString time = formatDatePattern(now.toLocal(), u"yyyy-MM-dd HH:mm");
    pdf::Document doc(fonts, pdf::Document::Orientation::landscape, 20);
    pdf::Node band = pdf::column({pdf::text(QStringLiteral("SESSION COMPARISON"), reportStyle(24, reportColor::white, true)), pdf::gap(4),
                                  pdf::text(QStringLiteral("Generated: ") + time, reportStyle(12, reportColor::lightGrey))});
    doc.setHeader(pdf::box(band, {.padding = QMarginsF(16, 16, 16, 16), .fill = reportColor::band}), 20);
    // The callback keeps its own copy of the time, so the band and the footers show the same
    // moment on all pages.
    doc.setFooter([time](int page, int count) { return reportPageFooter(time, page, count); }, 12);

    doc.add(pdf::text(QStringLiteral("Sessions Compared: %1").arg(sessionsCompared), reportStyle(14, reportColor::band, true)));
    doc.add(pdf::gap(20));
    doc.add(comparisonPdfHeading(QStringLiteral("Team Comparison")));
    doc.add(pdf::gap(12));
    std::vector<std::vector<QString>> teamRows;
    for (const auto& r : tables.teamRows) {
        std::vector<QString> line{r.label};
        for (QString& v : r.formattedValues()) line.push_back(std::move(v));
        line.push_back(r.formattedDelta());
        teamRows.push_back(std::move(line));
    }
    doc.add(comparisonPdfTable(QStringLiteral("Team Comparison"), tables.teamHeaders, std::move(teamRows)));
    doc.add(pdf::gap(24));
    doc.add(comparisonPdfHeading(QStringLiteral("Player Comparison")));
    // The loop owns these tables, so their headers and rows can be moved out while `tables` stays
    // intact. The title is used twice and is therefore not moved.
    for (SessionComparisonPdfPlayerMetricTable& t : sessionComparisonPdfPlayerMetricTables(tables)) {
        doc.add(pdf::gap(20));
        doc.add(comparisonPdfHeading(t.title));
        doc.add(pdf::gap(12));
        doc.add(comparisonPdfTable(t.title, std::move(t.headers), std::move(t.rows)));
    }
    return doc.render();
}

// Both sheets have their headers in row 0 and the label or name in column 0, so entry i goes to
// row i + 1 and value v to column v + 1. Figures are written as numbers, not text, so that a
// spreadsheet can calculate with them.
void writeSessionComparisonWorkbook(const QString& path, const SessionComparisonExportTables& tables) {
    using Style = WorkbookFile::Style;
    WorkbookFile book(path);
    auto headerRow = [&](int sheet, const std::vector<QString>& headers) {
        for (size_t c = 0; c < headers.size(); ++c) book.writeText(sheet, 0, int(c), headers[c], Style::bold);
    };

    const int team = book.addSheet(QStringLiteral("Team Comparison"));
    headerRow(team, tables.teamHeaders);
    // The change sits under the last header. With three sessions there are five headers: the
    // values take columns 1 to 3 and the change column 4.
    const int deltaColumn = int(tables.teamHeaders.size()) - 1;
    for (size_t i = 0; i < tables.teamRows.size(); ++i) {
        const auto& r = tables.teamRows[i];
        const int row = int(i) + 1;
        book.writeText(team, row, 0, r.label);
        for (size_t v = 0; v < r.values.size(); ++v) book.writeNumber(team, row, int(v) + 1, r.values[v], exportNumberFormat(r.decimals));
        // The number is the percentage itself, rounded as in the text outputs: 12.34 is written as
        // 12.3, not as 0.123, and the "%" stands only in the heading.
        if (r.delta) book.writeNumber(team, row, deltaColumn, comparisonExportPercentValue(*r.delta), exportNumberFormat(1));
        else book.writeText(team, row, deltaColumn, QStringLiteral("-"));
    }
    book.setColumnWidth(team, 0, 28);
    for (int c = 1; c < int(tables.teamHeaders.size()); ++c) book.setColumnWidth(team, c, 18);

    const int players = book.addSheet(QStringLiteral("Player Comparison"));
    headerRow(players, tables.playerHeaders);
    for (size_t i = 0; i < tables.playerRows.size(); ++i) {
        const auto& p = tables.playerRows[i];
        const int row = int(i) + 1;
        book.writeText(players, row, 0, p.playerName);
        for (size_t c = 0; c < p.cells.size(); ++c) {
            const auto& cell = p.cells[c];
            // DNP comes first, and a change is told from a plain figure before either is written,
            // since the two are rounded differently. A change without a value falls through to its
            // "-" text; a cell with neither value nor text stays blank.
            if (cell.isDnp) book.writeText(players, row, int(c) + 1, QStringLiteral("DNP"));
            else if (cell.value && cell.isDelta)
                book.writeNumber(players, row, int(c) + 1, comparisonExportPercentValue(*cell.value), exportNumberFormat(1));
            else if (cell.value) book.writeNumber(players, row, int(c) + 1, *cell.value, exportNumberFormat(cell.precision));
            else if (cell.text) book.writeText(players, row, int(c) + 1, *cell.text);
        }
    }
    book.setColumnWidth(players, 0, 22);
    for (int c = 1; c < int(tables.playerHeaders.size()); ++c) book.setColumnWidth(players, c, 18);
    // Without any metric the sheet has the name column alone, and there is nothing to scroll
    // beside it.
    if (tables.playerHeaders.size() > 1) book.freezePanes(players, 1, 1);
    // Comes last, once the cells, widths and frozen panes of both sheets are set.
    book.commit();
}

} // namespace kv
