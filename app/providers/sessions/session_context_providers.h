#pragma once

#include "app/models/session_model.h"
#include "platform/state/provider.h"

#include <QString>
#include <vector>

namespace kv {

// One session with its teams, players, current pod assignments, segments and events; one
// holder per session id. Whoever changes a session's context invalidates it.
extern const FutureProviderFamily<SessionModel, QString> sessionContextProvider;
// Metadata of several sessions (empty for no ids).
extern const FutureProviderFamily<std::vector<SessionModel>, std::vector<QString>> compareSessionMetaProvider;
// A team's sessions offered for comparison (at most 200, newest first).
extern const FutureProviderFamily<std::vector<SessionModel>, QString> compareTeamSessionsProvider;

} // namespace kv
