#pragma once
// The segment editor's writes on one player's row of a session: segment metrics, the full
// session recomputed, and the recording trimmed or split. Each reads the session's rows, its
// players' rows and its context afresh once it has written.

#include "app/models/gps_data_point.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_data_model.h"
#include "app/models/session_segment_model.h"
#include "app/models/process_segments_options.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace kv {

// The thresholds the session's metrics are computed with: the session's, else its team's.
QCoro::Task<MetricThresholds> resolveEditedSessionThresholds(ProviderContainer* container, QString sessionId,
                                                             std::optional<QString> teamId);

// The player's full-session row recomputed from the samples its stored segments cover and saved.
// With the row's id: from the row's raw recording with the player's weight and personal maximum
// on file (the given ones where those are missing); the row as stored, for the editor to show.
// A row without a raw recording, or no id: from `points`, and nothing is given back. Throws when
// the recording cannot be read (FileFailure; the row is left as it was) or nothing was written.
QCoro::Task<std::optional<SessionDataModel>> saveSegmentMetrics(ProviderContainer* container, std::vector<GPSDataPoint> points,
                                                                QString playerId, std::optional<double> personalMaxSpeed,
                                                                std::vector<SegmentModel> segments, QString sessionId,
                                                                std::optional<MetricThresholds> thresholds,
                                                                ProcessSegmentsOptions options);
// The player's full-session row computed from the points (in place when its id is given); the
// row's id, none when nothing was saved (then nothing is read afresh).
QCoro::Task<std::optional<QString>> saveFullSessionMetrics(ProviderContainer* container, std::vector<GPSDataPoint> points,
                                                           QString playerId, std::optional<double> personalMaxSpeed,
                                                           QString sessionId, std::optional<MetricThresholds> thresholds,
                                                           std::optional<QString> existingRecordId, std::optional<double> bodyMassKg);
// The row's recording replaced by the kept points and its metrics recomputed; the existing
// segments are then moved onto the kept points (a failure there is only logged). The row's id,
// none when nothing was saved (then nothing is read afresh).
QCoro::Task<std::optional<QString>> replaceSessionRecording(ProviderContainer* container, std::vector<GPSDataPoint> kept,
                                                            std::vector<GPSDataPoint> previous, QString existingRowId,
                                                            QString playerId, std::optional<double> personalMaxSpeed,
                                                            std::optional<double> bodyMassKg, QString sessionId,
                                                            std::optional<MetricThresholds> thresholds,
                                                            std::vector<SegmentModel> existingSegments);

} // namespace kv
