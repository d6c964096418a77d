/*
 * Works out whose recording a pod holds by looking up a jersey number among the active members of
 * a session's teams. The search returns each matching player once, and decide turns the number of
 * hits, and whether a sole hit is the expected player, into a verdict.
 */
#include "app/models/pod_player_matcher.h"

#include "app/models/player_model.h"
#include "app/models/team_model.h"
#include "app/models/team_player_model.h"

#include <QHash>
#include <set>

namespace kv {

size_t MatchedSessionPlayer::hashCode() const {
    return size_t(qHash(playerId)) ^ size_t(qHash(playerName)) ^ size_t(qHash(teamName));
}

QString MatchedSessionPlayer::toString() const {
    return QStringLiteral("MatchedSessionPlayer(playerId: ") + playerId + QStringLiteral(", playerName: ") + playerName +
           QStringLiteral(", teamName: ") + teamName + QStringLiteral(")");
}

// Sessions without teams, and teams without a loaded member list, yield nothing rather than an
// error.
std::vector<MatchedSessionPlayer> PodPlayerMatcher::findSessionPlayersByJersey(const SessionModel& session,
                                                                               int64_t jerseyNumber) {
    std::vector<MatchedSessionPlayer> out;
    if (!session.session_teams) return out;
    std::set<QString> seen;
    for (const SessionTeamModel& st : *session.session_teams) {
        const TeamModel* team = st.team.get();
        if (!team || !team->teamPlayers) continue;
        for (const TeamPlayerModel& m : *team->teamPlayers) {
            if (!m.is_active || !m.jersey_number) continue;
            const QString jersey = m.jersey_number->trimmed();
            bool ok = false;
            // Jersey numbers are text, so they are compared as integers: " 07 " matches 7, while
            // "7a" or blank text is skipped.
            const qlonglong number = jersey.toLongLong(&ok);
            if (jersey.isEmpty() || !ok || number != jerseyNumber) continue;
            // The loaded player's own id wins; the membership's player_id serves when the player
            // or its id is absent.
            const std::optional<QString> id = m.player && m.player->id ? m.player->id : m.player_id;
            if (!id) continue;
            // A player matched in two teams is kept once, with the first team's name. Without
            // this, decide would report multiple matches for one person.
            if (!seen.insert(*id).second) continue;
            out.push_back({*id, m.player ? m.player->displayName() : QStringLiteral("Player"),
                           team->name ? *team->name : QStringLiteral("Team")});
        }
    }
    return out;
}

AutoAssignDecision PodPlayerMatcher::decide(const QString& playerId, std::optional<int64_t> jerseyNumber,
                                            const SessionModel& session) {
    // The default decision is noConfig, with no number.
    if (!jerseyNumber) return {};
    std::vector<MatchedSessionPlayer> found = findSessionPlayersByJersey(session, *jerseyNumber);
    if (found.empty()) return {AutoAssignKind::noMatch, jerseyNumber, std::nullopt, {}};
    if (found.size() > 1) return {AutoAssignKind::multipleMatches, jerseyNumber, std::nullopt, std::move(found)};
    // With exactly one hit, the given player confirms the assignment; anybody else makes it a
    // redirect to the player found.
    const AutoAssignKind kind = found.front().playerId == playerId ? AutoAssignKind::confirmed : AutoAssignKind::redirect;
    return {kind, jerseyNumber, found.front(), {}};
}

} // namespace kv
