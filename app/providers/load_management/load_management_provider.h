#pragma once

#include "app/models/session_data_model.h"
#include "platform/base/json_fwd.h"
#include "platform/state/provider.h"

#include <QString>
#include <vector>

namespace kv {

// The readiness summary of the players (getTeamReadiness's nine keys): every player's load
// window requested at once; a failed request counts as a player without rows. An id given
// twice counts once.
QCoro::Task<Json> _readinessFor(Ref ref, std::vector<QString> playerIds);

// The readiness summary of a team's active members; an error of the membership read is the
// holder's error.
extern const FutureProviderFamily<Json, QString> teamReadinessProvider;
// The readiness summary of the coach's roster, rebuilt when the roster changes.
extern const FutureProvider<Json> coachReadinessProvider;
// One player's ACWR map over the load window; the eight-key no-data map without rows.
extern const FutureProviderFamily<Json, QString> playerACWRProvider;
// One player's load window: full-session rows of the last 28 days, newest first, at most 500.
extern const FutureProviderFamily<std::vector<SessionDataModel>, QString> playerLoadProvider;

} // namespace kv
