#pragma once
// Recomputing a session's stored rows from their recordings, for the session and player pages.
// Each operation reads the session's rows afresh once it has changed them.

#include "app/models/gps_data_point.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_data_model.h"
#include "app/models/session_model.h"
#include "app/models/session_data_results.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

// The session's rows and the per-player rows its pages show are read afresh.
void invalidateSessionRows(ProviderContainer* container, const QString& sessionId);

// Full-session rows ("FULL" or no kind) that carry a player, in the given order.
std::vector<SessionDataModel> keptSessionRows(const std::vector<SessionDataModel>& rows);
// The session's stored rows through keptSessionRows.
QCoro::Task<std::vector<SessionDataModel>> loadKeptSessionRows(ProviderContainer* container, QString sessionId);

// The row's raw recording from object storage; none without a link or when it gives no point.
QCoro::Task<std::optional<std::vector<GPSDataPoint>>> loadRawRecording(ProviderContainer* container, SessionDataModel row);
// A row's points as the editors receive them: shared, never copied, and marked when they are the
// chart cache's one sample in ten rather than the recording itself.
struct RowPoints {
    std::shared_ptr<const std::vector<GPSDataPoint>> points;
    bool fromChartCache = false;
};
// The raw recording, else (or when that gives nothing) the row's chart cache points, every
// tenth sample, marked as such; none when neither gives a point.
QCoro::Task<std::optional<RowPoints>> loadRowPoints(ProviderContainer* container, SessionDataModel row);

// Power plays and impacts of the session's rows recounted from their cached points; the rows
// are read afresh when any was updated.
QCoro::Task<RecalculationResult> recalculateSessionPowerPlays(ProviderContainer* container, QString sessionId);

struct SessionRowsRecalculation {
    bool noRows = false;       // the session has no kept row
    int recalculated = 0;      // rows recomputed and saved
    std::vector<SessionDataModel> keptUnchanged{}; // rows whose raw recording is missing, unreadable or too short, left as stored
    QString keptUnchangedText{}; // how many rows were left as stored and why; empty when none was
};
// The text of keptUnchangedText from the counts of rows left for each reason.
QString keptSessionRowsText(int noRecording, int unreadable, int tooShort);
// Every kept row recomputed in place from its raw recording with the player's weight and
// personal maximum on file and the thresholds (SegmentProcessingService::
// recalculateFullRowOnRecording: from the samples the player's segments cover when he has any,
// else the whole recording); the player's drill rows are removed when the session has segments. One player after another. The rows are read afresh before the run and
// again after it; a row whose recording is missing, cannot be read or is too short is left as it
// is and reported; any other failure stops the run and is thrown.
QCoro::Task<SessionRowsRecalculation> recalculateSessionRows(ProviderContainer* container, SessionModel session, QString sessionId,
                                                            MetricThresholds thresholds);

// The thresholds the session's rows are computed with.
QCoro::Task<MetricThresholds> resolveSessionThresholds(ProviderContainer* container, QString sessionId);

// Rebuilds the row's chart cache from its raw recording (nothing is read afresh).
QCoro::Task<GpsRecacheResult> recacheRowGpsData(ProviderContainer* container, QString sessionDataId, QString playerId,
                                                QString rawDataUrl, QString sessionId);
// Every metric of the player's rows in the session recomputed; the rows are read afresh when it
// succeeded.
QCoro::Task<AllMetricsRecalculationResult> recalculatePlayerMetrics(ProviderContainer* container, QString playerId, QString sessionId);
// The player's personal bests recomputed over their sessions; the session's rows are read afresh
// when a session or player was updated.
QCoro::Task<PBRecalculationResult> recalculatePlayerPersonalBest(ProviderContainer* container, QString playerId, QString sessionId);

// The session's rows, its players' rows and its context are read afresh (after an import or an
// edit of its recordings).
void invalidateSessionAndRows(ProviderContainer* container, const QString& sessionId);
// Everything the session's page shows read afresh: the session list, the session's context, its
// rows, its players' rows and its pod data.
void reloadSessionPage(ProviderContainer* container, const QString& sessionId);
// The session's context, its rows and its rows within the chosen segment read afresh (after a
// failed load).
void reloadSessionAnalytics(ProviderContainer& container, const QString& sessionId);
// The session's rows read again (after a failed load).
void reloadSessionData(ProviderContainer& container, const QString& sessionId);

} // namespace kv
