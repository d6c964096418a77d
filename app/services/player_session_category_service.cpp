/*
 * Fetches a player's category and age for each session membership with one GraphQL query and
 * returns the raw rows.
 */
#include "app/services/player_session_category_service.h"

#include "app/services/service_support.h"

namespace kv {

namespace {

// Filters by player alone, with no date range and no condition on the session's deleted_at.
const char* const kGetPlayerSessionCategories =
    "query GetPlayerSessionCategories($player_id: uuid!) {\n"
    "  session_players(where: {player_id: {_eq: $player_id}}) {\n"
    "    session_id\n"
    "    category_at_session\n"
    "    age_at_session\n"
    "  }\n"
    "}";

} // namespace

QCoro::Task<std::vector<Json>> PlayerSessionCategoryService::getPlayerSessionCategories(QString playerId) {
    Json variables = {{"player_id", playerId.toStdString()}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kGetPlayerSessionCategories), std::move(variables));
    // Throws before the rows are read, so an error cannot pass for an empty history.
    svc::throwOnError(r);
    co_return svc::rowsOf(r.data, "session_players");
}

} // namespace kv
