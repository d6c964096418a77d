/*
 * Loads session contexts, comparison metadata and team sessions for the provider families, and
 * carries out the writes on a session's players, teams and pods. A write reads its services from
 * the container, awaits the backend and then invalidates the holders that show the changed data.
 * Where a later step can fail after an earlier one was written, several writes hold the exception
 * until the invalidations are done and throw it afterwards. The container is a raw pointer that
 * the writes use after their awaits, so it has to outlive the returned task.
 */
#include "app/providers/sessions/session_context_providers.h"
#include "app/services/client_source.h"
#include "app/providers/graphql_client_provider.h"

#include "app/providers/service_providers.h"
#include "app/providers/session_data/session_data_providers.h"
#include "app/providers/session_data/session_pod_data_provider.h"
#include "app/services/session_context_service.h"
#include "app/services/session_data_service.h"
#include "app/services/session_service.h"
#include "app/services/team_service.h"

#include <set>

namespace kv {

namespace {

// The service is a local of this coroutine, so the inner task is awaited here and not handed back:
// returning it directly would destroy the service before the answer came.
QCoro::Task<SessionModel> sessionContextLoad(Ref ref, QString sessionId) {
    SessionContextService service(ref.read(graphQLClientProvider));
    co_return co_await service.getSessionWithContext(std::move(sessionId));
}

QCoro::Task<std::vector<SessionModel>> sessionContextCompareMetaLoad(Ref ref, std::vector<QString> sessionIds) {
    // No ids means an empty result at once, without reading the client or sending a request.
    if (sessionIds.empty()) co_return std::vector<SessionModel>{};
    SessionContextService service(ref.read(graphQLClientProvider));
    co_return co_await service.getCompareSessionMeta(std::move(sessionIds));
}

QCoro::Task<std::vector<SessionModel>> sessionContextTeamSessionsLoad(Ref ref, QString teamId) {
    SessionService service(ref.read(graphQLClientProvider));
    co_return co_await service.getCompareTeamSessions(std::move(teamId));
}

} // namespace

const FutureProviderFamily<SessionModel, QString> sessionContextProvider(&sessionContextLoad);
const FutureProviderFamily<std::vector<SessionModel>, std::vector<QString>> compareSessionMetaProvider(
    &sessionContextCompareMetaLoad);
const FutureProviderFamily<std::vector<SessionModel>, QString> compareTeamSessionsProvider(&sessionContextTeamSessionsLoad);

// A failed write leaves through the co_await, so the held context is dropped only after the
// backend accepted the change.
QCoro::Task<void> setSessionPlayerLineup(ProviderContainer* container, QString sessionId, QString playerId,
                                         std::optional<bool> isStarter) {
    SessionContextService service(container->read(graphQLClientProvider));
    co_await service.updateSessionPlayerLineup(sessionId, playerId, isStarter);
    container->invalidate(sessionContextProvider(sessionId));
}

// Two writes in a fixed order: the enrolment's position, then the player's data rows. A failure of
// the first propagates as it is and nothing is invalidated; a failure of the second arrives
// wrapped, so a caller can tell by the exception type that the enrolment already has the new
// position.
QCoro::Task<void> setSessionPlayerPosition(ProviderContainer* container, QString sessionId, QString playerId,
                                           std::optional<QString> position) {
    SessionContextService contextService(container->read(graphQLClientProvider));
    co_await contextService.updateSessionPlayerPosition(sessionId, playerId, position);
    // Held and not thrown at once, because the first write stands and both holders below must be
    // dropped whatever happened to the rows.
    std::exception_ptr rowsFailure;
    try {
        std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
        co_await data->updatePositionForPlayer(playerId, position, sessionId);
        // Reached only when the rows were updated; a failed update jumps past it to the handler.
        data->invalidateSessionPlayerPositionCache(sessionId);
    } catch (...) {
        rowsFailure = std::current_exception();
    }
    container->invalidate(sessionDataProvider(sessionId));
    container->invalidate(sessionContextProvider(sessionId));
    if (rowsFailure) throw SessionRowsNotUpdatedException(rowsFailure);
}

QCoro::Task<void> removeSessionPlayer(ProviderContainer* container, QString sessionId, QString sessionPlayerId,
                                      QString playerId, bool withData) {
    // The data rows go first, so a failure there leaves the player enrolled and the call can be
    // repeated. playerId serves only this step; the removal itself goes by sessionPlayerId.
    if (withData) {
        std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
        co_await data->deleteSessionDataBySessionAndPlayer(sessionId, playerId);
    }
    SessionContextService service(container->read(graphQLClientProvider));
    co_await service.removePlayerFromSession(sessionPlayerId);
    container->invalidate(sessionContextProvider(sessionId));
    container->invalidate(sessionDataProvider(sessionId));
}

QCoro::Task<void> clearSessionPlayerData(ProviderContainer* container, QString sessionId, QString playerId,
                                         std::optional<QString> podAssignmentId) {
    std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
    co_await data->deleteSessionDataBySessionAndPlayer(sessionId, playerId);
    // Without an assignment id the data rows are still deleted and no unassign request is sent.
    if (podAssignmentId) {
        SessionContextService service(container->read(graphQLClientProvider));
        co_await service.unassignPod(*podAssignmentId);
    }
    container->invalidate(sessionContextProvider(sessionId));
    container->invalidate(sessionDataProvider(sessionId));
}

// The assignment is settled first and the data rows follow, with the failure handling of
// setSessionPlayerPosition: an error from the assignment propagates unchanged, one from the rows
// is thrown wrapped after the invalidations.
QCoro::Task<void> assignSessionPlayerPod(ProviderContainer* container, QString sessionId, QString playerId, QString podId,
                                         std::optional<QString> assignmentId) {
    SessionContextService service(container->read(graphQLClientProvider));
    if (!assignmentId) {
        // A single pair, with the player first and the pod second; saveSessionPodAssignments
        // builds its pairs in the same order.
        PodAssignmentMap pairs{{playerId, podId}};
        co_await service.assignPodsToPlayers(pairs, sessionId);
    } else {
        co_await service.reassignPod(*assignmentId, podId);
    }
    std::exception_ptr rowsFailure;
    try {
        std::shared_ptr<SessionDataService> data = container->read(sessionDataServiceProvider);
        co_await data->reassignPodForPlayer(podId, playerId, sessionId);
    } catch (...) {
        rowsFailure = std::current_exception();
    }
    container->invalidate(sessionContextProvider(sessionId));
    container->invalidate(sessionDataProvider(sessionId));
    if (rowsFailure) throw SessionRowsNotUpdatedException(rowsFailure);
}

QCoro::Task<std::vector<SessionTeamModel>> readSessionTeams(ProviderContainer* container, QString sessionId) {
    SessionContextService service(container->read(graphQLClientProvider));
    co_return co_await service.getSessionTeams(sessionId);
}

QCoro::Task<std::vector<PlayerPodAssignmentModel>> readSessionPodAssignments(ProviderContainer* container, QString sessionId) {
    SessionContextService service(container->read(graphQLClientProvider));
    co_return co_await service.getSessionPodAssignments(sessionId);
}

QCoro::Task<void> unassignSessionPlayerPods(ProviderContainer* container, QString sessionId, QString playerId) {
    SessionContextService service(container->read(graphQLClientProvider));
    const std::vector<PlayerPodAssignmentModel> assignments = co_await service.getSessionPodAssignments(sessionId);
    for (const auto& a : assignments) {
        // The rows cover the whole session and include ended assignments, so other players' rows
        // and those with unassigned_at are passed over. If the player has several current ones,
        // they are ended one after another.
        if (a.player_id != playerId || a.unassigned_at) continue;
        co_await service.unassignPod(a.id);
    }
    container->invalidate(sessionContextProvider(sessionId));
}

// Compares the stored assignments with the wanted pairs and sends only the difference. With A on
// pod 1 and B on pod 2 stored, and A on 1 and B on 3 wanted, A's row is kept, B's row on pod 2 is
// ended, B on 3 is added, and the result is 1 + 1 = 2.
QCoro::Task<int> saveSessionPodAssignments(ProviderContainer* container, QString sessionId,
                                           std::vector<std::pair<QString, QString>> assignments) {
    SessionContextService service(container->read(graphQLClientProvider));
    std::exception_ptr failure;
    int current = 0;
    try {
        const std::set<std::pair<QString, QString>> wanted(assignments.begin(), assignments.end());
        std::set<std::pair<QString, QString>> kept;
        const std::vector<PlayerPodAssignmentModel> rows = co_await service.getSessionPodAssignments(sessionId);
        // Ended first, so that a pod moved to another player starts a new assignment.
        for (const auto& a : rows) {
            if (a.unassigned_at) continue;
            const std::pair<QString, QString> pair{a.player_id, a.pod_id};
            // The insert succeeds once per pair, so a second current row for the same player and
            // pod falls through and is ended. The order of the two tests matters: an unwanted pair
            // must not get into kept, which is also counted for the result.
            if (wanted.count(pair) && kept.insert(pair).second) continue;
            co_await service.unassignPod(a.id);
        }
        PodAssignmentMap fresh;
        // Walks the caller's vector and not the set, so new assignments are sent in the order
        // given.
        for (const auto& pair : assignments)
            if (!kept.count(pair)) fresh.push_back(pair);
        if (!fresh.empty()) co_await service.assignPodsToPlayers(fresh, sessionId);
        current = int(kept.size() + fresh.size());
    } catch (...) {
        // Some assignments may already have ended when a later request fails, so the holders are
        // invalidated first and the failure is rethrown below.
        failure = std::current_exception();
    }
    container->invalidate(sessionContextProvider(sessionId));
    container->invalidate(sessionPodDataProvider(sessionId));
    if (failure) std::rethrow_exception(failure);
    co_return current;
}

QCoro::Task<void> addPlayersToSession(ProviderContainer* container, QString sessionId, std::vector<QString> playerIds) {
    SessionContextService service(container->read(graphQLClientProvider));
    co_await service.enrollPlayersInSession(std::move(playerIds), sessionId);
    container->invalidate(sessionContextProvider(sessionId));
}

// Links the team, reads its members and enrols the active ones, in that order. If reading or
// enrolling fails, the link may already be stored, which is why the context is invalidated before
// the failure is rethrown.
QCoro::Task<int> assignTeamToSession(ProviderContainer* container, QString sessionId, QString teamId,
                                     std::optional<QString> addedByUserId) {
    SessionContextService service(container->read(graphQLClientProvider));
    std::exception_ptr failure;
    int enrolled = 0;
    try {
        co_await service.addTeamToSession(sessionId, teamId, addedByUserId);
        std::shared_ptr<TeamService> teams = container->read(teamServiceProvider);
        const TeamModel team = co_await teams->getTeam(teamId);
        std::vector<QString> playerIds;
        // A team without a member list counts as one with no members. Inactive memberships, and
        // those whose player or player id is absent or empty, are left out, so the enrolment gets
        // only usable ids.
        for (const TeamPlayerModel& m : team.teamPlayers.value_or(std::vector<TeamPlayerModel>{}))
            if (m.is_active && m.player && m.player->id && !m.player->id->isEmpty()) playerIds.push_back(*m.player->id);
        if (!playerIds.empty()) {
            const std::vector<SessionPlayerModel> rows = co_await service.enrollPlayersInSession(playerIds, sessionId);
            // Counts the rows the enrolment gave back, not the ids sent; it stays 0 when there was
            // nobody to enrol.
            enrolled = int(rows.size());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    container->invalidate(sessionContextProvider(sessionId));
    if (failure) std::rethrow_exception(failure);
    co_return enrolled;
}

// The message is fixed; the text and type of the underlying error are reached only by rethrowing
// cause.
SessionRowsNotUpdatedException::SessionRowsNotUpdatedException(std::exception_ptr c)
    : std::runtime_error("The player's data rows were not updated"), cause(std::move(c)) {}

} // namespace kv
