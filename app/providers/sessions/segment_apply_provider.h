#pragma once

// Applying one player's segments to every other player of the session, in the background, with
// a status per player.

#include "app/models/gps_data_point.h"
#include "app/models/metric_thresholds.h"
#include "app/models/session_data_model.h"
#include "app/models/session_segment_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class SegmentProcessingService;

enum class SegmentApplyStatus { processing, completed, error };

struct PlayerSegmentApplyState {
    SegmentApplyStatus status = SegmentApplyStatus::processing;
    std::optional<QString> message = std::nullopt;
    bool operator==(const PlayerSegmentApplyState&) const = default;
};

enum class ApplyToAllOutcome { applied, noOtherPlayers, emptySegments };

struct ApplyToAllResult {
    ApplyToAllOutcome outcome = ApplyToAllOutcome::applied;
    bool operator==(const ApplyToAllResult&) const = default;
};

// Player id -> how far the segments got for that player.
using SegmentApplyStates = std::map<QString, PlayerSegmentApplyState>;

// One service for the whole run, over the session-data service of the run.
extern const Provider<std::shared_ptr<SegmentProcessingService>> segmentProcessingServiceProvider;

class SegmentApplyNotifier : public Notifier<SegmentApplyStates> {
public:
    static inline const QString kProcessingText = QStringLiteral("Processing segments...");
    static inline const QString kNoGpsText = QStringLiteral("No GPS data");
    static inline const QString kFailureText = QStringLiteral("Couldn't apply the segments. Please try again.");
    // Players handled at the same time.
    static constexpr size_t kBatchSize = 3;

    SegmentApplyStates build() override { return {}; }
    void clear() { setState({}); }
    // Makes `segments` the session's segments of the reference player, then shifts them onto
    // every other player's recording by wall-clock time, recomputes each player's full-session
    // row from them and saves each player's copy. Failures show in the per-player states only;
    // a failing load of the session's rows is thrown with the state untouched. A second call
    // while one runs waits for it to end.
    QCoro::Task<ApplyToAllResult> applyToAllPlayers(QString referencePlayerId, std::vector<SegmentModel> segments,
                                                    QString sessionId, std::optional<MetricThresholds> thresholds);

    // Segments in percent of the reference recording moved onto the player's by time; both lists
    // sorted by time. Unchanged when either recording has fewer than 2 points or no duration.
    static std::vector<SegmentModel> remapSegmentsToPlayer(const std::vector<SegmentModel>& segments,
                                                           const std::vector<GPSDataPoint>& referencePoints,
                                                           const std::vector<GPSDataPoint>& playerPoints);

private:
    QCoro::Task<void> processPlayer(SessionDataModel row, std::shared_ptr<const std::vector<GPSDataPoint>> referencePoints,
                                    std::vector<SegmentModel> segments, std::shared_ptr<SegmentProcessingService> service,
                                    QString sessionId, std::optional<MetricThresholds> thresholds);
    QCoro::Task<std::optional<std::vector<GPSDataPoint>>> loadGpsPoints(SessionDataModel row);
    void setPlayer(const QString& playerId, PlayerSegmentApplyState state);

    bool running_ = false;
};
// Lives for the whole run, so the work outlasts the editor that started it.
extern const NotifierProvider<SegmentApplyNotifier> segmentApplyProvider;

} // namespace kv
