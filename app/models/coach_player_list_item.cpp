/*
 * Reads one team membership from a row, taking the flat columns directly and the team and pod
 * names from nested objects. A format error inside a nested object is passed to rec::rethrowNested
 * together with that object's key, so the failure can be tied to its place in the row.
 */
#include "app/models/coach_player_list_item.h"

#include "app/models/record_support.h"

namespace kv {

PlayerTeamMembershipSummary PlayerTeamMembershipSummary::fromMap(const Json& r) {
    PlayerTeamMembershipSummary m;
    m.teamId = row::reqString(r, "team_id");
    std::optional<QString> teamName;
    if (const Json* team = row::optObject(r, "team")) {
        try {
            teamName = row::optString(*team, "name");
        } catch (const RowFormatException& e) {
            rec::rethrowNested("team", e);
        }
    }
    m.teamName = teamName.value_or(QStringLiteral("Team"));
    m.id = row::optString(r, "id");
    m.role = row::optString(r, "role");
    m.jerseyNumber = row::optString(r, "jersey_number");
    if (const Json* pod = row::optObject(r, "pod")) {
        try {
            m.defaultPodName = row::optString(*pod, "name");
        } catch (const RowFormatException& e) {
            rec::rethrowNested("pod", e);
        }
    }
    return m;
}

} // namespace kv
