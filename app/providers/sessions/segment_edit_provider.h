#pragma once
// The segment editor's writes as jobs of a holder that lives for the whole run, so a job never
// reads the page that started it. A job cancelled before its write has gone out sends nothing;
// a step that gets no answer within the time limit ends the job with an error and sends nothing
// more.

#include "app/models/gps_data_point.h"
#include "app/models/session_segment_model.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

// What the jobs write for: copied from the editor when the job starts.
struct SegmentEditContext {
    QString sessionId;
    QString dataId; // the player's full-session row
    std::optional<QString> playerId;
    std::optional<QString> teamId; // whose thresholds stand in when the session has none
    SharedGpsPoints points;
    std::optional<double> playerMaxSpeed;
    std::optional<double> playerWeight;
};

struct SegmentStoreRequest {
    SegmentEditContext context;
    // As the coach sees them: they replace the player's stored segments.
    std::vector<SegmentModel> segments;
    // The player's row recomputed from the segments (the points are the recording).
    bool withMetrics = false;
    // Then applied to every other player in the background.
    bool applyToAll = false;
};

enum class SegmentEditEnd { done, failed, cancelled };

struct SegmentEditOutcome {
    SegmentEditEnd end = SegmentEditEnd::done;
    QString error = QString();    // failed: the error's text
    size_t stored = 0;            // segments stored
    bool applying = false;        // the application to the other players started
    std::optional<QString> rowId = std::nullopt; // full session or recording: the row, none when nothing was saved
};

// One job; the page that started it keeps it to cancel it when the coach leaves.
class SegmentEditJob {
public:
    SegmentEditJob();
    // Before the write has gone out the job ends as cancelled and sends nothing; after, the
    // write's own steps go on in the holder.
    void cancel();
    bool ended() const { return ended_; }
    bool cancelled() const { return cancelled_; }
    const SegmentEditOutcome& outcome() const { return outcome_; }

private:
    friend class SegmentEditNotifier;
    // The job's end (the first one counts) wakes whoever awaits it.
    void finish(SegmentEditOutcome outcome);
    // Whether the job may still send its next step.
    bool open() const { return !ended_ && !cancelled_; }
    void startStep(std::chrono::milliseconds limit);

    bool cancelled_ = false;
    bool sent_ = false;
    bool ended_ = false;
    std::chrono::milliseconds limit_{0};
    SegmentEditOutcome outcome_;
    QTimer wake_;
    QTimer deadline_;
};

class SegmentEditNotifier : public Notifier<int> {
public:
    SegmentEditNotifier();
    // State: the jobs whose work is still under way (also after their page stopped waiting).
    int build() override { return 0; }

    // Makes the segments the player's (SessionNotifier::insertSegments), then, with metrics,
    // recomputes the player's row from them and, with applyToAll, starts their application to
    // every other player (segmentApplyProvider).
    QCoro::Task<SegmentEditOutcome> storeSegments(std::shared_ptr<SegmentEditJob> job, SegmentStoreRequest request);
    // The player's full-session row computed from all the points, in place.
    QCoro::Task<SegmentEditOutcome> saveFullSession(std::shared_ptr<SegmentEditJob> job, SegmentEditContext context);
    // The row's recording replaced by the kept points and its figures worked out again; the
    // existing segments moved onto the kept points.
    QCoro::Task<SegmentEditOutcome> replaceRecording(std::shared_ptr<SegmentEditJob> job, SegmentEditContext context,
                                                     std::vector<GPSDataPoint> kept, std::vector<SegmentModel> existingSegments);

    // How long one step (the thresholds read, the segment write, the figures) may go without an
    // answer: the GraphQL client's request time-out; tests set a shorter one.
    std::chrono::milliseconds timeLimit() const { return timeLimit_; }
    void setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }

private:
    enum class Kind { segments, fullSession, recording };
    struct Work {
        Kind kind = Kind::segments;
        SegmentStoreRequest store; // its context serves every kind
        std::vector<GPSDataPoint> kept;
        std::vector<SegmentModel> existing;
    };
    QCoro::Task<SegmentEditOutcome> run(std::shared_ptr<SegmentEditJob> job, Work work);
    QCoro::Task<void> work(std::shared_ptr<SegmentEditJob> job, Work work);
    std::chrono::milliseconds timeLimit_;
};
extern const NotifierProvider<SegmentEditNotifier> segmentEditProvider;

} // namespace kv
