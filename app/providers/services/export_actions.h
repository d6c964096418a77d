#pragma once
// The exports the pages write and hand on: a session's file, a session comparison, the playback
// figures, and the save step that gives a written file to the desktop.

#include "app/config/metric_catalog.h"
#include "app/config/metric_profile.h"
#include "app/models/display_units.h"
#include "app/models/export_column_config.h"
#include "app/models/gps_data_point.h"
#include "app/models/session_model.h"
#include "app/models/live_metrics.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// Copies the written file where the user chooses; the path chosen, none when cancelled.
QCoro::Task<std::optional<QString>> shareExportFile(ProviderContainer* container, QString path);

// The session's file in the settings' format (PDF, CSV or a workbook); its full path.
QCoro::Task<QString> exportSessionFile(ProviderContainer* container, ExportColumnConfig settings, DistanceUnit distance,
                                       SpeedUnit speed, MetricColumns columns, SessionModel session, QString sessionId);
// The profile a session's export uses: its sport, its first team's age group and any team or
// session override (loaded when not cached yet).
QCoro::Task<MetricProfile> sessionExportProfile(ProviderContainer* container, SessionModel session, QString sessionId);

// The sessions compared in a file of that format, over every player, the positions' players or
// the given ones, every figure in the display units; its full path.
QCoro::Task<QString> exportSessionComparison(ProviderContainer* container, ExportFileFormat format, std::vector<QString> sessionIds,
                                             bool positionsScope, std::optional<std::vector<QString>> playerIds, MetricUnits units = {});

// The playback's figures as a PDF report, in the display units; its full path.
QCoro::Task<QString> exportPlaybackPdf(ProviderContainer* container, LiveMetrics metrics, PlaybackSubject subject, MetricUnits units = {});
// The playback's figures as CSV, in the display units, with the recording's points when given;
// its full path.
QCoro::Task<QString> exportPlaybackCsv(ProviderContainer* container, std::optional<std::vector<GPSDataPoint>> points,
                                       bool includeRawData, LiveMetrics metrics, PlaybackSubject subject, MetricUnits units = {});

// The program's folder for exports (see exportFolder); throws when there is none.
QString exportsFolderPath();

} // namespace kv
