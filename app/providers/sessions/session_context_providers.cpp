#include "app/providers/sessions/session_context_providers.h"

#include "app/providers/service_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/session_data/session_pod_data_provider.h"
#include "app/services/session_context_service.h"
#include "app/services/session_data_service.h"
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

QCoro::Task<void> setSessionPlayerLineup(ProviderContainer* container, QString sessionId, QString playerId,
                                         std::optional<bool> isStarter) {
    SessionContextService service;
    co_await service.updateSessionPlayerLineup(sessionId, playerId, isStarter);
    container->invalidate(sessionContextProvider(sessionId));
}

QCoro::Task<void> setSessionPlayerPosition(ProviderContainer* container, QString sessionId, QString playerId,
                                           std::optional<QString> position) {
    SessionContextService contextService;
    co_await contextService.updateSessionPlayerPosition(sessionId, playerId, position);
    std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
    co_await data->updatePositionForPlayer(playerId, position, sessionId);
    data->invalidateSessionPlayerPositionCache(sessionId);
    container->invalidate(sessionDataProvider(sessionId));
    container->invalidate(sessionContextProvider(sessionId));
}

QCoro::Task<void> removeSessionPlayer(ProviderContainer* container, QString sessionId, QString sessionPlayerId,
                                      QString playerId, bool withData) {
    if (withData) {
        std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
        co_await data->deleteSessionDataBySessionAndPlayer(sessionId, playerId);
    }
    SessionContextService service;
    co_await service.removePlayerFromSession(sessionPlayerId);
    container->invalidate(sessionContextProvider(sessionId));
    container->invalidate(sessionDataProvider(sessionId));
}

QCoro::Task<void> clearSessionPlayerData(ProviderContainer* container, QString sessionId, QString playerId,
                                         std::optional<QString> podAssignmentId) {
    std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
    co_await data->deleteSessionDataBySessionAndPlayer(sessionId, playerId);
    if (podAssignmentId) {
        SessionContextService service;
        co_await service.unassignPod(*podAssignmentId);
    }
    container->invalidate(sessionContextProvider(sessionId));
    container->invalidate(sessionDataProvider(sessionId));
}

QCoro::Task<void> assignSessionPlayerPod(ProviderContainer* container, QString sessionId, QString playerId, QString podId,
                                         std::optional<QString> assignmentId) {
    SessionContextService service;
    if (!assignmentId) {
        PodAssignmentMap pairs{{playerId, podId}};
        co_await service.assignPodsToPlayers(pairs, sessionId);
    } else {
        co_await service.reassignPod(*assignmentId, podId);
    }
    std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
    co_await data->reassignPodForPlayer(podId, playerId, sessionId);
    container->invalidate(sessionContextProvider(sessionId));
    container->invalidate(sessionDataProvider(sessionId));
}

QCoro::Task<std::vector<SessionTeamModel>> readSessionTeams(QString sessionId) {
    SessionContextService service;
    co_return co_await service.getSessionTeams(sessionId);
}

QCoro::Task<std::vector<PlayerPodAssignmentModel>> readSessionPodAssignments(QString sessionId) {
    SessionContextService service;
    co_return co_await service.getSessionPodAssignments(sessionId);
}

QCoro::Task<void> unassignSessionPlayerPods(ProviderContainer* container, QString sessionId, QString playerId) {
    SessionContextService service;
    const std::vector<PlayerPodAssignmentModel> assignments = co_await service.getSessionPodAssignments(sessionId);
    for (const auto& a : assignments) {
        if (a.player_id != playerId || a.unassigned_at) continue;
        co_await service.unassignPod(a.id);
    }
    container->invalidate(sessionContextProvider(sessionId));
}

QCoro::Task<void> saveSessionPodAssignments(ProviderContainer* container, QString sessionId,
                                            std::vector<std::pair<QString, QString>> assignments) {
    SessionContextService service;
    if (assignments.empty()) {
        const std::vector<PlayerPodAssignmentModel> rows = co_await service.getSessionPodAssignments(sessionId);
        for (const auto& a : rows) {
            if (a.unassigned_at) continue;
            co_await service.unassignPod(a.id);
        }
    } else {
        co_await service.assignPodsToPlayers(std::move(assignments), sessionId);
    }
    container->invalidate(sessionContextProvider(sessionId));
    container->invalidate(sessionPodDataProvider(sessionId));
}

} // namespace kv
