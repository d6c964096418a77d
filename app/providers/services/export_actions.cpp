/*
 * Turns each export a page asks for into a call on the service that writes that format, and gives
 * back the path of the file. PDF, CSV and comparison exports go through the container's shared
 * ExportService, whereas a session workbook gets its own ExcelExportService. sessionExportProfile
 * resolves the metric profile for a session separately and does not start an export. The functions
 * are coroutines that own their arguments, but the container is a plain pointer and must stay
 * valid until they have read from it.
 */
#include "app/providers/services/export_actions.h"
#include "app/services/ble_simulation_service.h"
#include "app/services/client_source.h"
#include "app/providers/graphql_client_provider.h"

#include "app/models/team_model.h"
#include "app/providers/services/export_service_provider.h"
#include "app/services/excel_export_service.h"
#include "app/services/export_file_naming.h"
#include "app/services/export_service.h"
#include "app/services/metric_profile_service.h"
#include "app/services/session_data_service.h"

#include <memory>

namespace kv {

namespace {

std::shared_ptr<ExportService> exportServiceOf(ProviderContainer* container) { return container->read(exportServiceProvider); }

} // namespace

QCoro::Task<std::optional<QString>> shareExportFile(ProviderContainer*, QString path) {
    // The save step reaches no backend: it needs no service of the container.
    auto share = ExportService::shareFile(std::move(path));
    // None means that the user cancelled, and it is passed on as it is.
    const std::optional<QString> saved = co_await std::move(share);
    co_return saved;
}

QCoro::Task<QString> exportSessionFile(ProviderContainer* container, ExportColumnConfig settings, DistanceUnit distance,
                                       SpeedUnit speed, MetricColumns columns, SessionModel session, QString sessionId) {
    // The format alone picks the writer: pdf and csv return early, and what remains is written as
    // a workbook.
    if (settings.format == ExportFileFormat::pdf) {
        // The local shared_ptr keeps the service alive through the await, even if its provider
        // drops it meanwhile.
        std::shared_ptr<ExportService> service = exportServiceOf(container);
        co_return co_await service->generateSessionPDF(sessionId, settings, distance, columns, std::move(session), speed);
    }
    if (settings.format == ExportFileFormat::csv) {
        std::shared_ptr<ExportService> service = exportServiceOf(container);
        co_return co_await service->exportSessionCSV(sessionId, settings, distance, columns, std::move(session), speed);
    }
    // This session-data service is built here from the client, so it does not share the position
    // cache of the one in sessionDataServiceProvider. The exporter is a local of the coroutine and
    // lives until the awaited export ends.
    ExcelExportService excel(std::make_shared<SessionDataService>(container->read(graphQLClientProvider)));
    co_return co_await excel.exportSessionExcel(settings, distance, columns, std::move(session), sessionId, speed);
}

QCoro::Task<MetricProfile> sessionExportProfile(ProviderContainer* container, SessionModel session, QString sessionId) {
    std::optional<QString> teamId, ageGroup;
    // Only the first team counts: a session with team A (U15) and then team B (U17) resolves with
    // A's id and U15. Without teams both values stay empty, and a team entry without its team
    // record still gives the id.
    if (session.session_teams && !session.session_teams->empty()) {
        const SessionTeamModel& first = session.session_teams->front();
        teamId = first.team_id;
        if (first.team) ageGroup = first.team->age_group;
    }
    MetricProfileService profiles(container->read(graphQLClientProvider));
    co_return co_await profiles.resolveProfileWithOverrides(session.sport, ageGroup, teamId, sessionId);
}

// The id lists are taken by value and moved on, since the coroutine may run on after the caller's
// own lists are gone.
QCoro::Task<QString> exportSessionComparison(ProviderContainer* container, ExportFileFormat format, std::vector<QString> sessionIds,
                                             bool positionsScope, std::optional<std::vector<QString>> playerIds, MetricUnits units) {
    std::shared_ptr<ExportService> service = exportServiceOf(container);
    switch (format) {
    case ExportFileFormat::xlsx:
        co_return co_await service->exportSessionComparisonXLSX(std::move(sessionIds), positionsScope, std::move(playerIds), units);
    case ExportFileFormat::csv:
        co_return co_await service->exportSessionComparisonCSV(std::move(sessionIds), positionsScope, std::move(playerIds), units);
    // PDF leaves the switch for the return below it, so every path of the coroutine ends in a
    // co_return.
    case ExportFileFormat::pdf: break;
    }
    co_return co_await service->exportSessionComparisonPDF(std::move(sessionIds), positionsScope, std::move(playerIds), units);
}

QCoro::Task<QString> exportPlaybackPdf(ProviderContainer* container, LiveMetrics metrics, PlaybackSubject subject, MetricUnits units) {
    // Held in a local for the length of the export, as in exportSessionFile.
    std::shared_ptr<ExportService> service = exportServiceOf(container);
    co_return co_await service->generatePlaybackMetricsPDF(std::move(metrics), std::move(subject), units);
}

QCoro::Task<QString> exportPlaybackCsv(ProviderContainer* container, std::optional<std::vector<GPSDataPoint>> points,
                                       bool includeRawData, LiveMetrics metrics, PlaybackSubject subject, MetricUnits units) {
    std::shared_ptr<ExportService> service = exportServiceOf(container);
    co_return co_await service->exportPlaybackMetricsCSV(std::move(points), includeRawData, std::move(metrics), std::move(subject), units);
}

QString exportsFolderPath() { return exportFolder(); }

} // namespace kv
