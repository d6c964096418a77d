/*
 * Runs the segment editor's writes as jobs that go on without the page that asked for them. The
 * three public methods pack their arguments into one Work and hand it to run(), which starts
 * work() on its own and waits only for the job to end. work() reads the thresholds if figures are
 * needed, sends the write and its follow-up steps, and after each wait checks that the holder is
 * still there and the job still open. Work, cancel and time limit all end a job through finish(),
 * where the first one wins.
 */
#include "app/providers/sessions/segment_edit_provider.h"

#include "app/flavors.h"
#include "app/graphql/operation_exception.h"
#include "app/providers/sessions/segment_apply_provider.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/sessions/session_segment_edits.h"
#include "app/utils/error_texts.h"
#include "platform/base/task_guard.h"

#include <QCoroSignal>

namespace kv {

namespace {

// The application to everyone, not awaited: it runs in its own holder.
QCoro::Task<void> segmentEditApplyToAll(SegmentApplyNotifier* notifier, QString playerId, std::vector<SegmentModel> segments,
                                        QString sessionId, std::optional<MetricThresholds> thresholds) {
    auto apply = notifier->applyToAllPlayers(std::move(playerId), std::move(segments), std::move(sessionId), std::move(thresholds));
    co_await std::move(apply);
}

// The limit is given in seconds, so 1500 ms reads as 1.5. The text goes through the same
// conversion as a real request time-out, so both read alike to the coach.
QString segmentEditTimeoutText(std::chrono::milliseconds limit) {
    const LinkException timeout(LinkException::Kind::timeout,
                                QStringLiteral("Request timed out after %1 s").arg(QString::number(double(limit.count()) / 1000.0)));
    return friendlyGraphQLError(timeout);
}

} // namespace

SegmentEditJob::SegmentEditJob() {
    wake_.setSingleShot(true);
    deadline_.setSingleShot(true);
    // The handler reads limit_ when it fires, so the text names the limit of the step that ran
    // out. The timer is a member of the job, so the connection cannot outlive it.
    QObject::connect(&deadline_, &QTimer::timeout, &deadline_, [this] {
        finish({.end = SegmentEditEnd::failed, .error = segmentEditTimeoutText(limit_)});
    });
}

void SegmentEditJob::cancel() {
    // Once sent_ is set this does nothing, and cancelled() stays false, because the write can no
    // longer be held back.
    if (ended_ || sent_) return;
    cancelled_ = true;
    finish({.end = SegmentEditEnd::cancelled});
}

void SegmentEditJob::finish(SegmentEditOutcome outcome) {
    if (ended_) return;
    ended_ = true;
    outcome_ = std::move(outcome);
    deadline_.stop();
    // A zero timer wakes the waiting run() from the event loop, not from inside the caller of
    // finish().
    wake_.start(0);
}

void SegmentEditJob::startStep(std::chrono::milliseconds limit) {
    limit_ = limit;
    // Starting a running timer restarts it, so each step gets the full limit: three steps of 30 s
    // may take up to 90 s together.
    deadline_.start(limit);
}

SegmentEditNotifier::SegmentEditNotifier() : timeLimit_(std::chrono::seconds(F::graphqlRequestTimeoutSeconds())) {}

QCoro::Task<SegmentEditOutcome> SegmentEditNotifier::storeSegments(std::shared_ptr<SegmentEditJob> job, SegmentStoreRequest request) {
    Work w;
    w.kind = Kind::segments;
    w.store = std::move(request);
    co_return co_await run(std::move(job), std::move(w));
}

// Only the context is filled in; work() reads the thresholds for this kind regardless of
// withMetrics.
QCoro::Task<SegmentEditOutcome> SegmentEditNotifier::saveFullSession(std::shared_ptr<SegmentEditJob> job, SegmentEditContext context) {
    Work w;
    w.kind = Kind::fullSession;
    w.store.context = std::move(context);
    co_return co_await run(std::move(job), std::move(w));
}

QCoro::Task<SegmentEditOutcome> SegmentEditNotifier::replaceRecording(std::shared_ptr<SegmentEditJob> job, SegmentEditContext context,
                                                                      std::vector<GPSDataPoint> kept,
                                                                      std::vector<SegmentModel> existingSegments) {
    Work w;
    w.kind = Kind::recording;
    w.store.context = std::move(context);
    w.kept = std::move(kept);
    w.existing = std::move(existingSegments);
    co_return co_await run(std::move(job), std::move(w));
}

QCoro::Task<SegmentEditOutcome> SegmentEditNotifier::run(std::shared_ptr<SegmentEditJob> job, Work w) {
    // A job cancelled beforehand never starts. The job is copied, not moved, because work() may go
    // on after this coroutine has returned on a time-out. The second check is needed since work
    // that ended at once leaves nothing to wait for.
    if (!job->ended()) spawn(work(job, std::move(w)), "SegmentEditNotifier.work");
    // The job's end, its cancel or its time limit, whichever comes first.
    if (!job->ended()) co_await qCoro(&job->wake_, &QTimer::timeout);
    co_return job->outcome();
}

QCoro::Task<void> SegmentEditNotifier::work(std::shared_ptr<SegmentEditJob> job, Work w) {
    LivenessGuard alive = guard();
    setState(state() + 1);
    ProviderContainer* container = &ref().container();
    // Copied before the first wait, as the holder and its members may be gone afterwards.
    const std::chrono::milliseconds limit = timeLimit_;
    const SegmentEditContext ctx = w.store.context;
    SegmentEditOutcome out;
    std::exception_ptr failure;
    bool stopped = false; // the holder went, or the job ended by its cancel or time limit
    try {
        // Read before anything is written, so a job cancelled meanwhile has sent no write.
        std::optional<MetricThresholds> thresholds;
        if (w.kind != Kind::segments || w.store.withMetrics) {
            job->startStep(limit);
            auto resolve = resolveEditedSessionThresholds(container, ctx.sessionId, ctx.teamId);
            thresholds = co_await std::move(resolve);
        }
        stopped = !alive || job->ended();
        if (!stopped && w.kind == Kind::segments) {
            // Set before the write starts, with no wait since the check above, so a cancel cannot
            // slip in between.
            job->sent_ = true;
            job->startStep(limit);
            auto insert = container->notifier(sessionProvider).insertSegments(w.store.segments, ctx.playerId);
            const std::vector<SegmentModel> stored = co_await std::move(insert);
            stopped = !alive || job->ended();
            out.stored = stored.size();
            if (!stopped && w.store.withMetrics) {
                job->startStep(limit);
                ProcessSegmentsOptions options;
                options.existingSessionDataId = ctx.dataId;
                options.playerWeight = ctx.playerWeight;
                // The player id and the points are dereferenced here, so a request with metrics
                // must have both. The figures use the segments as stored, not as requested.
                auto process = saveSegmentMetrics(container, *ctx.points, *ctx.playerId, ctx.playerMaxSpeed, stored, ctx.sessionId,
                                                  thresholds, options);
                co_await std::move(process);
                stopped = !alive || job->ended();
                // Nested under withMetrics: applyToAll without it has no effect.
                if (!stopped && w.store.applyToAll) {
                    auto& apply = container->notifier(segmentApplyProvider);
                    apply.clear();
                    // Spawned rather than awaited, so the job ends without it and its time limit
                    // does not cover the other players.
                    spawn(segmentEditApplyToAll(&apply, *ctx.playerId, stored, ctx.sessionId, thresholds),
                          "SegmentEditNotifier.applyToAllPlayers");
                    out.applying = true;
                }
            }
        } else if (!stopped && w.kind == Kind::fullSession) {
            job->sent_ = true;
            job->startStep(limit);
            // The row is known: it is recomputed in place rather than upserted.
            auto process = saveFullSessionMetrics(container, *ctx.points, *ctx.playerId, ctx.playerMaxSpeed, ctx.sessionId, thresholds,
                                                  ctx.dataId, ctx.playerWeight);
            out.rowId = co_await std::move(process);
            stopped = !alive || job->ended();
        } else if (!stopped) {
            job->sent_ = true;
            job->startStep(limit);
            auto reprocess = replaceSessionRecording(container, w.kept, *ctx.points, ctx.dataId, *ctx.playerId, ctx.playerMaxSpeed,
                                                     ctx.playerWeight, ctx.sessionId, thresholds, w.existing);
            out.rowId = co_await std::move(reprocess);
            stopped = !alive || job->ended();
        }
    } catch (...) {
        // Kept for the code below, which turns it into the job's end; if the job has already
        // ended, the failure is dropped.
        failure = std::current_exception();
    }
    // finish() keeps the first end: a job cancelled or timed out stays so.
    if (failure) job->finish({.end = SegmentEditEnd::failed, .error = friendlyGraphQLError(failure)});
    else if (!alive) job->finish({.end = SegmentEditEnd::cancelled});
    else job->finish(std::move(out));
    // Counts down when the work is over, not when the page stops waiting, so a timed-out job stays
    // counted until its pending call returns.
    if (alive) setState(state() - 1);
}

const NotifierProvider<SegmentEditNotifier> segmentEditProvider(Lifetime::keepAlive);

} // namespace kv
