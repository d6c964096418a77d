/*
 * Holds one player's return-to-play plan and changes it through the service, one save at a time.
 * Each action wraps a single service call in a lambda and passes it to save, which queues behind
 * the previous save through lastSave_, applies the lambda to the plan then in the state and
 * publishes the plan it returns. load fetches the plan outside that queue. Both take a liveness
 * guard before their first await and check it before they touch the state again.
 */
#include "app/providers/player_performance/rtp_tracker_provider.h"
#include "app/providers/graphql_client_provider.h"
#include "app/services/client_source.h"

#include "app/services/return_to_play_service.h"

#include <QCoroFuture>
#include <QPromise>
#include <memory>
#include <stdexcept>

namespace kv {

// Errors are caught and put into the state, so the caller awaits a normal end and reads loadError
// to learn of a failure.
QCoro::Task<void> RtpTrackerNotifier::load() {
    LivenessGuard alive = guard();
    {
        // The plan is left in the copied state, so the old one stays on show while the new one
        // loads.
        RtpTrackerState next = state();
        next.loading = true;
        next.loadError = nullptr;
        setState(std::move(next));
    }
    const QString playerId = arg();
    std::exception_ptr failure;
    std::optional<ReturnToPlayProgression> plan;
    try {
        ReturnToPlayService service(ref().read(graphQLClientProvider));
        plan = co_await service.getProgression(playerId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    // The state is copied afresh after the await, because a save may have replaced the plan
    // meanwhile; when the load fails, that newer plan is what stays.
    RtpTrackerState next = state();
    next.loading = false;
    if (failure) {
        next.loadError = failure;
    } else {
        next.plan = std::move(plan);
    }
    setState(std::move(next));
}

QCoro::Task<RtpTrackerNotifier::Outcome> RtpTrackerNotifier::save(Change change) {
    LivenessGuard alive = guard();
    // Taking the previous tail and publishing this save's own future must both happen before the
    // first await. Calls then chain in call order: of three quick saves, the second waits for the
    // first and the third for the second.
    QFuture<void> before = lastSave_;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    lastSave_ = done->future();
    // Ends this save's turn however it ends, so the next queued save starts.
    const std::shared_ptr<void> finish(nullptr, [done](void*) { done->finish(); });
    if (before.isValid() && !before.isFinished()) co_await before;
    // A save whose notifier went away while it was queued makes no service call and reports a
    // failure.
    if (!alive) {
        Outcome closed;
        closed.failure = std::make_exception_ptr(std::runtime_error("The tracker is closed"));
        co_return closed;
    }
    // The plan is read only after the wait. Read earlier, it would lack what the previous save
    // stored, and this save would write that change away.
    const ReturnToPlayProgression base = state().plan.value_or(ReturnToPlayProgression{});
    std::exception_ptr failure;
    ReturnToPlayProgression stored;
    try {
        ReturnToPlayService service(ref().read(graphQLClientProvider));
        stored = co_await change(service, base);
    } catch (...) {
        failure = std::current_exception();
    }
    Outcome outcome;
    outcome.failure = failure;
    // If the notifier is gone after a successful call, only the state update is skipped: the
    // outcome carries no failure.
    if (failure || !alive) co_return outcome;
    RtpTrackerState next = state();
    next.plan = std::move(stored);
    setState(std::move(next));
    co_return outcome;
}

// The plan in the state is ignored here, since the new progression replaces it. Like the other
// actions it captures its arguments by value, because the lambda may run long after this function
// has returned.
QCoro::Task<RtpTrackerNotifier::Outcome> RtpTrackerNotifier::start(ReturnToPlayProgression fresh) {
    return save([fresh](ReturnToPlayService& s, ReturnToPlayProgression) { return s.startProgression(fresh); });
}

QCoro::Task<RtpTrackerNotifier::Outcome> RtpTrackerNotifier::grantMedicalClearance(QString medicalNotes) {
    return save([medicalNotes](ReturnToPlayService& s, ReturnToPlayProgression p) {
        return s.grantMedicalClearance(std::move(p), medicalNotes);
    });
}

QCoro::Task<RtpTrackerNotifier::Outcome> RtpTrackerNotifier::addLoadData(QString sessionType, double load) {
    return save([sessionType, load](ReturnToPlayService& s, ReturnToPlayProgression p) {
        return s.addLoadData(std::move(p), sessionType, load);
    });
}

QCoro::Task<RtpTrackerNotifier::Outcome> RtpTrackerNotifier::removeLoadData(RTPLoadData entry) {
    return save([entry](ReturnToPlayService& s, ReturnToPlayProgression p) { return s.removeLoadData(std::move(p), entry); });
}

QCoro::Task<RtpTrackerNotifier::Outcome> RtpTrackerNotifier::addNote(QString authorId, QString authorName, QString text) {
    return save([authorId, authorName, text](ReturnToPlayService& s, ReturnToPlayProgression p) {
        return s.addNote(std::move(p), authorId, authorName, text);
    });
}

QCoro::Task<RtpTrackerNotifier::Outcome> RtpTrackerNotifier::progressToNextStage(QString notes) {
    return save([notes](ReturnToPlayService& s, ReturnToPlayProgression p) { return s.progressToNextStage(std::move(p), notes); });
}

QCoro::Task<RtpTrackerNotifier::Outcome> RtpTrackerNotifier::regressToPreviousStage(QString reason) {
    return save([reason](ReturnToPlayService& s, ReturnToPlayProgression p) { return s.regressToPreviousStage(std::move(p), reason); });
}

const NotifierProviderFamily<RtpTrackerNotifier, QString> rtpTrackerProvider;

} // namespace kv
