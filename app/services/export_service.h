#pragma once

#include "app/config/metric_catalog.h"
#include "app/models/display_units.h"
#include "app/models/export_column_config.h"
#include "app/services/client_source.h"
#include "app/services/session_comparison_export.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class GPSDataPoint;
class SessionDataService;
class SessionModel;
struct LiveMetrics;
struct PlaybackSubject;
struct SessionDataModel;

// The session exports written as text, and the save step that copies an export where the user
// chooses. Reads the session's rows through its SessionDataService; keeps nothing else.
class ExportService {
public:
    // The sessions' records are read through `sessionsClient` (none: the session data service's client).
    explicit ExportService(std::shared_ptr<SessionDataService> sessionData, ClientSource sessionsClient = nullptr);

    struct CsvExport {
        QByteArray csv; // UTF-8
        QString fileName;
    };

    // Writes the session's CSV into the export folder and gives its full path.
    QCoro::Task<QString> exportSessionCSV(QString sessionId, ExportColumnConfig config, DistanceUnit distanceUnit, MetricColumns metricColumns,
                                          SessionModel session, SpeedUnit speedUnit);
    // The CSV text and file name; throws "No session data found for session <id>" without rows.
    QCoro::Task<CsvExport> buildSessionCsvExport(QString sessionId, DistanceUnit distanceUnit, SessionModel session, SpeedUnit speedUnit,
                                                 std::optional<ExportColumnConfig> config = std::nullopt,
                                                 std::optional<MetricColumns> metricColumns = std::nullopt);
    // The header and one line per chosen row; no settings: splits included; no columns: the
    // vendor-export columns.
    static std::vector<std::vector<QString>> buildSessionCsvRows(const std::vector<SessionDataModel>& rows,
                                                                 const std::optional<ExportColumnConfig>& config, DistanceUnit distanceUnit,
                                                                 const std::optional<MetricColumns>& metricColumns,
                                                                 const SessionModel& session, SpeedUnit speedUnit);
    // Those records as the file's text (exportCsvText of them), written cell by cell into one
    // buffer.
    static QByteArray buildSessionCsvText(const std::vector<SessionDataModel>& rows, const std::optional<ExportColumnConfig>& config,
                                          DistanceUnit distanceUnit, const std::optional<MetricColumns>& metricColumns,
                                          const SessionModel& session, SpeedUnit speedUnit);

    // The session's performance report (A4 landscape, paged) into the export folder; throws
    // "No session data found for session <id>" without rows, and when a report font or the
    // logo cannot be loaded.
    QCoro::Task<QString> generateSessionPDF(QString sessionId, ExportColumnConfig config, DistanceUnit distanceUnit, MetricColumns metricColumns,
                                            SessionModel session, SpeedUnit speedUnit);
    // "1 Player", else "<n> Players".
    static QString pdfPlayersLabel(int count);

    // The playback report (one A4 portrait document) of a replay's running metrics.
    QCoro::Task<QString> generatePlaybackMetricsPDF(LiveMetrics metrics, PlaybackSubject subject, MetricUnits units = {});
    // The playback CSV: summary, distance by zone and, when wanted, every point; built and
    // written off the UI thread.
    QCoro::Task<QString> exportPlaybackMetricsCSV(std::optional<std::vector<GPSDataPoint>> points, bool includeRawData, LiveMetrics metrics,
                                                  PlaybackSubject subject, MetricUnits units = {});

    // The comparison of two to four sessions as a PDF report, a CSV file or a workbook in the export
    // folder; the players shown by position or by pick (none: every player). Fewer than two ids
    // throw "At least 2 sessions required for comparison"; a failed read of the sessions' records
    // exports without names and dates.
    QCoro::Task<QString> exportSessionComparisonPDF(std::vector<QString> sessionIds, bool positionsScope,
                                                    std::optional<std::vector<QString>> visiblePlayerIds,
                                                    MetricUnits units = {});
    QCoro::Task<QString> exportSessionComparisonCSV(std::vector<QString> sessionIds, bool positionsScope,
                                                    std::optional<std::vector<QString>> visiblePlayerIds,
                                                    MetricUnits units = {});
    QCoro::Task<QString> exportSessionComparisonXLSX(std::vector<QString> sessionIds, bool positionsScope,
                                                     std::optional<std::vector<QString>> visiblePlayerIds,
                                                    MetricUnits units = {});
    enum class ComparisonFile { pdf, csv, xlsx };
    QCoro::Task<QString> exportSessionComparison(ComparisonFile file, std::vector<QString> sessionIds, bool positionsScope,
                                                 std::optional<std::vector<QString>> visiblePlayerIds, MetricUnits units);
    // The tables of the three: the sessions fetched again, in chronological order, every figure in
    // the display units as the comparison page shows it.
    QCoro::Task<SessionComparisonExportTables> _buildSessionComparisonTable(std::vector<QString> sessionIds, bool positionsScope,
                                                                           std::optional<std::vector<QString>> visiblePlayerIds,
                                                                           MetricUnits units = {});

    // Checks the export file (missing or empty: FileFailure) and offers the save dialog.
    // Gives the path the file was saved at, none when the dialog was cancelled.
    static QCoro::Task<std::optional<QString>> shareFile(QString path);
    // The save dialog ("Save Export", the file's name) and the copy to the chosen path: through a
    // temporary file beside it, so a failed copy keeps what was there; the export's own path
    // copies nothing. A cancelled dialog copies nothing and is no failure.
    static QCoro::Task<std::optional<QString>> saveFileToDesktop(QString path);

    std::shared_ptr<SessionDataService> sessionDataService() const { return sessionData_; }

private:
    std::shared_ptr<SessionDataService> sessionData_;
    ClientSource sessionsClient_;
};

} // namespace kv
