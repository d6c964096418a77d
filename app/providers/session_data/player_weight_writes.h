#pragma once

#include "platform/base/json_fwd.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kv {

// Stores the player's weight (kg, as given) and makes the coach's roster load again.
QCoro::Task<void> savePlayerWeight(ProviderContainer* container, QString playerId, double weightKg);
// Stores the momentum as the momentum_peak of that one session-data row and returns the row;
// with a session id, that session's data rows are read afresh.
QCoro::Task<Json> saveSessionMomentum(ProviderContainer* container, QString sessionDataId, double momentum,
                                      std::optional<QString> sessionId);

} // namespace kv
