/*
 * Cuts a copy of the results to 50 entries per list, leaving the original whole.
 */
#include "app/models/search_results.h"


namespace kv {

SearchResults SearchResults::topResults() const {
    SearchResults r = *this;
    // Without the size check, resize would pad a shorter list with default entries.
    if (r.players.size() > 50) r.players.resize(50);
    if (r.sessions.size() > 50) r.sessions.resize(50);
    if (r.teams.size() > 50) r.teams.resize(50);
    return r;
}

} // namespace kv
