#pragma once

#include "platform/base/json_fwd.h"

#include <QCoroTask>
#include <QString>
#include <vector>

namespace kv {

// The team's full-session rows from `since` on, ordered by session date then row id, read in
// pages of `pageSize` until a page comes back short. A failure is thrown.
QCoro::Task<std::vector<Json>> fetchTeamSessionRows(QString teamId, QString since, int pageSize);

} // namespace kv
