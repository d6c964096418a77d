#pragma once

#include "app/services/client_source.h"
#include "platform/base/json_fwd.h"

#include <QCoroTask>
#include <QString>
#include <vector>

namespace kv {

// The team's full-session rows from `since` on, ordered by session date then row id, read in
// pages of `pageSize` (each through the source's client) until a page comes back short. A failure is thrown.
QCoro::Task<std::vector<Json>> fetchTeamSessionRows(ClientSource client, QString teamId, QString since, int pageSize);

} // namespace kv
