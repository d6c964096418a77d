#pragma once

#include "platform/base/date_time.h"
#include "platform/base/json_fwd.h"

#include <QString>
#include <memory>
#include <optional>

namespace kv {

class PlayerModel;
class PodModel;
class TeamModel;

// One membership of a player in a team.
class TeamPlayerModel {
public:
    std::optional<QString> id;
    std::optional<QString> team_id;
    std::optional<QString> player_id;
    std::optional<QString> jersey_number; // text, not a number
    std::optional<QString> role;          // "player", "captain" or "vice_captain"
    bool is_active = true;
    std::optional<DateTime> joined_at;
    std::optional<DateTime> left_at;
    std::optional<QString> notes;
    std::optional<DateTime> created_at;
    std::optional<DateTime> updated_at;
    std::optional<QString> default_pod_id;
    std::shared_ptr<const PlayerModel> player;
    std::shared_ptr<const TeamModel> team;
    std::shared_ptr<const PodModel> defaultPod; // row key "pod"

    static TeamPlayerModel fromMap(const Json& row);
    // The default pod is written under "defaultPod".
    Json toMap() const;
    QString toJson() const;
    // Compares id, team_id, player_id, jersey_number, role and is_active.
    bool operator==(const TeamPlayerModel& o) const;
    size_t hashCode() const;
    QString toString() const;

    bool isLeadershipRole() const;
};

} // namespace kv
