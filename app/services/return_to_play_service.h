#pragma once

#include "app/models/return_to_play.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kv {

// A player's return-to-play plan through its seven stages.
class ReturnToPlayService {
public:
    explicit ReturnToPlayService(ClientSource client) : client_(std::move(client)) {}
    QCoro::Task<std::optional<ReturnToPlayProgression>> getProgression(QString playerId);
    // Stores a new plan with the pre-injury distance baseline. When the player had a plan
    // before, its stage history and notes are kept at the front of the new plan's lists.
    QCoro::Task<ReturnToPlayProgression> startProgression(ReturnToPlayProgression plan);
    QCoro::Task<ReturnToPlayProgression> progressToNextStage(ReturnToPlayProgression plan, QString notes);
    QCoro::Task<ReturnToPlayProgression> regressToPreviousStage(ReturnToPlayProgression plan, QString reason);
    QCoro::Task<ReturnToPlayProgression> grantMedicalClearance(ReturnToPlayProgression plan, QString medicalNotes);
    QCoro::Task<ReturnToPlayProgression> addNote(ReturnToPlayProgression plan, QString authorId, QString authorName,
                                                 QString text);
    QCoro::Task<ReturnToPlayProgression> addLoadData(ReturnToPlayProgression plan, QString sessionType, double load);
    // The plan without that load entry (matched on every stored field); a ServiceException when
    // the plan no longer holds it.
    QCoro::Task<ReturnToPlayProgression> removeLoadData(ReturnToPlayProgression plan, RTPLoadData entry);


private:
    QCoro::Task<ReturnToPlayProgression> store(ReturnToPlayProgression plan);
    ClientSource client_;
};

} // namespace kv
