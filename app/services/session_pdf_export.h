#pragma once

// The session performance report: its parts, built from a session's rows without the backend,
// and the resources every PDF report is set with.

#include "app/config/metric_catalog.h"
#include "app/models/display_units.h"
#include "app/models/export_column_config.h"
#include "app/models/session_data_model.h"
#include "platform/base/date_time.h"
#include "platform/pdf/pdf_document.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <vector>

namespace kv {

class SessionModel;

// The report faces and the logo, read afresh for every export.
struct ReportAssets {
    pdf::Fonts fonts;
    QImage logo;

    // The asset folder of the fonts: $KV_ASSETS_DIR, else "assets" or "build/assets" beside the
    // program or one of its parent folders that holds "fonts"; empty when none is found.
    static QString fontFolder();
    static QString logoPath() { return QStringLiteral(":/assets/images/logo.png"); }
    // Barlow regular and bold from `fonts` inside the folder and the logo; throws a sentence
    // naming what is missing.
    static ReportAssets load(const QString& folder, const QString& logo);
    static ReportAssets load() { return load(fontFolder(), logoPath()); }
};

// The reports' colours and text styles.
namespace reportColor {
extern const QColor band, red, lightGrey, slate, cardLabel, cardBorder, shadedRow, footerGrey, white;
}
pdf::TextStyle reportStyle(double size, QColor color, bool bold = false, Qt::AlignmentFlag align = Qt::AlignLeft);

// A summary card: the label in capitals over the value, a 4-point accent border on the left.
pdf::Node buildMetricCard(const QString& label, const QString& value, QColor accent);

// One list of texts per chosen row: player, position, split, then one text per column.
std::vector<std::vector<QString>> buildPdfTableRows(const std::vector<const SessionDataModel*>& rows, const QHash<QString, QString>& names,
                                                    const QHash<QString, QString>& positions, const QHash<QString, QString>& splitNames,
                                                    const QHash<QString, double>& weights, DistanceUnit distanceUnit,
                                                    const MetricColumns& metricColumns, SpeedUnit speedUnit);
// The titles, tables and gaps of the metric columns: at most 11 columns per table, cut evenly.
std::vector<pdf::Node> buildPdfMetricTables(const MetricColumns& metricColumns, DistanceUnit distanceUnit, SpeedUnit speedUnit,
                                            const std::vector<std::vector<QString>>& tableRows);

// The whole report of the rows (at least one), its time of export `now`.
pdf::Document::Rendered buildSessionReport(const std::vector<SessionDataModel>& rows, const ExportColumnConfig& config,
                                           DistanceUnit distanceUnit, const MetricColumns& metricColumns, const SessionModel& session,
                                           SpeedUnit speedUnit, const ReportAssets& assets, const DateTime& now);

// "1 Player", else "<n> Players".
QString reportPlayersLabel(int count);
// The page footer of the reports: a rule, KORVANE and "<time>   Page N of M".
pdf::Node reportPageFooter(const QString& time, int page, int count);
// Metres in the unit, 2 decimals for kilometres and none for metres, and the unit's label.
QString reportDistance(DistanceUnit unit, double metres);

} // namespace kv
