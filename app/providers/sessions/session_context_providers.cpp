#include "app/providers/sessions/session_context_providers.h"

#include "app/services/session_context_service.h"
#include "app/services/session_service.h"

namespace kv {

namespace {

QCoro::Task<SessionModel> sessionContextLoad(Ref, QString sessionId) {
    SessionContextService service;
    co_return co_await service.getSessionWithContext(std::move(sessionId));
}

QCoro::Task<std::vector<SessionModel>> sessionContextCompareMetaLoad(Ref, std::vector<QString> sessionIds) {
    if (sessionIds.empty()) co_return std::vector<SessionModel>{};
    SessionContextService service;
    co_return co_await service.getCompareSessionMeta(std::move(sessionIds));
}

QCoro::Task<std::vector<SessionModel>> sessionContextTeamSessionsLoad(Ref, QString teamId) {
    SessionService service;
    co_return co_await service.getCompareTeamSessions(std::move(teamId));
}

} // namespace

const FutureProviderFamily<SessionModel, QString> sessionContextProvider(&sessionContextLoad);
const FutureProviderFamily<std::vector<SessionModel>, std::vector<QString>> compareSessionMetaProvider(
    &sessionContextCompareMetaLoad);
const FutureProviderFamily<std::vector<SessionModel>, QString> compareTeamSessionsProvider(&sessionContextTeamSessionsLoad);

} // namespace kv
