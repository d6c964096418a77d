/*
 * Links a team to a session and enrols the team's players in it. The link is stored first, then
 * the roster is fetched from the team service, turned into one row per membership and sent as a
 * single batch. The two mutations are separate requests, so a failed enrolment leaves the link in
 * place; both resolve conflicts with existing rows, which lets the whole call be repeated.
 */
#include "app/services/session_team_linking.h"

#include "app/models/player_model.h"
#include "app/models/team_player_model.h"
#include "app/services/service_support.h"
#include "app/services/team_service.h"
#include "platform/base/date_time.h"

#include <memory>
#include <utility>
#include <vector>

namespace kv {

namespace {

// A link made again (a retry after a failed enrolment) keeps the one stored link.
const char* const kLinkAddTeam =
    "mutation AddTeamToSession($session_id: uuid!, $team_id: uuid!, $added_by_user_id: uuid) {"
    " insert_session_teams_one(object: {session_id: $session_id, team_id: $team_id, added_by_user_id:"
    " $added_by_user_id}, on_conflict: {constraint: session_teams_session_id_team_id_key, update_columns:"
    " [team_id]}) { id session_id team_id added_at team { id name sport age_group } } }";
// A player already enrolled is confirmed again; the notes of the row stay (the rows carry none).
const char* const kLinkEnroll =
    "mutation EnrollPlayersInSession($players: [session_players_insert_input!]!) { insert_session_players(objects:"
    " $players, on_conflict: {constraint: session_players_session_id_player_id_key, update_columns: [status,"
    " updated_at]}) { affected_rows returning { id session_id player_id status invited_at position is_starter"
    " category_at_session age_at_session player { id user { id name surname } } } } }";

// The wall-clock text of a local time: milliseconds always, microseconds when not zero.
QString linkLocalText(const DateTime& at) { return at.toLocal().toIso8601String(); }

} // namespace

// A membership without a loaded player, or a player without an id or position, sends an explicit
// null for that column, so the row keeps the same keys. Testing the player first keeps the later
// dereferences valid.
Json sessionEnrolmentRow(const QString& sessionId, const TeamPlayerModel& membership, const DateTime& invitedAt) {
    Json row = Json::object();
    row["session_id"] = sessionId.toStdString();
    row["player_id"] = membership.player && membership.player->id ? Json(membership.player->id->toStdString()) : Json(nullptr);
    row["status"] = "confirmed";
    row["invited_at"] = linkLocalText(invitedAt).toStdString();
    row["position"] = membership.player && membership.player->position ? Json(membership.player->position->toStdString())
                                                                       : Json(nullptr);
    return row;
}

// The team service is shared with its other holders and must not be null, since linkTeamAndPlayers
// dereferences it.
SessionTeamLinkingService::SessionTeamLinkingService(ClientSource client, std::shared_ptr<TeamService> teams)
    : client_(std::move(client)), teams_(std::move(teams)) {}

// The strings are taken by value so that they live in the coroutine's frame across the co_await
// points; references could outlive the caller's strings.
QCoro::Task<void> SessionTeamLinkingService::linkTeamAndPlayers(QString sessionId, QString teamId, QString addedByUserId) {
    Json link = {{"session_id", sessionId.toStdString()},
                 {"team_id", teamId.toStdString()},
                 {"added_by_user_id", addedByUserId.toStdString()}};
    const QueryResult linked = co_await svc::mutate(client_(), QString::fromLatin1(kLinkAddTeam), std::move(link));
    // An error here ends the call before the roster is read, so nobody is enrolled without the
    // link.
    svc::throwOnError(linked);

    const std::vector<TeamPlayerModel> roster = co_await teams_->getTeamPlayers(teamId);
    // A team without players is still linked; only the enrolment request is skipped.
    if (roster.empty()) co_return;
    Json rows = Json::array();
    for (const TeamPlayerModel& membership : roster)
        rows.push_back(sessionEnrolmentRow(sessionId, membership, DateTime::nowFromSystem()));
    Json players = {{"players", std::move(rows)}};
    // The client is asked for again instead of being kept from the first request, so this uses the
    // one that is current after the waits.
    const QueryResult enrolled = co_await svc::mutate(client_(), QString::fromLatin1(kLinkEnroll), std::move(players));
    svc::throwOnError(enrolled);
}

} // namespace kv
