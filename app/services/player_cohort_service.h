#pragma once

#include "app/graphql/operation_exception.h"
#include "platform/base/json_fwd.h"
#include "app/services/client_source.h"

#include <QCoroTask>
#include <QString>
#include <vector>

namespace kv {

// The peer cohort's reads: a player's session memberships of a year, a playing category's
// memberships across every coach (ids, positions and categories only, never names), the
// full-session figures of a list of sessions and the reference benchmarks. Each gives the
// root field's rows (an empty list when the reply has none) and throws a GraphQL error.
class PlayerCohortService {
public:
    explicit PlayerCohortService(ClientSource client) : client_(std::move(client)) {}
    // The most session ids one GetSessionDataForSessions may name.
    static constexpr int kMaxSessionIds = 400;

    // since/until: UTC ISO-8601 instants; network only.
    QCoro::Task<Json> getPlayerYearMemberships(QString playerId, QString since, QString until);
    QCoro::Task<Json> getSessionPlayersByCategory(QString category, QString since, QString until);
    // Full-session rows (no drill) of the sessions; at most kMaxSessionIds ids are sent.
    QCoro::Task<Json> getSessionDataForSessions(std::vector<QString> sessionIds);
    QCoro::Task<Json> getPositionAgeBenchmarks(QString sport, int year, QString category);

    static const char* yearMembershipsDocument();
    static const char* sessionPlayersByCategoryDocument();
    static const char* sessionDataForSessionsDocument();
    static const char* positionAgeBenchmarksDocument();

private:
    ClientSource client_;
};

} // namespace kv
