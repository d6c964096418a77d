#pragma once
// A demo data set for running the app against the local backend: one coach with two teams,
// their players, pods and a month of sessions with metric rows. Ids and figures are fixed;
// only the dates follow the given "now".

#include "platform/base/date_time.h"

#include <string>

namespace kv::devserver {

class DevServer;

inline constexpr const char* demoCoachEmail = "coach@korvane.local";
inline constexpr const char* demoCoachId = "de010000-0000-4000-8000-000000000001";

// Inserts the demo data through the GraphQL executor as administrator, in one transaction,
// with the sessions placed over the four weeks before now. Does nothing when the demo coach
// (by id or e-mail) already exists. Returns whether rows were written; throws
// std::runtime_error with the backend's message when the insert fails (nothing is written then).
// The server must be running.
bool seedDemoData(DevServer& server, DateTime now);
// As above, relative to Clock::instance().
bool seedDemoData(DevServer& server);

} // namespace kv::devserver
