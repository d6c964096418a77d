#pragma once
// The load figures of the player rows (acwr_current, load_risk_level, the HMLD and explosive
// averages, acwr_updated_at, last_session_date): the hosted backend's scheduled job fills them;
// here they follow every write of a player's session data, and every player is brought up to
// date when the store opens.

#include "devserver/store.h"

#include <cstdint>

namespace kv::devserver {

// Marks, on this connection, the players whose full-session rows or whose sessions' dates
// change (temporary triggers; nothing is added to the stored schema).
void trackPlayerLoad(Store& store);

// Recomputes the figures of the marked players as of `nowMicros` (UTC) and clears the marks.
// Runs inside the caller's transaction.
void refreshMarkedPlayerLoad(Store& store, int64_t nowMicros);

// Recomputes the figures of every player that has session data or figures.
void refreshAllPlayerLoad(Store& store, int64_t nowMicros);

} // namespace kv::devserver
