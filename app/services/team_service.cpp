/*
 * Reads and writes teams, their memberships, players and player sports through GraphQL documents
 * held as constants. A typical method puts its arguments into JSON variables, sends a document,
 * throws on a reported error, then checks or converts the rows, and most log a failure before
 * rethrowing it. Teams and memberships are not deleted but marked, by deleted_at and is_active,
 * and the list queries filter on those marks. The coroutines take their arguments by value, so
 * these stay alive in the coroutine across each co_await.
 */
#include "app/services/team_service.h"

#include "app/services/account_reach.h"
#include "app/services/service_support.h"

#include <QRegularExpression>

namespace kv {

namespace {

// These macros are string literals that the compiler joins with their neighbours, so the spaces at
// their edges matter: without one, two field names would run together. They are undefined again
// once the documents are built.
#define KV_TEAM_FIELDS "id name sport description age_group level location contact_email season is_generic created_at"
// last_session and next_session are two aliases of the same relation, each limited to one row. The
// split at now() uses _lte for one and _gt for the other, so a session can't be both, and one
// dated exactly now counts as the last.
#define KV_TEAM_AGGREGATES                                                                                       \
    " team_players_aggregate(where: {is_active: {_eq: true}}) { aggregate { count } }"                           \
    " session_teams_aggregate(where: {session: {deleted_at: {_is_null: true}}}) { aggregate { count } }"         \
    " last_session: session_teams(where: {session: {deleted_at: {_is_null: true}, date: {_lte: \"now()\"}}},"    \
    " order_by: {session: {date: desc}}, limit: 1) { session { date name } }"                                     \
    " next_session: session_teams(where: {session: {deleted_at: {_is_null: true}, date: {_gt: \"now()\"}}},"     \
    " order_by: {session: {date: asc}}, limit: 1) { session { date name } }"
#define KV_PLAYER_PROFILE_FIELDS                                                                                  \
    "id user_id preferred_sport position age_group school club id_number contact_number first_name last_name"    \
    " is_managed is_generic date_of_birth personal_max_speed_ms last_max_speed_date height_cm weight_kg"
// Contains the profile macro, which is expanded where this one is used, so both must still be
// defined at that point.
#define KV_MEMBERSHIP_FIELDS                                                                                      \
    "id team_id player_id jersey_number role is_active joined_at notes default_pod_id pod { id name }"           \
    " player { " KV_PLAYER_PROFILE_FIELDS " user { id name surname dob contact_number } }"
#define KV_LISTED_PLAYER_FIELDS                                                                                   \
    "id user_id preferred_sport position age_group school club id_number contact_number first_name last_name"    \
    " is_managed is_generic user { id name surname email }"
#define KV_PLAYER_SPORT_FIELDS "id player_id sport_value is_primary created_at sport { value title }"

// Takes live teams that the user reaches or that are generic. Sorting by is_generic first puts
// false before true, so the user's own teams come ahead of the generic ones, each group by name.
const char* const kGetTeams =
    "query GetTeams($id: uuid!) { teams(where: {deleted_at: {_is_null: true}, _or: [" KV_TEAMS_REACHED("$id") ","
    " {is_generic: {_eq: true}}]}, order_by: [{is_generic: asc}, {name: asc}]) { " KV_TEAM_FIELDS KV_TEAM_AGGREGATES
    " } }";
const char* const kGetTeam =
    "query GetTeam($id: uuid!) { teams_by_pk(id: $id) { " KV_TEAM_FIELDS
    " team_players(where: {is_active: {_eq: true}}, order_by: {joined_at: asc}) { " KV_MEMBERSHIP_FIELDS " }"
    KV_TEAM_AGGREGATES " } }";
const char* const kAddTeam =
    "mutation AddTeam($object: teams_insert_input!) { insert_teams_one(object: $object) { id } }";
const char* const kUpdateTeam =
    "mutation UpdateTeam($id: uuid!, $name: String, $sport: String, $description: String, $age_group: String,"
    " $level: String, $location: String, $contact_email: String, $season: String) {"
    " update_teams_by_pk(pk_columns: {id: $id}, _set: {name: $name, sport: $sport, description: $description,"
    " age_group: $age_group, level: $level, location: $location, contact_email: $contact_email, season: $season})"
    " { id name sport description age_group level location contact_email season } }";
// Only stamps deleted_at, so the row and its memberships stay; getTeams then no longer lists the
// team.
const char* const kDeleteTeam =
    "mutation DeleteTeam($id: uuid!) { update_teams_by_pk(pk_columns: {id: $id}, _set: {deleted_at: \"now()\"}) { id } }";

const char* const kGetTeamPlayers =
    "query GetTeamPlayers($team_id: uuid!) { team_players(where: {team_id: {_eq: $team_id}, is_active: {_eq: true}},"
    " order_by: {joined_at: asc}) { " KV_MEMBERSHIP_FIELDS " } }";
const char* const kGetPlayerTeamIds =
    "query GetPlayerTeamIds($player_id: uuid!) { team_players(where: {player_id: {_eq: $player_id},"
    " is_active: {_eq: true}}) { id team_id } }";
// A player who left the team is reactivated on his old row; the jersey number and the role are
// replaced only when the caller gives them, so a re-added player keeps his number and captaincy.
QString addPlayerToTeamDocument(bool jerseyGiven, bool roleGiven) {
    // The two placeholders extend the list of columns overwritten on a conflict. With only a
    // jersey number given, it becomes is_active, left_at, jersey_number, and the stored role
    // stays. The insert part still names every column, so a first-time member gets them all. The
    // list leaves joined_at out, so this update does not set a new joining date on a returning
    // player.
    return QString::fromUtf8(
               "mutation AddPlayerToTeam($team_id: uuid!, $player_id: uuid!, $jersey_number: String, $role: String) {"
               " insert_team_players_one(object: {team_id: $team_id, player_id: $player_id, jersey_number: $jersey_number,"
               " role: $role, is_active: true, left_at: null}, on_conflict: {constraint: team_players_team_id_player_id_key,"
               " update_columns: [is_active, left_at%1%2]}) { id team_id player_id jersey_number role is_active joined_at } }")
        .arg(QString::fromUtf8(jerseyGiven ? ", jersey_number" : ""), QString::fromUtf8(roleGiven ? ", role" : ""));
}
// Keeps the row and marks it inactive with a leaving time; addPlayerToTeam can later revive that
// same row through its conflict rule.
const char* const kRemovePlayerFromTeam =
    "mutation RemovePlayerFromTeam($team_player_id: uuid!) { update_team_players_by_pk(pk_columns: {id:"
    " $team_player_id}, _set: {is_active: false, left_at: \"now()\"}) { id } }";
// In GraphQL, a variable that is left out drops its field from _set, while one sent as null sets
// the column to null. updateTeamPlayer depends on this difference.
const char* const kUpdateTeamPlayer =
    "mutation UpdateTeamPlayer($team_player_id: uuid!, $jersey_number: String, $role: String, $notes: String) {"
    " update_team_players_by_pk(pk_columns: {id: $team_player_id}, _set: {jersey_number: $jersey_number,"
    " role: $role, notes: $notes}) { id jersey_number role notes } }";
// Finds a player through the coach link, the creator, an active membership in a team of this
// coach, or the shared memberships condition. These are alternatives in one filter on players, so
// someone who matches several still comes back once. The id ends the sort order because many
// players can share a first name, and paging needs a fixed order. The default limit and offset
// apply only when the caller sends none.
const char* const kGetCoachPlayers =
    "query GetCoachPlayers($coach_id: uuid!, $limit: Int = 30, $offset: Int = 0) { players(where: {_or: ["
    "{coach_id: {_eq: $coach_id}}, {created_by_user_id: {_eq: $coach_id}}, {team_players: {is_active: {_eq: true},"
    " team: {coach_user_id: {_eq: $coach_id}}}}, " KV_PLAYERS_OF_MEMBERSHIPS("$coach_id") "]}, order_by: [{first_name: asc_nulls_last}, {id: asc}],"
    " limit: $limit, offset: $offset) { id user_id team_id preferred_sport position age_group school club id_number"
    " contact_number first_name last_name is_managed is_generic date_of_birth personal_max_speed_ms"
    " last_max_speed_date weight_kg height_cm acwr_current load_risk_level hmld_7d_avg hmld_28d_avg"
    " last_session_date created_at updated_at user { id name surname dob contact_number }"
    " team_players(where: {is_active: {_eq: true}}) { id team_id jersey_number role default_pod_id"
    " team { id name sport } pod { id name } }"
    " session_data_aggregate(where: {drill_id: {_is_null: true}, session: {deleted_at: {_is_null: true}}}) {"
    " aggregate { count sum { total_distance_m } max { created_at } } }"
    " last_session: session_data(where: {drill_id: {_is_null: true}, session: {deleted_at: {_is_null: true},"
    " date: {_lte: \"now()\"}}}, order_by: {session: {date: desc}}, limit: 1) { session { date } } } }";
// Leaves out players with an active membership in this team, so former members are offered again.
// A null is_generic counts as an ordinary player. The list stops at 200; beyond that a player has
// to be found by search.
const char* const kGetAvailablePlayers =
    "query GetAvailablePlayers($team_id: uuid!) { players(where: {_and: [{_not: {team_players: {team_id: {_eq:"
    " $team_id}, is_active: {_eq: true}}}}, {_or: [{is_generic: {_eq: false}}, {is_generic: {_is_null: true}}]}]},"
    " order_by: [{first_name: asc}, {last_name: asc}, {id: asc}], limit: 200) { " KV_LISTED_PLAYER_FIELDS " } }";
// The whole filter is a variable because the number of conditions grows with the words typed;
// searchAvailableWhere builds it.
const char* const kSearchAvailablePlayers =
    "query SearchAvailablePlayers($where: players_bool_exp!) { players(where: $where, order_by: {first_name: asc},"
    " limit: 20) { " KV_LISTED_PLAYER_FIELDS " } }";
const char* const kGetGenericPlayers =
    "query GetGenericPlayers { players(where: {is_generic: {_eq: true}}, order_by: {last_name: asc_nulls_last}) {"
    " id user_id preferred_sport position age_group school club id_number contact_number first_name last_name"
    " is_managed is_generic date_of_birth personal_max_speed_ms last_max_speed_date weight_kg height_cm"
    " last_session_date created_at updated_at user { id name surname dob contact_number } } }";

const char* const kCreateManagedPlayer =
    "mutation CreateManagedPlayer($player: players_insert_input!) { insert_players_one(object: $player) { id } }";
// Also relies on left-out variables: updateManagedPlayer sends only the fields to change, and the
// rest of the row keeps its values.
const char* const kUpdateManagedPlayer =
    "mutation UpdateManagedPlayer($player_id: uuid!, $first_name: String, $last_name: String, $position: String,"
    " $age_group: String, $contact_number: String, $school: String, $club: String, $id_number: String,"
    " $height_cm: numeric, $weight_kg: numeric) { update_players_by_pk(pk_columns: {id: $player_id}, _set: {"
    "first_name: $first_name, last_name: $last_name, position: $position, age_group: $age_group,"
    " contact_number: $contact_number, school: $school, club: $club, id_number: $id_number,"
    " height_cm: $height_cm, weight_kg: $weight_kg}) { id first_name last_name position age_group height_cm"
    " weight_kg preferred_sport } }";
const char* const kUpdatePlayerWeight =
    "mutation UPDATE_PLAYER_WEIGHT($player_id: uuid!, $weight_kg: numeric!) { update_players_by_pk(pk_columns:"
    " {id: $player_id}, _set: {weight_kg: $weight_kg}) { id weight_kg } }";
const char* const kGetPlayerSports =
    "query GetPlayerSports($player_id: uuid!) { player_sports(where: {player_id: {_eq: $player_id}},"
    " order_by: {created_at: asc}) { " KV_PLAYER_SPORT_FIELDS " } }";
// An empty update_columns list turns a conflict into a no-op: a sport the player already has keeps
// its stored row, including its is_primary mark, and is not returned.
const char* const kAddPlayerSportsBatch =
    "mutation AddPlayerSportsBatch($objects: [player_sports_insert_input!]!) { insert_player_sports(objects:"
    " $objects, on_conflict: {constraint: player_sports_player_id_sport_value_key, update_columns: []}) {"
    " affected_rows returning { " KV_PLAYER_SPORT_FIELDS " } } }";
// Mutation fields run in the order written, so the old rows are gone before the new ones are
// inserted and can't collide with them. Swapping the two would delete the rows just added.
const char* const kReplacePlayerSports =
    "mutation ReplacePlayerSports($player_id: uuid!, $objects: [player_sports_insert_input!]!) {"
    " delete_player_sports(where: {player_id: {_eq: $player_id}}) { affected_rows }"
    " insert_player_sports(objects: $objects) { affected_rows returning { " KV_PLAYER_SPORT_FIELDS " } } }";
const char* const kUpdatePlayerPreferredSport =
    "mutation UpdatePlayerPreferredSport($player_id: uuid!, $preferred_sport: String!) { update_players_by_pk("
    "pk_columns: {id: $player_id}, _set: {preferred_sport: $preferred_sport}) { id preferred_sport } }";

#undef KV_TEAM_FIELDS
#undef KV_TEAM_AGGREGATES
#undef KV_PLAYER_PROFILE_FIELDS
#undef KV_MEMBERSHIP_FIELDS
#undef KV_LISTED_PLAYER_FIELDS
#undef KV_PLAYER_SPORT_FIELDS

const QString kTeamLog = QString::fromUtf8("[TeamService] ");

QString teamLine(const char* text) { return kTeamLog + QLatin1String(text); }

// Puts the given player id on a copy of each sport, so the rows belong to that player whatever id
// the models carried. The callers' models are not changed.
Json teamSportInsertForms(const QString& playerId, const std::vector<PlayerSportModel>& sports) {
    Json objects = Json::array();
    for (const auto& s : sports) objects.push_back(s.copyWith({.player_id = playerId}).toInsertInput());
    return objects;
}

// The calendar date part of a date's ISO text ("2005-03-14"), without a zone conversion.
Json teamDateOnly(const std::optional<DateTime>& d) {
    // No date becomes JSON null, which stores no birth date. Cutting at the "T" keeps the day as
    // written, whereas a conversion to another zone could shift it by one.
    if (!d) return nullptr;
    const QString iso = d->toIso8601String();
    return iso.section(QLatin1Char('T'), 0, 0).toStdString();
}

} // namespace

QCoro::Task<std::vector<TeamModel>> TeamService::getTeams(UserModel user) {
    try {
        const QString userId = user.id.value_or(QString());
        svc::log(teamLine("getTeams called for user: ") + userId);
        Json vars1 = {{"id", userId.toStdString()}};
        QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kGetTeams), std::move(vars1));
        // Errors are checked before the data is looked at, because the branches below would turn a
        // failed reply without data into an empty list.
        svc::throwOnError(r, teamLine("GraphQL Exception: "));
        // Only the size of the answer is logged: its rows hold personal data.
        svc::log(teamLine("Query successful, data: ") + svc::sizeText(r.data));
        std::vector<TeamModel> teams;
        // A reply without data or without the list counts as no teams, and only the log tells
        // these cases from an account that really has none.
        if (r.data.is_null()) {
            svc::log(teamLine("result.data is null"));
            co_return teams;
        }
        if (!svc::field(r.data, "teams")) {
            svc::log(teamLine("teams field is null in response"));
            co_return teams;
        }
        const std::vector<Json> rows = svc::rowsOf(r.data, "teams");
        svc::log(teamLine("Found ") + QString::number(rows.size()) + QString::fromUtf8(" teams"));
        // The sizes are logged before the parsing, so they are in the log even when a row then
        // fails to parse.
        for (size_t i = 0; i < rows.size(); ++i)
            svc::log(teamLine("Parsing team ") + QString::number(i) + QString::fromUtf8(": ") + svc::sizeText(rows[i]));
        teams = svc::parseRows<TeamModel>(rows, "[TeamService]", &TeamModel::fromMap);
        svc::log(teamLine("Successfully parsed ") + QString::number(teams.size()) + QString::fromUtf8(" teams"));
        co_return teams;
    } catch (const std::exception& e) {
        svc::log(teamLine("Error in getTeams: ") + svc::errorText(e));
        svc::log(teamLine("Stack trace: ") + QString::fromUtf8("getTeams"));
        throw;
    }
}

// Separates two kinds of missing answer: no data at all is an error, while a reply without the
// team gives a default TeamModel. Callers have to check the returned model, since an unknown id
// does not throw.
QCoro::Task<TeamModel> TeamService::getTeam(QString teamId) {
    try {
        Json vars2 = {{"id", teamId.toStdString()}};
        QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kGetTeam), std::move(vars2));
        svc::throwOnError(r, teamLine("getTeam error: "));
        if (r.data.is_null()) throw ServiceException(QString::fromUtf8("GetTeam returned no data"));
        if (!svc::field(r.data, "teams_by_pk")) {
            svc::log(teamLine("Team not found for id: ") + teamId);
            co_return TeamModel{};
        }
        co_return TeamModel::fromMap(r.data["teams_by_pk"]);
    } catch (const std::exception& e) {
        svc::log(teamLine("getTeam exception: ") + svc::errorText(e));
        throw;
    }
}

// The caller supplies the complete insert object, which is passed on unchanged. Errors are thrown
// without a log line here, and the new id is not returned.
QCoro::Task<void> TeamService::addTeam(Json object) {
    Json vars3 = {{"object", std::move(object)}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kAddTeam), std::move(vars3));
    svc::throwOnError(r);
}

QCoro::Task<void> TeamService::updateTeam(TeamModel team) {
    // Each editable field is sent, and an unset one goes as null and clears its column. The caller
    // must therefore pass a fully loaded team, not just the fields that changed.
    Json vars = {{"id", team.id.value_or(QString()).toStdString()},
                 {"name", svc::orNull(team.name)},
                 {"sport", svc::orNull(team.sport)},
                 {"description", svc::orNull(team.description)},
                 {"age_group", svc::orNull(team.age_group)},
                 {"level", svc::orNull(team.level)},
                 {"location", svc::orNull(team.location)},
                 {"contact_email", svc::orNull(team.contact_email)},
                 {"season", svc::orNull(team.season)}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kUpdateTeam), std::move(vars));
    svc::throwOnError(r);
    // An update by key that matches no row reports no error, so the returned row is the only proof
    // that the team was there.
    svc::requireRow(r.data, "update_teams_by_pk", QString::fromUtf8("Team"));
}

QCoro::Task<void> TeamService::deleteTeam(QString teamId) {
    Json vars4 = {{"id", teamId.toStdString()}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kDeleteTeam), std::move(vars4));
    svc::throwOnError(r);
    // The delete is an update as well, so it is checked under the update's field name.
    svc::requireRow(r.data, "update_teams_by_pk", QString::fromUtf8("Team"));
}

QCoro::Task<std::vector<TeamPlayerModel>> TeamService::getTeamPlayers(QString teamId) {
    try {
        Json vars5 = {{"team_id", teamId.toStdString()}};
        QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kGetTeamPlayers), std::move(vars5));
        svc::throwOnError(r, teamLine("getTeamPlayers error: "));
        co_return svc::convertRows<TeamPlayerModel>(r.data, "team_players", "[TeamService]", &TeamPlayerModel::fromMap);
    } catch (const std::exception& e) {
        svc::log(teamLine("getTeamPlayers exception: ") + svc::errorText(e));
        throw;
    }
}

// Gives back only the membership id and the team id of each active membership, as plain JSON
// objects. It is strict: one malformed row fails the whole call rather than shortening the list.
QCoro::Task<std::vector<Json>> TeamService::getPlayerTeamIds(QString playerId) {
    try {
        Json vars101 = {{"player_id", playerId.toStdString()}};
        QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kGetPlayerTeamIds), std::move(vars101));
        svc::throwOnError(r, teamLine("getPlayerTeamIds error: "));
        co_return svc::convertRows<Json>(r.data, "team_players", "[TeamService]", [](const Json& row) {
            // The object test comes first because value() throws its own type error on anything
            // else. A missing key yields a null, which fails the text test and so ends in the same
            // message as a wrong type.
            if (!row.is_object() || !row.value("id", Json()).is_string() || !row.value("team_id", Json()).is_string())
                throw ServiceException(QString::fromUtf8("GetPlayerTeamIds: a membership without id or team_id text"));
            return Json{{"id", row["id"]}, {"team_id", row["team_id"]}};
        });
    } catch (const std::exception& e) {
        svc::log(teamLine("getPlayerTeamIds exception: ") + svc::errorText(e));
        throw;
    }
}

QCoro::Task<TeamPlayerModel> TeamService::addPlayerToTeam(QString playerId, QString teamId,
                                                          std::optional<QString> jerseyNumber,
                                                          std::optional<QString> role) {
    try {
        // The variables always hold all four values, with "player" as the role when none is given.
        // For a returning player those defaults are ignored: with neither option set, the conflict
        // rule updates only is_active and left_at.
        Json vars = {{"team_id", teamId.toStdString()},
                     {"player_id", playerId.toStdString()},
                     {"jersey_number", svc::orNull(jerseyNumber)},
                     {"role", role.value_or(QString::fromUtf8("player")).toStdString()}};
        const QString document = addPlayerToTeamDocument(jerseyNumber.has_value(), role.has_value());
        QueryResult r = co_await svc::mutate(client_(), document, std::move(vars));
        svc::throwOnError(r, teamLine("addPlayerToTeam error: "));
        // A reply without the membership row is a failure, and the check also guards the access on
        // the next step.
        if (!svc::hasRow(r.data, "insert_team_players_one"))
            throw ServiceException(QString::fromUtf8("Failed to add player to team"));
        co_return TeamPlayerModel::fromMap(r.data["insert_team_players_one"]);
    } catch (const std::exception& e) {
        svc::log(teamLine("addPlayerToTeam exception: ") + svc::errorText(e));
        throw;
    }
}

// Takes the id of the membership row, not the player's id. A missing row is an error; a membership
// that is already inactive still matches and gets a new leaving time.
QCoro::Task<void> TeamService::removePlayerFromTeamById(QString teamPlayerId) {
    try {
        Json vars6 = {{"team_player_id", teamPlayerId.toStdString()}};
        QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kRemovePlayerFromTeam), std::move(vars6));
        svc::throwOnError(r, teamLine("removePlayerFromTeamById error: "));
        svc::requireRow(r.data, "update_team_players_by_pk", QString::fromUtf8("Team membership"));
    } catch (const std::exception& e) {
        svc::log(teamLine("removePlayerFromTeamById exception: ") + svc::errorText(e));
        throw;
    }
}

// Another name for removePlayerFromTeamById: despite the shorter name it also expects the
// membership id.
QCoro::Task<void> TeamService::removePlayerFromTeam(QString teamPlayerId) {
    co_await removePlayerFromTeamById(std::move(teamPlayerId));
}

// The jersey number and the notes are optional twice over: an empty outer value means leave it
// alone, and a set outer value holding nothing means clear it. The role has one level only and
// goes out in every request, so callers must pass the current role to keep it.
QCoro::Task<void> TeamService::updateTeamPlayer(TeamPlayerUpdate update) {
    try {
        svc::log(teamLine("updateTeamPlayer called with:"));
        svc::log(QString::fromUtf8("  teamPlayerId: ") + update.teamPlayerId);
        // Flattens both levels for the log, so "null" there can mean either not changed or
        // cleared.
        svc::log(QString::fromUtf8("  jerseyNumber: ") + update.jerseyNumber.value_or(std::nullopt).value_or(QString::fromUtf8("null")));
        svc::log(QString::fromUtf8("  role: ") + update.role.value_or(QString::fromUtf8("null")));
        // Notes are free text about a person: only their length goes to the log.
        const std::optional<QString> notes = update.notes.value_or(std::nullopt);
        svc::log(QString::fromUtf8("  notes: ") + (notes ? QString::fromUtf8("(%1 characters)").arg(notes->size()) : QString::fromUtf8("null")));
        Json vars = {{"team_player_id", update.teamPlayerId.toStdString()}, {"role", svc::orNull(update.role)}};
        // The key is added only when the outer value is set; sending null for an untouched field
        // would erase the stored number.
        if (update.jerseyNumber) vars["jersey_number"] = svc::orNull(*update.jerseyNumber);
        if (update.notes) vars["notes"] = svc::orNull(*update.notes);
        QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kUpdateTeamPlayer), std::move(vars));
        svc::throwOnError(r, teamLine("updateTeamPlayer error: "));
        svc::requireRow(r.data, "update_team_players_by_pk", QString::fromUtf8("Team membership"));
        svc::log(teamLine("updateTeamPlayer success: ") + svc::sizeText(r.data));
    } catch (const std::exception& e) {
        svc::log(teamLine("updateTeamPlayer exception: ") + svc::errorText(e));
        throw;
    }
}

// Loads all of a coach's players in pages, then splits each row into the player and his team
// memberships. Parsing starts after the last page, so a failed page means no players are returned
// at all.
QCoro::Task<std::vector<CoachPlayerWithTeams>> TeamService::getCoachPlayers(QString coachId) {
    try {
        svc::log(teamLine("getCoachPlayers called for coach: ") + coachId);
        constexpr int pageSize = 200;
        std::vector<Json> rows;
        // With 450 players the offsets are 0, 200 and 400, and the last page of 50 ends the loop.
        // With exactly 400, a third, empty page is needed to learn that there are no more.
        for (int offset = 0;; offset += pageSize) {
            Json vars = {{"coach_id", coachId.toStdString()}, {"limit", pageSize}, {"offset", offset}};
            QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kGetCoachPlayers), std::move(vars));
            svc::throwOnError(r, teamLine("getCoachPlayers error: "));
            std::vector<Json> page = svc::rowsOf(r.data, "players");
            // The count is read before the rows are moved out of the page.
            const size_t n = page.size();
            for (auto& row : page) rows.push_back(std::move(row));
            if (n < size_t(pageSize)) break;
        }
        svc::log(teamLine("getCoachPlayers: Found ") + QString::number(rows.size()) + QString::fromUtf8(" players"));
        // Takes the row by value because it removes the memberships from it.
        co_return svc::parseRows<CoachPlayerWithTeams>(rows, "[TeamService]", [](Json row) {
            CoachPlayerWithTeams entry;
            // The memberships are copied out before the key is erased, so PlayerModel::fromMap
            // sees the player's own fields only. A player without the key gets an empty team list.
            Json memberships = row.contains("team_players") ? row["team_players"] : Json::array();
            if (row.is_object()) row.erase("team_players");
            entry.player = PlayerModel::fromMap(row);
            if (memberships.is_array())
                for (const Json& m : memberships) {
                    // An absent or null pod is fine and means that none is assigned; any other
                    // value that is not text is refused before the summary is built.
                    if (m.contains("default_pod_id") && !m["default_pod_id"].is_null() && !m["default_pod_id"].is_string())
                        throw ServiceException(QString::fromUtf8("GetCoachPlayers: default_pod_id is not text"));
                    entry.teams.push_back(PlayerTeamMembershipSummary::fromMap(m));
                }
            return entry;
        });
    } catch (const std::exception& e) {
        svc::log(teamLine("getCoachPlayers exception: ") + svc::errorText(e));
        throw;
    }
}

QCoro::Task<std::vector<PlayerModel>> TeamService::getAvailablePlayers(QString teamId) {
    try {
        Json vars102 = {{"team_id", teamId.toStdString()}};
        QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kGetAvailablePlayers), std::move(vars102));
        svc::throwOnError(r, teamLine("getAvailablePlayers error: "));
        co_return svc::convertRows<PlayerModel>(r.data, "players", "[TeamService]", &PlayerModel::fromMap);
    } catch (const std::exception& e) {
        svc::log(teamLine("getAvailablePlayers exception: ") + svc::errorText(e));
        throw;
    }
}

// Builds the filter for the player search, or null when the text has no words. Each word adds one
// condition to an _and list, and a word may match any of four name fields. "anna smith" gives four
// conditions, two fixed and two for the words, so both words must match, but in either order and
// in different fields.
Json TeamService::searchAvailableWhere(const QString& text, const QString& teamId) {
    const QStringList words = text.split(QRegularExpression(QString::fromUtf8("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) return nullptr;
    Json all = Json::array();
    // The JSON library reads a braced list of key and value pairs as an object, so real lists are
    // marked with Json::array; without it the shape would depend on the contents.
    all.push_back({{"_not", {{"team_players", {{"team_id", {{"_eq", teamId.toStdString()}}}, {"is_active", {{"_eq", true}}}}}}}});
    all.push_back({{"_or", Json::array({{{"is_generic", {{"_eq", false}}}}, {{"is_generic", {{"_is_null", true}}}}})}});
    for (const QString& w : words) {
        // One pattern per word is shared by the four fields, two on the player itself and two on
        // the linked user, because some players have no account.
        const std::string pattern = svc::ilikeContains(w);
        all.push_back({{"_or", Json::array({{{"first_name", {{"_ilike", pattern}}}},
                                            {{"last_name", {{"_ilike", pattern}}}},
                                            {{"user", {{"name", {{"_ilike", pattern}}}}}},
                                            {{"user", {{"surname", {{"_ilike", pattern}}}}}}})}});
    }
    return Json{{"_and", all}};
}

QCoro::Task<std::vector<PlayerModel>> TeamService::searchAvailablePlayers(QString text, QString teamId) {
    try {
        Json where = searchAvailableWhere(text, teamId);
        // Without words no request is sent. An empty filter would match players in general, while
        // a blank search box should show none.
        if (where.is_null()) co_return std::vector<PlayerModel>{};
        Json vars7 = {{"where", std::move(where)}};
        QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kSearchAvailablePlayers), std::move(vars7));
        svc::throwOnError(r, teamLine("searchAvailablePlayers error: "));
        co_return svc::convertRows<PlayerModel>(r.data, "players", "[TeamService]", &PlayerModel::fromMap);
    } catch (const std::exception& e) {
        svc::log(teamLine("searchAvailablePlayers exception: ") + svc::errorText(e));
        throw;
    }
}

// Needs no variables, and an empty object is sent in their place. The generic players are the ones
// that the available and search lists leave out.
QCoro::Task<std::vector<PlayerModel>> TeamService::getGenericPlayers() {
    try {
        QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kGetGenericPlayers), Json::object());
        svc::throwOnError(r, teamLine("getGenericPlayers error: "));
        co_return svc::convertRows<PlayerModel>(r.data, "players", "[TeamService]", &PlayerModel::fromMap);
    } catch (const std::exception& e) {
        svc::log(teamLine("getGenericPlayers exception: ") + svc::errorText(e));
        throw;
    }
}

// Creates a player together with an optional first membership and sports in one nested insert, so
// there are no follow-up requests that could fail halfway. Returns the new id.
QCoro::Task<std::optional<QString>> TeamService::createManagedPlayer(ManagedPlayerInput in) {
    try {
        // Missing values go as null, except the position, which becomes empty text. The birth date
        // is reduced to its calendar day, and is_managed is always set.
        Json player = {{"first_name", svc::orNull(in.firstName)},
                       {"last_name", svc::orNull(in.lastName)},
                       {"position", in.position.value_or(QString()).toStdString()},
                       {"age_group", svc::orNull(in.ageGroup)},
                       {"preferred_sport", svc::orNull(in.preferredSport)},
                       {"contact_number", svc::orNull(in.contactNumber)},
                       {"school", svc::orNull(in.school)},
                       {"club", svc::orNull(in.club)},
                       {"id_number", svc::orNull(in.idNumber)},
                       {"height_cm", svc::orNull(in.heightCm)},
                       {"weight_kg", svc::orNull(in.weightKg)},
                       {"date_of_birth", teamDateOnly(in.dateOfBirth)},
                       {"coach_id", in.coachId.toStdString()},
                       {"created_by_user_id", in.createdByUserId.toStdString()},
                       {"is_managed", true}};
        // An empty team id counts as no team, since it could not refer to one.
        if (in.teamId && !in.teamId->isEmpty()) {
            // The nested rows carry no player id, because the player does not exist yet; the
            // relation fills it in during the insert.
            Json membership = {{"team_id", in.teamId->toStdString()},
                               {"jersey_number", svc::orNull(in.jerseyNumber)},
                               {"role", in.role.value_or(QString::fromUtf8("player")).toStdString()}};
            player["team_players"] = {{"data", Json::array({membership})}};
        }
        // The key is left out when there are no sports, so no nested insert is asked for.
        if (!in.sports.empty()) {
            Json data = Json::array();
            for (const auto& s : in.sports) data.push_back({{"sport_value", s.sport_value.toStdString()}, {"is_primary", s.is_primary}});
            player["sports"] = {{"data", data}};
        }
        Json vars8 = {{"player", std::move(player)}};
        QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kCreateManagedPlayer), std::move(vars8));
        svc::throwOnError(r, teamLine("createManagedPlayer error: "));
        if (!svc::hasRow(r.data, "insert_players_one")) throw ServiceException(QString::fromUtf8("Failed to create managed player"));
        const Json& row = r.data["insert_players_one"];
        // The row exists at this point, so an unreadable id is returned as no value rather than
        // thrown. Callers should not take that for a failed creation or create the player again.
        if (row.contains("id") && row["id"].is_string()) co_return toQString(row["id"].get<std::string>());
        co_return std::nullopt;
    } catch (const std::exception& e) {
        svc::log(teamLine("createManagedPlayer exception: ") + svc::errorText(e));
        throw;
    }
}

// Sends only the fields that are set, so the player's other columns keep their values.
QCoro::Task<void> TeamService::updateManagedPlayer(QString playerId, std::optional<QString> position,
                                                   ManagedPlayerUpdate u) {
    try {
        Json vars = {{"player_id", playerId.toStdString()}};
        // The outer optional decides whether the key is sent and the inner one whether it carries
        // a value or null. It is generic because the fields are text in some cases and numbers in
        // others.
        auto put = [&vars](const char* key, const auto& v) {
            if (v) vars[key] = svc::orNull(*v);
        };
        // The position has one level only, so it can be changed or left alone but not set to null
        // here; empty text is sent as given.
        if (position) vars["position"] = position->toStdString();
        put("first_name", u.firstName);
        put("last_name", u.lastName);
        put("age_group", u.ageGroup);
        put("contact_number", u.contactNumber);
        put("school", u.school);
        put("club", u.club);
        put("id_number", u.idNumber);
        put("height_cm", u.heightCm);
        put("weight_kg", u.weightKg);
        QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kUpdateManagedPlayer), std::move(vars));
        svc::throwOnError(r, teamLine("updateManagedPlayer error: "));
        svc::requireRow(r.data, "update_players_by_pk", QString::fromUtf8("Player"));
    } catch (const std::exception& e) {
        svc::log(teamLine("updateManagedPlayer exception: ") + svc::errorText(e));
        throw;
    }
}

QCoro::Task<void> TeamService::updatePlayerWeight(QString playerId, double weightKg) {
    try {
        Json vars9 = {{"player_id", playerId.toStdString()}, {"weight_kg", weightKg}};
        QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kUpdatePlayerWeight), std::move(vars9));
        svc::throwOnError(r, teamLine("updatePlayerWeight error: "));
        // The update reports no error when the player is missing or hidden from the user, so the
        // absent row is what shows that nothing was saved.
        if (!svc::hasRow(r.data, "update_players_by_pk")) {
            // The message carries the full response; it holds no row here (null), only its shape.
            throw ServiceException(QString::fromUtf8("update_players_by_pk returned null \u2014 player ") + playerId +
                                   QString::fromUtf8(" not found or permission denied. Full response: ") + jsonText(r.data));
        }
        svc::log(teamLine("updatePlayerWeight success for player ") + playerId + QString::fromUtf8(": ") +
                 QString::number(weightKg) + QString::fromUtf8(" kg"));
    } catch (const std::exception& e) {
        svc::log(teamLine("updatePlayerWeight exception: ") + svc::errorText(e));
        throw;
    }
}

// Reports a failed request as a ServiceException with a fixed opening text and logs it once.
// Conversion errors from the last step go to the caller without a log line here. The sports come
// oldest first.
QCoro::Task<std::vector<PlayerSportModel>> TeamService::getPlayerSports(QString playerId) {
    Json vars10 = {{"player_id", playerId.toStdString()}};
    QueryResult r = co_await svc::query(client_(), QString::fromLatin1(kGetPlayerSports), std::move(vars10));
    if (r.exception) {
        svc::log(teamLine("getPlayerSports error: ") + r.exception->toString());
        throw ServiceException(QString::fromUtf8("Failed to load player sports: ") + r.exception->toString());
    }
    co_return svc::convertRows<PlayerSportModel>(r.data, "player_sports", "[TeamService]", &PlayerSportModel::fromMap);
}

// Adds sports and removes none; those the player already has are skipped by the conflict rule. An
// empty list is accepted and sends nothing, unlike in replacePlayerSports.
QCoro::Task<void> TeamService::setPlayerSports(QString playerId, std::vector<PlayerSportModel> sports) {
    if (sports.empty()) co_return;
    Json vars11 = {{"objects", teamSportInsertForms(playerId, sports)}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kAddPlayerSportsBatch), std::move(vars11), std::nullopt);
    if (r.exception) {
        svc::log(teamLine("setPlayerSports error: ") + r.exception->toString());
        throw ServiceException(QString::fromUtf8("Failed to save player sports: ") + r.exception->toString());
    }
}

// Swaps the player's whole sports list in one mutation, then copies the main sport to
// preferred_sport in a second one. The order matters: a failed first step throws, and the
// preferred sport is then left alone.
QCoro::Task<void> TeamService::replacePlayerSports(QString playerId, std::vector<PlayerSportModel> sports) {
    // An empty list would delete the old sports and put nothing in their place, and it would leave
    // no sport to prefer below.
    if (sports.empty()) throw ServiceException(QString::fromUtf8("Cannot replace sports with an empty list"));
    Json vars = {{"player_id", playerId.toStdString()}, {"objects", teamSportInsertForms(playerId, sports)}};
    QueryResult r = co_await svc::mutate(client_(), QString::fromLatin1(kReplacePlayerSports), std::move(vars), std::nullopt);
    if (r.exception) {
        svc::log(teamLine("replacePlayerSports error: ") + r.exception->toString());
        throw ServiceException(QString::fromUtf8("Failed to replace player sports: ") + r.exception->toString());
    }
    // Starts with the first sport and moves to the first one marked primary. For rugby unmarked
    // and hockey marked, hockey is chosen; with no mark at all it stays rugby. The pointer refers
    // into the argument, which lives until the coroutine ends.
    const PlayerSportModel* primary = &sports.front();
    for (const auto& s : sports)
        if (s.is_primary) {
            primary = &s;
            break;
        }
    Json vars2 = {{"player_id", playerId.toStdString()}, {"preferred_sport", primary->sport_value.toStdString()}};
    QueryResult r2 = co_await svc::mutate(client_(), QString::fromLatin1(kUpdatePlayerPreferredSport), std::move(vars2), std::nullopt);
    // The sports are already replaced by now, so a failure here is only logged. The call then
    // still succeeds, and preferred_sport may keep its earlier value.
    if (r2.exception) svc::log(teamLine("preferred_sport sync error: ") + r2.exception->toString());
}

} // namespace kv
