#pragma once

#include "app/models/session_model.h"
#include "app/models/session_segment_model.h"
#include "app/models/user_model.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <vector>

namespace kv {

// One page of the signed-in coach's sessions (of those a search found, when searching), the
// number of all of them, of those found, and of the matches and trainings among all.
struct SessionsPage {
    std::vector<SessionModel> sessions;
    int64_t totalCount = 0;
    int64_t foundCount = 0;
    int64_t matchCount = 0;    // activity "match" in any case
    int64_t trainingCount = 0; // activity "training" in any case
};

// Sessions and their segments.
class SessionService {
public:
    explicit SessionService(ClientSource client) : client_(std::move(client)) {}
    // A non-empty search keeps the sessions whose name or sport contains it, without regard to
    // case; its characters carry no pattern meaning.
    QCoro::Task<SessionsPage> getSessions(UserModel user, int offset, QString search = QString());
    QCoro::Task<std::vector<SessionModel>> getSessionsByTeamId(QString teamId);
    QCoro::Task<std::vector<SessionModel>> getCompareTeamSessions(QString teamId);
    QCoro::Task<QString> addSession(Json columns);
    // Throws NotFoundException when no session the user may change has the id.
    QCoro::Task<void> updateSession(SessionModel session);
    // "planned", "in_progress", "completed" or "cancelled".
    QCoro::Task<void> updateSessionStatus(QString id, QString status);
    QCoro::Task<void> deleteSession(QString id);
    QCoro::Task<std::vector<SegmentModel>> insertSessionSegments(std::vector<SegmentModel> segments);
    QCoro::Task<void> deleteSegmentsBySession(QString sessionId);
    QCoro::Task<void> deleteSegmentsBySessionAndPlayer(QString sessionId, QString playerId);
    QCoro::Task<void> deleteSegment(QString id);
    // Deletes the session's segments (the player's own when a player is given, else all) and
    // inserts these in the same request, so a refused insert keeps the stored ones. Given a
    // player, these become his new rows and the session-wide segments stay for the others. The
    // stored segments with their ids.
    QCoro::Task<std::vector<SegmentModel>> replaceSessionSegments(QString sessionId, std::optional<QString> playerId,
                                                                  std::vector<SegmentModel> segments);

    // The UpdateSession variables of a record: times as UTC ISO-8601 text.
    static Json updateVariables(const SessionModel& session);

private:
    ClientSource client_;
};

} // namespace kv
