#pragma once

#include "app/models/player_model.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kv {

class PlayerPerformance;

// One active team membership of a player as the coach's roster shows it.
class PlayerTeamMembershipSummary {
public:
    QString teamId;
    QString teamName; // "Team" when the nested team or its name is absent
    std::optional<QString> id;
    std::optional<QString> role;
    std::optional<QString> jerseyNumber;
    std::optional<QString> defaultPodName;

    // One element of a coach-player row's "team_players"; "team_id" is required.
    static PlayerTeamMembershipSummary fromMap(const Json& row);
};

// One entry of the coach's roster.
class CoachPlayerListItem {
public:
    PlayerModel player;
    std::vector<PlayerTeamMembershipSummary> memberships;
    std::shared_ptr<const PlayerPerformance> performance; // absent without load figures or sessions
    std::optional<DateTime> lastSessionDate;
};

} // namespace kv
