#pragma once

#include <QString>
#include <vector>

namespace kv {

class SessionModel;

// A sorted copy of the sessions: "date_desc" newest first and "date_asc" oldest first (undated
// sessions last in both), "name" and "sport" by their text code unit by code unit (absent as
// empty); any other order keeps the sessions as given. Ties keep their order.
std::vector<SessionModel> sortSessions(std::vector<SessionModel> sessions, const QString& sortOrder);

} // namespace kv
