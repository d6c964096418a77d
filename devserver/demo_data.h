#pragma once
// A demo data set for running the app against the local backend: one coach with two teams,
// their players and pods, the teams' thresholds (their sports' presets), nine weeks of both
// teams' sessions and two planned later in the week of the first seeding,
// who took part with which pod, an injured player in return to play, the coach's
// notifications, and a second club with pods of its own. The session data are not made here:
// the demo recordings program syncs them through the application's pipeline. Ids are fixed;
// the dates follow the first seeding.

#include "platform/base/date_time.h"

#include <string>

namespace kv::devserver {

class DevServer;

inline constexpr const char* demoCoachEmail = "coach@korvane.local";
inline constexpr const char* demoCoachId = "de010000-0000-4000-8000-000000000001";

// Inserts the demo rows the store lacks through the GraphQL executor as administrator, in one
// transaction: a row is left out when the store has its id, or a row of its own with one of its
// unique keys (a coach's edit, such as a player's sports entered anew), and then so are the rows
// under it; rows already there are never changed. The sessions are placed over the nine weeks
// before now (before the first seeding's now when the store has demo sessions). Does nothing
// when another account holds the demo coach's e-mail. Returns whether rows were written; throws
// std::runtime_error with the backend's message when the insert fails (nothing is written then).
// The server must be running.
bool seedDemoData(DevServer& server, DateTime now);
// As above, relative to Clock::instance().
bool seedDemoData(DevServer& server);

} // namespace kv::devserver
