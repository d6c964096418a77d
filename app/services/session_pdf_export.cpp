/*
 * Lays out a session's stored rows as a landscape PDF report and writes it to an export file.
 * generateSessionPDF waits for the rows, loads the fonts and logo, passes both to
 * buildSessionReport and saves the rendered bytes. buildSessionReport chooses the rows, turns them
 * into table texts once, and works out the cards and insights from a narrower set that leaves out
 * drill rows. The metric tables depend on the cell order set by buildPdfTableRows: three identity
 * cells first, then one cell per metric column.
 */
#include "app/services/session_pdf_export.h"
#include "app/utils/date_text.h"

#include "platform/base/asset_folder.h"

#include "app/models/session_model.h"
#include "app/services/export_file_naming.h"
#include "app/services/export_service.h"
#include "app/services/service_support.h"
#include "app/services/session_data_service.h"
#include "app/services/session_export_rows.h"
#include "platform/base/clock.h"
#include "platform/base/date_format.h"
#include "platform/base/number_format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <stdexcept>

namespace kv {

namespace {

// An empty file is treated like one that cannot be opened: both throw the sentence given by the
// caller, so a returned array holds at least one byte.
QByteArray reportFile(const QString& path, const QString& missing) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(missing.toStdString());
    QByteArray data = f.readAll();
    if (data.isEmpty()) throw std::runtime_error(missing.toStdString());
    return data;
}

// The mean of the metric's stored values over the rows that have one.
std::optional<double> reportMean(const std::vector<const SessionDataModel*>& rows, const MetricColumnDef& metric) {
    // Rows without a value count neither in the sum nor in the divisor. Values of 5000, none and
    // 7000 give 12000 / 2 = 6000, not 4000.
    double sum = 0;
    int n = 0;
    for (const SessionDataModel* r : rows)
        if (const std::optional<double> v = metric.readValue ? metric.readValue(*r) : std::nullopt) {
            sum += *v;
            ++n;
        }
    // With no value at all there is no mean; returning early avoids dividing by zero and lets the
    // caller print a dash.
    if (n == 0) return std::nullopt;
    return sum / n;
}

// The stored value as the screen writes it, with its unit; a dash without one.
QString reportMetricOrDash(const MetricColumnDef& metric, std::optional<double> stored, MetricUnits units) {
    // The test is for presence, not size, so a stored 0 is written as a number and only a missing
    // value becomes the dash.
    return stored ? metricText(metric, *stored, units) : QStringLiteral("—");
}

// The load the report sums up: the player load when the table shows it, else the load score.
const MetricColumnDef& reportLoadMetric(const MetricColumns& columns) {
    // The table's columns only decide which key is looked up; the definition returned comes from
    // the metric catalogue either way.
    for (const MetricColumnPtr& c : columns)
        if (c->key == QLatin1String("player_load")) return metricDef(c->key);
    return metricDef(QStringLiteral("load_score"));
}

pdf::Node reportHeader(const SessionModel& session, const QImage& logo, int players, const DateTime& now) {
    const QString name = session.name && !session.name->isEmpty() ? *session.name : QStringLiteral("Unnamed Session");
    // A session without a date shows the day of the export instead, taken from the same moment as
    // the footer's time.
    const QString date = formatDate(session.date ? *session.date : now, DateForm::shortForm);
    pdf::Node title = pdf::column({pdf::text(QStringLiteral("SESSION PERFORMANCE REPORT"), reportStyle(20, reportColor::white, true)), pdf::gap(4),
                                   pdf::text(name, reportStyle(14, reportColor::red))});
    pdf::Node right = pdf::column({pdf::text(date, reportStyle(12, reportColor::white, false, Qt::AlignRight)),
                                   pdf::text(reportPlayersLabel(players), reportStyle(12, reportColor::white, false, Qt::AlignRight))});
    pdf::Node band = pdf::row({pdf::natural(pdf::image(logo, 36, 36)), pdf::natural(pdf::gap(0, 12)), pdf::natural(title), pdf::natural(right)}, 0,
                              pdf::Justify::spaceBetween);
    return pdf::box(band, {.padding = QMarginsF(16, 16, 16, 16), .fill = reportColor::band});
}

pdf::Node reportFooter(const QImage& logo, const QString& time, int page, int count) {
    // The page numbers are filled into the literal before it is joined to the time, so nothing in
    // the time text can be taken for a placeholder.
    const QString right = time + QStringLiteral("   Page %1 of %2").arg(page).arg(count);
    return pdf::column({pdf::row({pdf::natural(pdf::image(logo, 16, 16)), pdf::natural(pdf::gap(0, 8)),
                                  pdf::natural(pdf::text(QStringLiteral("KORVANE"), reportStyle(9, reportColor::red, true))),
                                  pdf::flex(pdf::text(right, reportStyle(9, reportColor::footerGrey, false, Qt::AlignRight)))})});
}

} // namespace

pdf::Node reportPageFooter(const QString& time, int page, int count) {
    const QString right = time + QStringLiteral("   Page %1 of %2").arg(page).arg(count);
    return pdf::column({pdf::line(1, reportColor::lightGrey), pdf::gap(8),
                        pdf::row({pdf::natural(pdf::text(QStringLiteral("KORVANE"), reportStyle(10, reportColor::red, true))),
                                  pdf::flex(pdf::text(right, reportStyle(9, reportColor::footerGrey, false, Qt::AlignRight)))})});
}

namespace reportColor {
// The extern declarations in the header give these constants external linkage; without them a
// const at namespace scope would be private to its own source file.
const QColor band(0x0A, 0x0A, 0x0A);
const QColor red(0xEF, 0x44, 0x44);
const QColor lightGrey(0xE5, 0xE5, 0xE5);
const QColor slate(0x1F, 0x29, 0x37);
const QColor cardLabel(0x61, 0x61, 0x61);
const QColor cardBorder(0xE0, 0xE0, 0xE0);
const QColor shadedRow(0xF5, 0xF5, 0xF5);
const QColor footerGrey(0x75, 0x75, 0x75);
const QColor white(0xFF, 0xFF, 0xFF);
} // namespace reportColor

pdf::TextStyle reportStyle(double size, QColor color, bool bold, Qt::AlignmentFlag align) {
    return {.size = size, .bold = bold, .color = color, .align = align};
}

QString ReportAssets::fontFolder() { return applicationAssetsDir(); }

// The fonts are looked up in the "fonts" folder below the given one, while the logo path is used
// exactly as passed. The default logo path starts with ":/", which QFile reads from the program's
// built-in Qt resources rather than from disk.
ReportAssets ReportAssets::load(const QString& folder, const QString& logo) {
    ReportAssets a;
    const QString fonts = folder + QStringLiteral("/fonts/");
    a.fonts.regular = reportFile(fonts + QStringLiteral("Barlow_400Regular.ttf"), QStringLiteral("The report font Barlow Regular is missing from the assets."));
    a.fonts.bold = reportFile(fonts + QStringLiteral("Barlow_700Bold.ttf"), QStringLiteral("The report font Barlow Bold is missing from the assets."));
    // Two different failures are told apart here: reportFile throws when the logo is absent or
    // empty, and the second message covers bytes that Qt cannot decode as an image.
    if (!a.logo.loadFromData(reportFile(logo, QStringLiteral("The report logo is missing from the assets."))))
        throw std::runtime_error("The report logo could not be read.");
    return a;
}

QString reportPlayersLabel(int count) {
    return count == 1 ? QStringLiteral("1 Player") : QString::number(count) + QStringLiteral(" Players");
}

QString reportDistance(DistanceUnit unit, double metres) {
    // Only kilometres get decimals; whatever other unit is passed is rounded to a whole number.
    return toStringAsFixed(metres * factor(unit), unit == DistanceUnit::kilometers ? 2 : 0) + QLatin1Char(' ') + label(unit);
}

// The value is printed as given, so the caller has to include the unit or the dash in it. Only the
// label is changed, to capitals.
pdf::Node buildMetricCard(const QString& label, const QString& value, QColor accent) {
    pdf::Node content = pdf::column({pdf::text(label.toUpper(), reportStyle(10, reportColor::cardLabel)), pdf::gap(4),
                                     pdf::text(value, reportStyle(18, reportColor::band, true))});
    const pdf::Border thin{0.5, reportColor::cardBorder};
    return pdf::box(content, {.padding = QMarginsF(12, 12, 12, 12), .fill = reportColor::white, .left = {4, accent}, .top = thin, .right = thin, .bottom = thin});
}

// Each line gets exactly 3 + metricColumns.size() cells, in column order. buildPdfMetricTables
// finds metric c at cell 3 + c, so a new leading cell here means changing that offset, the
// headings and the column widths there too. The row pointers are dereferenced without a check and
// must not be null.
std::vector<std::vector<QString>> buildPdfTableRows(const std::vector<const SessionDataModel*>& rows, const QHash<QString, QString>& names,
                                                    const QHash<QString, QString>& positions, const QHash<QString, QString>& splitNames,
                                                    const QHash<QString, double>& weights, DistanceUnit distanceUnit,
                                                    const MetricColumns& metricColumns, SpeedUnit speedUnit) {
    const QString dash = QStringLiteral("—");
    const QString unknown = QStringLiteral("Unknown");
    std::vector<std::vector<QString>> out;
    out.reserve(rows.size());
    for (const SessionDataModel* chosen : rows) {
        const SessionDataModel& row = *chosen;
        std::vector<QString> line;
        line.reserve(3 + metricColumns.size());
        // A player id with no known name is printed as the id itself, so the row can still be
        // traced; "Unknown" is left for rows with no id.
        line.push_back(row.player_id ? names.value(*row.player_id, *row.player_id) : unknown);
        line.push_back(row.player_id ? positions.value(*row.player_id, dash) : dash);
        // An unset optional never equals "FULL", so such a row goes to the drill branch. There a
        // drill id missing from the split names reads "Unknown", and a row with no drill id gets
        // the dash.
        if (row.full_or_drill == QLatin1String("FULL")) line.push_back(QStringLiteral("Full Session"));
        else line.push_back(row.drill_id ? splitNames.value(*row.drill_id, unknown) : dash);
        for (const MetricColumnPtr& c : metricColumns) {
            line.push_back(exportCellText(*c, row, distanceUnit, speedUnit, weights).value_or(dash));
        }
        out.push_back(std::move(line));
    }
    return out;
}

std::vector<pdf::Node> buildPdfMetricTables(const MetricColumns& metricColumns, DistanceUnit distanceUnit, SpeedUnit speedUnit,
                                            const std::vector<std::vector<QString>>& tableRows) {
    const size_t n = metricColumns.size();
    // Rounding up gives the fewest tables of at most 11 columns, then the columns are shared out.
    // 12 columns make 22 / 11 = 2 tables of 6, not 11 and 1; 23 columns make 3 tables of 8, 8 and
    // 7. Without metric columns one table with just the identity columns remains.
    const size_t tables = n == 0 ? 1 : (n + 10) / 11;
    const size_t perTable = n == 0 ? 0 : (n + tables - 1) / tables;
    pdf::TableStyle style{.header = reportStyle(8, reportColor::white, true, Qt::AlignHCenter),
                          .headerFill = reportColor::band,
                          .headerPadding = QMarginsF(5, 7, 5, 7),
                          .body = reportStyle(8, reportColor::band),
                          .bodyPadding = QMarginsF(5, 5, 5, 5),
                          .evenRowFill = reportColor::shadedRow};
    std::vector<pdf::Node> out;
    for (size_t t = 0; t < tables; ++t) {
        const size_t begin = t * perTable;
        // The last table may be short: with 23 columns it starts at 16 and would end at 24, so the
        // end is cut back to 23.
        const size_t end = std::min(n, begin + perTable);
        pdf::TableContent content;
        // Widths and headings are parallel lists. The three identity columns open every table, so
        // that each can be read on its own, and the loop below adds one width and one heading per
        // metric.
        content.flex = {2.6, 1.5, 1.8};
        content.header = {QStringLiteral("Player"), QStringLiteral("Position"), QStringLiteral("Split")};
        for (size_t c = begin; c < end; ++c) {
            content.flex.push_back(1.35);
            content.header.push_back(exportColumnHeading(*metricColumns[c], distanceUnit, speedUnit));
        }
        content.rows.reserve(tableRows.size());
        for (const std::vector<QString>& r : tableRows) {
            // The smaller of 3 and the row's length keeps the copy inside a row with fewer cells
            // than expected.
            std::vector<QString> cells(r.begin(), r.begin() + std::min<size_t>(3, r.size()));
            // The index c runs over the full column list, not over this table. With 12 columns the
            // second table starts at c = 6 and reads cell 9. The second condition stops at the end
            // of a short row.
            for (size_t c = begin; c < end && 3 + c < r.size(); ++c) cells.push_back(r[3 + c]);
            content.rows.push_back(std::move(cells));
        }
        const QString title = tables == 1 ? QStringLiteral("PLAYER METRICS DETAIL")
                                          : QStringLiteral("PLAYER METRICS DETAIL (%1 OF %2)").arg(t + 1).arg(tables);
        out.push_back(pdf::keepWithNext(pdf::text(title, reportStyle(16, reportColor::band, true))));
        out.push_back(pdf::gap(12));
        // The title stands again above the rows carried over to a later page.
        content.continued = pdf::column({pdf::text(title, reportStyle(16, reportColor::band, true)), pdf::gap(12)});
        out.push_back(pdf::table(std::move(content), style));
        // The gap stands only between tables; the caller adds its own after the last one.
        if (t + 1 < tables) out.push_back(pdf::gap(24));
    }
    return out;
}

// Everything shown is derived from the arguments, including the time, so the layout does not read
// the clock itself. The table texts come from all chosen rows, the figures from the summary rows,
// and the nodes are added in reading order, since that is the order of the page.
pdf::Document::Rendered buildSessionReport(const std::vector<SessionDataModel>& rows, const ExportColumnConfig& config,
                                           DistanceUnit distanceUnit, const MetricColumns& metricColumns, const SessionModel& session,
                                           SpeedUnit speedUnit, const ReportAssets& assets, const DateTime& now) {
    const SessionExportLookups lookups = SessionExportLookups::of(session);
    const SessionExportLines chosen = chooseSessionExportRows(rows, lookups.names, config.includeSegments);
    const std::vector<std::vector<QString>> tableRows = buildPdfTableRows(chosen.lines, lookups.names, lookups.positions, lookups.splitNames,
                                                                          lookups.weights, distanceUnit, metricColumns, speedUnit);
    // Drill rows may stand in the table but are kept out of the figures, because a drill's
    // distance would otherwise be added on top of the full session's. Rows with no mark are
    // counted. The list borrows the pointers of the chosen rows and copies no data.
    std::vector<const SessionDataModel*> summary;
    for (const SessionDataModel* r : chosen.lines)
        if (!r->full_or_drill || *r->full_or_drill == QLatin1String("FULL")) summary.push_back(r);
    // Both stay unset until a row with a distance turns up, so a report without distances prints
    // dashes rather than zeros. Distances of 5000, none and 7000 give a highest of 7000 and a
    // total of 12000.
    std::optional<double> highest;
    std::optional<double> total;
    QSet<QString> players;
    for (const SessionDataModel* r : summary) {
        if (r->total_distance_m) {
            highest = std::max(highest.value_or(*r->total_distance_m), *r->total_distance_m);
            total = total.value_or(0) + *r->total_distance_m;
        }
        // The set counts a player with several rows once, and rows without a player id do not add
        // to the number in the header.
        if (r->player_id) players.insert(*r->player_id);
    }
    const MetricUnits units{distanceUnit, speedUnit};
    const MetricColumnDef& distance = metricDef(QStringLiteral("total_distance_m"));
    const MetricColumnDef& hmld = metricDef(QStringLiteral("hmld_distance_m"));
    const MetricColumnDef& load = reportLoadMetric(metricColumns);
    const std::optional<double> avgDistance = reportMean(summary, distance);
    const std::optional<double> avgHmld = reportMean(summary, hmld);
    const std::optional<double> avgLoad = reportMean(summary, load);
    // Formatted once because the load card and the last insight line both show it and have to
    // agree.
    const QString loadText = reportMetricOrDash(load, avgLoad, units);

    pdf::Document doc(assets.fonts, pdf::Document::Orientation::landscape, 20);
    doc.add(reportHeader(session, assets.logo, int(players.size()), now));
    doc.add(pdf::gap(24));
    doc.add(pdf::row({pdf::flex(buildMetricCard(QStringLiteral("Avg ") + distance.label, reportMetricOrDash(distance, avgDistance, units), reportColor::red)),
                      pdf::flex(buildMetricCard(QStringLiteral("Avg ") + hmld.label, reportMetricOrDash(hmld, avgHmld, units), reportColor::lightGrey)),
                      pdf::flex(buildMetricCard(QStringLiteral("Avg ") + load.label, loadText, reportColor::slate))},
                     16));
    doc.add(pdf::gap(24));
    for (pdf::Node& n : buildPdfMetricTables(metricColumns, distanceUnit, speedUnit, tableRows)) doc.add(std::move(n));
    doc.add(pdf::gap(24));
    const pdf::TextStyle insight = reportStyle(10, reportColor::lightGrey);
    doc.add(pdf::box(pdf::column({pdf::text(QStringLiteral("PERFORMANCE INSIGHTS"), reportStyle(14, reportColor::white, true)), pdf::gap(8),
                                  pdf::text(QStringLiteral("Highest Distance: ") + reportMetricOrDash(distance, highest, units), insight),
                                  pdf::text(QStringLiteral("Team Total Distance: ") + reportMetricOrDash(distance, total, units), insight),
                                  pdf::text(QStringLiteral("Average ") + load.label + QStringLiteral(" Per Player: ") + loadText, insight)}),
                     {.padding = QMarginsF(12, 12, 12, 12), .fill = reportColor::slate}));
    doc.add(pdf::gap(24));
    // The text is fixed before rendering, so each page's footer carries the same moment.
    const QString time = formatDate(now, DateForm::shortForm) + QStringLiteral(" • ") + formatTime(now);
    const QImage logo = assets.logo;
    // The footer is drawn through a callback because the page count is known only to the document.
    // The lambda keeps its own copies of logo and time, so it does not depend on the lifetime of
    // the assets argument; copying a QImage shares its pixels.
    doc.setFooter([logo, time](int page, int count) { return reportFooter(logo, time, page, count); }, 8);
    return doc.render();
}

QString ExportService::pdfPlayersLabel(int count) { return reportPlayersLabel(count); }

// The parameters are taken by value because the coroutine is suspended while the rows are fetched;
// references to the caller's objects could dangle by the time it resumes.
QCoro::Task<QString> ExportService::generateSessionPDF(QString sessionId, ExportColumnConfig config, DistanceUnit distanceUnit,
                                                       MetricColumns metricColumns, SessionModel session, SpeedUnit speedUnit) {
    try {
        // The local shared pointer keeps the data service alive for the whole wait, whatever
        // happens to the member meanwhile.
        std::shared_ptr<SessionDataService> data = sessionData_;
        auto load = data->getSessionDataBySession(sessionId);
        const std::vector<SessionDataModel> rows = co_await std::move(load);
        // buildSessionReport expects at least one row, so an empty result ends here as an error
        // and no file is written.
        if (rows.empty()) throw std::runtime_error(("No session data found for session " + sessionId).toStdString());
        const ReportAssets assets = ReportAssets::load();
        // Rendering is complete before the file is named and written, so a failure in the layout
        // leaves no half-made report behind.
        const pdf::Document::Rendered pdfDoc =
            buildSessionReport(rows, config, distanceUnit, metricColumns, session, speedUnit, assets, Clock::instance().now());
        const QString path =
            writeExportFile(buildExportFileName(sessionExportTitle(session), QStringLiteral("pdf"), resolveSessionDateLabel(session, rows)), pdfDoc.bytes);
        svc::log(QStringLiteral("[ExportService] Enhanced PDF report generated: ") + path);
        co_return path;
    } catch (const std::exception& e) {
        svc::log(QStringLiteral("[ExportService] Error generating PDF report: ") + svc::errorText(e));
        // The bare throw passes on the original exception with its type intact, so the caller can
        // still show the sentence about a missing font or missing data.
        throw;
    }
}

} // namespace kv
