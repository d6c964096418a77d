#pragma once
// The return-to-play tracker's plan of one player: its load and the saves of the tracker's
// actions, which run one after another so that a later save never undoes an earlier one.

#include "app/models/return_to_play.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace kv {

class ReturnToPlayService;

struct RtpTrackerState {
    bool loading = true;
    std::exception_ptr loadError{};
    std::optional<ReturnToPlayProgression> plan{};
};

class RtpTrackerNotifier : public Notifier<RtpTrackerState>, public FamilyMember<QString> {
public:
    // A save: the service call made with the plan it is applied to; it gives the stored plan.
    using Change = std::function<QCoro::Task<ReturnToPlayProgression>(ReturnToPlayService&, ReturnToPlayProgression)>;

    RtpTrackerState build() override { return {}; }
    // The player's newest plan, active or not. A failure is kept as the load failure and the
    // plan shown before stays.
    QCoro::Task<void> load();
    // Waits for the saves queued before it, then applies `change` to the plan the last of them
    // left (without a plan, the change gets an empty one) and shows what it returns. On failure
    // the plan is unchanged and the error comes back.
    struct Outcome {
        std::exception_ptr failure{};
    };
    QCoro::Task<Outcome> save(Change change);
    // The tracker's actions, each one save.
    QCoro::Task<Outcome> start(ReturnToPlayProgression fresh);
    QCoro::Task<Outcome> grantMedicalClearance(QString medicalNotes);
    QCoro::Task<Outcome> addLoadData(QString sessionType, double load);
    QCoro::Task<Outcome> removeLoadData(RTPLoadData entry);
    QCoro::Task<Outcome> addNote(QString authorId, QString authorName, QString text);
    QCoro::Task<Outcome> progressToNextStage(QString notes);
    QCoro::Task<Outcome> regressToPreviousStage(QString reason);

private:
    QFuture<void> lastSave_;
};
extern const NotifierProviderFamily<RtpTrackerNotifier, QString> rtpTrackerProvider;

} // namespace kv
