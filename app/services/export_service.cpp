/*
 * Produces a session's CSV and the comparison of several sessions as PDF, CSV or XLSX, and copies
 * a finished export to a place the user picks. Session exports load the rows, build the text from
 * a SessionCsvPlan and write it into the export folder. The three comparison exports share one
 * routine that builds the tables once and differs only in the writer at the end. Saving elsewhere
 * is a separate later step that starts from the path an export returned. Failures are logged where
 * the public operations end and then rethrown to the caller.
 */
#include "app/services/export_service.h"
#include "app/services/client_source.h"

#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/services/export_file_naming.h"
#include "app/services/service_support.h"
#include "app/utils/session_comparison_helpers.h"
#include "app/services/session_context_service.h"
#include "app/services/session_data_service.h"
#include "app/services/session_pdf_export.h"
#include "app/services/session_export_rows.h"
#include "app/utils/file_failure.h"
#include "platform/base/clock.h"
#include "platform/base/csv_writer.h"
#include "platform/base/exception_text.h"
#include "platform/system/save_file_dialog.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <array>

namespace kv {

namespace {

void exportLog(const QString& line) { svc::log(QStringLiteral("[ExportService] ") + line); }

// Copies `from` over `to` only once the whole copy is written.
void exportCopyReplacing(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) throw FileFailure(QStringLiteral("The export file could not be read."), from);
    QSaveFile target(to);
    // Without this, QSaveFile could write straight into the target when no temporary file can be
    // made beside it, and a broken copy would then destroy the existing file.
    target.setDirectWriteFallback(false);
    if (!target.open(QIODevice::WriteOnly)) throw FileFailure(QStringLiteral("The file could not be saved there."), to);
    // Copies in pieces so that memory use does not depend on the file size: 150000 bytes take full
    // reads of 65536, 65536 and 18928 bytes, then a read of 0 ends the loop.
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        // A negative count is a read error and must be told apart from 0, the end of the file;
        // otherwise a truncated copy would be committed.
        if (n < 0) throw FileFailure(QStringLiteral("The export file could not be read."), from);
        if (n == 0) break;
        if (target.write(buffer, n) != n) throw FileFailure(QStringLiteral("The file could not be saved there."), to);
    }
    // The target changes only here. An exception thrown earlier destroys the QSaveFile
    // uncommitted, which leaves the previous file as it was.
    if (!target.commit()) throw FileFailure(QStringLiteral("The file could not be saved there."), to);
}

// What a session's CSV rows and its CSV text are both built from.
struct SessionCsvPlan {
    // Must be declared before chosen, whose initializer reads lookups.names; members are
    // initialized in declaration order.
    SessionExportLookups lookups;
    // Its lines are pointers, so the plan is meant to be used only while the rows it was built
    // from are alive. Without a config, splits are included.
    SessionExportLines chosen;
    QString dateLabel;
    // A reference and not a copy: the caller's optional has to outlive the plan. Without a given
    // set, playertekColumns() is used.
    const MetricColumns& columns;

    SessionCsvPlan(const std::vector<SessionDataModel>& rows, const std::optional<ExportColumnConfig>& config,
                   const std::optional<MetricColumns>& metricColumns, const SessionModel& session)
        : lookups(SessionExportLookups::of(session)),
          chosen(chooseSessionExportRows(rows, lookups.names, config ? config->includeSegments : true)),
          dateLabel(resolveSessionDateLabel(session, rows)), columns(metricColumns ? *metricColumns : playertekColumns()) {}

    // Both builders take their first four headings from here, in the order in which leadingFields
    // hands out the values.
    static const std::array<QString, 4>& leadingHeadings() {
        static const std::array<QString, 4> headings{QStringLiteral("Player Name"), QStringLiteral("Position"),
                                                     QStringLiteral("Split Name"), QStringLiteral("Session Date")};
        return headings;
    }
    // The player name, position, split name and date of a line, each handed to put.
    template <class Put>
    void leadingFields(const SessionDataModel& row, const QString& fullSession, Put&& put) const {
        // put is called exactly four times for each line, with an empty text for what is unknown,
        // so the metric columns always start at the fifth field. A player without a known name
        // appears under the id.
        put(row.player_id ? lookups.names.value(*row.player_id, *row.player_id) : QString());
        put(row.player_id ? lookups.positions.value(*row.player_id) : QString());
        // Any row not marked FULL is named by its split: the split's name if known, else its drill
        // id, else nothing.
        if (row.full_or_drill == QLatin1String("FULL")) put(fullSession);
        else put(row.drill_id ? lookups.splitNames.value(*row.drill_id, *row.drill_id) : QString());
        put(dateLabel);
    }
};

} // namespace

ExportService::ExportService(std::shared_ptr<SessionDataService> sessionData, ClientSource sessionsClient)
    : sessionData_(std::move(sessionData)),
      sessionsClient_(sessionsClient ? std::move(sessionsClient) : sessionData_->clientSource()) {}

std::vector<std::vector<QString>> ExportService::buildSessionCsvRows(const std::vector<SessionDataModel>& rows,
                                                                     const std::optional<ExportColumnConfig>& config, DistanceUnit distanceUnit,
                                                                     const std::optional<MetricColumns>& metricColumns,
                                                                     const SessionModel& session, SpeedUnit speedUnit) {
    // The same plan as in buildSessionCsvText, which keeps the two builders in agreement on lines,
    // order and leading columns. A change to the metric cells here needs its counterpart there.
    const SessionCsvPlan plan(rows, config, metricColumns, session);
    const MetricColumns& columns = plan.columns;

    std::vector<std::vector<QString>> out;
    out.reserve(plan.chosen.lines.size() + 1);
    std::vector<QString> header(SessionCsvPlan::leadingHeadings().begin(), SessionCsvPlan::leadingHeadings().end());
    for (const MetricColumnPtr& c : columns) header.push_back(exportColumnHeading(*c, distanceUnit, speedUnit));
    out.push_back(std::move(header));
    const QString fullSession = QStringLiteral("Full Session");
    for (const SessionDataModel* chosenRow : plan.chosen.lines) {
        const SessionDataModel& row = *chosenRow;
        std::vector<QString> line;
        line.reserve(4 + columns.size());
        plan.leadingFields(row, fullSession, [&line](const QString& f) { line.push_back(f); });
        for (const MetricColumnPtr& c : columns) {
            // A missing value becomes an empty text, so each line has as many fields as the
            // header.
            line.push_back(exportCellText(*c, row, distanceUnit, speedUnit, plan.lookups.weights).value_or(QString()));
        }
        out.push_back(std::move(line));
    }
    return out;
}

QByteArray ExportService::buildSessionCsvText(const std::vector<SessionDataModel>& rows, const std::optional<ExportColumnConfig>& config,
                                              DistanceUnit distanceUnit, const std::optional<MetricColumns>& metricColumns,
                                              const SessionModel& session, SpeedUnit speedUnit) {
    const SessionCsvPlan plan(rows, config, metricColumns, session);
    const MetricColumns& columns = plan.columns;
    // One writer per column, in column order, made once and reused for each line.
    std::vector<ExportCellWriter> cells;
    cells.reserve(columns.size());
    for (const MetricColumnPtr& c : columns) cells.emplace_back(*c, distanceUnit, speedUnit);

    CsvWriter w;
    // A rough size estimate that spares repeated growth; being wrong costs only time or memory.
    // For 20 lines and 10 columns it reserves 21 * (10 * 8 + 64) + 4096 = 7120.
    w.reserve(qsizetype(plan.chosen.lines.size() + 1) * qsizetype(columns.size() * 8 + 64) + 4096);
    for (const QString& h : SessionCsvPlan::leadingHeadings()) w.field(h);
    for (const MetricColumnPtr& c : columns) w.field(exportColumnHeading(*c, distanceUnit, speedUnit));
    w.endRecord();
    const QString fullSession = QStringLiteral("Full Session");
    for (const SessionDataModel* chosenRow : plan.chosen.lines) {
        const SessionDataModel& row = *chosenRow;
        plan.leadingFields(row, fullSession, [&w](const QString& f) { w.field(f); });
        for (const ExportCellWriter& cell : cells) cell.field(w, row, plan.lookups.weights);
        w.endRecord();
    }
    QByteArray text = w.text();
    text += "\r\n";
    return text;
}

QCoro::Task<ExportService::CsvExport> ExportService::buildSessionCsvExport(QString sessionId, DistanceUnit distanceUnit, SessionModel session,
                                                                           SpeedUnit speedUnit, std::optional<ExportColumnConfig> config,
                                                                           std::optional<MetricColumns> metricColumns) {
    // Holds the data service across the suspension, as this object may be gone when the coroutine
    // resumes.
    std::shared_ptr<SessionDataService> data = sessionData_;
    auto load = data->getSessionDataBySession(sessionId);
    const std::vector<SessionDataModel> rows = co_await std::move(load);
    // A session without rows is an error here, so no CSV with only a header is ever produced by
    // this path.
    if (rows.empty()) throw std::runtime_error(("No session data found for session " + sessionId).toStdString());
    CsvExport out;
    out.csv = buildSessionCsvText(rows, config, distanceUnit, metricColumns, session, speedUnit);
    out.fileName = buildExportFileName(sessionExportTitle(session), QStringLiteral("csv"), resolveSessionDateLabel(session, rows));
    co_return out;
}

QCoro::Task<QString> ExportService::exportSessionCSV(QString sessionId, ExportColumnConfig config, DistanceUnit distanceUnit,
                                                     MetricColumns metricColumns, SessionModel session, SpeedUnit speedUnit) {
    try {
        // The build is awaited inside the try block, so failures of loading, building and writing
        // all pass through the one log line below.
        auto build = buildSessionCsvExport(sessionId, distanceUnit, std::move(session), speedUnit, config, std::move(metricColumns));
        const CsvExport built = co_await std::move(build);
        const QString path = writeExportFile(built.fileName, built.csv);
        exportLog(QStringLiteral("CSV exported to: ") + path);
        co_return path;
    } catch (const std::exception& e) {
        exportLog(QStringLiteral("Error exporting session CSV: ") + svc::errorText(e));
        // Logged and passed on unchanged; the caller still has to handle the failure.
        throw;
    }
}

QCoro::Task<SessionComparisonExportTables> ExportService::_buildSessionComparisonTable(std::vector<QString> sessionIds, bool positionsScope,
                                                                                      std::optional<std::vector<QString>> visiblePlayerIds, MetricUnits units) {
    // Thrown before any request goes out.
    if (sessionIds.size() < 2) throw std::runtime_error("At least 2 sessions required for comparison");
    std::vector<SessionModel> sessions;
    std::exception_ptr metaFailure;
    try {
        // The context has to live until its task is finished, which is why the await stays inside
        // this block.
        SessionContextService context(sessionsClient_);
        auto meta = context.getCompareSessionMeta(sessionIds);
        sessions = co_await std::move(meta);
    } catch (...) {
        metaFailure = std::current_exception();
    }
    // Losing the session details is not fatal: the failure is logged and the comparison continues
    // with an empty session list. A failure to load the data rows below does end the export.
    if (metaFailure) {
        exportLog(QStringLiteral("Export: could not load compare session meta: ") + exceptionText(metaFailure));
        sessions.clear();
    }
    std::shared_ptr<SessionDataService> data = sessionData_;
    auto load = data->getCompareSessionData(sessionIds);
    const std::vector<SessionDataModel> rows = co_await std::move(load);
    // The requested ids go in beside the sessions, so the aggregation knows what was asked for
    // even when the list of sessions is empty.
    const std::vector<SessionMetricsAggregate> aggregates =
        sortAggregatesChronologically(compareAggregatesFromBatchedRows(sessions, rows, sessionIds));
    co_return buildSessionComparisonExportTables(aggregates, positionsScope, visiblePlayerIds, units);
}

QCoro::Task<QString> ExportService::exportSessionComparisonPDF(std::vector<QString> sessionIds, bool positionsScope,
                                                               std::optional<std::vector<QString>> visiblePlayerIds, MetricUnits units) {
    // Not a coroutine itself: it hands back the shared routine's task, whose by-value parameters
    // own the moved arguments.
    return exportSessionComparison(ComparisonFile::pdf, std::move(sessionIds), positionsScope, std::move(visiblePlayerIds), units);
}

QCoro::Task<QString> ExportService::exportSessionComparisonCSV(std::vector<QString> sessionIds, bool positionsScope,
                                                               std::optional<std::vector<QString>> visiblePlayerIds, MetricUnits units) {
    return exportSessionComparison(ComparisonFile::csv, std::move(sessionIds), positionsScope, std::move(visiblePlayerIds), units);
}

QCoro::Task<QString> ExportService::exportSessionComparisonXLSX(std::vector<QString> sessionIds, bool positionsScope,
                                                                std::optional<std::vector<QString>> visiblePlayerIds, MetricUnits units) {
    return exportSessionComparison(ComparisonFile::xlsx, std::move(sessionIds), positionsScope, std::move(visiblePlayerIds), units);
}

QCoro::Task<QString> ExportService::exportSessionComparison(ComparisonFile file, std::vector<QString> sessionIds, bool positionsScope,
                                                            std::optional<std::vector<QString>> visiblePlayerIds, MetricUnits units) {
    const QString kind = file == ComparisonFile::pdf ? QStringLiteral("PDF") : file == ComparisonFile::csv ? QStringLiteral("CSV") : QStringLiteral("XLSX");
    try {
        // Counted before the ids are moved away on the next line; the PDF report needs the number.
        const int compared = int(sessionIds.size());
        auto build = _buildSessionComparisonTable(std::move(sessionIds), positionsScope, std::move(visiblePlayerIds), units);
        const SessionComparisonExportTables tables = co_await std::move(build);
        // No date label is given, so the name carries today's date, as in "Session
        // Comparison_2026-12-08.pdf". A second export of the same kind on the same day therefore
        // replaces the first.
        const QString name = buildExportFileName(QStringLiteral("Session Comparison"), kind.toLower());
        QString path;
        if (file == ComparisonFile::pdf) {
            // Loaded only in this branch, so a missing asset cannot stop a CSV or XLSX export.
            const ReportAssets assets = ReportAssets::load();
            path = writeExportFile(name, buildSessionComparisonReport(tables, compared, assets.fonts, Clock::instance().now()).bytes);
        } else if (file == ComparisonFile::csv) {
            path = writeExportFile(name, exportCsvText(sessionComparisonCsvRows(tables)));
        } else {
            // The workbook writer takes a path instead of bytes, so only the name check and the
            // folder creation are shared with the other two kinds.
            path = exportFilePath(name);
            writeSessionComparisonWorkbook(path, tables);
        }
        exportLog(QStringLiteral("Session comparison ") + kind + QStringLiteral(" exported to: ") + path);
        co_return path;
    } catch (const std::exception& e) {
        exportLog(QStringLiteral("Error exporting session comparison ") + kind + QStringLiteral(": ") + svc::errorText(e));
        throw;
    }
}

QCoro::Task<std::optional<QString>> ExportService::shareFile(QString path) {
    try {
        const QFileInfo info(path);
        // An empty file is treated like a missing one, and both are refused before the user is
        // asked for a place.
        if (!info.isFile() || info.size() == 0) throw FileFailure(QStringLiteral("The export file could not be found. Please export again."), path);
        auto save = saveFileToDesktop(path);
        const std::optional<QString> saved = co_await std::move(save);
        // No value means the user cancelled, which is not an error.
        co_return saved;
    } catch (const std::exception& e) {
        exportLog(QStringLiteral("Error sharing/saving file: ") + svc::errorText(e));
        throw;
    }
}

QCoro::Task<std::optional<QString>> ExportService::saveFileToDesktop(QString path) {
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole text is suggested.
    const QString suggested = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    auto ask = SaveFileDialog::instance().choose(QStringLiteral("Save Export"), suggested);
    const std::optional<QString> chosen = co_await std::move(ask);
    if (!chosen) co_return std::nullopt; // cancelled: the export stays where it is
    // Resolved only after the dialog has closed, since the export may have disappeared while it
    // was open. Canonical paths also see through symbolic links and different spellings of the
    // same file.
    const QString from = QFileInfo(path).canonicalFilePath();
    const QString to = QFileInfo(*chosen).canonicalFilePath(); // empty while nothing is there
    // Has to come before the comparison: if both files were missing, two empty paths would be
    // equal and the copy would be skipped as if it had been done.
    if (from.isEmpty()) throw FileFailure(QStringLiteral("The export file could not be found. Please export again."), path);
    // Choosing the export itself as the target needs no copy, and the chosen path is still
    // returned as saved.
    if (from != to) exportCopyReplacing(path, *chosen);
    exportLog(QStringLiteral("File saved to: ") + *chosen);
    co_return chosen;
}

} // namespace kv
