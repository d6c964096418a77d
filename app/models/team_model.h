#pragma once

#include "app/models/player_model.h"
#include "app/models/team_player_model.h"
#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

// The team that holds the numbered placeholder players.
inline constexpr const char* kGenericTeamId = "00000000-0000-0000-0000-000000000218";

struct TeamModelPatch {
    std::optional<QString> name = std::nullopt;
    std::optional<QString> sport = std::nullopt;
    std::optional<QString> description = std::nullopt;
    std::optional<QString> age_group = std::nullopt;
    std::optional<QString> level = std::nullopt;
    std::optional<QString> location = std::nullopt;
    std::optional<QString> contact_email = std::nullopt;
    std::optional<QString> season = std::nullopt;
};

// A team with its players, memberships and the counts and dates the team queries add.
class TeamModel {
public:
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> sport;
    std::optional<QString> description;
    std::optional<QString> coach_user_id;
    std::optional<QString> age_group;
    std::optional<QString> level;
    std::optional<QString> location;
    std::optional<QString> contact_email;
    std::optional<QString> season;
    std::optional<bool> is_generic;
    std::optional<std::vector<PlayerModel>> players;
    std::optional<std::vector<TeamPlayerModel>> teamPlayers;
    std::optional<int64_t> playerCount;
    std::optional<int64_t> sessionCount;
    std::optional<int64_t> upcomingSessionsCount;
    std::optional<DateTime> nextSessionDate;
    std::optional<QString> nextSessionName;
    std::optional<DateTime> lastSessionDate;
    std::optional<DateTime> createdAt;

    // Team dates that do not parse are left absent; membership dates must parse.
    static TeamModel fromMap(const Json& row);
    // Counts and dates go under their field names, which fromMap does not read back.
    Json toMap() const;
    QString toJson() const;
    TeamModel copyWith(const TeamModelPatch& p) const;

    // is_generic, teamPlayers and sessionCount take no part.
    bool operator==(const TeamModel& o) const;
    size_t hashCode() const;
    QString toString() const;

    bool isGeneric() const;
    std::vector<PlayerModel> activePlayers() const;
    std::vector<TeamPlayerModel> activeTeamPlayers() const;
};

} // namespace kv
